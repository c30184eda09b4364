/*
 * Checks what the timecode readers report for a track: rate, drop flag, start and current frame
 * number, strings, type label and reel name, as well as the conversion between frame index and
 * movie time on video tracks. Most tests build a movie from atoms, write it and open it again; two
 * also use movies made by ffmpeg. The fixture subscribes a log appender around each of its tests,
 * so refusals can be checked by message. The last test stands outside the fixture and uses an
 * appender that stores complete log items.
 */
#include "quicktime/32/tests/KQAtomBuilder.h"
#include "quicktime/32/tests/KQOracle.h"

#include "platform/core/KPError.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/KQMetadata.h"
#include "quicktime/32/KQTimeHelper.h"
#include "quicktime/64/KQTimecodeRecord.h"
#include "logging/KULogItem.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "utilities/timecode/KUTimecode.h"
#include "quicktime/32/KUTrackAccess_32bit.h"
#include "quicktime/64/KUTrackAccess_64bit.h"
#include "quicktime/32/KUTrackExtensions_32bit.h"
#include "quicktime/32/KXExtensions_Private.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

using namespace KQAtomBuilder;

namespace {

// Googletest creates a new fixture object for each test, so the directory, the file counter and
// the captured log are not shared between tests.
class KQTimecodeTrack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mAppender = std::make_shared<KUUnitTestAppender>(3);
        KULogger::sharedLogger().subscribe(mAppender);
    }
    // The shared logger outlives the fixture, so the appender has to be taken off again or it
    // would collect messages from later tests.
    void TearDown() override { KULogger::sharedLogger().unsubscribe(mAppender); }
    bool logged(const QString& text) const { return mAppender->receivedLogStatements().contains(text); }

    std::shared_ptr<KPMovie> open(const QByteArray& bytes)
    {
        // The counter gives each movie its own file, so opening a second one does not overwrite
        // the first.
        const QString path = mDir.filePath(QStringLiteral("m%1.mov").arg(mCount++));
        // Expectations are used here because googletest's assertions cannot return from a function
        // with a result; after a failure the caller may receive a null movie.
        EXPECT_TRUE(write(path, bytes));
        KPError error;
        std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
        EXPECT_TRUE(movie) << error.localizedFailureReason().toStdString();
        return movie;
    }
    // Describes a track whose sample data is one big-endian 32-bit frame number. In flags, 1 marks
    // drop frame and 4 allows negative times. The timecode rate is scale / duration and is
    // independent of mediaScale, so tests can make the two disagree.
    static Track timecodeTrack(qint32 flags, qint32 scale, qint32 duration, quint8 frames, qint32 value,
                               const QByteArray& extensions = textItem("name", "A001"), qint32 mediaScale = 600)
    {
        Track t;
        t.handler = "tmcd";
        t.mediaScale = mediaScale;
        t.sampleDelta = 600;
        t.description = timecodeDescription(flags, scale, duration, frames, extensions);
        // The cast keeps the bit pattern of a negative start: -7500 is written as FFFFE2B4.
        t.samples = be32(quint32(value));
        return t;
    }

    QTemporaryDir mDir;
    // Shared by open and the loop over ffmpeg's movies, which use different name prefixes.
    int mCount = 0;
    std::shared_ptr<KUUnitTestAppender> mAppender;
};

// The rate appears twice: as text for the ffmpeg command, and as a fraction for the arithmetic. A
// semicolon in the timecode asks for drop frame.
struct KQRateRow
{
    const char* rate;
    const char* timecode;
    int num;
    int den;
};

