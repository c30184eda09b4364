/*
 * Splits file names into a prefix, a frame number and a postfix, groups them into runs of
 * consecutive frames, and turns a run into a compact identifier and back. The name-based functions
 * all rest on parseName, while parseIdentifier reads the "1-250####" form by itself. Once a
 * sequence is filled from either source, paths are generated from its prefix, padding, postfix and
 * frame range without looking at the disk. The size functions and the presence checks at the end
 * then take those generated names to the file system. A start or end equal to kNoFrame marks a
 * single file whose whole path sits in the prefix.
 */
#include "utilities/files/KUFileSequence.h"

#include "platform/core/KPFileInfo.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPStringCompare.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "logging/KULogger.h"
#include "utilities/KUUtilitiesErrors.h"

#include <QFile>
#include <QSet>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>

namespace {

// KPNotFound in the unsigned type of the frame fields, so that the stored values can be compared
// with it directly.
constexpr quint64 kNoFrame = quint64(KPNotFound);

bool isDigit(QChar c)
{
    return c.isDigit();
}

// The parts of one name, found in one pass without copying.
struct NameParts
{
    qint64 frame = KPNotFound;
    qsizetype digitStart = 0;   // where the frame digits begin (the prefix ends)
    qsizetype postfixStart = 0; // where the trailing non-digits begin
    QStringView prefix(const QString& s) const { return QStringView(s).left(digitStart); }
    QStringView postfix(const QString& s) const { return QStringView(s).mid(postfixStart); }
    QStringView frameString(const QString& s) const { return QStringView(s).mid(digitStart, postfixStart - digitStart); }
};

// Scans backwards from the end of the last component: first over non-digits, then over one digit
// run. "/CARD/A001_0012.dng" gives prefix "/CARD/A001_", frame 12 and postfix ".dng". Only the
// last run counts, so "clip_7.mp4" has frame 4 and prefix "clip_7.mp". Without a digit the frame
// stays KPNotFound and the two offsets mean nothing, so callers test the frame first.
NameParts parseName(const QString& s)
{
    NameParts parts;
    qsizetype end = s.size();
    // Trailing slashes are passed over to find the component before them; stopping at 1 keeps a
    // lone "/" in place.
    while (end > 1 && s[end - 1] == QLatin1Char('/'))
        --end;
    // Digits in folder names must not count as a frame, so neither scan goes back past this point.
    const qsizetype componentStart = s.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    qsizetype i = end;
    while (i > componentStart && !isDigit(s[i - 1]))
        --i;
    qsizetype digitsEnd = i;
    while (i > componentStart && isDigit(s[i - 1]))
        --i;
    if (i == digitsEnd)
        return parts; // the last component holds no digit
    // The trailing slashes (non-digits) belong to the postfix as well.
    parts.digitStart = i;
    parts.postfixStart = digitsEnd;
    qint64 value = 0;
    for (qsizetype k = i; k < digitsEnd; ++k) {
        value = value * 10 + s[k].digitValue();
        // Larger numbers are held at this limit, which also keeps the multiplication from
        // overflowing. Two different names above it get the same frame and therefore never follow
        // each other in a run.
        if (value > 2147483647) {
            value = 2147483647;
            break;
        }
    }
    parts.frame = value;
    return parts;
}

// The padding is a minimum width: 7 with padding 4 gives "0007", while 12345 with padding 4 stays
// "12345". A padding of 0 or 1 adds nothing.
QString frameText(quint64 number, quint64 padding)
{
    QString digits = QString::number(number);
    if (quint64(digits.size()) < padding)
        digits.prepend(QString(qsizetype(padding) - digits.size(), QLatin1Char('0')));
    return digits;
}

void logError(const void* object, const char* pretty, const QString& message)
{
    QVariantMap meta = kuCallerMetaData(pretty, "", object);
    meta.insert(QStringLiteral("class"), QStringLiteral("KUFileSequence"));
    KULogger::logMessage(message, 0, QStringLiteral("error"), KUUtilitiesLogModule, meta);
}

} // namespace

