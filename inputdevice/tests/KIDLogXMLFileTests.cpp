/*
 * Runs the QTake and MovieSlate log readers over fixture files and compares the clips they return
 * with expected values. Each reader is built from a path and asked for clips(), and the values are
 * then read through accessors or by key, where an invalid QVariant marks a value the log did not
 * give. The last test feeds both readers input they must turn down and watches the shared logger
 * through a scoped appender. Size assertions come before indexing, because a failed ASSERT leaves
 * the test at once.
 */
#include "inputdevice/formats/logs/KIDLogXMLDocument.h"
#include "inputdevice/formats/logs/KIDMovieSlateXMLFile.h"
#include "inputdevice/formats/logs/KIDQTakeXMLFile.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// KORVANE_TEST_SOURCE_DIR has to be a string literal macro, since it is joined to the folder at
// compile time. The name is read as Latin-1.
QString fixture(const char* name)
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR "/tests/fixtures/logs/") + QString::fromLatin1(name);
}

// Ties the subscription to a scope, so that a failed ASSERT, which returns early from the test,
// still takes the appender off the shared logger.
struct KIDLogCapture
{
    KIDLogCapture() { KULogger::sharedLogger().subscribe(appender); }
    ~KIDLogCapture() { KULogger::sharedLogger().unsubscribe(appender); }
    // Default member initialisers run before the constructor body, so the appender already exists
    // when it is subscribed.
    std::shared_ptr<KUUnitTestAppender> appender = std::make_shared<KUUnitTestAppender>(3);
};

// The first fixture gives two clips, one filled and one with groups left out; the second covers
// values written as attributes.
TEST(KIDQTakeXMLFile, ReadsElementAndAttributeForms)
{
    const QList<KIDQTakeXMLClipRef> elements = KIDQTakeXMLFile(fixture("qtake-elements.xml")).clips();
    ASSERT_EQ(elements.size(), 2);
    const KIDQTakeXMLClip& first = *elements[0];
    EXPECT_EQ(first.filename(), QStringLiteral("A001C003_140101_R1AB.mov"));
    EXPECT_EQ(first.valueForKeyPath(QStringLiteral("clipData.camera")).toString(), QStringLiteral("A"));
    EXPECT_EQ(first.valueForKeyPath(QStringLiteral("clipData.roll")).toString(), QStringLiteral("A001"));
    EXPECT_EQ(first.valueForKeyPath(QStringLiteral("clipData.rating")).toLongLong(), 4);
    EXPECT_EQ(first.valueForKeyPath(QStringLiteral("lutData.name")).toString(), QStringLiteral("Day_Look"));
    EXPECT_TRUE(first.valueForKeyPath(QStringLiteral("lutData.apply")).toBool());
    EXPECT_DOUBLE_EQ(first.valueForKeyPath(QStringLiteral("cameraData.fStop")).toDouble(), 2.8);
    EXPECT_DOUBLE_EQ(first.valueForKeyPath(QStringLiteral("cameraData.shutter")).toDouble(), 172.8);
    EXPECT_EQ(first.valueForKeyPath(QStringLiteral("cameraData.lens")).toInt(), 35);
    // toString() is empty for an invalid variant as well, so this holds whether the note is absent
    // or blank.
    EXPECT_EQ(first.valueForKeyPath(QStringLiteral("noteData.note2")).toString(), QString());
    EXPECT_EQ(first.valueForKeyPath(QStringLiteral("noteData.note3")).toString(), QStringLiteral("Good for sound"));
    // Missing groups are absent, not empty dictionaries.
    EXPECT_FALSE(elements[1]->valueForKey(QStringLiteral("cameraData")).isValid());
    // A key path through an absent group also ends in an invalid variant instead of failing.
    EXPECT_FALSE(elements[1]->valueForKeyPath(QStringLiteral("cameraData.lens")).isValid());
    EXPECT_EQ(elements[1]->valueForKeyPath(QStringLiteral("clipData.take")).toString(), QStringLiteral("3"));

    const QList<KIDQTakeXMLClipRef> attributes = KIDQTakeXMLFile(fixture("qtake-attributes.xml")).clips();
    ASSERT_EQ(attributes.size(), 1);
    const KIDQTakeXMLClip& clip = *attributes[0];
    EXPECT_EQ(clip.filename(), QStringLiteral("B002C001.mov"));
    EXPECT_EQ(clip.valueForKeyPath(QStringLiteral("clipData.camera")).toString(), QStringLiteral("B"));
    EXPECT_EQ(clip.valueForKeyPath(QStringLiteral("clipData.take")).toString(), QStringLiteral("6")); // element wins
    EXPECT_FALSE(clip.valueForKeyPath(QStringLiteral("lutData.apply")).toBool());
    // toBool() is false for an absent value too, so this check shows that the false above was
    // really read from the log.
    EXPECT_TRUE(clip.valueForKeyPath(QStringLiteral("lutData.apply")).isValid());
    EXPECT_FALSE(clip.valueForKeyPath(QStringLiteral("cameraData.fStop")).isValid()); // "4,0" refused
    EXPECT_DOUBLE_EQ(clip.valueForKeyPath(QStringLiteral("cameraData.shutter")).toDouble(), 180);
    EXPECT_EQ(clip.valueForKeyPath(QStringLiteral("cameraData.lens")).toInt(), 50);
    EXPECT_EQ(clip.valueForKeyPath(QStringLiteral("noteData.note1")).toString(), QStringLiteral("Boom in shot"));
}