// One movie per rate from FFmpeg, each reader checked against the tools that read the same file.
TEST_F(KQTimecodeTrack, FFmpegMoviesAgreeWithTheOracles)
{
    if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // 30000/1001 appears with and without drop frame, so the flag cannot simply be derived from
    // the rate. The 50 fps row starts at the last frame of the day.
    const KQRateRow rows[] = {
        {"24", "01:00:00:00", 24, 1},          {"25", "10:00:00:00", 25, 1},
        {"24000/1001", "01:00:00:00", 24000, 1001}, {"30000/1001", "01:00:00;00", 30000, 1001},
        {"30000/1001", "01:00:00:00", 30000, 1001}, {"50", "23:59:59:49", 50, 1},
        {"60000/1001", "01:00:00;00", 60000, 1001},
    };
    for (const KQRateRow& row : rows) {
        SCOPED_TRACE(std::string(row.rate) + " " + row.timecode);
        // The reel name is set on the video stream, and the muxer carries it over to the timecode
        // track. use_metadata_tags makes it store metadata under full key names, which the
        // comparison at the end of the loop relies on.
        const QString path = KQOracle::ffmpeg(
            mDir, QStringLiteral("rate%1.mov").arg(mCount++),
            QStringLiteral("-f lavfi -i testsrc2=size=32x32:rate=%1:duration=0.2 -c:v mpeg4 -timecode %2 "
                           "-metadata:s:v:0 reel_name=A001 -movflags use_metadata_tags "
                           "-metadata com.apple.quicktime.album=Rushes")
                .arg(QLatin1String(row.rate), QLatin1String(row.timecode)));
        // An assertion ends the whole test, so the remaining rates are not tried after a failure
        // here.
        ASSERT_FALSE(path.isEmpty());
        KPError error;
        const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
        ASSERT_TRUE(movie) << error.localizedFailureReason().toStdString();
        // value(0) gives a null pointer when the movie has no timecode track, and the next
        // assertion catches it.
        const std::shared_ptr<KPTrack> track = KUTrackAccess_64bit::timecodeTracks(movie).value(0);
        ASSERT_TRUE(track);

        const QJsonObject probe = KQOracle::ffprobe(path);
        const QJsonObject tags = KQOracle::ffprobeStream(probe, QStringLiteral("tmcd")).value(QStringLiteral("tags")).toObject();
        const std::optional<QString> start = KXExtensions_Private::startQtTimecodeString(track);
        ASSERT_TRUE(start);
        EXPECT_EQ(*start, tags.value(QStringLiteral("timecode")).toString());
        EXPECT_EQ(KXExtensions_Private::reelName(track), tags.value(QStringLiteral("reel_name")).toString());
        EXPECT_EQ(KUExtensions_32bit::timecodeSourceString(track), QStringLiteral("A001"));
        // mediainfo and exiftool are optional; without them the row is still checked against
        // ffprobe and libavutil.
        if (KQOracle::has("mediainfo"))
            EXPECT_EQ(*start, KQOracle::mediainfo(path, QStringLiteral("Other;%TimeCode_FirstFrame%")));
        if (KQOracle::has("exiftool")) {
            const QJsonObject exif = KQOracle::exiftool(path, {QStringLiteral("-OtherName"), QStringLiteral("-PlaybackFrameRate")});
            QString otherName;
            double playback = 0;
            // The group in front of the tag name depends on the track, so the tags are found by
            // their ending.
            for (auto it = exif.begin(); it != exif.end(); ++it) {
                if (it.key().endsWith(QStringLiteral(":OtherName")))
                    otherName = it.value().toString();
                if (it.key().endsWith(QStringLiteral(":PlaybackFrameRate")))
                    playback = it.value().toDouble();
            }
            EXPECT_EQ(KXExtensions_Private::reelName(track), otherName);
            EXPECT_NEAR(KUExtensions_32bit::timecodeFps(track), playback, 1e-6);
        }
        AVTimecode tc{};
        const QByteArray text = start->toLatin1();
        // libavutil computes the frame number independently, including dropped numbers:
        // 01:00:00;00 at 30000/1001 is 107892. The comparison is left out when it does not accept
        // the rate or the text.
        if (av_timecode_init_from_string(&tc, AVRational{row.num, row.den}, text.constData(), nullptr) == 0)
            EXPECT_EQ(KXExtensions_Private::startTimecodeFrameNumber(track), tc.start);
        EXPECT_EQ(KUExtensions_32bit::timecodeDrop(track), QByteArray(row.timecode).contains(';'));
        // Nothing has moved the movie's current time yet, so the current frame is the start frame.
        EXPECT_EQ(KXExtensions_Private::currentTimecodeFrameNumber(track), KXExtensions_Private::startTimecodeFrameNumber(track));
        const std::shared_ptr<KUTimecode> timecode = KUExtensions_32bit::startTimecode(track);
        EXPECT_EQ(timecode->frame(), KXExtensions_Private::startTimecodeFrameNumber(track));
        EXPECT_FLOAT_EQ(timecode->fps(), float(double(row.num) / row.den));
        // The track's own rate as the reader takes it from the sample entry: 24000/1001 is 23.976.
        if (row.num == 24000 || row.num == 30000) {
            const std::shared_ptr<KQTimecodeRecord> record = KXExtensions_Private::timecodeRecord(track);
            ASSERT_TRUE(record);
            // The tolerance is needed because the named rate is rounded: 23.976 differs from
            // 24000/1001 by about 0.00002.
            EXPECT_NEAR(record->timeCodeDefinition()->frameRate()->framesPerSecond(), double(row.num) / row.den, 1e-3);
        }

        QVariantMap expected = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject().toVariantMap();
        // ffprobe lists these brand fields of the file header among the format tags, but they are
        // not metadata items, so the reader does not return them.
        for (const char* key : {"major_brand", "minor_version", "compatible_brands"})
            expected.remove(QString::fromLatin1(key));
        const std::optional<QVariantMap> metadata = KQMetadataUtility::metadataFromMovieContainer(&movie->metadata(), nullptr);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(*metadata, expected);
        // Checked by name as well, since two empty maps would pass the comparison above.
        EXPECT_EQ(metadata->value(QStringLiteral("com.apple.quicktime.album")), QStringLiteral("Rushes"));
    }
}