// Walks the sorted list once and cuts it wherever a name does not continue the one before. a1, a2,
// a4 gives the runs [a1, a2] and [a4]. An empty list gives no runs.
QList<QStringList> KUFileSequence::sequencesWithFiles(const QStringList& files)
{
    QStringList sorted = files;
    const auto ascending = [](const QString& a, const QString& b) {
        return kpCompareStrings(a, b, KPNumericForcedOrderingCompareOptions) == KPOrderedAscending;
    };
    // A listing in order already (the scanners hand over frames sorted by name) costs one pass.
    if (!std::is_sorted(sorted.begin(), sorted.end(), ascending))
        std::sort(sorted.begin(), sorted.end(), ascending);
    QList<QStringList> runs;
    const qsizetype n = sorted.size();
    qsizetype start = 0;
    NameParts first = n > 0 ? parseName(sorted[0]) : NameParts();
    while (start < n) {
        qsizetype i = start + 1;
        NameParts next;
        // A name without a frame number cannot be continued, so it forms a run of its own.
        if (first.frame != KPNotFound) {
            NameParts previous = first;
            for (; i < n; ++i) {
                next = parseName(sorted[i]);
                // A duplicate name has the same frame, not the next one, so it starts a new run.
                // Digit counts are not compared, so 9 to 10 and 09 to 10 both continue a run.
                if (next.frame == KPNotFound || next.frame != previous.frame + 1 ||
                    next.prefix(sorted[i]) != previous.prefix(sorted[i - 1]) ||
                    next.postfix(sorted[i]) != previous.postfix(sorted[i - 1]))
                    break;
                previous = next;
            }
        } else if (i < n) {
            // The name after a numberless file still has to be parsed here, because it opens the
            // next run.
            next = parseName(sorted[i]);
        }
        runs.append(sorted.mid(start, i - start));
        start = i;
        // The name that ended this run is already parsed and is carried over, so no name is parsed
        // twice. At the end of the list the value is not read again.
        first = next;
    }
    return runs;
}

std::optional<QString> KUFileSequence::frameStringForFile(const QString& file)
{
    const NameParts parts = parseName(file);
    if (parts.frame == KPNotFound)
        return std::nullopt;
    return parts.frameString(file).toString();
}

qint64 KUFileSequence::frameNumberForFile(const QString& file)
{
    return parseName(file).frame;
}

std::optional<QString> KUFileSequence::prefixStringForFile(const QString& file)
{
    const NameParts parts = parseName(file);
    if (parts.frame == KPNotFound)
        return std::nullopt;
    return parts.prefix(file).toString();
}

std::optional<QString> KUFileSequence::postfixStringForFile(const QString& file)
{
    const NameParts parts = parseName(file);
    if (parts.frame == KPNotFound)
        return std::nullopt;
    return parts.postfix(file).toString();
}

// Only a leading zero shows that the numbers are padded: "0012" gives 4, but "1200" gives 1, since
// its width may just be the size of the number. A name without a frame number also gives 1.
quint64 KUFileSequence::paddingForFile(const QString& file)
{
    const NameParts parts = parseName(file);
    if (parts.frame == KPNotFound)
        return 1;
    const QStringView digits = parts.frameString(file);
    return digits.startsWith(QLatin1Char('0')) ? quint64(digits.size()) : 1;
}

std::shared_ptr<KUFileSequence> KUFileSequence::sequenceWithIdentifier(const QString& identifier)
{
    auto sequence = std::make_shared<KUFileSequence>();
    return sequence->parseIdentifier(identifier) ? sequence : nullptr;
}

// The grouping sorts the files first, so they may come in any order; a gap, a duplicate or a
// second prefix makes more than one run and the result is null.
std::shared_ptr<KUFileSequence> KUFileSequence::sequenceWithFiles(const QStringList& files)
{
    const QList<QStringList> runs = sequencesWithFiles(files);
    return runs.size() == 1 ? sequenceWithSequenceOfFiles(runs.first()) : nullptr;
}

// Takes the range from the first and last entries and the name parts from the first, without
// checking what lies between. The list must therefore already be one run in ascending order, as
// sequencesWithFiles returns it.
std::shared_ptr<KUFileSequence> KUFileSequence::sequenceWithSequenceOfFiles(const QStringList& files)
{
    if (files.isEmpty())
        return nullptr;
    auto sequence = std::make_shared<KUFileSequence>();
    const qint64 start = frameNumberForFile(files.first());
    const qint64 end = frameNumberForFile(files.last());
    sequence->mStartFrame = quint64(start);
    sequence->mEndFrameInclusive = quint64(end);
    // With no usable number the whole path becomes the prefix, which is what the path functions
    // return for such a file.
    if (start == KPNotFound || end == KPNotFound) {
        sequence->mPrefix = files.first();
        sequence->mPostfix = QString(QLatin1String(""));
        sequence->mPadding = 0;
    } else {
        sequence->mPrefix = *prefixStringForFile(files.first());
        sequence->mPostfix = *postfixStringForFile(files.first());
        sequence->mPadding = paddingForFile(files.first());
    }
    return sequence;
}

