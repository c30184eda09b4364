/*
 * Tests that a movie file can be edited and saved in place: adding a track, removing one, and the
 * cases where adding or saving must fail. Each test opens a short clip that the fixture makes with
 * ffmpeg, changes the movie object, then calls updateMovieFile and checks the result. Failures are
 * checked through both the return value and the KPError code.
 */
#include "platform/core/KPError.h"
#include "platform/media/KPMedia.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPMovieEditing.h"
#include "platform/media/KPTrack.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/media/tests/KPMovieTestFFmpeg.h"

namespace {

// A one-sample 'tmcd' track whose sample the save appends.
KPNewTrack kpWriteTestTrack(qint64 duration)
{
    KPNewTrack track;
    track.mediaType = KPMediaTypeTimeCode;
    track.mediaTimeScale = 600;
    // The caller passes a duration in movie units. The fixture's file has a movie timescale of
    // 600, the same as the media timescale here, so one number serves both the media duration and
    // the edit.
    track.mediaDuration = duration;
    track.dataReference = KPDataReference{kpFourCC("url "), 1, {}};
    track.samples.descriptions = {QByteArray::fromHex("00000022746d63640000000000000001000000000000000000000019000000011900")};
    // The tables must agree with each other: one sample of 4 bytes, one time run covering it, one
    // chunk holding it, one chunk offset, and exactly 4 bytes of appended data.
    track.samples.constantSize = 4;
    track.samples.sampleCount = 1;
    track.samples.timeRuns = {{1, quint32(duration)}};
    track.samples.chunkRuns = {{1, 1, 1}};
    track.samples.chunkOffsets = {0};
    track.samples.appendedData = QByteArray::fromHex("00015f90");
    track.edits = {KPEdit{duration, 0, 0x10000}};
    return track;
}

class KPMovieWriting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The timecode option gives the file a 'tmcd' track that the video track refers to, which
        // the removal test needs. A skip here also keeps the test body from running.
        mPath = kpTestFFmpeg(mDir, QStringLiteral("tc.mov"),
                                 QStringLiteral("-f lavfi -i testsrc2=size=32x32:rate=25:duration=1 -c:v mpeg4 "
                                                "-timecode 01:00:00:00 -movie_timescale 600"));
        if (mPath.isEmpty())
            GTEST_SKIP() << "ffmpeg is missing or failed";
    }
    // Deletes the directory and the clip when the fixture ends, so a test that damages its file
    // cannot affect another.
    QTemporaryDir mDir;
    QString mPath;
};

TEST_F(KPMovieWriting, NewTrackIsReadableBeforeAndAfterTheSave)
{
    KPError error;
    std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(mPath, &error);
    ASSERT_TRUE(movie);
    const std::shared_ptr<KPTrack> track = movie->addTrack(kpWriteTestTrack(movie->duration()), &error);
    ASSERT_TRUE(track) << error.localizedFailureReason().toStdString();
    // The clip already holds two tracks, video and timecode, so the new one is expected to get 3.
    // The lookup after the save uses the same ID.
    EXPECT_EQ(track->trackID(), 3);
    KPMediaSample sample;
    ASSERT_TRUE(track->media()->sampleAtIndex(0, &sample));
    EXPECT_EQ(track->media()->readSampleData(sample), QByteArray::fromHex("00015f90"));
    ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    const std::shared_ptr<KPTrack> saved = movie->trackWithID(3);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->media()->sampleAtIndex(0, &sample));
    EXPECT_EQ(saved->media()->readSampleData(sample), QByteArray::fromHex("00015f90"));
}

TEST_F(KPMovieWriting, RemovingATrackDropsTheReferencesToIt)
{
    KPError error;
    std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(mPath, &error);
    ASSERT_TRUE(movie);
    const std::shared_ptr<KPTrack> video = movie->tracksOfMediaType(KPMediaTypeVideo).value(0);
    const std::shared_ptr<KPTrack> timecode = movie->tracksOfMediaType(KPMediaTypeTimeCode).value(0);
    ASSERT_TRUE(video && timecode);
    ASSERT_EQ(video->referencedTrackIDs(kpFourCC("tmcd")), QList<qint32>{timecode->trackID()});
    EXPECT_TRUE(movie->removeTrack(timecode));
    // The shared pointer keeps the track object alive after its removal, but the movie no longer
    // holds it, so a second removal reports false.
    EXPECT_FALSE(movie->removeTrack(timecode));
    EXPECT_TRUE(video->referenceTypes().isEmpty());
    ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    // Opening the file again checks what was written to disk, not just the state of the movie in
    // memory.
    const std::shared_ptr<KPMovie> saved = KPMovie::movieWithFile(mPath, &error);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tracks().size(), 1);
    EXPECT_TRUE(saved->tracks()[0]->referenceTypes().isEmpty());
}

TEST_F(KPMovieWriting, RefusedSaves)
{
    KPError error;
    // An incoherent sample table is refused when the track is added, not after the save.
    std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(mPath, &error);
    ASSERT_TRUE(movie);
    KPNewTrack broken = kpWriteTestTrack(movie->duration());
    // The sample tables still describe one chunk, which now has no offset.
    broken.samples.chunkOffsets.clear();
    EXPECT_FALSE(movie->addTrack(broken, &error));
    EXPECT_EQ(error.code(), KPMovieErrorUnsupported);

    // The file changed since the movie was opened: nothing is written.
    ASSERT_TRUE(movie->addTrack(kpWriteTestTrack(movie->duration()), &error));
    {
        // An atom starts with a 4-byte size and then a 4-byte type, so offset 4 overwrites only
        // the type and leaves the file's length alone. The inner scope closes the file, which
        // flushes the write before the save is tried.
        QFile file(mPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(movie->movieAtomOffset() + 4));
        ASSERT_EQ(file.write("free", 4), 4);
    }
    // Measured after the overwrite, so an equal size later shows that the refused save appended
    // nothing.
    const qint64 size = QFileInfo(mPath).size();
    EXPECT_FALSE(movie->updateMovieFile(&error));
    EXPECT_EQ(error.code(), KPMovieErrorDamaged);
    EXPECT_EQ(QFileInfo(mPath).size(), size);

    // An audio file opened as a movie is not a movie file to save into.
    const QString wav = kpTestFFmpeg(mDir, QStringLiteral("a.wav"), QStringLiteral("-f lavfi -i sine=duration=1 -c:a pcm_s16le"));
    ASSERT_FALSE(wav.isEmpty());
    std::shared_ptr<KPMovie> audio = KPMovie::movieWithFile(wav, &error);
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->addTrack(kpWriteTestTrack(100), &error));
    EXPECT_FALSE(audio->updateMovieFile(&error));
    EXPECT_EQ(error.code(), KPMovieErrorUnsupported);
}

} // namespace
