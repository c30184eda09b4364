/*
 * Checks how edit decision lists are turned into events, first as raw scan results and then as the
 * file object built on them. Text goes through KIDEDLScanner, either inline or from fixture files,
 * and expectEvents compares the scanned events by position with a table of expected rows. The
 * KIDEDLFile tests write small lists into a temporary folder and look at the filtered events,
 * their frame indexes and what is logged. The last test covers the other side of the match, a
 * movie whose start timecode must give the same frame numbers as an event's source times. One user
 * default changes out points, so the fixture resets it after each of its tests.
 */
#include "inputdevice/formats/edl/KIDEDLFile.h"
#include "inputdevice/formats/edl/KIDEDLScanner.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPUserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString sample(const char* name)
{
    // The macro has to expand to a string literal, because it is joined to the folder name at
    // compile time inside QStringLiteral.
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR "/tests/fixtures/edl/otio-cmx3600-adapter/") + QString::fromLatin1(name);
}

// number, reel, type, in, out, name; in and out as "HH:MM:SS:FF", empty when unreadable.
struct Expected
{
    qint64 number;
    const char* reel;
    const char* type;
    const char* in;
    const char* out;
    // Compared with effectiveName(), so an empty string stands for an event that got no clip name.
    const char* name;
};

// The eight numbers are the in point at 0 to 3 and the out point at 4 to 7, and from picks the
// half. With {1, 0, 10, 0, 1, 0, 12, 5}, from = 4 gives "01:00:12:05".
QString timecodeText(const std::optional<std::array<int, 8>>& n, int from)
{
    if (!n)
        return {};
    return QString::asprintf("%02d:%02d:%02d:%02d", (*n)[from], (*n)[from + 1], (*n)[from + 2], (*n)[from + 3]);
}

void expectEvents(const KIDEDLScan& scan, const std::vector<Expected>& expected, const std::string& what)
{
    // A failed ASSERT leaves only this helper, not the test that called it. It keeps the loop
    // below from indexing past the scanned events, but a caller that indexes them itself needs its
    // own size check.
    ASSERT_EQ(scan.events.size(), qsizetype(expected.size())) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const KIDEDLScannedEvent& event = scan.events[qsizetype(i)];
        const Expected& e = expected[i];
        // The position is reported rather than the event number, since numbers may repeat: a
        // dissolve gives two events with the number 2.
        const std::string where = what + " event " + std::to_string(i);
        EXPECT_EQ(event.number, e.number) << where;
        EXPECT_EQ(event.reel, QString::fromUtf8(e.reel)) << where;
        EXPECT_EQ(event.type, QString::fromUtf8(e.type)) << where;
        EXPECT_EQ(timecodeText(event.source, 0), QString::fromUtf8(e.in)) << where;
        EXPECT_EQ(timecodeText(event.source, 4), QString::fromUtf8(e.out)) << where;
        EXPECT_EQ(event.effectiveName(), QString::fromUtf8(e.name)) << where;
    }
}

// Goes straight to the scanner with decoded text, so neither file access nor the choice of
// encoding plays a part in the tests that use it.
KIDEDLScan scanText(const char* text)
{
    return KIDEDLScanner::scan(QString::fromUtf8(text));
}

// Subscribes for the lifetime of a local variable, so the appender is also removed when an ASSERT
// leaves the test early.
struct LogCapture
{
    LogCapture() { KULogger::sharedLogger().subscribe(appender); }
    ~LogCapture() { KULogger::sharedLogger().unsubscribe(appender); }
    // Initialised before the constructor body runs and released after the destructor body, so it
    // is valid for both subscribe and unsubscribe.
    std::shared_ptr<KUUnitTestAppender> appender = std::make_shared<KUUnitTestAppender>(3);
};