// Works from right to left: the run of '#', the end frame, the dash, the start frame, and what is
// left is the prefix. "/CARD/A001_1-250####.dng" gives padding 4, end 250, start 1, prefix
// "/CARD/A001_" and postfix ".dng". Each part that is absent ends the parse with false.
bool KUFileSequence::parseIdentifier(const QString& identifier)
{
    if (identifier.isNull()) {
        logError(this, __PRETTY_FUNCTION__, QStringLiteral("[KUFileSequence parseIdentifier:] was called with nil argument"));
        return false;
    }
    if (identifier.isEmpty()) {
        logError(this, __PRETTY_FUNCTION__,
                 QStringLiteral("[KUFileSequence parseIdentifier:] was called with zero length argument"));
        return false;
    }
    const QString last = kpLastPathComponent(identifier);
    const qsizetype componentStart = identifier.lastIndexOf(last);
    const qsizetype hashEnd = identifier.lastIndexOf(QLatin1Char('#')) + 1;
    if (hashEnd == 0)
        return false;
    qsizetype hashStart = hashEnd - 1;
    while (hashStart > 0 && identifier[hashStart - 1] == QLatin1Char('#'))
        --hashStart;
    // The '#' run must lie in the last component, so one in a folder name does not make an
    // identifier, and something must stand before it.
    if (hashStart < componentStart || hashStart == 0)
        return false;
    qsizetype endDigits = hashStart;
    while (endDigits > 0 && isDigit(identifier[endDigits - 1]))
        --endDigits;
    if (endDigits == hashStart)
        return false;
    const qsizetype dash = endDigits - 1;
    if (dash <= 0 || identifier[dash] != QLatin1Char('-'))
        return false;
    qsizetype startDigits = dash;
    while (startDigits > 0 && isDigit(identifier[startDigits - 1]))
        --startDigits;
    if (startDigits == dash)
        return false;
    // Returns KPNotFound as soon as one more digit would take the value past it. The test divides
    // instead of multiplying, so it cannot overflow itself. Unlike parseName, it has no 32-bit
    // limit.
    auto readNumber = [&identifier](qsizetype from, qsizetype to) {
        qint64 value = 0;
        for (qsizetype k = from; k < to; ++k) {
            const int digit = identifier[k].digitValue();
            if (value > (KPNotFound - digit) / 10)
                return KPNotFound;
            value = value * 10 + digit;
        }
        return value;
    };
    const qint64 start = readNumber(startDigits, dash);
    const qint64 end = readNumber(endDigits, hashStart);
    // Equal numbers are accepted and describe a sequence of one frame.
    if (end < start)
        return false;
    mPadding = quint64(hashEnd - hashStart);
    mPostfix = identifier.mid(hashEnd);
    mPrefix = identifier.left(startDigits);
    mStartFrame = quint64(start);
    mEndFrameInclusive = quint64(end);
    return true;
}

// One missing end is enough to treat the sequence as a single file.
bool KUFileSequence::hasFrameNumbers() const
{
    return mStartFrame != kNoFrame && mEndFrameInclusive != kNoFrame;
}

// The numbers are written without leading zeros and the width is carried by the '#' signs alone:
// frames 1 to 250 with padding 4 become "1-250####", the form parseIdentifier reads.
QString KUFileSequence::identifier() const
{
    if (!hasFrameNumbers())
        return mPrefix;
    return mPrefix + QString::number(mStartFrame) + QLatin1Char('-') + QString::number(mEndFrameInclusive) +
           paddingString() + mPostfix;
}

QString KUFileSequence::identifierWithInPoint(quint64 inPoint, quint64 outPoint) const
{
    if (!hasFrameNumbers() || inPoint > numberOfFiles() || outPoint > numberOfFiles())
        return identifier();
    // Offsets count from the start frame: with start 101, an in point of 9 and an out point of 19
    // give "110-120".
    return mPrefix + QString::number(mStartFrame + inPoint) + QLatin1Char('-') +
           QString::number(mStartFrame + outPoint) + paddingString() + mPostfix;
}

