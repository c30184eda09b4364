/*
 * Treats a folder of numbered files as one clip with a first and a last frame number.
 * initWithFolder() lists the folder and picks the first frame file; initWithPath() splits that
 * file's name into prefix, digits and postfix, searches the sorted listing for the run of numbers
 * around it and stores the results in mSequenceInfo. Names, duration, sizes and dates are then
 * computed from those stored values rather than from a file list. The folder, its listing and the
 * info map share mFileMutex, which methods take in short separate steps.
 */
#include "mediafiles/XBSequenceClip.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPUserDefaults.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "extensions/files/KUWorkspaceFileTypes.h"
#include "mediafiles/XBLog.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <climits>
#include <numeric>

namespace {

const QString kXBSequencePathKey = QStringLiteral("sequencePath");
const QString kXBInfoSequencePath = QStringLiteral("SequenceInfoSequencePath");
const QString kXBInfoStart = QStringLiteral("SequenceInfoStart");
const QString kXBInfoEnd = QStringLiteral("SequenceInfoEnd");
const QString kXBInfoPrefix = QStringLiteral("SequenceInfoFilePrefix");
const QString kXBInfoPostfix = QStringLiteral("SequenceInfoFilePostfix");
const QString kXBInfoDigits = QStringLiteral("SequenceInfoFileNumberOfDigits");
const QString kXBInfoFormat = QStringLiteral("SequenceInfoSequenceFormat");

const QSet<QString>& xbSequenceFileTypeSet()
{
    static const QSet<QString> types = [] {
        const QStringList list = KUWorkspaceFileTypes::sequenceFileTypes();
        return QSet<QString>(list.begin(), list.end());
    }();
    return types;
}

bool xbIsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool xbIsFrameFileName(const QString& name, bool isDirectory)
{
    return !name.startsWith(QLatin1Char('.')) && !isDirectory &&
           xbSequenceFileTypeSet().contains(kpPathExtension(name).toLower());
}

QString xbRemoveTrailing(const QString& text, bool (*test)(QChar))
{
    qsizetype end = text.size();
    while (end > 0 && test(text.at(end - 1)))
        --end;
    return text.left(end);
}

} // namespace

XBSequenceClip::XBSequenceClip() = default;
XBSequenceClip::~XBSequenceClip() = default;

std::shared_ptr<XBSequenceClip> XBSequenceClip::clipWithFolder(const QString& folder)
{
    auto clip = std::make_shared<XBSequenceClip>();
    // A folder without a usable numbered file gives null instead of a half-filled clip.
    return clip->initWithFolder(folder) ? clip : nullptr;
}

void XBSequenceClip::listSequenceFolder()
{
    const auto files = KUFileManagerVDF::directoryFilesAtPathVDF(sequencePath());
    QStringList names, folders;
    // A folder that cannot be listed leaves both lists empty. The listing then counts as present,
    // so later searches do not read the folder again.
    if (files) {
        names.reserve(files->size());
        for (const VDFFile& file : *files)
            (file.isDirectory() ? folders : names).append(kpLastPathComponent(file.path()));
    }
    setSequenceFolderListing(names, folders);
}

void XBSequenceClip::setSequenceFolderListing(const QStringList& fileNames, const QStringList& folderNames)
{
    // Folders are sorted in among the files and are turned down later by isFrameFileAtIndex(),
    // using the set kept here.
    QStringList names = fileNames + folderNames;
    QSet<QString> folders(folderNames.begin(), folderNames.end());
    const auto ascending = [](const QString& a, const QString& b) {
        return KUStringSequenceCompare::compareForSequence(a, b) == KPOrderedAscending;
    };
    // A listing in order already (a scan's, sorted by name, with frame numbers of one width)
    // costs one pass.
    if (!std::is_sorted(names.begin(), names.end(), ascending))
        std::sort(names.begin(), names.end(), ascending);
    // Names, folders and the flag change under one lock, so that no reader pairs new names with
    // old types.
    std::lock_guard<std::mutex> lock(mFileMutex);
    mDirectoryContents = names;
    mListedFolders = folders;
    mListingHasTypes = true;
}