TEST(KIDEDLScanner, ReadsThePublicSampleLists)
{
    struct Sample
    {
        const char* file;
        const char* title;
        // In file order, which is also the order the scan must keep.
        std::vector<Expected> events;
    };
    const std::vector<Sample> samples = {
        {"25fps.edl",
         "SQ0002_A2",
         {{1, "SC00.JPG", "V", "01:00:00:00", "01:00:06:11", "sq001_s001"},
          {2, "SC00.JPG", "V", "01:00:00:00", "01:00:08:00", "sq001_s002"},
          {3, "SC00.JPG", "V", "01:00:00:00", "01:00:03:11", "sq001_s003"},
          {4, "SC00.JPG", "V", "01:00:00:00", "01:00:01:24", "sq001_s004"}}},
        {"premiere_example.edl",
         "Premiere_Example.01",
         {{1, "AX", "V", "01:00:04:05", "01:00:05:12", "ZZ100_501.take_1.0001.exr"},
          {2, "AX", "V", "01:00:06:13", "01:00:08:15", "ZZ100_502A.take_2.0101.exr"}}},
        // The zero-length cut before the dissolve, then the dissolve named by its incoming clip.
        {"dissolve_test.edl",
         "dissolve test",
         {{1, "TST", "V", "01:00:04:05", "01:00:04:14", "clip_A"},
          {2, "TST", "V", "01:00:04:14", "01:00:04:14", ""},
          {2, "TST", "V", "01:00:08:08", "01:00:08:18", "clip_B"},
          {3, "TST", "V", "01:00:08:18", "01:00:08:19", "clip_B"}}},
        // "*FROM CLIP NAME:" without the blank; values keep their trailing blanks.
        {"no_spaces_test.edl",
         "Example_Screening.01 ",
         {{1, "ZZ100_50", "V", "01:00:04:05", "01:00:05:12", "ZZ100_501 (LAY3) "},
          {2, "ZZ100_50", "V", "01:00:06:13", "01:00:08:15", "ZZ100_502A (LAY3) "},
          {3, "ZZ100_50", "V", "01:00:08:09", "01:00:09:13", "ZZ100_503A (LAY1) "},
          {4, "ZZ100_50", "V", "01:00:10:01", "01:00:14:20", "ZZ100_504C (LAY1) "},
          {5, "ZZ100_50", "V", "01:00:14:17", "01:00:18:22", "ZZ100_504B (LAY1) "},
          {6, "ZZ100_50", "V", "01:00:04:05", "01:00:10:22", "ZZ100_507C (LAY2) "},
          {7, "ZZ100_50", "V", "01:00:09:12", "01:00:16:14", "ZZ100_508 (LAY2) "},
          {8, "ZZ100_51", "V", "01:00:13:10", "01:00:19:02", "ZZ100_510 (LAY1) "},
          {9, "ZZ100_51", "V", "01:00:04:05", "01:00:14:22", "ZZ100_510B (LAY1) "}}},
        // Event 14 names another clip in its FROM comment than in its free comment.
        {"timecode_mismatch.edl",
         "SQ0002_A2",
         {{1, "SC00.JPG", "V", "01:00:00:00", "01:00:06:11", "sq001_s001"},
          {2, "SC00.JPG", "V", "01:00:00:00", "01:00:08:00", "sq001_s002"},
          {3, "SC00.JPG", "V", "01:00:00:00", "01:00:03:11", "sq001_s003"},
          {4, "SC00.JPG", "V", "01:00:00:00", "01:00:01:24", "sq001_s004"},
          {5, "SC00.JPG", "V", "01:00:00:00", "01:00:01:06", "sq001_s005"},
          {6, "SC00.JPG", "V", "01:00:00:00", "01:00:01:01", "sq001_s006"},
          {7, "SC00.JPG", "V", "01:00:00:00", "01:00:02:19", "sq001_s007"},
          {8, "SC00.JPG", "V", "01:00:00:00", "01:00:02:04", "sq001_s008"},
          {9, "SC00.JPG", "V", "01:00:00:00", "01:00:02:01", "sq001_s009"},
          {10, "SC00.JPG", "V", "01:00:00:00", "01:00:03:20", "sq001_s0010"},
          {11, "SC00.JPG", "V", "01:00:00:00", "01:00:02:24", "sq001_s0011"},
          {12, "SC00.JPG", "V", "01:00:00:00", "01:00:08:21", "sq001_s0012"},
          {13, "SC00.JPG", "V", "01:00:00:00", "01:00:02:00", "sq001_s0013"},
          {14, "SC00.JPG", "V", "01:00:00:00", "01:00:04:19", "sq001_s0020"},
          {15, "SC00.JPG", "V", "01:00:00:00", "01:00:08:10", "sq001_s0015"},
          {16, "SC00.JPG", "V", "01:00:00:00", "01:00:00:15", "sq001_s0016"},
          {17, "SC00.JPG", "V", "01:00:00:00", "01:00:00:11", "sq001_s0017"},
          {18, "SC00.JPG", "V", "01:00:00:00", "01:00:00:14", "sq001_s0018"},
          {19, "SC00.JPG", "V", "01:00:00:00", "01:00:06:15", "sq001_s0019"},
          {20, "SC00.JPG", "V", "01:00:00:00", "01:00:02:13", "sq001_s0020"}}},
        // "* FROM CLIP:" and "* FROM FILE:" are no clip names.
        {"avid_example.edl",
         "Avid_Example.01",
         {{1, "ZZ100_50", "V", "01:00:04:05", "01:00:05:12", "take_1"},
          {2, "ZZ100_50", "V", "01:00:06:13", "01:00:08:15", "take_2"}}},
        {"nucoda_example.edl",
         "Nucoda_Example.01",
         {{1, "ZZ100_50", "V", "01:00:04:05", "01:00:05:12", "take_1"},
          {2, "ZZ100_50", "V", "01:00:06:13", "01:00:08:15", "take_2"}}},
    };
    for (const Sample& s : samples) {
        const std::optional<KIDEDLScan> scan = KIDEDLScanner::scanFile(sample(s.file));
        // Fatal because the optional is dereferenced right below. It ends the whole test, so
        // samples after an unreadable one are not tried.
        ASSERT_TRUE(scan) << s.file;
        EXPECT_EQ(scan->title, QString::fromUtf8(s.title)) << s.file;
        EXPECT_FALSE(scan->drop) << s.file;
        // Zero is the rate of a list that states none. That holds for 25fps.edl too: the rate is
        // not taken from the file name.
        EXPECT_EQ(scan->fps, 0.0f) << s.file;
        expectEvents(*scan, s.events, s.file);
    }
}

