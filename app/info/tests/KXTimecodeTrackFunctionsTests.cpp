/*
 * Checks the timecode functions on small movies that ffmpeg writes, using ffprobe as the
 * independent reader of the same files. A test makes a movie through the fixture, which remembers
 * the file's path, and then calls the functions on the opened movie. Edits live in the movie
 * object until updateMovieFile writes them, so a test that wants proof from the file must save
 * first and then reopen it or ask ffprobe again.
 */
#include "app/info/KXTimecodeTrackFunctions.h"
#include "platform/core/KPError.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/tests/KQOracle.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

using namespace KXTimecodeTrackFunctions;

// Movies that ffmpeg writes into a temporary folder; every test skips without ffmpeg.
class KXTimecodeTrackFunctionsTest : public ::testing::Test
{
protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies can take both tools
    // for granted.
    void SetUp() override
    {
        if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed to make and read the test movies";
    }

    // A movie of the video streams (one timecode track each with a timecode), opened editable.
    std::shared_ptr<KPMovie> makeMovie(const QString& name, const QString& arguments)
    {
        // The path is kept in the fixture because reopen and dataStreams work on it; a second call
        // would point both at the new file. A failure here is only recorded, since the ASSERT
        // macros cannot return from a function with a result, so callers must assert that the
        // movie is not null.
        path = KQOracle::ffmpeg(dir, name, arguments);
        EXPECT_FALSE(path.isEmpty()) << arguments.toStdString();
        return reopen();
    }
    std::shared_ptr<KPMovie> reopen()
    {
        KPError error;
        std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
        EXPECT_TRUE(movie) << error.localizedFailureReason().toStdString();
        if (movie)
            movie->setEditable(true);
        return movie;
    }
    // Reads the file on disk and not the open movie. ffprobe reports a timecode track as a stream
    // of type "data", so the size of the list is the number of timecode tracks in these movies.
    QList<QJsonObject> dataStreams() const
    {
        QList<QJsonObject> out;
        for (const QJsonValue& stream : KQOracle::ffprobe(path).value(QStringLiteral("streams")).toArray())
            if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("data"))
                out.append(stream.toObject());
        return out;
    }

    QTemporaryDir dir;
    QString path;
};

// 0.2 seconds at 25 frames per second make 5 frames. The trailing space matters, because further
// arguments are appended directly.
const QString kKXTimecodeTestSource = QStringLiteral("-f lavfi -i testsrc2=size=32x32:rate=25:duration=0.2 ");

TEST_F(KXTimecodeTrackFunctionsTest, TimecodeAndReelNameAgreeWithFFprobe)
{
    struct Case
    {
        const char* arguments;
        const char* reelName;
    };
    // The second timecode ends in frame 24, the highest at 25 frames per second. The third case
    // has no reel name, and the function must then give the fixed text instead of an empty one.
    const Case cases[] = {
        {"-c:v mpeg4 -timecode 01:00:00:00 -metadata:s:v:0 reel_name=A001", "A001"},
        {"-c:v mpeg4 -timecode 10:59:59:24 -metadata:s:v:0 reel_name=B002C003", "B002C003"},
        {"-c:v mpeg4 -timecode 01:00:00:00", "No Source Name"},
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The counter gives each case a file of its own: tc0.mov, tc1.mov, tc2.mov.
        const std::shared_ptr<KPMovie> movie =
            makeMovie(QStringLiteral("tc%1.mov").arg(count++), kKXTimecodeTestSource + QString::fromLatin1(c.arguments));
        ASSERT_TRUE(movie);
        ASSERT_TRUE(movieHasTimecodeTrack(movie));
        ASSERT_TRUE(timecodeMediaHandler(movie));
        const QList<QJsonObject> streams = dataStreams();
        ASSERT_EQ(streams.size(), 1);
        const QJsonObject tags = streams.first().value(QStringLiteral("tags")).toObject();
        EXPECT_EQ(timecodeStringOfMovie(movie), tags.value(QStringLiteral("timecode")).toString());
        EXPECT_EQ(reelNameOfMovie(movie), QString::fromLatin1(c.reelName));
        // ffprobe may report no reel name, as for a movie made without one; the expected text of
        // the case is then the only check.
        if (tags.contains(QStringLiteral("reel_name")))
            EXPECT_EQ(reelNameOfMovie(movie), tags.value(QStringLiteral("reel_name")).toString());
    }
}

TEST_F(KXTimecodeTrackFunctionsTest, RemovingTwoTimecodeTracksLeavesNoReferenceToThem)
{
    std::shared_ptr<KPMovie> movie =
        makeMovie(QStringLiteral("two.mov"), kKXTimecodeTestSource + kKXTimecodeTestSource +
                                                 QStringLiteral("-map 0:v -map 1:v -c:v mpeg4 -timecode 01:00:00:00"));
    ASSERT_TRUE(movie);
    const QList<std::shared_ptr<KPTrack>> timecodeTracks = movie->tracksOfMediaType(QStringLiteral("tmcd"));
    ASSERT_EQ(timecodeTracks.size(), 2);
    ASSERT_EQ(dataStreams().size(), 2);
    // The IDs are noted before the removal, as they are needed later to search a reopened movie
    // that no longer has these tracks.
    QList<qint32> removedIDs;
    for (const std::shared_ptr<KPTrack>& track : timecodeTracks)
        removedIDs.append(track->trackID());
    // Proves that references exist beforehand. Without this the search at the end would pass even
    // if removal never cleaned up a reference.
    bool referenced = false;
    for (const std::shared_ptr<KPTrack>& track : movie->tracks())
        for (quint32 type : track->referenceTypes())
            for (qint32 id : track->referencedTrackIDs(type))
                referenced = referenced || removedIDs.contains(id);
    ASSERT_TRUE(referenced) << "the video tracks should name their timecode tracks";

    removeTimecodeTracks(movie);
    EXPECT_FALSE(movieHasTimecodeTrack(movie));
    KPError error;
    // Saved before ffprobe is asked, because dataStreams sees only what is in the file.
    ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    EXPECT_TRUE(dataStreams().isEmpty());
    movie = reopen();
    ASSERT_TRUE(movie);
    // Only the two video tracks mapped from the two inputs remain.
    EXPECT_EQ(movie->tracks().size(), 2);
    for (const std::shared_ptr<KPTrack>& track : movie->tracks())
        for (quint32 type : track->referenceTypes())
            for (qint32 id : track->referencedTrackIDs(type))
                EXPECT_FALSE(removedIDs.contains(id)) << "track " << track->trackID() << " still names " << id;
}