bool XBSequenceClip::isFrameFileAtIndex(qsizetype index) const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    if (!mDirectoryContents || index < 0 || index >= mDirectoryContents->size())
        return false;
    const QString& name = mDirectoryContents->at(index);
    // A listing set from outside has no types, so each query then asks the file system about this
    // entry while holding the mutex.
    const bool isDirectory = mListingHasTypes
                                 ? mListedFolders.contains(name)
                                 : KUFileManagerVDF::isDirectoryVDF(kpStringByAppendingPathComponent(mSequencePath, name));
    return xbIsFrameFileName(name, isDirectory);
}

bool XBSequenceClip::initWithFolder(const QString& folder)
{
    setSequencePath(folder);
    listSequenceFolder();
    const QStringList names = directoryContentsAtSequencePath().value_or(QStringList());
    // The listing is sorted, so the clip opens at the frame file that sorts first. initWithPath()
    // finds the listing in place and does not list the folder again.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (isFrameFileAtIndex(i))
            return initWithPath(kpStringByAppendingPathComponent(folder, names[i]));
    return false;
}

bool XBSequenceClip::initWithPath(const QString& path)
{
    XBFile::initWithPath(path);
    if (path.isNull())
        return false;
    QStringList components = kpPathComponents(path);
    if (!components.isEmpty())
        components.removeLast();
    setSequencePath(QStringLiteral("/") + components.join(QLatin1Char('/')));
    const QVariantMap range = _sequenceInfoForFileInMultipath(path);
    const QVariantMap nameParts = _fileInfoForFile(path);
    for (const QVariantMap* part : {&range, &nameParts})
        for (auto it = part->begin(); it != part->end(); ++it)
            setInfoValue(it.key(), it.value());
    setInfoValue(QStringLiteral("SequenceOpenedWithFilePath"), path);
    const qint32 digits = nameParts.value(kXBInfoDigits).toInt();
    // A name without a digit is no frame of a sequence. The path and info values set above remain
    // after this failure.
    if (digits == 0)
        return false;
    // Frames shot_0001.dpx to shot_0100.dpx give shot_1-100####.dpx, with one # for each digit of
    // the opened name.
    setInfoValue(kXBInfoFormat, kpFormat("%@%@%@%@", nameParts.value(kXBInfoPrefix),
                                         kpFormat("%li-%li", range.value(kXBInfoStart).toLongLong(),
                                                  range.value(kXBInfoEnd).toLongLong()),
                                         QString(digits, QLatin1Char('#')), nameParts.value(kXBInfoPostfix)));
    loadMetadata();
    createHeaderInfo();
    return true;
}

QString XBSequenceClip::cacheName() const
{
    return kpFormat("%@-%@", path(), QStringLiteral("XBSequenceClip"));
}

QString XBSequenceClip::iconPath() const
{
    return filenameForIndex(0);
}

void XBSequenceClip::updatePaths()
{
    const QString folder = sequencePath();
    const QStringList components = kpPathComponents(folder);
    const qsizetype n = components.size();
    setInfoValue(kXBInfoSequencePath, folder);
    const QString marry = n >= 2 ? components.mid(0, n - 1).join(QLatin1Char('/')) : QString(QLatin1String(""));
    const QString oneUp = n >= 2 ? components.at(n - 1) : QString(QLatin1String(""));
    const QString twoUp = n >= 3 ? components.at(n - 2) : QString(QLatin1String(""));
    // For /jobs/show/reel the last three values are reel, show and show/reel. Each value is
    // written on every call, so nothing of a former folder stays behind.
    setInfoValue(QStringLiteral("SequenceInfoMarryPath"), marry);
    setInfoValue(QStringLiteral("SequenceInfoOneFolderUpPath"), oneUp);
    setInfoValue(QStringLiteral("SequenceInfoTwoFoldersUpPath"), twoUp);
    setInfoValue(QStringLiteral("SequenceInfoShortPath"), kpFormat("%@/%@", twoUp, oneUp));
}