std::optional<QString> KUFileSequence::filenameForAbsoluteFrameNumber(quint64 frameNumber) const
{
    // A file without a frame number is its own only frame.
    if (!hasFrameNumbers())
        return frameNumber == mStartFrame ? std::optional<QString>(mPrefix) : std::nullopt;
    if (frameNumber < mStartFrame || frameNumber > mEndFrameInclusive) {
        logError(this, __PRETTY_FUNCTION__,
                 kpFormat("ERROR: framenumber: %d not in range of sequence.", int(qint32(frameNumber))));
        return std::nullopt;
    }
    // The prefix includes whatever folder the sequence was made with, so the result is a full path
    // exactly when the source names were.
    return mPrefix + frameText(frameNumber, mPadding) + mPostfix;
}

std::optional<QString> KUFileSequence::filePathForRelativeFrameNumber(quint64 offset) const
{
    if (!hasFrameNumbers())
        return offset == 0 ? std::optional<QString>(mPrefix) : std::nullopt;
    // An offset past the end is refused and logged by the absolute lookup.
    return filenameForAbsoluteFrameNumber(mStartFrame + offset);
}

std::optional<QString> KUFileSequence::filenameForRelativeFrameNumber(quint64 offset) const
{
    logError(this, __PRETTY_FUNCTION__,
             QStringLiteral("Message \"filenameForRelativeFrameNumber\" is deprecated, called by\u2026"));
    logError(this, __PRETTY_FUNCTION__, kpFormat("%@", KULogger::callStackText()));
    return filePathForRelativeFrameNumber(offset);
}

// Lists the names the sequence stands for, in frame order, whether or not the files exist.
QStringList KUFileSequence::allFilePaths() const
{
    QStringList paths;
    const quint64 count = hasFrameNumbers() ? numberOfFiles() : 1;
    // The reservation is capped at 1048576 entries, so an identifier with a huge range does not
    // claim all its memory up front; the list still grows beyond that when needed.
    paths.reserve(qsizetype(std::min<quint64>(count, 1u << 20)));
    for (quint64 offset = 0; offset < count; ++offset)
        if (const auto path = filePathForRelativeFrameNumber(offset))
            paths.append(*path);
    return paths;
}

