/*
 * Checks how an edit decision list is read and how its events are then matched to clips. The
 * reading tests write a short list to disk, load it through KXEDL and inspect the title, the rate
 * and the blocks, which are maps of values under KXEDL's keys. The matching tests build such maps
 * by hand and pair them with clip snapshots, so they need neither a list file nor a library. There
 * a block's timecodes become frame numbers at a given rate, the enabled rules select clips, and
 * the frames found become in and out points with handles and a comment.
 */
#include "app/exchange/formats/KXEDL.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct KXEDLFixture : ::testing::Test
{
    // Each call overwrites the same list.edl, so a test can read several lists in turn. The result
    // is a null pointer when the list cannot be loaded, hence the assertions on it before use.
    std::shared_ptr<KXEDL> read(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("list.edl"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Flushes the buffered text; the loader opens the file again by its path and could
        // otherwise see a shorter list.
        file.close();
        return KXEDL::initWithURL(QUrl::fromLocalFile(path));
    }
    QTemporaryDir dir;
};

TEST_F(KXEDLFixture, BlocksWithTheirKeys)
{
    const auto edl = read("TITLE: Reel test\n"
                          "FCM: NON-DROP FRAME\n"
                          "001  A001C003 V     C        01:00:10:00 01:00:12:05 00:00:00:00 00:00:02:05\n"
                          "* FROM CLIP NAME: A001C003_110101_R1AB.mov\n"
                          "* FINAL CUT PRO REEL: A001C003_110101_R1AB REPLACED BY: A001C003\n"
                          "002  ?        AA    C        01:00:20:00 01:00:21:00 00:00:02:05 00:00:03:05\n"
                          "003  R1       V     C        01:00:2x:00 01:00:21:00 00:00:03:05 00:00:04:05\n");
    ASSERT_TRUE(edl);
    EXPECT_EQ(edl->name(), QStringLiteral("Reel test"));
    EXPECT_EQ(edl->filename(), QStringLiteral("list.edl"));
    // "FCM: NON-DROP FRAME" settles the drop flag but names no rate, so the rate stays 0. The list
    // in the next test does name one and yields 25.
    EXPECT_FLOAT_EQ(edl->fps(), 0.0f);
    EXPECT_FALSE(edl->drop());
    const QList<QVariantMap> blocks = edl->clips();
    ASSERT_EQ(blocks.size(), 3);
    // The whole map is compared, so an extra key fails as well as a wrong value. Of the four
    // timecodes in the event the first two, the source in and out, are kept, with a dot before the
    // frames: 01:00:12:05 becomes 01:00:12.05.
    const QVariantMap expected = {
        {KXEDL::indexKey, qint64(1)},
        {KXEDL::shortReelKey, QStringLiteral("A001C003")},
        {KXEDL::typeKey, QStringLiteral("V")},
        {KXEDL::tcInKey, QStringLiteral("01:00:10.00")},
        {KXEDL::tcOutKey, QStringLiteral("01:00:12.05")},
        {KXEDL::nameKey, QStringLiteral("A001C003_110101_R1AB.mov")},
        {KXEDL::longReelKey, QStringLiteral("A001C003_110101_R1AB")},
        {KXEDL::niceReelKey, QStringLiteral("A001C003_110101_R1AB (A001C003)")},
    };
    EXPECT_EQ(blocks[0], expected);
    // Audio events are read like video; "?" is no reel.
    EXPECT_EQ(blocks[1].value(KXEDL::typeKey).toString(), QStringLiteral("AA"));
    EXPECT_EQ(blocks[1].value(KXEDL::niceReelKey).toString(), QStringLiteral("?"));
    EXPECT_FALSE(blocks[1].contains(KXEDL::nameKey));
    // An event whose timecodes do not scan is kept, marked with its line.
    EXPECT_TRUE(blocks[2].value(KXEDL::unreadableKey).toBool());
    EXPECT_EQ(blocks[2].value(KXEDL::lineKey).toInt(), 7);
    EXPECT_EQ(blocks[2].value(KXEDL::tcInKey).toString(), QString());
}

TEST_F(KXEDLFixture, TitleWithoutEventsAndUnreadableFiles)
{
    const auto titled = read("TITLE: Empty\n*FCM: DIGITAL TV 25.00\n");
    ASSERT_TRUE(titled);
    EXPECT_TRUE(titled->hasName());
    EXPECT_TRUE(titled->clips().isEmpty());
    EXPECT_FLOAT_EQ(titled->fps(), 25.0f);
    // Accented names are kept (UTF-8 or Latin-1), not refused.
    const auto accented = read("001  R V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n* FROM CLIP NAME: Caf\xe9\n");
    // The byte E9 is "é" in Latin-1, but in UTF-8 it would have to start a longer sequence and a
    // line break follows it. Decoding therefore has to fall back to Latin-1 for this list.
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->clips().first().value(KXEDL::nameKey).toString(), QStringLiteral("Café"));

    auto appender = std::make_shared<KUUnitTestAppender>(3);
    // Subscribed around the one failing load, so the single statement counted below belongs to it.
    KULogger::sharedLogger().subscribe(appender);
    EXPECT_FALSE(KXEDL::initWithURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.edl")))));
    KULogger::sharedLogger().unsubscribe(appender);
    ASSERT_EQ(appender->receivedLogStatements().size(), 1);
    EXPECT_TRUE(appender->receivedLogStatements().first().startsWith(QStringLiteral("Couldn't decode EDL")));
}

} // namespace

