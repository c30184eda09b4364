/*
 * Reads a file's dates and size from the file system at the first request and keeps them for later
 * calls. The public getters go through cachedFact(), which falls back on virtual compute
 * functions; the sequence class overrides these to total a whole run of frames or to date its
 * first frame. mFileMutex guards the path, the plug-in identifier, the kept facts and the subclass
 * fields. It is not recursive, so code that holds it must not call a getter that locks it.
 */
#include "mediafiles/XBFile.h"

#include "extensions/files/KUFileManagerVDF.h"
#include "utilities/files/KUFileSequence.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "utilities/text/KUStringFileSize.h"
#include "extensions/files/KUWorkspaceFileTypes.h"
#include "platform/core/KPFileNames.h"

#include <QFileInfo>

#include <sys/stat.h>

struct XBFile::Facts
{
    QDateTime creationDate;
    QDateTime modificationDate;
    QString humanReadableFileSize;
    QVariant fileSize;
};

// The cached value when it is set, else the computed one, kept for later calls.
template <typename T, typename IsSet, typename Compute>
T XBFile::cachedFact(T Facts::*fact, IsSet isSet, Compute compute) const
{
    {
        // The lock ends with this block, before compute() runs: the compute functions reach path()
        // or fileSequence(), which take the same mutex and would deadlock.
        std::lock_guard<std::mutex> lock(mFileMutex);
        if (mFacts && isSet((*mFacts).*fact))
            return (*mFacts).*fact;
    }
    // Two threads that both find no value may both compute it; the later store stays and each
    // thread returns its own result.
    const T value = compute();
    std::lock_guard<std::mutex> lock(mFileMutex);
    if (!mFacts)
        mFacts = std::make_unique<Facts>();
    (*mFacts).*fact = value;
    return value;
}

// Constructor and destructor are defined here because the unique_ptr to Facts needs the complete
// type, which the header only declares.
XBFile::XBFile() = default;
XBFile::~XBFile() = default;

bool XBFile::initWithPath(const QString& path)
{
    setPath(path);
    return true;
}

QDateTime XBFile::creationDate() const
{
    return cachedFact(
        &Facts::creationDate, [](const QDateTime& d) { return d.isValid(); }, [this] { return computeCreationDate(); });
}

QDateTime XBFile::modificationDate() const
{
    return cachedFact(
        &Facts::modificationDate, [](const QDateTime& d) { return d.isValid(); },
        [this] { return computeModificationDate(); });
}

QString XBFile::humanReadableFileSize() const
{
    // Computing the text calls fileSize(), a second pass through cachedFact(), so the byte count
    // is kept too.
    return cachedFact(
        &Facts::humanReadableFileSize, [](const QString& t) { return !t.isNull(); },
        [this] {
            return KUStringFileSize::humanReadableFileSizeStringFromByteCount(KUNumberExtensions::byteCountValue(fileSize()));
        });
}

QVariant XBFile::fileSize() const
{
    return cachedFact(
        &Facts::fileSize, [](const QVariant& v) { return v.isValid(); }, [this] { return computeFileSize(); });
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

namespace {
// Through the file's own bytes (KPFileNames): QFileInfo would name another file when the name is
// not UTF-8.
QDateTime xbModificationDate(const QString& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(KPFileNames::encode(path).constData(), &info) != 0)
        return QDateTime();
    // Widening to qint64 comes before the multiplication so that a narrower time type can't
    // overflow. 10 s and 250,000,000 ns give 10,250 ms; anything finer than a millisecond is cut
    // off.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}
} // namespace

QDateTime XBFile::computeModificationDate() const
{
    return xbModificationDate(path());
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
    // The run's identifier becomes the path, so the size and date overrides below work from the
    // sequence and not from path(). A failed sequence returns before this and leaves both fields
    // unset.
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
    // Relative number 0 is the first frame whatever number its file name carries. Without a
    // sequence the text is empty, which the date functions turn into an invalid date.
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
    return xbModificationDate(firstFramePath());
}

std::optional<QSet<QString>> XBSidecarFile::referencedFilePaths() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    // No value means that no set was stored, which differs from an empty set.
    return mReferencedFilePaths;
}

void XBSidecarFile::setReferencedFilePaths(const std::optional<QSet<QString>>& paths)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mReferencedFilePaths = paths;
}