QString XBSequenceClip::identifier() const
{
    const QVariant folder = infoValue(kXBInfoSequencePath);
    const QVariant format = infoValue(kXBInfoFormat);
    // Before both values are stored there is no identifier; URIIdentifier() then returns an empty
    // URL.
    if (!folder.isValid() || !format.isValid())
        return QString();
    return kpFormat("%@/%@", folder, format);
}

QString XBSequenceClip::shortIdentifier() const
{
    return infoValue(kXBInfoFormat).toString();
}

QString XBSequenceClip::clipNameFromFilename() const
{
    const QString whole = kpStringByDeletingPathExtension(shortIdentifier());
    const qsizetype hash = whole.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return whole;
    // shot_1-100####.dpx is cut to shot_1-100, then in turn to shot_1-, shot_1, shot_ and shot. A
    // purely numeric name such as 1-100####.dpx leaves nothing, so the text without its extension
    // is returned.
    QString text = whole.left(hash);
    text = xbRemoveTrailing(text, [](QChar c) { return c.isDigit(); });
    text = xbRemoveTrailing(text, [](QChar c) { return c == QLatin1Char('-'); });
    text = xbRemoveTrailing(text, [](QChar c) { return c.isDigit(); });
    text = xbRemoveTrailing(text, [](QChar c) { return c.isPunct(); });
    return text.isEmpty() ? whole : text;
}

QString XBSequenceClip::fileFormat() const
{
    return kpPathExtension(shortIdentifier());
}

qint32 XBSequenceClip::duration() const
{
    // Both ends count: 1 to 100 is 100 frames. Without stored values both read as 0 and the result
    // is 1.
    return qint32(infoValue(kXBInfoEnd).toLongLong() - infoValue(kXBInfoStart).toLongLong() + 1);
}

quint64 XBSequenceClip::clipSize() const
{
    return KUNumberExtensions::byteCountValue(fileSize());
}

QUrl XBSequenceClip::URIIdentifier() const
{
    const QString p = identifier();
    return p.isEmpty() ? QUrl() : QUrl::fromLocalFile(p);
}

QString XBSequenceClip::filePathForSequenceIndex(quint64 index) const
{
    return filenameForIndex(qint32(index));
}

qint32 XBSequenceClip::sequenceLength() const
{
    const QVariant count = infoValue(QStringLiteral("SequenceInfoFrameCount"));
    return count.isValid() ? qint32(count.toLongLong()) : -1;
}

void XBSequenceClip::setSequencePath(const QString& path)
{
    QString value = path;
    // initWithPath() puts a slash before the joined components. Where the first component is a
    // slash itself, the text starts with three, and dropping two leaves an absolute path such as
    // /show/reel.
    if (value.size() > 2 && value.startsWith(QLatin1String("//")))
        value = value.mid(2);
    changeValueForKey(kXBSequencePathKey, [&] {
        std::lock_guard<std::mutex> lock(mFileMutex);
        mSequencePath = value;
    });
    // Runs after the lock is released, since sequencePath() and setInfoValue() lock the same
    // mutex.
    updatePaths();
}

QString XBSequenceClip::sequencePath() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mSequencePath;
}

QString XBSequenceClip::description() const
{
    return infoValue(QStringLiteral("SequenceInfoDescription")).toString();
}

