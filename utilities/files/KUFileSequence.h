#pragma once

#include "platform/core/KPFormat.h"
#include "platform/core/KPNotFound.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QDateTime;

// An image sequence: prefix, a decimal frame number (padded to at least `padding` digits) and a
// postfix per frame file. Its identifier ("/CARD/A001_1-250####.dng") is the persisted form.
// Frame numbers of KPNotFound mean a file without a frame number.
class KUFileSequence : public KPObject
{
    KP_OBJECT(KUFileSequence)
public:
    KUFileSequence() = default;

    // The list sorted (digit runs by value, case-sensitive, ties by code units) and cut into
    // runs of consecutive frames with the same prefix and postfix; every name lands in one run.
    static QList<QStringList> sequencesWithFiles(const QStringList& files);
    // Name parts, read from the last path component's trailing digits.
    static std::optional<QString> frameStringForFile(const QString& file);
    static qint64 frameNumberForFile(const QString& file);
    static std::optional<QString> prefixStringForFile(const QString& file);
    static std::optional<QString> postfixStringForFile(const QString& file);
    static quint64 paddingForFile(const QString& file);

    // Nothing where the identifier does not parse, the files are not exactly one run, or the
    // list is empty.
    static std::shared_ptr<KUFileSequence> sequenceWithIdentifier(const QString& identifier);
    static std::shared_ptr<KUFileSequence> sequenceWithFiles(const QStringList& files);
    static std::shared_ptr<KUFileSequence> sequenceWithSequenceOfFiles(const QStringList& files);

    // Sets the fields only when the whole identifier parses.
    bool parseIdentifier(const QString& identifier);
    QString identifier() const;
    // The identifier of frames start + in to start + out; the full one when an offset lies
    // beyond numberOfFiles.
    QString identifierWithInPoint(quint64 inPoint, quint64 outPoint) const;
    quint64 numberOfFiles() const { return mEndFrameInclusive - mStartFrame + 1; }
    quint64 duration() const { return numberOfFiles(); }
    bool hasFrameNumbers() const;

    // Nothing (and an error logged) for a frame outside the sequence.
    std::optional<QString> filenameForAbsoluteFrameNumber(quint64 frameNumber) const;
    std::optional<QString> filePathForRelativeFrameNumber(quint64 offset) const;
    [[deprecated("use filePathForRelativeFrameNumber")]] std::optional<QString>
    filenameForRelativeFrameNumber(quint64 offset) const;
    QStringList allFilePaths() const;
    QList<QUrl> allFileURLs() const;
    QString paddingString() const { return QString(qsizetype(mPadding), QLatin1Char('#')); }

    // Reads three sizes when first, middle and last frame are the same size, else every one.
    quint64 overallByteCount() const;
    quint64 fileSizeOfFileAtIndex(quint64 offset) const;
    quint64 fileSizeFromAllFiles() const;
    // The same sum in one pass of one statx per frame, the frames named relative to their folder
    // opened once; with birth, also the creation date of the frame at birthOffset from that
    // frame's own call (unset where the file system keeps none).
    quint64 fileSizeFromAllFiles(quint64 birthOffset, std::optional<QDateTime>* birth) const;

    QString folderPath() const { return mFolderPath; }
    void setFolderPath(const QString& v) { mFolderPath = v; }
    QString prefix() const { return mPrefix; }
    void setPrefix(const QString& v) { mPrefix = v; }
    QString postfix() const { return mPostfix; }
    void setPostfix(const QString& v) { mPostfix = v; }
    quint64 padding() const { return mPadding; }
    void setPadding(quint64 v) { mPadding = v; }
    quint64 startFrame() const { return mStartFrame; }
    void setStartFrame(quint64 v) { mStartFrame = v; }
    quint64 endFrameInclusive() const { return mEndFrameInclusive; }
    void setEndFrameInclusive(quint64 v) { mEndFrameInclusive = v; }

private:
    QString mFolderPath;
    QString mPrefix;
    QString mPostfix;
    quint64 mPadding = 0;
    quint64 mStartFrame = 0;
    quint64 mEndFrameInclusive = 0;
};

// NSFileManager(KUFileSequence): whether the frames named by an identifier are on disk.
namespace KUFileManagerFileSequence {

// True when every frame is present; false for a missing folder, a failed listing or an
// identifier that does not parse.
bool completeFileSequenceExistsWithIdentifier(const QString& identifier);
// True when at least one frame is present.
bool fileSequencePartExistsWithIdentifier(const QString& identifier);

} // namespace KUFileManagerFileSequence

// Prints the formatted text and a newline on standard output ("nil" for a null format); every
// "%%" of the result is doubled first.
void KUPrintText(const QString& format, const QVariantList& arguments);
template <typename... Args> void KUPrint(const QString& format, const Args&... args)
{
    KUPrintText(format, QVariantList{kpFormatArg(args)...});
}
