#pragma once

#include "platform/core/KPError.h"
#include "utilities/KUUtilitiesErrors.h"
#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>


// Statistics and facts of one mounted volume, fetched lazily per group (statistics, volume
// information, display name) and again when more than 10 seconds old. One object per mount path
// for the life of the process; safe to use from several threads.
class KUStatInfo : public KPObject
{
    KP_OBJECT(KUStatInfo)
public:
    // The listed object for the volume holding the path, made on first request.
    static std::shared_ptr<KUStatInfo> statInfoForPath(const QString& path, KPError* error);
    // The same for a path the caller has just found on disk (by a stat of its own), without a
    // second look at the file.
    static std::shared_ptr<KUStatInfo> statInfoForExistingPath(const QString& path, KPError* error);
    static std::shared_ptr<KUStatInfo> cachedStatInfoForMountPath(const QString& mountPath);
    // The mount path of the first mounted volume other than "/" whose components lead the path;
    // "/" when none; nothing (code 0) when nothing exists at the path.
    static std::optional<QString> mountPathForPath(const QString& path, KPError* error);
    // Only for one of the mounted volume paths; the object is not listed.
    static std::shared_ptr<KUStatInfo> statInfoWithMountPath(const QString& mountPath, KPError* error);

    QString mountPath() const { return mMountPath; }
    quint64 freeBytes();
    quint64 totalBytes();
    quint64 availableBytes();
    QString fsType();
    QString shareURL();
    std::optional<QDateTime> createDate();
    QString volumeName();
    QString internalVolumeName();
    QString displayName();
    // The file system's UUID or serial, as udev reports it.
    QString fileSystemSerial();
    bool isRemovable();
    bool isUnmountable();
    bool isNetworkShare();

    // "label=%@_created=%@_size=%@_fsType=%@", then "_url=%@" for shares, "_free=%lld" for srfamfs.
    QString korvaneVolumeID();
    QString description() const override;

    void updateStatfs();
    void updateFSVolumeInfo();
    void updateDisplayName();

    // The freshness window; tests shorten it.
    static void setRefreshInterval(qint64 milliseconds);
    // Forgets every listed object (for tests that replace the mount table).
    static void resetListForTesting();

    explicit KUStatInfo(const QString& mountPath) : mMountPath(mountPath) {}

private:
    static QString mountPathForExistingPath(const QString& path);
    static std::shared_ptr<KUStatInfo> listedStatInfo(const QString& mountPath, KPError* error);
    bool isStale(const QDateTime& last) const;
    void refreshStatfs();
    void refreshVolumeInfo();
    void refreshDisplayName();
    QString volumeNameLocked();
    QString internalVolumeNameLocked();
    QString displayNameLocked();

    const QString mMountPath;
    mutable std::recursive_mutex mMutex;
    QDateTime mLastUpdateForStatfs;
    QDateTime mLastUpdateForFSVolumeInfo;
    QDateTime mLastUpdateForDisplayName;
    quint64 mCachedFreeBytes = 0;
    quint64 mCachedTotalBytes = 0;
    quint64 mCachedAvailableBytes = 0;
    std::optional<QDateTime> mCachedCreateDate;
    QString mCachedFsType;
    QString mCachedDisplayName;
    QString mCachedVolumeName;
    QString mCachedInternalVolumeName;
    QString mCachedVolumeShareURL;
    QString mCachedFileSystemSerial;
    bool mCachedIsRemovable = false;
    bool mCachedIsUnmountable = false;
    bool mCachedIsNetworkShare = false;
    // korvaneVolumeID as last built, kept while no update ran since (the cached facts it reads
    // are the same); whether it read the display name, whose refresh it then repeats.
    quint64 mUpdateCount = 0;
    quint64 mVolumeIDUpdateCount = 0;
    QString mCachedVolumeID;
    bool mVolumeIDReadDisplayName = false;
    quint64 mDisplayNameReads = 0;
};