QList<QUrl> KUFileSequence::allFileURLs() const
{
    QList<QUrl> urls;
    for (const QString& path : allFilePaths())
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

// An index outside the sequence is logged and counts as 0 bytes.
quint64 KUFileSequence::fileSizeOfFileAtIndex(quint64 offset) const
{
    const auto path = filePathForRelativeFrameNumber(offset);
    if (!path) {
        logError(this, __PRETTY_FUNCTION__, kpFormat("Could not get filePath for index %lu", offset));
        return 0;
    }
    return KUFileManagerVDF::filesizeVDF(*path);
}

quint64 KUFileSequence::fileSizeFromAllFiles() const
{
    return fileSizeFromAllFiles(0, nullptr);
}

// Builds each frame's name in one reused byte buffer and adds up the sizes found. Frames that
// cannot be read add nothing, so the sum covers the files present.
quint64 KUFileSequence::fileSizeFromAllFiles(quint64 birthOffset, std::optional<QDateTime>* birth) const
{
    // Cleared first, so the caller sees no stale date when the offset is out of range or the frame
    // cannot be read.
    if (birth)
        birth->reset();
    const bool birthInRange = birth && birthOffset < (hasFrameNumbers() ? numberOfFiles() : 1);
    if (!hasFrameNumbers()) {
        const auto facts = KPFileInfo::sizeAndCreationDate(mPrefix, birthInRange);
        if (birthInRange && facts)
            *birth = facts->creationDate;
        return facts ? facts->size : 0;
    }
    // Every name is the folder, the name's prefix, the padded frame number and the postfix: the
    // folder is opened once and the name's fixed parts are encoded once.
    const qsizetype slash = mPrefix.lastIndexOf(QLatin1Char('/'));
    // Stands for the current directory, which is right for a prefix without a slash.
    int folder = AT_FDCWD;
    QByteArray name = QFile::encodeName(mPrefix);
    if (slash >= 0) {
        // For a file directly under the root, the text before the slash would be empty, so the
        // root is named explicitly.
        const QString folderPath = slash == 0 ? QStringLiteral("/") : mPrefix.left(slash);
        // O_PATH gives a handle that serves only as a base for lookups, so the folder needs no
        // read permission.
        folder = ::open(QFile::encodeName(folderPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
            name = QFile::encodeName(mPrefix.mid(slash + 1));
        else
            folder = AT_FDCWD; // every frame then fails as it would by its full path
    }
    const QByteArray postfix = QFile::encodeName(mPostfix);
    const qsizetype fixed = name.size();
    quint64 total = 0;
    const quint64 count = numberOfFiles();
    for (quint64 offset = 0; offset < count; ++offset) {
        // Large enough for any 64-bit number, which has at most 20 digits.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, mStartFrame + offset);
        const qsizetype length = qsizetype(written.ptr - digits);
        // Cuts the previous frame's digits and postfix off again, leaving the fixed part.
        name.truncate(fixed);
        // Must follow the same padding rule as frameText, or the sizes would be read from other
        // names than the path functions return.
        if (quint64(length) < mPadding)
            name.append(qsizetype(mPadding) - length, '0');
        name.append(digits, length);
        name.append(postfix);
        const bool wantBirth = birthInRange && offset == birthOffset;
        if (const auto facts = KPFileInfo::sizeAndCreationDateAt(folder, name.constData(), wantBirth)) {
            total += facts->size;
            if (wantBirth)
                *birth = facts->creationDate;
        }
    }
    // AT_FDCWD is not an open descriptor and must not be closed.
    if (folder != AT_FDCWD)
        ::close(folder);
    return total;
}

// For 250 frames it compares offsets 0, 125 and 249 and, if they agree, multiplies that size by
// 250. The result is then exact only if the frames between have the same size too.
quint64 KUFileSequence::overallByteCount() const
{
    const quint64 count = hasFrameNumbers() ? numberOfFiles() : 1;
    // With one or two files, sampling would save no reads.
    if (count > 2) {
        const quint64 first = fileSizeOfFileAtIndex(0);
        if (first == fileSizeOfFileAtIndex(count / 2) && first == fileSizeOfFileAtIndex(count - 1))
            return first * count;
    }
    return fileSizeFromAllFiles();
}

namespace KUFileManagerFileSequence {

namespace {

// Which frames of the identifier's sequence are in its folder: nothing when the folder cannot
// be listed or the identifier does not parse.
std::optional<std::pair<qsizetype, qsizetype>> presentFrames(const QString& identifier)
{
    // A bare name has no folder part and is looked up in the current directory.
    const QString folder = kpStringByDeletingLastPathComponent(identifier).isEmpty()
                               ? QStringLiteral(".")
                               : kpStringByDeletingLastPathComponent(identifier);
    // A folder not made yet (a destination before its first copy) is an answer, not an error to log.
    if (!KUFileManagerBasics::directoryExistsAtPath(folder))
        return std::nullopt;
    const auto files = KUFileManagerVDF::directoryFilesAtPathVDF(folder);
    if (!files)
        return std::nullopt;
    const auto sequence = KUFileSequence::sequenceWithIdentifier(identifier);
    if (!sequence)
        return std::nullopt;
    // One listing held as a set answers for every frame without a file system call per frame.
    // Comparing last components is enough, because all frames of an identifier share its folder.
    QSet<QString> names;
    names.reserve(files->size());
    for (const VDFFile& file : *files)
        names.insert(kpLastPathComponent(file.path()));
    qsizetype present = 0, missing = 0;
    // The conditional picks the counter to raise, so each frame is counted exactly once.
    for (const QString& path : sequence->allFilePaths())
        (names.contains(kpLastPathComponent(path)) ? present : missing) += 1;
    return std::make_pair(present, missing);
}

} // namespace

bool completeFileSequenceExistsWithIdentifier(const QString& identifier)
{
    const auto frames = presentFrames(identifier);
    return frames && frames->second == 0 && frames->first > 0;
}

bool fileSequencePartExistsWithIdentifier(const QString& identifier)
{
    const auto frames = presentFrames(identifier);
    return frames && frames->first > 0;
}

} // namespace KUFileManagerFileSequence

void KUPrintText(const QString& format, const QVariantList& arguments)
{
    if (format.isNull()) {
        std::fputs("nil\n", stdout);
        return;
    }
    QString text = kpFormatList(format, arguments);
    text.replace(QLatin1String("%%"), QLatin1String("%%%%"));
    // The text is passed as an argument, not as the format, so its percent signs, including the
    // doubled ones, are printed as they stand.
    std::printf("%s\n", text.toUtf8().constData());
}