TEST_F(KQTimecodeTrack, DefinitionOtherThanTheMediaTimeScale)
{
    Movie m;
    // 107892 is 01:00:00;00 in drop frame: 30 * 3600 = 108000, less two numbers in 54 of the 60
    // minutes, which is 108. The media time scale stays at 600, unlike the 30000/1001 of the
    // definition.
    m.tracks.append(timecodeTrack(1, 30000, 1001, 30, 107892));
    const std::shared_ptr<KPMovie> movie = open(build(m));
    const std::shared_ptr<KPTrack> track = movie->tracks().value(0);
    EXPECT_DOUBLE_EQ(KUExtensions_32bit::timecodeFps(track), 30000.0 / 1001.0);
    EXPECT_TRUE(KUExtensions_32bit::timecodeDrop(track));
    // The two paths disagree on purpose here: frameRate gives type 0, while the record built from
    // the sample entry gives type 5.
    EXPECT_EQ(KUExtensions_32bit::frameRate(track)->type(), 0);
    const std::shared_ptr<KQTimecodeRecord> record = KXExtensions_Private::timecodeRecord(track);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->timeCodeDefinition()->frameRate()->type(), 5);
    EXPECT_TRUE(record->timeCodeDefinition()->dropFrame());
    EXPECT_EQ(KXExtensions_Private::startQtTimecodeString(track), QStringLiteral("01:00:00;00"));
    // The same start has two spellings: this one puts a full stop before the frames, the QuickTime
    // string a semicolon for drop frame.
    EXPECT_EQ(KXExtensions_Private::timecodeStartString(track), QStringLiteral("01:00:00.00"));
    EXPECT_EQ(KXExtensions_Private::startTimecodeFrameNumber(track), 107892);
}