#include "app/exchange/formats/KXEDLPanelMatching.h"

namespace {

// Builds a block in the form the reader produces, numbered 1 and of type "V". An omitted name or
// long reel is passed on as a null string.
QVariantMap block(const char* in, const char* out, const char* reel = "A001", const char* name = nullptr,
                  const char* longReel = nullptr)
{
    return KXEDL::blockDictionaryWithNumber(1, QString::fromLatin1(reel), QStringLiteral("V"), QString::fromLatin1(in),
                                            QString::fromLatin1(out), name ? QString::fromLatin1(name) : QString(),
                                            longReel ? QString::fromLatin1(longReel) : QString());
}

// The end frame is inclusive: start 90000 with 500 frames ends at 90499. The object ID stays empty
// because match results refer to clips by their index in the list.
KXEDLClipSnapshot snapClip(const char* name, qint64 start, qint64 frames, const char* reel)
{
    return {KPManagedObjectID(), QString::fromLatin1(name), QString::fromLatin1(reel), start, start + frames - 1, frames};
}

TEST(KXEDLPanelMatching, FramesAndRules)
{
    const KXEDLRate pal{25, false};
    KXEDLPanelSettings settings;
    settings.outPointInclusive = false;
    settings.matchReelname = false;
    const QVariantMap event = block("01:00:10.00", "01:00:12.00");
    const auto frames = KXEDLPanelMatching::blockFrames(event, pal, false);
    ASSERT_TRUE(frames);
    // At 25 frames a second 01:00:10.00 is 3610 * 25 = 90250. The out point is exclusive here, so
    // 01:00:12.00, frame 90300, makes 90299 the last frame and the event 50 frames long.
    EXPECT_EQ(frames->first, 90250);
    EXPECT_EQ(frames->second, 90299);
    const std::vector<KXEDLClipSnapshot> clips = {
        snapClip("A001C003", 90000, 500, "A001C003_110101_R1AB"), // 90000 to 90499
        snapClip("*", 0, 60, "B"),                                // elsewhere, 60 frames long
        snapClip("short", 0, 49, "A001"),
    };
    struct Case
    {
        const char* what;
        bool timecode, name, reel;
        QVariantMap block;
        // Indexes into the clips above, in ascending order.
        std::vector<qsizetype> found;
    } cases[] = {
        {"timecode only", true, false, false, event, {0}},
        // Off: clips at least as long as the event (50 frames).
        {"nothing but the length", false, false, false, event, {0, 1}},
        // The long reel is compared, not the short one, ignoring case.
        {"long reel", true, false, true, block("01:00:10.00", "01:00:12.00", "A001", nullptr, "a001c003_110101_r1ab"), {0}},
        {"short reel", true, false, true, block("01:00:10.00", "01:00:12.00", "A001"), {}},
        // A name of "*" is text: it matches only the clip named "*".
        {"star", false, true, false, block("01:00:10.00", "01:00:12.00", "B", "*.mov"), {1}},
        {"name without extension", true, true, false, block("01:00:10.00", "01:00:12.00", "A", "a001c003.mov"), {0}},
        // The zero-length cut before a dissolve ends a frame before it starts.
        {"zero length", false, false, false, block("01:00:10.00", "01:00:10.00"), {}},
        {"unreadable",
         false,
         false,
         false,
         [] {
             QVariantMap b = block("", "");
             b.insert(KXEDL::unreadableKey, true);
             return b;
         }(),
         {}},
    };
    // The three match flags are set anew for each case, so none is inherited from the case before;
    // the exclusive out point stays in force throughout.
    for (const Case& c : cases) {
        settings.matchTimecode = c.timecode;
        settings.matchClipname = c.name;
        settings.matchReelname = c.reel;
        const QList<KXEDLPanelMatch> results = KXEDLPanelMatching::match({c.block}, clips, settings, pal);
        // A block without matching clips still gets its own result, with an empty list, so one
        // block in means one result out.
        ASSERT_EQ(results.size(), 1) << c.what;
        EXPECT_EQ(results[0].clips, c.found) << c.what;
    }
    // 23.976 drop frame from the rate choice 8; audio-only blocks are not listed.
    ASSERT_TRUE(kxEDLRateForFpsIndex(8));
    EXPECT_TRUE(kxEDLRateForFpsIndex(8)->drop);
    EXPECT_DOUBLE_EQ(kxEDLRateForFpsIndex(8)->fps, 23.976);
    EXPECT_FALSE(kxEDLRateForFpsIndex(11));
    QVariantMap audio = event;
    audio.insert(KXEDL::typeKey, QStringLiteral("AA"));
    QVariantMap untyped = event;
    untyped.remove(KXEDL::typeKey);
    // The audio block is dropped, while a block with no type at all is listed like video.
    EXPECT_EQ(KXEDLPanelMatching::listedBlocks({event, audio, untyped}).size(), 2);
}

TEST(KXEDLPanelMatching, HandlesAndComments)
{
    KXEDLPanelSettings settings; // handles on, 10 frames
    // Starts 4 frames after the clip's start: the in handle is 4, the out side has room.
    const KXEDLVersionCut early = KXEDLPanelMatching::cut(90004, 90049, 90000, 500, settings);
    EXPECT_EQ(early.inPoint, 0);
    EXPECT_EQ(early.outPointInclusive, 59);
    EXPECT_EQ(early.handlesIn, 4);
    EXPECT_EQ(early.handlesOut, 10);
    // Unequal handles are named separately; equal ones, as in the third cut below, are written as
    // a single number.
    EXPECT_EQ(KXEDLPanelMatching::commentText(QStringLiteral("cut"), early, settings),
              QStringLiteral("Created with EDL cut (handles in 4, out 10 frames)"));
    // Ends on the clip's last frame: out handle 0.
    const KXEDLVersionCut late = KXEDLPanelMatching::cut(90400, 90499, 90000, 500, settings);
    EXPECT_EQ(late.outPointInclusive, 499);
    EXPECT_EQ(late.handlesOut, 0);
    // Clip frames 100 to 149 have room on both sides: 100 - 10 = 90 and 149 + 10 = 159.
    const KXEDLVersionCut inside = KXEDLPanelMatching::cut(90100, 90149, 90000, 500, settings);
    EXPECT_EQ(inside.inPoint, 90);
    EXPECT_EQ(inside.outPointInclusive, 159);
    EXPECT_EQ(KXEDLPanelMatching::commentText(QStringLiteral("cut"), inside, settings),
              QStringLiteral("Created with EDL cut (handles 10 frames)"));
    // The comment keeps what the clip had.
    EXPECT_EQ(KXEDLPanelMatching::appendedComment(QStringLiteral("focus buzz"), QStringLiteral("Created with EDL cut")),
              QStringLiteral("focus buzz\nCreated with EDL cut"));
    // With no earlier comment there is no leading line break.
    EXPECT_EQ(KXEDLPanelMatching::appendedComment(QString(), QStringLiteral("Created with EDL cut")),
              QStringLiteral("Created with EDL cut"));
}

} // namespace