// Covers two ways a log can state its timecode: as frame numbers in the first fixture and as
// timecode texts in the second.
TEST(KIDMovieSlateXMLFile, ReadsFramesTimecodeTextsAndComments)
{
    const QList<KIDMovieSlateXMLClipRef> frames = KIDMovieSlateXMLFile(fixture("movieslate-frames.xml")).clips();
    ASSERT_EQ(frames.size(), 1);
    const KIDMovieSlateXMLClip& shot = *frames[0];
    // An absent value would convert to 0, so comparing with a nonzero frame also proves that the
    // value is there.
    EXPECT_EQ(shot.timecodeInFrame().toLongLong(), 90000);
    EXPECT_EQ(shot.timecodeOutFrame().toLongLong(), 90250);
    EXPECT_EQ(shot.fileName(), QStringLiteral("A001C003.mov"));
    // QDateTime equality compares instants, so the same moment expressed in another zone would
    // match as well.
    EXPECT_EQ(shot.dateCreated(), QDateTime(QDate(2014, 1, 1), QTime(12, 0, 5), QTimeZone::utc()));
    EXPECT_EQ(shot.valueForKey(QStringLiteral("cam")).toString(), QStringLiteral("A"));
    EXPECT_EQ(shot.valueForKey(QStringLiteral("roll")).toString(), QStringLiteral("A001"));
    EXPECT_EQ(shot.valueForKey(QStringLiteral("filter")).toString(), QStringLiteral("ND.6"));
    EXPECT_TRUE(shot.valueForKey(QStringLiteral("circledTake")).toBool());
    EXPECT_EQ(shot.valueForKey(QStringLiteral("pictureRating")).toInt(), 3);
    // List equality depends on order, so the comments must come back in exactly this sequence.
    EXPECT_EQ(shot.comments(), (QStringList{QStringLiteral("Great take"), QStringLiteral("Slight boom dip")}));

    const QList<KIDMovieSlateXMLClipRef> texts = KIDMovieSlateXMLFile(fixture("movieslate-timecode.xml")).clips();
    ASSERT_EQ(texts.size(), 2);
    // The file's 25 fps: one hour is 90000 frames, ten seconds more 90250.
    EXPECT_EQ(texts[0]->timecodeInFrame().toLongLong(), 90000);
    EXPECT_EQ(texts[0]->timecodeOutFrame().toLongLong(), 90250);
    EXPECT_TRUE(texts[0]->dateCreated().isValid());
    // 29.97 drop frame: 00:01:00;02 follows 00:00:59;29 (real frame 1799), 00:10:00;00 is 17982.
    EXPECT_EQ(texts[1]->timecodeInFrame().toLongLong(), 1800);
    // Counting 30 frames a second gives 18000 at ten minutes; drop frame skips two numbers in each
    // of minutes 1 to 9, and 18000 - 18 = 17982. In the same way 00:01:00;02 counts as 1802 - 2 =
    // 1800.
    EXPECT_EQ(texts[1]->timecodeOutFrame().toLongLong(), 17982);
    EXPECT_FALSE(texts[1]->valueForKey(QStringLiteral("fileName")).isValid());
}

