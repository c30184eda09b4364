#pragma once

#include "platform/core/KPNotFound.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

// A volume's mount path (no trailing "/") and name.
class KUVolumeInfo : public KPObject
{
    KP_OBJECT(KUVolumeInfo)
public:
    KUVolumeInfo(const QString& path, const QString& name) : mPath(path), mName(name) {}
    QString path() const { return mPath; }
    QString name() const { return mName; }

private:
    QString mPath;
    QString mName;
};
using KUVolumeInfoRef = std::shared_ptr<KUVolumeInfo>;

// The process-wide table of the mounted volumes by mount path, rebuilt when a path on a media
// folder ("/Volumes", "/media", "/run/media", "/mnt") finds no volume. Lookups may come from
// any thread.
class KUVolumeInfoCache : public KPObject
{
    KP_OBJECT(KUVolumeInfoCache)
public:
    // Nothing while the cache folder cannot be made; the next call tries again.
    static KUVolumeInfoCache* sharedCache();

    // The volume holding the path: the deepest mounted volume other than "/" that holds it, else
    // (outside the media folders) the volume at "/". A path in a media folder on no known volume
    // reloads the table once and then gives nothing, never "/".
    KUVolumeInfoRef volumeInfoForPath(const QString& path);
    void reloadVolumeInfos();
    QHash<QString, KUVolumeInfoRef> volumeInfos() const;

    // $XDG_CACHE_HOME/Korvane/Utilities/VolumeIcons.
    static QString cachesFolder();
    static bool createCacheFolder();
    // True for the folders where media of the user are mounted.
    static bool isInMediaFolder(const QString& path);

private:
    KUVolumeInfoCache() = default;
    KUVolumeInfoRef lookup(const QString& path) const;
    void reloadLocked();

    mutable std::mutex mMutex;
    QHash<QString, KUVolumeInfoRef> mVolumeInfos;
};

// A location as a volume plus the path below its mount point.
class KUPath : public KPObject
{
    KP_OBJECT(KUPath)
public:
    KUPath(const KUVolumeInfoRef& volumeInfo, const QString& relativePath, bool isDirectory)
        : mVolumeInfo(volumeInfo), mRelativeFilePath(relativePath), mIsDirectory(isDirectory) {}
    // Nothing when no volume holds the path; a trailing "/" marks a folder.
    static std::shared_ptr<KUPath> pathWithAbsoluteFilePath(const QString& path);
    static std::shared_ptr<KUPath> pathWithVolumeInfo(const KUVolumeInfoRef& volumeInfo, const QString& relativePath,
                                                      bool isDirectory);

    KUVolumeInfoRef volumeInfo() const { return mVolumeInfo; }
    void setVolumeInfo(const KUVolumeInfoRef& v) { mVolumeInfo = v; }
    QString relativeFilePath() const { return mRelativeFilePath; }
    void setRelativeFilePath(const QString& v) { mRelativeFilePath = v; }
    bool isDirectory() const { return mIsDirectory; }
    void setIsDirectory(bool v) { mIsDirectory = v; }
    QString volumeMountPath() const { return mVolumeInfo ? mVolumeInfo->path() : QString(); }
    QString absoluteFilePath() const;
    // Plain string comparison of the absolute paths: -1, 0 or 1.
    int compare(const KUPath& other) const;

private:
    KUVolumeInfoRef mVolumeInfo;
    QString mRelativeFilePath;
    bool mIsDirectory = false;
};
using KUPathRef = std::shared_ptr<KUPath>;

// For each of several paths, the component that tells it apart from all the others, compared
// from the ends of their relative paths. (Its styled labels are KUPathLabels of the interface
// library, utilities/files/ui.)
class KUPathShortener : public KPObject
{
    KP_OBJECT(KUPathShortener)
public:
    KUPathShortener(const QList<KUPathRef>& paths, bool includeVolumeInfo, bool includeFolderInfo,
                    bool includeFileInfo);

    const QList<KUPathRef>& paths() const { return mPaths; }
    bool includeVolumeInfo() const { return mIncludeVolumeInfo; }
    bool includeFolderInfo() const { return mIncludeFolderInfo; }
    bool includeFileInfo() const { return mIncludeFileInfo; }
    // Per path, the index (from the start of its relative components) of the distinguishing
    // component, KPNotFound when none distinguishes it.
    const QList<quint64>& uniquePathComponentIndices() const { return mUniquePathComponentIndices; }
    static quint64 indexOfComponentInPath(const KUPath& path, const QList<KUPathRef>& otherPaths);

private:
    QList<KUPathRef> mPaths;
    bool mIncludeVolumeInfo;
    bool mIncludeFolderInfo;
    bool mIncludeFileInfo;
    QList<quint64> mUniquePathComponentIndices;
};