QString XBSequenceClip::timecodeForIndexNoOffset(qint32 index, const QVariant& displayMode) const
{
    // _timecodeForIndex() subtracts the start frame under this same setting; adding it here
    // cancels that, so a time code made there counts from the clip's first frame.
    if (KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DisableFilenameToTimecodeConversion")))
        index += infoValue(kXBInfoStart).toInt();
    return timecodeForIndex(index, displayMode);
}

QString XBSequenceClip::timecodeForIndex(qint32, const QVariant&) const
{
    return QStringLiteral("00:00:00.00");
}

qint32 XBSequenceClip::frameNumberForFile(const QString& path)
{
    const QString name = kpLastPathComponent(path);
    // Takes the last run of digits: shot2_0101.dpx gives 101, and a name without digits gives 0.
    qsizetype end = name.size();
    while (end > 0 && !xbIsAsciiDigit(name.at(end - 1)))
        --end;
    qsizetype begin = end;
    while (begin > 0 && xbIsAsciiDigit(name.at(begin - 1)))
        --begin;
    qint64 value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        value = value * 10 + (name.at(i).unicode() - '0');
        // Stopping here keeps a very long number from overflowing; it counts as INT_MAX.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return qint32(value);
}

bool XBSequenceClip::containsFile(const QString& path) const
{
    if (kpStringByDeletingLastPathComponent(path) != infoValue(kXBInfoSequencePath).toString())
        return false;
    const QVariantMap parts = _fileInfoForFile(path);
    if (parts.value(kXBInfoPrefix) != infoValue(kXBInfoPrefix) || parts.value(kXBInfoPostfix) != infoValue(kXBInfoPostfix))
        return false;
    const qint64 frame = frameNumberForFile(path);
    return infoValue(kXBInfoStart).toLongLong() <= frame && frame <= infoValue(kXBInfoEnd).toLongLong();
}

QString XBSequenceClip::filenameForIndex(qint32 index) const
{
    return kpFormat("%@/%@", sequencePath(), _shortFilenameForIndex(index));
}

QString XBSequenceClip::_shortFilenameForIndex(qint32 index) const
{
    const qint32 digits = infoValue(kXBInfoDigits).toInt();
    const QVariant prefix = infoValue(kXBInfoPrefix);
    const QVariant postfix = infoValue(kXBInfoPostfix);
    // The inner format builds the outer one: 4 digits give %@%04i%@, so index 0 of a clip starting
    // at 1 becomes shot_0001.dpx. Larger numbers widen the name instead of being cut.
    if (digits > 0)
        return kpFormat(kpFormat("%%@%%0%ii%%@", digits), prefix,
                        qlonglong(index) + infoValue(kXBInfoStart).toLongLong(), postfix);
    return kpFormat("%@%@", prefix, postfix);
}

QVariant XBSequenceClip::firstFrameNumber() const
{
    return infoValue(kXBInfoStart);
}

QVariantMap XBSequenceClip::_fileInfoForFile(const QString& path)
{
    const QString name = kpLastPathComponent(path);
    // The name is split from the right: shot2_0101.dpx has 4 trailing characters, then 4 digits,
    // and shot2_ remains as the prefix. Without digits the whole name becomes the postfix.
    const qint32 trailing = _numberOfLastCharactersOfString(name);
    const qint32 digits = _numberOfLastDigitsOfString(name.left(name.size() - trailing));
    return {{kXBInfoPrefix, name.left(name.size() - trailing - digits)},
            {kXBInfoPostfix, name.right(trailing)},
            {kXBInfoDigits, digits}};
}

QVariantMap XBSequenceClip::_sequenceInfoForFileInMultipath(const QString& path)
{
    if (!directoryContentsAtSequencePath())
        listSequenceFolder();
    const QStringList names = directoryContentsAtSequencePath().value_or(QStringList());
    const qsizetype idx = names.indexOf(kpLastPathComponent(path));
    if (idx < 0)
        return {{kXBInfoStart, 0}, {kXBInfoEnd, 0}};
    const qint64 opened = frameNumberForFile(path);

    // cur is the number just read, prev the one before it. Opened at 3 with files 1, 2 and 3, the
    // walk reads 2 and then 1, and the start becomes 1.
    qint64 prev = opened, cur = opened;
    bool stopped = false;
    qsizetype i = idx;
    while (i > 0 && !stopped) {
        --i;
        prev = cur;
        // Frame numbers are not negative, so this value cannot continue the run and ends the walk
        // at an entry that is no frame file.
        cur = isFrameFileAtIndex(i) ? frameNumberForFile(names[i]) : -666;
        if (prev != cur + 1)
            stopped = true;
        // The loop ends at the first entry before prev has caught up with cur, so the last number
        // is taken over here.
        if (i == 0 && !stopped && prev == cur + 1)
            prev = cur;
    }
    const qint64 start = prev;

    // The same walk upwards. Opened at 1 with files 1, 2 and 5, prev is 2 when 5 breaks the run,
    // so the end is 2.
    prev = cur = opened;
    stopped = false;
    i = idx;
    const qsizetype n = names.size();
    while (i < n && !stopped) {
        ++i;
        if (i == n) {
            // Past the last entry prev is one step behind: with 1, 2 and 3 it is 2 and moves to 3.
            // If the opened file is the last entry, prev already equals cur.
            if (prev == cur - 1)
                prev = cur;
        } else {
            if (isFrameFileAtIndex(i)) {
                prev = cur;
                cur = frameNumberForFile(names[i]);
            }
            if (prev != cur - 1)
                stopped = true;
        }
    }
    return {{kXBInfoStart, qint32(start)}, {kXBInfoEnd, qint32(prev)}};
}

QVariantMap XBSequenceClip::_sequenceInfoForFile(const QString& folder)
{
    QVariantMap out{{QStringLiteral("SequenceInfoPath"), folder}};
    if (!directoryContentsAtSequencePath())
        listSequenceFolder();
    const QStringList names = directoryContentsAtSequencePath().value_or(QStringList());
    bool started = false;
    qint64 start = 0, last = 0;
    // Starts at the first frame file rather than at an opened one: 1, 2, 3, 7 give 1 to 3. A
    // repeated number ends the run too, and without frame files the range is 0 to 0.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!isFrameFileAtIndex(i))
            continue;
        const qint64 frame = frameNumberForFile(names[i]);
        if (!started) {
            started = true;
            start = last = frame;
        } else if (frame == last + 1) {
            last = frame;
        } else {
            break;
        }
    }
    out.insert(kXBInfoStart, qint32(start));
    out.insert(kXBInfoEnd, qint32(last));
    return out;
}

