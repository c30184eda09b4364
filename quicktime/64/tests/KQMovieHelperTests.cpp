/*
 * Runs the track, size and audio file helpers on real media that ffmpeg generates into a temporary
 * directory. Tests skip themselves when no file can be made, so a run without ffmpeg reports
 * skips, not failures. Each directory is deleted when its QTemporaryDir goes out of scope, so the
 * files last just as long as the test that made them.
 */
#include "platform/core/KPError.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/64/KUAudioFiles.h"
#include "quicktime/64/KUMovieExtensions_64bit.h"
#include "quicktime/64/KUTrackAccess_64bit.h"
#include "quicktime/64/KUTrackExtensions_64bit.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes a movie with ffmpeg; empty when ffmpeg is missing or fails.
QString kqMakeMovie(const QTemporaryDir& dir, const QString& name, const QStringList& arguments)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString path = dir.filePath(name);
    QProcess process;
    // The output path goes last because ffmpeg applies the options before a file name to that
    // file.
    process.start(ffmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments +
                              QStringList{path});
    // The wait is tested first, since the exit code counts only once the process has ended. It
    // gives up after 60 seconds and is also false when the process couldn't start.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return path;
}

TEST(KUTrackAccess_64bit, TwoVideoTracksSoundAndTimecode)
{
    QTemporaryDir dir;
    // The map options fix the track order: the 64 by 48 picture comes first, the 32 by 96 one
    // second, then the sound. The string is split at spaces, so no single argument may contain
    // one.
    const QString path = kqMakeMovie(dir, QStringLiteral("two.mov"),
                                     QString("-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 -f lavfi -i "
                                             "testsrc2=size=32x96:rate=25:duration=0.2 -f lavfi -i "
                                             "anullsrc=r=8000:cl=mono -t 0.2 -map 0:v -map 1:v -map 2:a -c:v mpeg4 "
                                             "-c:a pcm_s16le -timecode 01:00:00:00")
                                         .split(' '));
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg is missing or failed";
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
    ASSERT_TRUE(movie) << error.localizedFailureReason().toStdString();
    ASSERT_EQ(KUTrackAccess_64bit::videoTracks(movie).size(), 2);
    EXPECT_EQ(KUTrackAccess_64bit::QTVideoTrackAtIndex(movie, 1), KUTrackAccess_64bit::videoTracks(movie)[1]);
    // With two tracks, 2 is the first index out of range.
    EXPECT_FALSE(KUTrackAccess_64bit::QTVideoTrackAtIndex(movie, 2));
    // FFmpeg writes a timecode track for each video track.
    EXPECT_EQ(KUTrackAccess_64bit::timecodeTracks(movie).size(), 2);
    EXPECT_TRUE(KUExtensions_64bit::isTimecodeTrack(KUTrackAccess_64bit::timecodeTracks(movie)[0]));
    // value(0) gives a null pointer for an empty list, so a movie without sound fails the
    // assertion below instead of reading out of bounds.
    const std::shared_ptr<KPTrack> sound = movie->tracksOfMediaType(KPMediaTypeSound).value(0);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(KUExtensions_64bit::isTimecodeTrack(sound));
    EXPECT_EQ(KUExtensions_64bit::type(sound), QStringLiteral("soun"));
    // FFmpeg enables only the first track of a kind; a disabled track's size doesn't count.
    EXPECT_TRUE(KUTrackAccess_64bit::videoTracks(movie)[0]->isEnabled());
    EXPECT_FALSE(KUTrackAccess_64bit::videoTracks(movie)[1]->isEnabled());
    // The first track is wider and the second taller, so counting both would give 64 by 96; 64 by
    // 48 proves that the disabled one is left out.
    EXPECT_EQ(KUExtensions_64bit::size(movie), QSizeF(64, 48));
    const KPTimeRange range = KUExtensions_64bit::range(KUTrackAccess_64bit::firstQTVideoTrack(movie));
    EXPECT_EQ(range.time.timeValue, 0);
    // The track's duration is expressed in the movie's time scale.
    EXPECT_EQ(range.duration.timeScale, movie->timeScale());
    EXPECT_GT(range.duration.timeValue, 0);
}

TEST(KUTrackAccess_64bit, MovieWithoutVideoAndTrackWithoutHeader)
{
    QTemporaryDir dir;
    const QString path = kqMakeMovie(dir, QStringLiteral("sound.m4a"),
                                     QString("-f lavfi -i anullsrc=r=8000:cl=mono -t 0.2 -c:a aac").split(' '));
    if (path.isEmpty())
        GTEST_SKIP() << "ffmpeg is missing or failed";
    // Passing no error object is allowed; the result pointer alone tells whether the load worked.
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, nullptr);
    ASSERT_TRUE(movie);
    // Index 0 isn't below a count of 0, so even the first track is null.
    EXPECT_FALSE(KUTrackAccess_64bit::firstQTVideoTrack(movie));
    // Built directly from an empty header, without a file. Here the track itself must give the
    // default range, whereas for the null pointer below the helper does.
    KPTrack headless(KPTrackHeader{}, {}, {}, {}, nullptr, 600);
    EXPECT_EQ(headless.range(), KPTimeRange{});
    EXPECT_EQ(KUExtensions_64bit::range(nullptr), KPTimeRange{});
}

TEST(KUAudioFiles, LoadsMoviesAndAudioFilesAndReportsErrors)
{
    QTemporaryDir dir;
    const QString wav = kqMakeMovie(dir, QStringLiteral("a.wav"),
                                    QString("-f lavfi -i anullsrc=r=48000:cl=stereo -t 0.5 -c:a pcm_s16le").split(' '));
    if (wav.isEmpty())
        GTEST_SKIP() << "ffmpeg is missing or failed";
    // The helper writes its result into this same map, so the checks below read what the call
    // added.
    QVariantMap loaded{{QStringLiteral("filePath"), wav}};
    KUAudioFiles::loadAudioFile(loaded);
    ASSERT_TRUE(loaded.contains(QStringLiteral("movie")));
    EXPECT_FALSE(loaded.contains(QStringLiteral("error")));
    const auto movie = loaded.value(QStringLiteral("movie")).value<std::shared_ptr<KPMovie>>();
    // The key could be present with a null pointer inside, so the pointer is checked before use.
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->tracksOfMediaType(KPMediaTypeSound).size(), 1);

    // Nothing creates this name in the fresh directory, so the load must fail with the error for a
    // missing file and must not add a movie.
    QVariantMap missing{{QStringLiteral("filePath"), dir.filePath(QStringLiteral("none.wav"))}};
    KUAudioFiles::loadAudioFile(missing);
    EXPECT_FALSE(missing.contains(QStringLiteral("movie")));
    const KPError error = missing.value(QStringLiteral("error")).value<KPError>();
    EXPECT_EQ(error.domain(), KPMovieErrorDomain);
    EXPECT_EQ(error.code(), KPMovieErrorNoSuchFile);
}

} // namespace