TEST_F(KQTimecodeTrack, NegativeRecords)
{
    Movie m;
    // -00:05:00:00 at 25 fps, negatives allowed: the minutes byte reads 0x85.
    m.tracks.append(timecodeTrack(4, 25, 1, 25, -7500));
    // The same sample with flags 0, which does not allow negative times.
    m.tracks.append(timecodeTrack(0, 25, 1, 25, -7500));
    const std::shared_ptr<KPMovie> movie = open(build(m));
    const std::shared_ptr<KQTimecodeRecord> allowed = KXExtensions_Private::timecodeRecord(movie->tracks()[0]);
    ASSERT_TRUE(allowed);
    // The sign is split off from the minutes byte: 0x85 is 5 with the top bit set.
    EXPECT_EQ(allowed->minutes(), 5);
    EXPECT_TRUE(allowed->isNegative());
    EXPECT_EQ(KXExtensions_Private::startQtTimecodeString(movie->tracks()[0]), QStringLiteral("-00:05:00:00"));
    // A file must never make the record initialiser raise: the forbidden combination is none.
    EXPECT_FALSE(KXExtensions_Private::timecodeRecord(movie->tracks()[1]));
    EXPECT_TRUE(logged(QStringLiteral("timecode record is negative while its flags forbid negative times")));
}

TEST_F(KQTimecodeTrack, SourceTrackLabelsAndNames)
{
    Movie m;
    // No name item at all, to tell the two readers apart: timecodeSourceString gives a placeholder
    // text, while reelName gives nothing.
    Track first = timecodeTrack(0, 25, 1, 25, 90000, {});
    first.userData = atom("kgtt", "otherTC");
    Track second = timecodeTrack(0, 25, 1, 25, 90000, textItem("name", QByteArray(300, 'R')));
    second.userData = atom("kgtt", "sourceTC");
    m.tracks = {first, second};
    const std::shared_ptr<KPMovie> movie = open(build(m));
    // The track is chosen by its "sourceTC" label and not by position, as it comes second in the
    // movie.
    EXPECT_EQ(KUTrackAccess_32bit::sourceTimecodeTrack(movie), movie->tracks()[1]);
    EXPECT_EQ(KUExtensions_32bit::timecodeType(movie->tracks()[0]), QStringLiteral("otherTC"));
    EXPECT_EQ(KUExtensions_32bit::timecodeSourceString(movie->tracks()[0]), QStringLiteral("No Source Name"));
    EXPECT_FALSE(KXExtensions_Private::reelName(movie->tracks()[0]));
    // A name longer than 255 bytes is read in full.
    EXPECT_EQ(KXExtensions_Private::reelName(movie->tracks()[1]), QString(300, QLatin1Char('R')));
}

TEST_F(KQTimecodeTrack, CurrentTimeThroughTheMedia)
{
    Movie m;
    m.tracks.append(timecodeTrack(0, 25, 1, 25, 90000));
    const std::shared_ptr<KPMovie> movie = open(build(m));
    movie->setCurrentTime(kpMakeTime(300, 600));
    // 300 / 600 is half a second, or 12.5 frames at 25 fps. The half frame is cut off, so the
    // result is 90000 + 12.
    EXPECT_EQ(KXExtensions_Private::currentTimecodeFrameNumber(movie->tracks()[0]), 90012);
    EXPECT_EQ(KXExtensions_Private::currentQtTimecodeString(movie->tracks()[0]), QStringLiteral("01:00:00:12"));
    EXPECT_EQ(KUExtensions_32bit::currentTimecode(movie->tracks()[0])->frame(), 90012);
}