qint32 XBSequenceClip::_indexForTimeCode(const QString& timecode, qint32 fps) const
{
    if (fps <= 0) {
        XB_LOG_ERROR(kpFormat("Can't read the time code %@ at %i frames per second.", timecode, fps));
        return 0;
    }
    const qsizetype length = timecode.size();
    // Fields are two characters wide and found from the right end; one that would start before the
    // text reads as 0.
    auto field = [&](qsizetype at) { return at >= 0 ? qint64(timecode.mid(at, 2).toInt()) : 0; };
    const qint64 frames = length == 1 ? timecode.toInt() : field(length - 2);
    qint64 seconds = 0, minutes = 0, hours = 0;
    // 01:02:03.04 at 25 frames per second is 4 + 75 + 3000 + 90000 = 93079; 01020304 without
    // separators gives the same.
    const bool separated = length >= 3 && (timecode.at(length - 3) == QLatin1Char('.') || timecode.at(length - 3) == QLatin1Char(':'));
    if (separated) {
        seconds = length > 4 ? field(length - 5) : 0;
        minutes = length > 7 ? field(length - 8) : 0;
        hours = length > 10 ? field(length - 11) : 0;
    } else {
        seconds = length > 3 ? field(length - 4) : 0;
        minutes = length > 5 ? field(length - 6) : 0;
        hours = length > 7 ? field(length - 8) : 0;
    }
    const qint64 index = frames + seconds * fps + minutes * 60 * fps + hours * 3600 * fps;
    return qint32(std::clamp<qint64>(index, INT_MIN, INT_MAX));
}