TEST(KIDEDLScanner, HeaderLines)
{
    struct Case
    {
        const char* text;
        // Three outcomes are told apart: a positive rate that was read, 0 when there is no rate
        // line, and -1 when the only rate line has no number.
        float fps;
        bool drop;
        const char* title;
        // Zero events is a valid result, so a list with nothing but a header still scans.
        qsizetype events;
    } cases[] = {
        {"TITLE: T\nFCM: NON-DROP FRAME\n*FCM: DIGITAL TV 25.00\n", 25.0f, false, "T", 0},
        {"title: lower\nfcm: DROP FRAME\n* fcm: digital tv 29.97\n", 29.97f, true, "lower", 0},
        // The values only in upper case.
        {"TITLE: T\nFCM: drop frame\n", 0, false, "T", 0},
        // No number: the last one read, or -1.
        {"*FCM: DIGITAL TV\n", -1.0f, false, "", 0},
        {"*FCM: DIGITAL TV 24\n*FCM: DIGITAL TV\n", 24.0f, false, "", 0},
        // Header keywords after the first event are ignored.
        {"TITLE: T\n001  A001 V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\nFCM: DROP FRAME\nTITLE: U\n", 0, false,
         "T", 1},
        // ";" before the frames marks the list as drop frame.
        {"001  A001 V C 01:00:00;00 01:00:01;00 00:00:00;00 00:00:01;00\n", 0, true, "", 1},
    };
    for (const Case& c : cases) {
        const KIDEDLScan scan = scanText(c.text);
        // Compared with a float tolerance, as 29.97 has no exact binary form.
        EXPECT_FLOAT_EQ(scan.fps, c.fps) << c.text;
        EXPECT_EQ(scan.drop, c.drop) << c.text;
        EXPECT_EQ(scan.title, QString::fromUtf8(c.title)) << c.text;
        EXPECT_EQ(scan.events.size(), c.events) << c.text;
    }
    // The lines end in CR LF here, and the carriage return must not end up in the title. Trailing
    // blanks are different: the no_spaces_test.edl sample keeps the one after its title.
    const KIDEDLScan titleOnly = scanText("TITLE: Nothing here\r\n\r\n");
    EXPECT_TRUE(titleOnly.hasTitle);
    EXPECT_EQ(titleOnly.title, QStringLiteral("Nothing here"));
    EXPECT_TRUE(titleOnly.events.isEmpty());
}