TEST_F(KQTimecodeTrack, UnreadableAndOtherTracks)
{
    Movie m;
    Track video;
    video.description = atom("mp4v", QByteArray(8, '\0'));
    m.tracks.append(video);
    // A timecode track whose frame duration is 0, used in the second half of the test.
    m.tracks.append(timecodeTrack(0, 25, 0, 25, 90000));
    const std::shared_ptr<KPMovie> movie = open(build(m));
    const std::shared_ptr<KPTrack> other = movie->tracks()[0];
    EXPECT_EQ(KUExtensions_32bit::timecodeFps(other), -1);
    EXPECT_FALSE(KUExtensions_32bit::timecodeDrop(other));
    EXPECT_EQ(KXExtensions_Private::startTimecodeFrameNumber(other), -1);
    EXPECT_EQ(KXExtensions_Private::currentTimecodeFrameNumber(other), -1);
    EXPECT_FALSE(KXExtensions_Private::startQtTimecodeString(other));
    EXPECT_FALSE(KXExtensions_Private::currentQtTimecodeString(other));
    EXPECT_FALSE(KUExtensions_32bit::timecodeSourceString(other));
    // Several messages begin with a space, which belongs to the text being compared.
    for (const char* message : {"timecodeFps only available for timecode track",
                                "timecodeDrop only available for timecode track",
                                " startTimecodeFrameNumber only available for timecode track",
                                " currentTimecodeFrameNumber only available for timecode track",
                                " startQtTimecodeString only available for timecode track",
                                " currentQtTimecodeString only available for timecode track",
                                " timecodeSourceString only available for timecode track"})
        EXPECT_TRUE(logged(QString::fromLatin1(message))) << message;
    // Cleared so that the next check proves these three readers stay silent: for a track of
    // another kind they return nothing and log nothing.
    mAppender->clearLog();
    EXPECT_FALSE(KUExtensions_32bit::timecodeType(other));
    EXPECT_FALSE(KXExtensions_Private::reelName(other));
    EXPECT_FALSE(KXExtensions_Private::timecodeRecord(other));
    EXPECT_TRUE(mAppender->receivedLogStatements().isEmpty());

    // A zero frame duration is unreadable, never a division by zero.
    const std::shared_ptr<KPTrack> zero = movie->tracks()[1];
    EXPECT_EQ(KUExtensions_32bit::timecodeFps(zero), -1);
    EXPECT_TRUE(logged(QStringLiteral("couldn't find fps in timecode track")));
    EXPECT_EQ(KXExtensions_Private::startTimecodeFrameNumber(zero), -1);
    EXPECT_TRUE(logged(QStringLiteral(" couldn't find startTimecodeFrameNumber")));
    // An unreadable start still yields an object, so callers have to look for -1 in frame and fps
    // and cannot rely on a null pointer.
    const std::shared_ptr<KUTimecode> start = KUExtensions_32bit::startTimecode(zero);
    EXPECT_EQ(start->frame(), -1);
    EXPECT_EQ(start->fps(), -1);
    EXPECT_FALSE(start->drop());
}

TEST_F(KQTimecodeTrack, FrameIndexAndMovieTime)
{
    Movie m;
    Track video;
    // 2500 / 100 is 25 fps, and 250 samples last 10 seconds, which matches the movie duration of
    // 6000 at 600 units per second.
    video.mediaScale = 2500;
    video.sampleCount = 250;
    video.sampleDelta = 100;
    video.description = atom("mp4v", QByteArray(8, '\0'));
    video.samples = QByteArray(250 * 4, '\0');
    m.duration = 6000;
    m.tracks.append(video);
    // Copied from the full track and stripped of its samples, so that no frame rate can be worked
    // out from it.
    Track empty = video;
    empty.sampleCount = 0;
    empty.samples.clear();
    m.tracks.append(empty);
    std::shared_ptr<KPMovie> movie = open(build(m));
    // Used for the built movie and for ffmpeg's. An assertion inside leaves only the lambda, not
    // the test.
    auto check = [&](const std::shared_ptr<KPMovie>& mv) {
        const std::shared_ptr<KPTrack> track = KUTrackAccess_32bit::firstVideoTrack(mv);
        ASSERT_TRUE(track);
        mv->setCurrentTime(kpMakeTime(0, 600));
        const KPTime time = KUTrackAccess_32bit::quickTimeTimeFromFrameIndex(10, track);
        // Frame 10 at 25 fps is at 0.4 seconds, which is 240 units of the 600 scale; the way back
        // must give exactly 10 again.
        EXPECT_EQ(time.timeValue, 240);
        EXPECT_EQ(time.timeScale, 600);
        EXPECT_EQ(KUTrackAccess_32bit::frameIndexFromQTTime(kpMakeTime(240, 600), track), 10u);
    };
    check(movie);
    // An empty track gives 0 and a logged error, not an integer made of an infinity.
    const std::shared_ptr<KPTrack> empties = KUTrackAccess_32bit::quickTimeVideoTrackAtIndex(movie, 1);
    EXPECT_EQ(KUTrackAccess_32bit::quickTimeTimeFromFrameIndex(10, empties).timeValue, 0);
    EXPECT_EQ(KUTrackAccess_32bit::frameIndexFromQTTime(kpMakeTime(240, 600), empties), 0u);
    EXPECT_TRUE(logged(QStringLiteral("couldn't find the frame rate of the video track")));

    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    // Same rate, length and time scales as the built movie, so the same check applies unchanged.
    const QString path = KQOracle::ffmpeg(mDir, QStringLiteral("index.mov"),
                                          QStringLiteral("-f lavfi -i testsrc2=size=32x32:rate=25:duration=10 -c:v mpeg4 "
                                                         "-movie_timescale 600 -video_track_timescale 2500"));
    ASSERT_FALSE(path.isEmpty());
    movie = KPMovie::movieWithFile(path, nullptr);
    ASSERT_TRUE(movie);
    check(movie);
}

} // namespace