QString XBSequenceClip::_timecodeForIndex(qint32 index, qint32 fps) const
{
    if (fps <= 0) {
        XB_LOG_ERROR(kpFormat("Can't make a time code at %i frames per second.", fps));
        return QStringLiteral("00:00:00.00");
    }
    qint64 i = index;
    if (KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DisableFilenameToTimecodeConversion")))
        i -= infoValue(kXBInfoStart).toLongLong();
    // Index 93079 at 25 frames per second gives 01:02:03.04. The hours do not wrap at 24, and the
    // 64-bit factors keep a high rate from overflowing the products.
    return kpFormat("%02i:%02i:%02i.%02i", int(i / (qint64(fps) * 3600)), int(i / (qint64(fps) * 60) % 60),
                    int(i / fps % 60), int(i % fps));
}

qint32 XBSequenceClip::_numberOfLastDigitsOfString(const QString& string)
{
    qint32 count = 0;
    for (qsizetype i = string.size() - 1; i >= 0 && xbIsAsciiDigit(string.at(i)); --i)
        ++count;
    return count;
}

qint32 XBSequenceClip::_numberOfLastCharactersOfString(const QString& string)
{
    qint32 count = 0;
    for (qsizetype i = string.size() - 1; i >= 0 && !xbIsAsciiDigit(string.at(i)); --i)
        ++count;
    return count;
}

QString XBSequenceClip::_firstFileWithNumbers()
{
    if (!directoryContentsAtSequencePath())
        listSequenceFolder();
    const QStringList names = directoryContentsAtSequencePath().value_or(QStringList());
    // frameNumberForFile() gives 0 for a name without digits, so testing for 0 skips those, and a
    // file numbered 0000 with them.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (isFrameFileAtIndex(i) && frameNumberForFile(names[i]) != 0)
            return names[i];
    return QString();
}

QVariantMap XBSequenceClip::sequenceInfo() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mSequenceInfo;
}

void XBSequenceClip::setSequenceInfo(const QVariantMap& info)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mSequenceInfo = info;
}

std::optional<QStringList> XBSequenceClip::directoryContentsAtSequencePath() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mDirectoryContents;
}

void XBSequenceClip::setDirectoryContentsAtSequencePath(const std::optional<QStringList>& contents)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    // The list is kept in the order given, and the range searches rely on sequence order. Passing
    // none makes the next search list the folder itself.
    mDirectoryContents = contents;
    mListedFolders.clear();
    mListingHasTypes = false;
}

QVariant XBSequenceClip::valueForKey(const QString& key) const
{
    if (key == kXBSequencePathKey)
        return sequencePath();
    return XBClip::valueForKey(key);
}

QVariant XBSequenceClip::computeFileSize() const
{
    const qint32 frames = duration();
    // Three equal sizes are taken to hold for the whole clip, so a long one needs three queries:
    // 100 frames are sampled at index 0, 50 and 99. Otherwise the sizes are added up frame by
    // frame.
    if (frames >= 3) {
        const quint64 first = KUFileManagerVDF::filesizeVDF(filenameForIndex(0));
        const quint64 middle = KUFileManagerVDF::filesizeVDF(filenameForIndex(frames / 2));
        const quint64 last = KUFileManagerVDF::filesizeVDF(filenameForIndex(frames - 1));
        if (first == middle && middle == last)
            return KUNumberExtensions::numberWithByteCount(first * quint64(frames));
    }
    quint64 sum = 0;
    for (qint32 i = 0; i < frames; ++i)
        sum += KUFileManagerVDF::filesizeVDF(filenameForIndex(i));
    return KUNumberExtensions::numberWithByteCount(sum);
}

QDateTime XBSequenceClip::computeCreationDate() const
{
    // The first frame stands for the clip; no date gives an invalid QDateTime.
    return KUWorkspaceFileSystem::fileCreationDate(filenameForIndex(0)).value_or(QDateTime());
}

QDateTime XBSequenceClip::computeModificationDate() const
{
    const QFileInfo info(filenameForIndex(0));
    return info.exists() ? info.lastModified() : QDateTime();
}

QVariant XBSequenceClip::infoValue(const QString& key) const
{
    // The lock covers one lookup, so a caller reading several values can see a change made in
    // between. An absent key gives an invalid QVariant, which identifier() and sequenceLength()
    // test for.
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mSequenceInfo.value(key);
}

void XBSequenceClip::setInfoValue(const QString& key, const QVariant& value)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mSequenceInfo.insert(key, value);
}
