/*
 * Builds folders of small frame files in a temporary directory, opens a clip from one of them and
 * checks what the clip derives from names and sizes. The files are made before the clip, because
 * the range of frames is worked out from the folder's entries at opening; one test also passes in
 * a ready listing and expects the same result. Expected values are written out by hand beside each
 * case. No test depends on another's files, since each has its own QTemporaryDir that is deleted
 * with its contents. User defaults are shared by the process, so the test that sets one removes it
 * again.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "extensions/foundation/KUNumberExtensions.h"
#include "mediafiles/XBClipMetadataCache.h"
#include "mediafiles/XBSequenceClip.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/tests/XBTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using XBSequenceClipTest = XBLoggingTest;

// Makes the entries of a fixture folder: names ending in "/" are folders, others files of the
// given size (0 when absent).
void xbMakeEntries(const QString& folder, const QStringList& names, const QMap<QString, int>& sizes = {})
{
    // mkpath also creates missing parents, so callers can pass a nested folder such as "Card
    // 1/DCIM #1" in one go.
    QDir().mkpath(folder);
    for (const QString& name : names) {
        if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(folder + QLatin1Char('/') + name);
            continue;
        }
        QFile file(folder + QLatin1Char('/') + name);
        // ASSERT_TRUE returns from this helper alone: the calling test is marked as failed but
        // carries on with the files made so far.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(sizes.value(name, 0), 'x'));
    }
}

// Builds names for first to last inclusive, padded with zeros to at least the given digits:
// ("A001_", 1, 3, 4) gives A001_0001.dpx to A001_0003.dpx. The padding is a minimum, so a longer
// number keeps its digits, and a last below first gives an empty list.
QStringList xbFrames(const char* prefix, int first, int last, int digits, const char* postfix = ".dpx")
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out.append(QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, digits, 10, QLatin1Char('0'))
                   + QString::fromLatin1(postfix));
    return out;
}

// Pins which neighbours of the opened file belong to its clip. Each row is opened twice, once by
// letting the clip read the folder and once from a listing handed to it, and both must agree.
TEST_F(XBSequenceClipTest, FrameRangesAndNames)
{
    struct Row
    {
        const char* name;
        // Entries use the notation of xbMakeEntries, so a trailing "/" marks a folder. Their order
        // is free: some rows append the odd entry last, and that unsorted order also reaches the
        // clip through the listing.
        QStringList entries;
        const char* opened;
        const char* identifier; // relative to the folder; nullptr: no clip
        const char* clipName;
        const char* firstFile;
        // A name that containsFile must accept, often the last frame of the range, so that a range
        // cut short by one is noticed.
        const char* inside;
        // A name just beyond the range or across a gap. It is passed as text, so it need not exist
        // on disk.
        const char* outside;
    };
    // Frame 11 is missing, so the folder holds two clips, 1 to 10 and 12 to 20, and the opened
    // frame decides which one is found.
    const QStringList gap = xbFrames("A001_", 1, 10, 4) + xbFrames("A001_", 12, 20, 4);
    // B_0003.txt sorts between frames 3 and 4. The rows expect a result that depends on the opened
    // frame: from 2 the range is 1 to 10, from 8 it starts at 4.
    const QStringList nonFrame = xbFrames("B_", 1, 10, 4) + QStringList{"B_0003.txt"};
    // C_0005a.txt sorts directly after frame 5, which is the frame opened, and the expected range
    // ends there although frame 6 exists.
    const QStringList rightAfter = xbFrames("C_", 1, 10, 4) + QStringList{"C_0005a.txt"};
    // The identifier is made of prefix, first and last number, one # per padded digit and the
    // extension: A001_0001.dpx to A001_0120.dpx become A001_1-120####.dpx. Opening D_999.dpx gives
    // three # signs even though the range reaches 1000. The clip name drops the separator before
    // the number, and where no prefix is left it is the range text itself, as in 1-3####.
    const Row rows[] = {
        {"1 to 120 opened at 57", xbFrames("A001_", 1, 120, 4), "A001_0057.dpx", "A001_1-120####.dpx", "A001",
         "A001_0001.dpx", "A001_0120.dpx", "A001_0121.dpx"},
        {"gap opened at 15", gap, "A001_0015.dpx", "A001_12-20####.dpx", "A001", "A001_0012.dpx", "A001_0020.dpx",
         "A001_0011.dpx"},
        {"gap opened at 5", gap, "A001_0005.dpx", "A001_1-10####.dpx", "A001", "A001_0001.dpx", "A001_0010.dpx",
         "A001_0012.dpx"},
        {"non-frame between 3 and 4 opened at 2", nonFrame, "B_0002.dpx", "B_1-10####.dpx", "B", "B_0001.dpx",
         "B_0010.dpx", "B_0011.dpx"},
        {"non-frame between 3 and 4 opened at 8", nonFrame, "B_0008.dpx", "B_4-10####.dpx", "B", "B_0004.dpx",
         "B_0004.dpx", "B_0003.dpx"},
        {"non-frame right after 5", rightAfter, "C_0005.dpx", "C_1-5####.dpx", "C", "C_0001.dpx", "C_0005.dpx",
         "C_0006.dpx"},
        {"beyond the padding", {"D_999.dpx", "D_1000.dpx"}, "D_999.dpx", "D_999-1000###.dpx", "D", "D_999.dpx",
         "D_1000.dpx", "D_1001.dpx"},
        {"hidden file and folder named like frames",
         xbFrames("E_", 1, 3, 4) + QStringList{".E_0004.dpx", "E_0005.dpx/"} + xbFrames("E_", 6, 8, 4), "E_0002.dpx",
         "E_1-3####.dpx", "E", "E_0001.dpx", "E_0003.dpx", "E_0004.dpx"},
        {"no digits", {"clip.dpx"}, "clip.dpx", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"a prefix of digits only", xbFrames("", 1, 3, 4), "0002.dpx", "1-3####.dpx", "1-3####", "0001.dpx",
         "0003.dpx", "a0003.dpx"},
    };
    QTemporaryDir root;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both %1 take the same number, so row 1 gets "Card 1/DCIM #1" and rows never see each
        // other's frames. The space and the # are deliberate test input: a # left unescaped in a
        // URL would start a fragment and cut the path short in the URIIdentifier check below.
        const QString folder = root.filePath(QStringLiteral("Card %1/DCIM #%1").arg(++n));
        xbMakeEntries(folder, row.entries);
        const QString opened = folder + QLatin1Char('/') + QString::fromLatin1(row.opened);
        const auto clip = XBFile::fileWithPath<XBSequenceClip>(opened);
        // The same clip from a listing of the folder that its caller already read.
        QStringList files, folders;
        // Folders lose their trailing slash here, so "E_0005.dpx/" is listed as a folder named
        // E_0005.dpx and must not count as frame 5.
        for (const QString& entry : row.entries)
            entry.endsWith(QLatin1Char('/')) ? folders.append(entry.chopped(1)) : files.append(entry);
        const auto listed = std::make_shared<XBSequenceClip>();
        // The listing has to be in place before initWithPath, which is the step that determines
        // the range.
        listed->setSequenceFolderListing(files, folders);
        const bool listedOpened = listed->initWithPath(opened);
        // A name without digits is no sequence: both ways of opening must refuse it, and the
        // remaining columns are nullptr, so the row ends here.
        if (!row.identifier) {
            EXPECT_FALSE(clip);
            EXPECT_FALSE(listedOpened);
            continue;
        }
        // Both clips are dereferenced below, so a missing one ends the whole test instead of
        // moving on to the next row.
        ASSERT_TRUE(clip);
        ASSERT_TRUE(listedOpened);
        EXPECT_EQ(listed->identifier(), clip->identifier());
        EXPECT_EQ(listed->filenameForIndex(0), clip->filenameForIndex(0));
        const QString identifier = folder + QLatin1Char('/') + QString::fromLatin1(row.identifier);
        EXPECT_EQ(clip->identifier(), identifier);
        EXPECT_EQ(clip->path(), identifier);
        EXPECT_EQ(clip->URIIdentifier().toLocalFile(), identifier);
        EXPECT_EQ(clip->shortIdentifier(), QString::fromLatin1(row.identifier));
        EXPECT_EQ(clip->clipNameFromFilename(), QString::fromLatin1(row.clipName));
        EXPECT_EQ(clip->filenameForIndex(0), folder + QLatin1Char('/') + QString::fromLatin1(row.firstFile));
        EXPECT_EQ(clip->iconPath(), clip->filenameForIndex(0));
        EXPECT_EQ(clip->cacheName(), identifier + QStringLiteral("-XBSequenceClip"));
        const QVariantMap info = clip->sequenceInfo();
        // The folder names count from the sequence folder itself: for "Card 1/DCIM #1" one folder
        // up is "DCIM #1" and two up is "Card 1". The marry path is the parent of the sequence
        // folder with an extra slash in front, so an absolute path begins with two.
        EXPECT_EQ(info.value("SequenceInfoSequencePath").toString(), folder);
        EXPECT_EQ(info.value("SequenceInfoOneFolderUpPath").toString(), QStringLiteral("DCIM #%1").arg(n));
        EXPECT_EQ(info.value("SequenceInfoTwoFoldersUpPath").toString(), QStringLiteral("Card %1").arg(n));
        EXPECT_EQ(info.value("SequenceInfoShortPath").toString(), QStringLiteral("Card %1/DCIM #%1").arg(n));
        EXPECT_EQ(info.value("SequenceInfoMarryPath").toString(), QLatin1Char('/') + root.filePath(QStringLiteral("Card %1").arg(n)));
        EXPECT_TRUE(clip->containsFile(folder + QLatin1Char('/') + QString::fromLatin1(row.inside)));
        EXPECT_FALSE(clip->containsFile(folder + QLatin1Char('/') + QString::fromLatin1(row.outside)));
        // The same file name in another folder must be refused, which shows that the folder is
        // compared as well as the number.
        EXPECT_FALSE(clip->containsFile(root.filePath(QStringLiteral("elsewhere/")) + QString::fromLatin1(row.inside)));
        EXPECT_EQ(clip->playingCateogory(), 0);
        EXPECT_EQ(clip->frameCount(), QVariant(clip->duration()));
        EXPECT_EQ(clip->filePathForSequenceIndex(0), clip->filenameForIndex(0));
    }

    // A given listing is used as it is: the folder is not read again.
    const QString folder = root.filePath(QStringLiteral("Card 1/DCIM #1"));
    const auto listed = std::make_shared<XBSequenceClip>();
    // On disk this folder has frames 1 to 120 from the first row, while the listing stops at 10.
    // The range 1-10 can therefore come from the listing alone.
    listed->setSequenceFolderListing(xbFrames("A001_", 1, 10, 4), {});
    ASSERT_TRUE(listed->initWithPath(folder + QStringLiteral("/A001_0005.dpx")));
    EXPECT_EQ(listed->shortIdentifier(), QStringLiteral("A001_1-10####.dpx"));
}

// Pins the size estimate: when the sampled frames agree, their size is multiplied by the number of
// frames; otherwise the result matches the real sum.
TEST_F(XBSequenceClipTest, ByteCountsUseThreeSamples)
{
    struct Row
    {
        const char* name;
        QList<int> sizes;
        quint64 expected;
    };
    // In the last row the size 99 sits on the second of five frames, which is neither first,
    // middle nor last. The expected 50 is 5 times 10, whereas the files really add up to 139. For
    // 100, 100, 7 the sizes differ and the exact sum 207 is expected.
    const Row rows[] = {{"three equal", {100, 100, 100}, 300},
                        {"a, a, b", {100, 100, 7}, 207},
                        {"two", {100, 30}, 130},
                        {"equal samples hide a different frame", {10, 99, 10, 10, 10}, 50}};
    QTemporaryDir root;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = root.filePath(QString::number(++n));
        const QStringList names = xbFrames("F_", 1, int(row.sizes.size()), 3);
        QMap<QString, int> sizes;
        // Pairs names and sizes by position, so frame F_001 gets the first size of the row.
        for (qsizetype i = 0; i < names.size(); ++i)
            sizes[names[i]] = row.sizes[i];
        xbMakeEntries(folder, names, sizes);
        const auto clip = XBFile::fileWithPath<XBSequenceClip>(folder + QStringLiteral("/F_001.dpx"));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->duration(), row.sizes.size());
        EXPECT_EQ(clip->clipSize(), row.expected);
        // fileSize is a formatted value; converting it back must give the same number of bytes as
        // clipSize.
        EXPECT_EQ(KUNumberExtensions::byteCountValue(clip->fileSize()), row.expected);
    }
}

// Changing the sequence path must tidy the text, notify observers and refresh what is derived from
// the path, without searching for frames again.
TEST_F(XBSequenceClipTest, SequencePathSetterNormalisesAndUpdatesPaths)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("CARD/DCIM/A001"));
    xbMakeEntries(folder, xbFrames("A001_", 1, 3, 4));
    const auto clip = XBFile::fileWithPath<XBSequenceClip>(folder + QStringLiteral("/A001_0001.dpx"));
    ASSERT_TRUE(clip);
    int told = 0;
    const auto observation = kpObserve(clip.get(), QStringLiteral("sequencePath"), KPKeyValueObservingOptionNew,
                                       [&](const QString&, KPObject*, const KPKeyValueChange& change) {
                                           ++told;
                                           // The observer must already see the tidied path with
                                           // one leading slash, not the text given to the setter.
                                           EXPECT_EQ(change.newValue.toString(), QStringLiteral("/Volumes/CARD/DCIM/A001"));
                                       });
    // Three leading slashes become one. The identifier and folder names below follow the new path,
    // while the range 1-3 is kept from the files found at opening.
    clip->setSequencePath(QStringLiteral("///Volumes/CARD/DCIM/A001"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(clip->sequencePath(), QStringLiteral("/Volumes/CARD/DCIM/A001"));
    const QVariantMap info = clip->sequenceInfo();
    EXPECT_EQ(info.value("SequenceInfoMarryPath").toString(), QStringLiteral("//Volumes/CARD/DCIM"));
    EXPECT_EQ(info.value("SequenceInfoOneFolderUpPath").toString(), QStringLiteral("A001"));
    EXPECT_EQ(info.value("SequenceInfoTwoFoldersUpPath").toString(), QStringLiteral("DCIM"));
    EXPECT_EQ(info.value("SequenceInfoShortPath").toString(), QStringLiteral("DCIM/A001"));
    EXPECT_EQ(clip->identifier(), QStringLiteral("/Volumes/CARD/DCIM/A001/A001_1-3####.dpx"));
    EXPECT_EQ(clip->duration(), 3) << "the range stays";

    // A clip can also be opened from the folder alone, with no frame named; it must find the same
    // range as opening a frame did.
    const auto fromFolder = XBSequenceClip::clipWithFolder(folder);
    ASSERT_TRUE(fromFolder);
    EXPECT_EQ(fromFolder->shortIdentifier(), QStringLiteral("A001_1-3####.dpx"));
    EXPECT_EQ(fromFolder->_sequenceInfoForFile(folder).value("SequenceInfoEnd"), QVariant(3));
    EXPECT_EQ(fromFolder->_firstFileWithNumbers(), QStringLiteral("A001_0001.dpx"));
    // An empty path and a folder that does not exist both give a null pointer.
    EXPECT_FALSE(XBFile::fileWithPath<XBSequenceClip>(QString()));
    EXPECT_FALSE(XBSequenceClip::clipWithFolder(root.filePath(QStringLiteral("missing"))));
}

// Replaces the time code formatting with a recorder, so a test can see which index
// timecodeForIndexNoOffset passes on.
class XBRecordingSequenceClip : public XBSequenceClip
{
public:
    QString timecodeForIndex(qint32 index, const QVariant&) const override
    {
        lastIndex = index;
        return QStringLiteral("recorded");
    }
    // Mutable because the overridden method is const. The initial -1 differs from the indexes the
    // test expects, so a call that never arrives is noticed.
    mutable qint32 lastIndex = -1;
};

TEST_F(XBSequenceClipTest, TimeCodeHelpersAndFrameNumbers)
{
    QTemporaryDir root;
    xbMakeEntries(root.path(), xbFrames("T_", 86400, 86402, 6));
    auto clip = XBFile::fileWithPath<XBRecordingSequenceClip>(root.filePath(QStringLiteral("T_086400.dpx")));
    ASSERT_TRUE(clip);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // With this default set, index 0 is passed on as 86400, the number of the first frame; once it
    // is removed, index 0 stays 0.
    defaults.setBool(true, QStringLiteral("DisableFilenameToTimecodeConversion"));
    clip->timecodeForIndexNoOffset(0, QVariant());
    EXPECT_EQ(clip->lastIndex, 86400);
    // The first frame number is taken off again before formatting: 25 * 3661 + 3 frames at 25 are
    // 3661 seconds and 3 frames, hence 01:01:01.03.
    EXPECT_EQ(clip->_timecodeForIndex(86400 + 25 * 3661 + 3, 25), QStringLiteral("01:01:01.03"));
    defaults.removeObjectForKey(QStringLiteral("DisableFilenameToTimecodeConversion"));
    clip->timecodeForIndexNoOffset(0, QVariant());
    EXPECT_EQ(clip->lastIndex, 0);
    // The qualified call goes past the recorder to the base class. An invalid rate gives the zero
    // time code instead of a division by zero.
    EXPECT_EQ(clip->XBSequenceClip::timecodeForIndex(5, QVariant()), QStringLiteral("00:00:00.00"));

    struct Row
    {
        const char* timecode;
        qint32 fps;
        qint32 index;
    };
    // Fields are read from the right, the last being frames. At 25, 01:00:00:10 is 3600 * 25 + 10
    // = 90010, with or without separators. At 24, 00:01:00 is one second, 24 frames, and 01:00:00
    // is one minute, 1440 frames. A rate of 0 or below gives index 0.
    for (const Row& row : {Row{"01:00:00:10", 25, 90010}, Row{"01:00:00.10", 25, 90010}, Row{"01000010", 25, 90010},
                           Row{"5", 25, 5}, Row{"00:01:00", 24, 24}, Row{"01:00:00", 24, 1440}, Row{"01:00:00:10", 0, 0},
                           Row{"01:00:00:10", -5, 0}})
        EXPECT_EQ(clip->_indexForTimeCode(QString::fromLatin1(row.timecode), row.fps), row.index) << row.timecode;
    EXPECT_EQ(clip->_timecodeForIndex(100, 0), QStringLiteral("00:00:00.00"));
    EXPECT_EQ(clip->_timecodeForIndex(100, -1), QStringLiteral("00:00:00.00"));
    EXPECT_TRUE(logged(QStringLiteral("frames per second")));

    // The digits directly before the extension count, so A001C003 adds nothing to 1234. No digits
    // give 0, and a number too large for 32 bits is held at 2147483647 rather than wrapping.
    EXPECT_EQ(XBSequenceClip::frameNumberForFile(QStringLiteral("/a/A001C003_0001234.dpx")), 1234);
    EXPECT_EQ(XBSequenceClip::frameNumberForFile(QStringLiteral("/a/clip.dpx")), 0);
    EXPECT_EQ(XBSequenceClip::frameNumberForFile(QStringLiteral("/a/shot_20240506123045123.dpx")), 2147483647);
    EXPECT_EQ(XBSequenceClip::_numberOfLastCharactersOfString(QStringLiteral("A_0001.dpx")), 4);
    EXPECT_EQ(XBSequenceClip::_numberOfLastDigitsOfString(QStringLiteral("A_0001")), 4);
}

} // namespace