TEST(KIDMovieSlateXMLFile, TimecodeTextsAtRates)
{
    // Worked values: one hour at 25 fps is 3600 * 25 = 90000, and 00:00:59;29 is 59 * 30 + 29 =
    // 1799, with nothing skipped before the first full minute. A one-digit hour is accepted, while
    // a text with two fields or with letters is refused.
    struct Case
    {
        const char* text;
        double fps;
        qint64 frames; // -1: refused
    } cases[] = {
        {"00:00:01:00", 24, 24},   {"01:00:00:00", 25, 90000}, {"00:00:00;00", 29.97, 0}, {"00:00:59;29", 29.97, 1799},
        {"1:00:00:00", 24, 86400}, {"01:00", 24, -1},          {"aa:bb:cc:dd", 24, -1},
    };
    for (const Case& c : cases) {
        const QVariant frames = KIDMovieSlateXMLFile::framesFromTimecodeText(QString::fromLatin1(c.text), c.fps);
        // A refusal is an invalid variant, not a negative number; -1 exists only in this table.
        if (c.frames < 0)
            EXPECT_FALSE(frames.isValid()) << c.text;
        else
            EXPECT_EQ(frames.toLongLong(), c.frames) << c.text;
    }
}

TEST(KIDLogXMLFiles, RefuseUnsafeOversizedAndBrokenInput)
{
    // Has to be subscribed before the first read, as the later checks depend on what the readers
    // log.
    KIDLogCapture capture;
    // The external entity is neither expanded nor read: the scene stays empty.
    const QList<KIDQTakeXMLClipRef> entity = KIDQTakeXMLFile(fixture("qtake-external-entity.xml")).clips();
    ASSERT_EQ(entity.size(), 1);
    EXPECT_FALSE(entity[0]->valueForKeyPath(QStringLiteral("clipData.scene")).toString().contains(QLatin1String("root")));
    EXPECT_TRUE(entity[0]->valueForKeyPath(QStringLiteral("clipData.scene")).toString().isEmpty());

    // Not XML: no entries and one line naming the file and the line.
    capture.appender->clearLog();
    // The log was cleared just before, so the count below covers these two reads alone and not
    // anything logged for the entity file.
    EXPECT_TRUE(KIDQTakeXMLFile(fixture("not-xml.csv")).clips().isEmpty());
    EXPECT_TRUE(KIDMovieSlateXMLFile(fixture("not-xml.csv")).clips().isEmpty());
    const QStringList lines = capture.appender->receivedLogStatements();
    // One line from each reader. The assertion also guards lines[0], which belongs to the QTake
    // reader because it ran first.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QLatin1String("not-xml.csv"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("line 1"))) << lines[0].toStdString();

    // One byte over 64 MiB is refused unread; a missing file too.
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.xml"));
    {
        // resize() sets the length without the test having to write 64 MiB itself. The inner scope
        // closes the file before the reader opens it.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(KIDLogXMLDocument::maxFileSize + 1));
    }
    // Cleared again so that the "more than" message can only come from reading the oversized file.
    capture.appender->clearLog();
    EXPECT_TRUE(KIDMovieSlateXMLFile(big).clips().isEmpty());
    EXPECT_TRUE(capture.appender->containsLogMessageContainingString(QStringLiteral("more than")));
    // This path lies in the fresh temporary folder and is never created; the result must be an
    // empty list, not an exception.
    EXPECT_TRUE(KIDQTakeXMLFile(dir.filePath(QStringLiteral("missing.xml"))).clips().isEmpty());
}

} // namespace
