#include "XBFile.h"

#include "KUFileManagerVDF.h"
#include "KUFileSequence.h"
#include "KUNumberExtensions.h"
#include "KUStringFileSize.h"
#include "KUWorkspaceFileTypes.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>

XBFile::XBFile() = default;
XBFile::~XBFile() = default;

bool XBFile::initWithPath(const QString& path)
{
    setPath(path);
    return true;
}

QIcon XBFile::iconForPath(const QString& path)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

QIcon XBFile::icon() const
{
    return iconForPath(path());
}

QDateTime XBFile::creationDate() const
{
    {
        std::lock_guard<std::mutex> lock(mFileMutex);
        if (mCreationDate.isValid())
            return mCreationDate;
    }
    const QDateTime date = computeCreationDate();
    std::lock_guard<std::mutex> lock(mFileMutex);
    mCreationDate = date;
    return date;
}

QDateTime XBFile::modificationDate() const
{
    {
        std::lock_guard<std::mutex> lock(mFileMutex);
        if (mModificationDate.isValid())
            return mModificationDate;
    }
    const QDateTime date = computeModificationDate();
    std::lock_guard<std::mutex> lock(mFileMutex);
    mModificationDate = date;
    return date;
}

QString XBFile::humanReadableFileSize() const
{
    {
        std::lock_guard<std::mutex> lock(mFileMutex);
        if (!mHumanReadableFileSize.isNull())
            return mHumanReadableFileSize;
    }
    const QString text =
        KUStringFileSize::humanReadableFileSizeStringFromByteCount(KUNumberExtensions::byteCountValue(fileSize()));
    std::lock_guard<std::mutex> lock(mFileMutex);
    mHumanReadableFileSize = text;
    return text;
}

QVariant XBFile::fileSize() const
{
    {
        std::lock_guard<std::mutex> lock(mFileMutex);
        if (mFileSize.isValid())
            return mFileSize;
    }
    const QVariant size = computeFileSize();
    std::lock_guard<std::mutex> lock(mFileMutex);
    mFileSize = size;
    return size;
}

QVariant XBFile::computeFileSize() const
{
    return KUNumberExtensions::numberWithByteCount(KUFileManagerVDF::filesizeVDF(path()));
}

QDateTime XBFile::computeCreationDate() const
{
    const QString p = path();
    if (p.isEmpty())
        return QDateTime();
    return KUWorkspaceFileSystem::fileCreationDate(p).value_or(QDateTime());
}

QDateTime XBFile::computeModificationDate() const
{
    const QString p = path();
    const QFileInfo info(p);
    return !p.isEmpty() && info.exists() ? info.lastModified() : QDateTime();
}

QString XBFile::importPluginIdentifier() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mImportPluginIdentifier;
}

void XBFile::setImportPluginIdentifier(const QString& identifier)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mImportPluginIdentifier = identifier;
}

QString XBFile::path() const
{
    return storedPath();
}

QString XBFile::storedPath() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mPath;
}

void XBFile::setPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mPath = path;
}

std::shared_ptr<XBResidualFileSequence> XBResidualFileSequence::fileWithPaths(const QStringList& paths)
{
    auto file = std::make_shared<XBResidualFileSequence>();
    return file->initWithPaths(paths) ? file : nullptr;
}

bool XBResidualFileSequence::initWithPaths(const QStringList& paths)
{
    auto sequence = KUFileSequence::sequenceWithSequenceOfFiles(paths);
    if (!sequence)
        return false;
    initWithPath(sequence->identifier());
    setFileSequence(sequence);
    return true;
}

std::shared_ptr<KUFileSequence> XBResidualFileSequence::fileSequence() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mFileSequence;
}

void XBResidualFileSequence::setFileSequence(const std::shared_ptr<KUFileSequence>& sequence)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mFileSequence = sequence;
}

QString XBResidualFileSequence::firstFramePath() const
{
    const auto sequence = fileSequence();
    return sequence ? sequence->filePathForRelativeFrameNumber(0).value_or(QString()) : QString();
}

QVariant XBResidualFileSequence::computeFileSize() const
{
    const auto sequence = fileSequence();
    return KUNumberExtensions::numberWithByteCount(sequence ? sequence->overallByteCount() : 0);
}

QDateTime XBResidualFileSequence::computeCreationDate() const
{
    const QString first = firstFramePath();
    return first.isEmpty() ? QDateTime() : KUWorkspaceFileSystem::fileCreationDate(first).value_or(QDateTime());
}

QDateTime XBResidualFileSequence::computeModificationDate() const
{
    const QFileInfo info(firstFramePath());
    return info.exists() ? info.lastModified() : QDateTime();
}

std::optional<QSet<QString>> XBSidecarFile::referencedFilePaths() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mReferencedFilePaths;
}

void XBSidecarFile::setReferencedFilePaths(const std::optional<QSet<QString>>& paths)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mReferencedFilePaths = paths;
}