TEST(KIDEDLScanner, EventColumnsAndComments)
{
    // Each event line exercises one variation, and the comment lines belong to the event above
    // them. The first event has two clip names, of which the later one wins.
    const KIDEDLScan scan = scanText("TITLE: columns\n"
                                     "001  A001C003 V     C        01:00:10:00 01:00:12:05 00:00:00:00 00:00:02:05\n"
                                     "* FROM CLIP NAME: A001C003_110101_R1AB.mov\n"
                                     "* FROM CLIP NAME: second.mov\n"
                                     "* FINAL CUT PRO REEL: A001C003_110101_R1AB REPLACED BY: A001C003\n"
                                     "002  B002 V C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
                                     "* FINAL CUT PRO REEL: LONG_B REPLACED BY: OTHER\n"
                                     // Tabs as blanks, "." as separator, channels kept as written.
                                     "003\tTAB\tA2\tC\t01.00.00.00\t01.00.01.00\t00:00:00:00\t00:00:01:00\n"
                                     "004  ? B  C 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
                                     "005  NONE_REEL NONE  W001 025 01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
                                     "006  K1 AA/V K 010 02:00:00:00 02:00:01:00 00:00:00:00 00:00:01:00\n"
                                     // Eight numbers that do not scan: still an event.
                                     "007  BAD V C 01:00:xx:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
                                     "* FROM CLIP NAME: broken\n");
    expectEvents(scan,
                 {{1, "A001C003", "V", "01:00:10:00", "01:00:12:05", "second.mov"},
                  {2, "B002", "V", "01:00:00:00", "01:00:01:00", ""},
                  {3, "TAB", "A2", "01:00:00:00", "01:00:01:00", ""},
                  {4, "?", "B", "01:00:00:00", "01:00:01:00", ""},
                  {5, "NONE_REEL", "NONE", "01:00:00:00", "01:00:01:00", ""},
                  {6, "K1", "AA/V", "02:00:00:00", "02:00:01:00", ""},
                  {7, "BAD", "V", "", "", "broken"}},
                 "columns");
    // expectEvents has compared this size already, but its failure does not stop this test, and
    // the lines below index up to event 6.
    ASSERT_EQ(scan.events.size(), 7);
    // The long reel is kept because the name after REPLACED BY is the event's own short reel,
    // A001C003.
    EXPECT_EQ(scan.events[0].longReel, QStringLiteral("A001C003_110101_R1AB"));
    // Both names are shown when both are known, the long one first and the short one in brackets.
    EXPECT_EQ(KIDEDLScanner::niceReel(scan.events[0].longReel, scan.events[0].reel),
              QStringLiteral("A001C003_110101_R1AB (A001C003)"));
    // A long reel for another short reel is ignored.
    EXPECT_EQ(scan.events[1].longReel, QString());
    // For a wipe the column after the channels holds the wipe's code, and the duration 025 that
    // follows must not be taken for a timecode.
    EXPECT_EQ(scan.events[4].transition, QStringLiteral("W001"));
    EXPECT_EQ(scan.events[6].line, 12);
    // Only the in point is damaged, yet the table above expects both points to be empty: the
    // source times are read together or not at all.
    EXPECT_FALSE(scan.events[6].hasReadableTimecodes());
    // "?" counts as an unknown reel. It gives way to a known name on either side, and is returned
    // only when there is nothing better.
    EXPECT_EQ(KIDEDLScanner::niceReel(QString(), QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(KIDEDLScanner::niceReel(QStringLiteral("LONG"), QStringLiteral("?")), QStringLiteral("LONG"));
    EXPECT_EQ(KIDEDLScanner::niceReel(QStringLiteral("?"), QStringLiteral("R1")), QStringLiteral("R1"));
}

TEST(KIDEDLScanner, DecodesUTF8ElseLatin1)
{
    // The two bytes C3 A9 are a valid UTF-8 sequence for one letter. Read as Latin-1 they would
    // give two characters.
    EXPECT_EQ(KIDEDLScanner::decode(QByteArray("Caf\xc3\xa9")), QStringLiteral("Café"));
    // A lone E9 announces a longer UTF-8 sequence that never comes, so the bytes are invalid as
    // UTF-8 and are read as Latin-1, where E9 is the same letter.
    EXPECT_EQ(KIDEDLScanner::decode(QByteArray("Caf\xe9")), QStringLiteral("Café"));
}

TEST(KIDEDLScanner, FrameIndexesAtTheListRates)
{
    // An hour and ten seconds are 3610 seconds, and 3610 × 25 = 90250.
    EXPECT_EQ(KIDEDLScanner::frameIndex(1, 0, 10, 0, 25, false), 90250);
    EXPECT_EQ(KIDEDLScanner::frameIndex(1, 0, 0, 0, 24, false), 86400);
    // 29.97 drop frame: an hour of labels is 107892 real frames; 00:01:00;02 follows 00:00:59;29.
    EXPECT_EQ(KIDEDLScanner::frameIndex(1, 0, 0, 0, 29.97, true), 107892);
    // Drop frame skips the labels 00 and 01 at this minute. The first label counts 1800 + 2 - 2 =
    // 1800 and the second 59 × 30 + 29 = 1799, so they are neighbours.
    EXPECT_EQ(KIDEDLScanner::frameIndex(0, 1, 0, 2, 29.97, true), KIDEDLScanner::frameIndex(0, 0, 59, 29, 29.97, true) + 1);
    // Without drop frame the labels run at the rounded rate of 30, and 3600 × 30 = 108000. That is
    // 108 more than with drop frame, two for each of the 54 minutes that skip labels.
    EXPECT_EQ(KIDEDLScanner::frameIndex(1, 0, 0, 0, 29.97, false), 108000);
}

class KIDEDLFileTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes into a folder
    // that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        // The defaults are shared by the whole process. Removing the key here, not at the end of
        // the test, restores the default even after a failed ASSERT.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KIDEDLEvent::inOutPointInclusiveKey);
    }
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        // EXPECT is used because ASSERT does not compile in a function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The local QFile is closed on return, which flushes it, so the caller can read the
        // complete file at this path.
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(KIDEDLFileTest, ListsVideoEventsWithTheirFileAndOutPoints)
{
    // Created before the list is loaded, so that messages logged during loading are caught as
    // well.
    LogCapture log;
    // The clip name holds a single Latin-1 byte, so this also takes the fallback encoding through
    // the file path. The events are a good one, one with audio only, one without a channel column
    // and one with a damaged in point.
    const KIDEDLFileRef edl =
        KIDEDLFile::fileWithPath(write("cut.edl", "TITLE: cut\n"
                                                  "*FCM: DIGITAL TV 25.00\n"
                                                  "001  A001 V C 01:00:10:00 01:00:12:00 00:00:00:00 00:00:02:00\n"
                                                  "* FROM CLIP NAME: Caf\xe9.mov\n"
                                                  "002  A001 AA C 01:00:10:00 01:00:12:00 00:00:02:00 00:00:04:00\n"
                                                  "003  A001 C 01:00:20:00 01:00:21:00 00:00:04:00 00:00:05:00\n"
                                                  "004  A001 V C 01:00:2x:00 01:00:21:00 00:00:05:00 00:00:06:00\n"));
    // One damaged event does not make the list unreadable.
    EXPECT_TRUE(edl->isReadable());
    EXPECT_EQ(edl->filename(), QStringLiteral("cut.edl"));
    EXPECT_FLOAT_EQ(edl->fps(), 25.0f);
    // The audio-only event is left out; the event without a channel stays.
    const QList<KIDEDLEventRef> events = edl->events();
    ASSERT_EQ(events.size(), 3);
    // The identifier keeps the leading zeros of the list, unlike the scanner's number.
    EXPECT_EQ(events[0]->identifier(), QStringLiteral("001"));
    EXPECT_EQ(events[0]->name(), QStringLiteral("Café.mov"));
    EXPECT_EQ(events[0]->edl(), edl);
    EXPECT_EQ(events[1]->identifier(), QStringLiteral("003"));
    EXPECT_EQ(events[0]->tcInIndexWithFps(25, false), 90250);
    // Inclusive off (the default): the event's last frame.
    EXPECT_EQ(events[0]->tcOutIndexWithFps(25, false), 90299);
    KPUserDefaults::standardUserDefaults().setBool(true, KIDEDLEvent::inOutPointInclusiveKey);
    // The same event object now answers differently, so the setting is read at each call and must
    // not be cached in the event.
    EXPECT_EQ(events[0]->tcOutIndexWithFps(25, false), 90300);
    EXPECT_FALSE(events[2]->hasReadableTimecodes());
    // An event without readable times stays in the list, so callers have to handle an empty index.
    EXPECT_EQ(events[2]->tcInIndexWithFps(25, false), std::nullopt);
    EXPECT_EQ(events[2]->tcOutIndexWithFps(25, false), std::nullopt);
    // One log line names the file's line.
    const QStringList lines = log.appender->receivedLogStatements();
    // Counted after both indexes of the damaged event were requested: asking for them must not add
    // further messages.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("line 7"))) << lines.first().toStdString();
}

TEST_F(KIDEDLFileTest, AFileThatCannotBeReadHasNoEvents)
{
    LogCapture log;
    // A missing file still gives an object, with the failure shown by isReadable(), so callers
    // need no null check before asking.
    const KIDEDLFileRef edl = KIDEDLFile::fileWithPath(dir.filePath(QStringLiteral("missing.edl")));
    EXPECT_FALSE(edl->isReadable());
    EXPECT_TRUE(edl->events().isEmpty());
    EXPECT_EQ(log.appender->receivedLogStatements().size(), 1);
}

} // namespace