TEST_F(KXTimecodeTrackFunctionsTest, DeletingReferencesReportsTheCodes)
{
    const std::shared_ptr<KPMovie> movie =
        makeMovie(QStringLiteral("refs.mov"), kKXTimecodeTestSource + QStringLiteral("-c:v mpeg4 -timecode 01:00:00:00"));
    ASSERT_TRUE(movie);
    const std::shared_ptr<KPTrack> timecode = firstTimecodeTrack(movie);
    ASSERT_TRUE(timecode);
    // A missing track list and a null target each give -50, whereas a valid call that finds no
    // reference gives 0.
    EXPECT_EQ(deleteTrackReferencesTo(std::nullopt, timecode), -50);
    EXPECT_EQ(deleteTrackReferencesTo(movie->tracks(), nullptr), -50);
    // value(0) yields a null pointer for an empty list, which the next assertion catches; first()
    // would not allow that.
    const std::shared_ptr<KPTrack> video = movie->tracksOfMediaType(QStringLiteral("vide")).value(0);
    ASSERT_TRUE(video);
    // A second reference of another type to the same track goes too.
    ASSERT_TRUE(movie->addTrackReference(video, 0x63686170 /* 'chap' */, timecode));
    // One call must clear both the reference that came with the file and the one just added, so
    // the video track ends with no reference type at all.
    EXPECT_EQ(deleteTrackReferencesTo(movie->tracks(), timecode), 0);
    EXPECT_TRUE(video->referenceTypes().isEmpty());
    EXPECT_EQ(deleteTrackReferencesTo(movie->tracks(), timecode), 0); // nothing left to delete
    EXPECT_TRUE(movieHasTimecodeTrack(movie));                        // the track itself stays
}

TEST_F(KXTimecodeTrackFunctionsTest, TogglingTwiceRestoresTheDisplayAndTheEnabledBit)
{
    std::shared_ptr<KPMovie> movie =
        makeMovie(QStringLiteral("toggle.mov"), kKXTimecodeTestSource + QStringLiteral("-c:v mpeg4 -timecode 01:00:00:00"));
    ASSERT_TRUE(movie);
    // The starting state is read and not assumed, so the test holds whether the track starts
    // enabled or disabled.
    const bool enabled = firstTimecodeTrack(movie)->isEnabled();
    EXPECT_EQ(isTimecodeDisplayShown(movie), enabled);

    toggleTimecodeDisplay(movie);
    EXPECT_EQ(isTimecodeDisplayShown(movie), !enabled);
    EXPECT_EQ(firstTimecodeTrack(movie)->isEnabled(), !enabled);
    KPError error;
    ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    // A fresh movie object takes its state from the file, so the next check cannot be met by what
    // the old object remembered.
    movie = reopen();
    ASSERT_TRUE(movie);
    EXPECT_EQ(firstTimecodeTrack(movie)->isEnabled(), !enabled);            // the enabled bit is saved
    EXPECT_EQ(timecodeStringOfMovie(movie), QStringLiteral("01:00:00:00")); // drop-frame bit untouched

    // The second toggle works on the reopened movie and so starts from the saved state.
    toggleTimecodeDisplay(movie);
    EXPECT_EQ(isTimecodeDisplayShown(movie), enabled);
    EXPECT_EQ(firstTimecodeTrack(movie)->isEnabled(), enabled);
}

TEST_F(KXTimecodeTrackFunctionsTest, MovieWithoutTimecodeTrackGetsNothingAndNoChange)
{
    const std::shared_ptr<KPMovie> movie =
        makeMovie(QStringLiteral("plain.mov"), kKXTimecodeTestSource + QStringLiteral("-c:v mpeg4"));
    ASSERT_TRUE(movie);
    const std::shared_ptr<KPMovie> none;
    // The same calls run on a movie without a timecode track and on a null movie; both must give
    // empty results and survive the two editing calls.
    for (const std::shared_ptr<KPMovie>& m : {movie, none}) {
        EXPECT_FALSE(movieHasTimecodeTrack(m));
        EXPECT_FALSE(timecodeMediaHandler(m));
        EXPECT_FALSE(timecodeStringOfMovie(m));
        EXPECT_FALSE(reelNameOfMovie(m));
        toggleTimecodeDisplay(m);
        removeTimecodeTracks(m);
    }
    // The video track must be neither removed nor disabled by the calls that found no timecode
    // track.
    ASSERT_EQ(movie->tracks().size(), 1);
    EXPECT_TRUE(movie->tracks().first()->isEnabled());
}

} // namespace