namespace {

// Keeps whole log items, to see their module and metadata.
class KQItemAppender : public KUUnitTestAppender
{
public:
    using KUUnitTestAppender::KUUnitTestAppender;
    // Replaces the base method without calling it, so items passed in here are kept whole in
    // mItems.
    void addLogItem(const KULogItemRef& item) override
    {
        std::lock_guard guard(mItemsLock);
        mItems.append(item);
    }
    QList<KULogItemRef> items() const
    {
        // The copy is made while the lock is held, so the caller can go through it while further
        // items arrive.
        std::lock_guard guard(mItemsLock);
        return mItems;
    }

private:
    // Mutable because the const method items has to lock it.
    mutable std::mutex mItemsLock;
    QList<KULogItemRef> mItems;
};

TEST(KQLogging, ModuleTagsAndMetadata)
{
    auto appender = std::make_shared<KQItemAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    KPTrack other(KPTrackHeader{}, {}, {}, {}, nullptr, 600);
    // The track lives on the stack, so the pointer gets a deleter that does nothing; the default
    // one would delete an object that was not made with new.
    const std::shared_ptr<KPTrack> track(&other, [](KPTrack*) {});
    EXPECT_EQ(KUExtensions_32bit::timecodeFps(track), -1);
    KULogger::sharedLogger().unsubscribe(appender);
    // Exactly one item is required, which shows that the refusal is logged once, and the first
    // element is read next.
    ASSERT_EQ(appender->items().size(), 1);
    const KULogItemRef item = appender->items()[0];
    EXPECT_EQ(item->message(), QStringLiteral("timecodeFps only available for timecode track"));
    EXPECT_EQ(item->moduleName(), QStringLiteral("KorvaneQuickies"));
    EXPECT_EQ(item->tags(), QStringList{QStringLiteral("error")});
    const QVariantMap metaData = item->metaData();
    EXPECT_TRUE(metaData.value(QStringLiteral("file")).toString().endsWith(QStringLiteral("KUTrackExtensions_32bit.cpp")));
    // Only required to be positive, because the exact number moves with edits to that source file.
    EXPECT_GT(metaData.value(QStringLiteral("line")).toInt(), 0);
    // Searched for the function name only, since the full signature text differs between
    // compilers.
    EXPECT_TRUE(metaData.value(QStringLiteral("prettyFunctionOutput")).toString().contains(QStringLiteral("timecodeFps")));
    EXPECT_TRUE(metaData.contains(QStringLiteral("pointer")));
}

} // namespace