#include "inputdevice/KIDMovieClip.h"
#include "utilities/timecode/KUTimecode.h"

namespace {

// The probe's start timecode reaches the clip's header info, so that a movie's range starts
// where its timecode track says (an EDL's source times are matched against it).
TEST(KIDProbedMovieHeaderInfo, TimecodesFromTheProbedStart)
{
    struct Case
    {
        QVariantMap values;
        // Inclusive frame numbers. 01:00:20:00 at 25 is 3620 × 25 = 90500, and 500 frames end at
        // 90500 + 500 - 1 = 90999. The drop frame row starts at 107892 and its ten frames end at
        // 107901.
        qint64 start, end;
        bool drop;
    } cases[] = {
        {{{"timecode", "01:00:20:00"}, {"fps", 25.0f}, {"frameCount", 500}}, 90500, 90999, false},
        {{{"timecode", "01:00:00;00"}, {"fps", 29.97f}, {"frameCount", 10}}, 107892, 107901, true},
    };
    for (const Case& c : cases) {
        const auto info = XBHeaderInfo::headerInfoWithDictionary<KIDProbedMovieHeaderInfo>(c.values);
        const auto start = info->startTimecode();
        const auto end = info->endTimecodeInclusive();
        // Fatal, as both timecodes are dereferenced below. The message names the timecode text
        // because the rows have no other label.
        ASSERT_TRUE(start && end) << c.values.value("timecode").toString().toStdString();
        EXPECT_EQ(start->frame(), c.start);
        EXPECT_EQ(end->frame(), c.end);
        // The ";" in the probed text has to survive as the drop flag, or the same label would
        // count to 108000 instead of 107892.
        EXPECT_EQ(start->drop(), c.drop);
    }
    // No timecode, or no rate: no time codes.
    EXPECT_FALSE(XBHeaderInfo::headerInfoWithDictionary<KIDProbedMovieHeaderInfo>({{"fps", 25.0f}})->startTimecode());
    // A label alone cannot be turned into a frame number without a rate.
    EXPECT_FALSE(
        XBHeaderInfo::headerInfoWithDictionary<KIDProbedMovieHeaderInfo>({{"timecode", "01:00:00:00"}})->startTimecode());
}

} // namespace
