#pragma once

#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QSet>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

class KUFileSequence;
class XBHeaderInfo;

// A file found on a camera card before it enters the library: a path, the import plug-in that
// found it, and file-system facts read on first use (a value that came out none is read again
// on the next call). Files are made with fileWithPath<T>(); a null path gives a file without
// one.
class XBFile : public KPObject
{
    KP_OBJECT(XBFile)
public:
    XBFile();
    ~XBFile() override;

    template <typename T = XBFile> static std::shared_ptr<T> fileWithPath(const QString& path)
    {
        auto file = std::make_shared<T>();
        return file->initWithPath(path) ? file : nullptr;
    }
    // Sets the path; subclasses continue (and may refuse the path).
    virtual bool initWithPath(const QString& path);

    // The path whose file type gives the file's icon (the icons are in XandorackBaseUI).
    virtual QString iconPath() const { return path(); }
    QDateTime creationDate() const;
    QDateTime modificationDate() const;
    QString humanReadableFileSize() const;
    // A byte-count number.
    QVariant fileSize() const;
    virtual bool isSequence() const { return false; }

    QString importPluginIdentifier() const;
    void setImportPluginIdentifier(const QString& identifier);
    virtual QString path() const;
    void setPath(const QString& path);

protected:
    // The stored path (a sequence clip answers path() with its identifier).
    QString storedPath() const;
    virtual QVariant computeFileSize() const;
    virtual QDateTime computeCreationDate() const;
    virtual QDateTime computeModificationDate() const;

    mutable std::mutex mFileMutex;

private:
    // The file-system facts, made at the first read of one (a scan makes many files of which
    // few are ever asked).
    struct Facts;
    template <typename T, typename IsSet, typename Compute> T cachedFact(T Facts::*fact, IsSet isSet, Compute compute) const;

    QString mImportPluginIdentifier;
    QString mPath;
    mutable std::unique_ptr<Facts> mFacts;
};

using XBFileRef = std::shared_ptr<XBFile>;

class XBResidualFile : public XBFile
{
    KP_OBJECT(XBResidualFile)
};

class XBResidualFileSingle : public XBResidualFile
{
    KP_OBJECT(XBResidualFileSingle)
public:
    bool isSequence() const override { return false; }
};

// A numbered run of residual files registered as one; its path is the run's identifier.
class XBResidualFileSequence : public XBResidualFile
{
    KP_OBJECT(XBResidualFileSequence)
public:
    // Null when no file sequence can be made from the list (an empty list included).
    static std::shared_ptr<XBResidualFileSequence> fileWithPaths(const QStringList& paths);
    bool initWithPaths(const QStringList& paths);
    bool isSequence() const override { return true; }

    std::shared_ptr<KUFileSequence> fileSequence() const;
    void setFileSequence(const std::shared_ptr<KUFileSequence>& sequence);

protected:
    QVariant computeFileSize() const override;
    QDateTime computeCreationDate() const override;
    QDateTime computeModificationDate() const override;

private:
    QString firstFramePath() const;
    std::shared_ptr<KUFileSequence> mFileSequence;
};

// A file that describes clips (metadata, looks); the import plug-ins subclass it.
class XBSidecarFile : public XBFile
{
    KP_OBJECT(XBSidecarFile)
public:
    virtual std::shared_ptr<XBHeaderInfo> headerInfo() const { return nullptr; }
    std::optional<QSet<QString>> referencedFilePaths() const;
    void setReferencedFilePaths(const std::optional<QSet<QString>>& paths);

private:
    std::optional<QSet<QString>> mReferencedFilePaths;
};
