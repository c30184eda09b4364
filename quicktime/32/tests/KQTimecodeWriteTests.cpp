/*
 * Adds timecode tracks to small movies generated by ffmpeg, saves them in place and checks the
 * result with the library's own reader, with outside tools such as ffprobe, or with both. The
 * usual path is to make a movie, open it, add a track from a record, call updateMovieFile and open
 * the path again, because only a fresh reader proves what reached the disk. Other tests interrupt,
 * block or refuse the save and compare the file with measurements taken beforehand. The fixture
 * supplies the temporary directory and clears the save step hook after each test.
 */
#include "quicktime/32/tests/KQOracle.h"

#include "platform/core/KPError.h"
#include "platform/media/KPAtom.h"
#include "platform/media/KPMedia.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPMovieEditing.h"
#include "platform/media/KPTrack.h"
#include "logging/KUUnitTestAppender.h"
#include "logging/KULogger.h"
#include "quicktime/32/KUMovieExtensions_32bit.h"
#include "quicktime/32/KUTrackAccess_32bit.h"
#include "quicktime/32/KUTrackExtensions_32bit.h"
#include "quicktime/32/KXExtensions_Private.h"
#include "quicktime/64/KQFrameRate.h"
#include "quicktime/64/KQTimecodeRecord.h"
#include "quicktime/64/KUTrackAccess_64bit.h"

#include <QCryptographicHash>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A negative size reads the whole file. A file that can't be opened gives an empty array, just as
// an empty file does.
QByteArray kqWriteTestRead(const QString& path, qint64 size = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return size < 0 ? file.readAll() : file.read(size);
}

// Feeds the file to the hash as a device, so its content needn't be held in memory at once. An
// open or read failure gives an empty array instead of a digest.
QByteArray kqWriteTestDigest(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// The decoded video's digest, which a save in place must never change.
QByteArray kqWriteTestVideoDigest(const QString& path)
{
    // The md5 muxer hashes the decoded frames rather than the file's bytes, so a rewritten 'moov'
    // doesn't change the result. Mapping only 0:v keeps an added timecode stream out of the
    // digest.
    return KQOracle::run("ffmpeg", {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                    QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
                                    QStringLiteral("md5"), QStringLiteral("-")});
}

// An empty probe also counts 0 streams, so a caller that expects 0 must first check that ffprobe
// returned something.
int kqWriteTestStreamCount(const QJsonObject& probe, const QString& tag)
{
    int count = 0;
    for (const QJsonValue& stream : probe.value(QStringLiteral("streams")).toArray())
        count += stream.toObject().value(QStringLiteral("codec_tag_string")).toString() == tag ? 1 : 0;
    return count;
}

// Builds the rate, the definition and the record in that order, as each one needs the one before.
// The drop flag goes to both the rate and the definition so that the two agree.
KQTimecodeRecordRef kqWriteTestRecord(float fps, bool drop, quint8 h, quint8 m, quint8 s, quint8 f, bool hours24 = false)
{
    auto rate = std::make_shared<KQFrameRate>(fps, drop);
    auto definition = std::make_shared<KQTimecodeDefinition>(rate, drop, hours24, false);
    return std::make_shared<KQTimecodeRecord>(definition, h, m, s, f, false);
}

// gtest constructs a new fixture for each test, so the directory, the counter and the appender
// aren't shared between tests. The directory is deleted with the fixture, along with the movies in
// it.
class KQTimecodeWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs, with mAppender
        // not yet set.
        if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
            GTEST_SKIP() << "ffmpeg or ffprobe is missing";
        mAppender = std::make_shared<KUUnitTestAppender>(3);
        KULogger::sharedLogger().subscribe(mAppender);
    }
    void TearDown() override
    {
        // A hook left in place would act on the saves of later tests in the same process.
        kpSetMovieSaveStepHook({});
        // Null when SetUp skipped the test before it made the appender.
        if (mAppender)
            KULogger::sharedLogger().unsubscribe(mAppender);
    }

    // A movie without timecode track, as cameras and FFmpeg's -write_tmcd 0 leave it.
    QString makeMovie(const QString& rate = QStringLiteral("25"), double seconds = 2, const QString& extra = {})
    {
        // The counter gives each movie of a test its own name, so a second call doesn't overwrite
        // the first file. The extra options come last on the command line, where they apply to the
        // output.
        const QString path = KQOracle::ffmpeg(
            mDir, QStringLiteral("movie%1.mov").arg(mCount++),
            QStringLiteral("-f lavfi -i testsrc2=size=64x48:rate=%1:duration=%2 -c:v mpeg4 -write_tmcd 0 %3")
                .arg(rate)
                .arg(seconds)
                .arg(extra));
        // The ASSERT macros return without a value and so can't be used in a function that returns
        // a QString. A failure is only recorded here and the caller goes on with an empty path.
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    static std::shared_ptr<KPMovie> open(const QString& path)
    {
        KPError error;
        std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
        // As in makeMovie, only an EXPECT is possible here. The result may therefore be null, and
        // callers that go on to use it should assert it first.
        EXPECT_TRUE(movie) << error.localizedFailureReason().toStdString();
        return movie;
    }

    QTemporaryDir mDir;
    int mCount = 0;
    std::shared_ptr<KUUnitTestAppender> mAppender;
};

// The rate appears twice: as the exact fraction ffmpeg takes and as the float KQFrameRate takes.
// The expected timecode has a semicolon before the frames when drop is set.
struct KQWriteRateRow
{
    const char* ffmpegRate;
    float fps;
    bool drop;
    quint8 hours, minutes, seconds, frames;
    const char* timecode;
};

// In place at three rates: the oracles read the timecode and the reel name, the bytes before the
// old 'moov' and the decoded video stay as they were.
TEST_F(KQTimecodeWrite, InPlaceAtThreeRatesReadByTheOracles)
{
    // The labels sit at edges of the count. With drop frame, minute 1 has no frames 00 and 01, so
    // 10:01:00;02 is its first label; 00:59:59:23 is the last frame of an hour that counts 24
    // frames per second.
    const KQWriteRateRow rows[] = {
        {"25", 25, false, 1, 0, 0, 0, "01:00:00:00"},
        {"30000/1001", 29.97f, true, 10, 1, 0, 2, "10:01:00;02"},
        {"24000/1001", 23.976f, false, 0, 59, 59, 23, "00:59:59:23"},
    };
    for (const KQWriteRateRow& row : rows) {
        SCOPED_TRACE(row.timecode);
        const QString path = makeMovie(QString::fromLatin1(row.ffmpegRate));
        const QByteArray videoBefore = kqWriteTestVideoDigest(path);
        std::shared_ptr<KPMovie> movie = open(path);
        ASSERT_TRUE(movie);
        // Must be read before the save, because afterwards the movie object describes the saved
        // file, whose 'moov' may lie elsewhere.
        const qint64 moovOffset = movie->movieAtomOffset();
        const QByteArray prefix = kqWriteTestRead(path, moovOffset);
        EXPECT_TRUE(KUExtensions_32bit::makeEditable(movie));
        const auto record = kqWriteTestRecord(row.fps, row.drop, row.hours, row.minutes, row.seconds, row.frames);
        ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QStringLiteral("A001C002"),
                                                                          QStringLiteral("sourceTC")));
        KPError error;
        ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();

        // The prefix ends where the old 'moov' began, so this proves that the save wrote nothing
        // into the bytes ahead of it.
        EXPECT_EQ(kqWriteTestRead(path, moovOffset), prefix);
        EXPECT_EQ(kqWriteTestVideoDigest(path), videoBefore);
        const QJsonObject probe = KQOracle::ffprobe(path);
        const QJsonObject tmcd = KQOracle::ffprobeStream(probe, QStringLiteral("tmcd"));
        EXPECT_EQ(tmcd.value(QStringLiteral("codec_type")).toString(), QStringLiteral("data"));
        const QJsonObject tags = tmcd.value(QStringLiteral("tags")).toObject();
        EXPECT_EQ(tags.value(QStringLiteral("timecode")).toString(), QLatin1String(row.timecode));
        EXPECT_EQ(tags.value(QStringLiteral("reel_name")).toString(), QStringLiteral("A001C002"));
        // MediaInfo and ExifTool are optional: without them their checks are left out, while
        // ffprobe is required by SetUp.
        if (KQOracle::has("mediainfo")) {
            EXPECT_EQ(KQOracle::mediainfo(path, QStringLiteral("Other;%TimeCode_FirstFrame%")), QLatin1String(row.timecode));
            EXPECT_EQ(KQOracle::mediainfo(path, QStringLiteral("Other;%Title%")), QStringLiteral("A001C002"));
        }
        if (KQOracle::has("exiftool")) {
            const QJsonObject exif = KQOracle::exiftool(path, {QStringLiteral("-OtherName"), QStringLiteral("-TimeCode")});
            QStringList names;
            QStringList references;
            // The keys carry a group name before the colon, so they are matched by their ending.
            // Collecting the values in lists also proves that each tag occurs exactly once.
            for (auto it = exif.begin(); it != exif.end(); ++it) {
                if (it.key().endsWith(QStringLiteral(":OtherName")))
                    names.append(it.value().toString());
                if (it.key().endsWith(QStringLiteral(":TimeCode")))
                    references.append(it.value().toVariant().toString());
            }
            EXPECT_EQ(names, QStringList{QStringLiteral("A001C002")});
            // This TimeCode is the track reference, not a label: 2 is the ID of the track added
            // after the single video track.
            EXPECT_EQ(references, QStringList{QStringLiteral("2")});
        }
        // The movie object now shows the file as saved, and a fresh reader agrees.
        for (const std::shared_ptr<KPMovie>& reread : {movie, open(path)}) {
            // Finds the track through the label "sourceTC" given when it was added;
            // StoredLayoutOfTheTrack shows that a track with an empty label isn't found.
            const std::shared_ptr<KPTrack> track = KUTrackAccess_32bit::sourceTimecodeTrack(reread);
            ASSERT_TRUE(track);
            EXPECT_EQ(KXExtensions_Private::startQtTimecodeString(track), QLatin1String(row.timecode));
            EXPECT_EQ(KXExtensions_Private::reelName(track), QStringLiteral("A001C002"));
            EXPECT_EQ(KUTrackAccess_64bit::firstQTVideoTrack(reread)->referencedTrackIDs(kpFourCC("tmcd")),
                      QList<qint32>{track->trackID()});
        }
    }
}

// The expected flags also name the copied file and the trace, so they must differ from row to row.
struct KQWriteDefinitionRow
{
    bool hours24;
    bool counter;
    qint32 flags;
};

// The stored layout on a 30 s movie of scale 600: description, the one sample, its duration and
// the edit, the reference and the label.
TEST_F(KQTimecodeWrite, StoredLayoutOfTheTrack)
{
    const QString source = makeMovie(QStringLiteral("25"), 30, QStringLiteral("-movie_timescale 600"));
    // Drop is off in each row, so the flags show one option at a time: none, 24 hours as 2,
    // counter as 8.
    const KQWriteDefinitionRow rows[] = {{false, false, 0}, {true, false, 2}, {false, true, 8}};
    for (const KQWriteDefinitionRow& row : rows) {
        SCOPED_TRACE(row.flags);
        const QString path = mDir.filePath(QStringLiteral("layout%1.mov").arg(row.flags));
        // Each row starts from an untouched copy; otherwise the track of the row before would
        // still be in the movie.
        ASSERT_TRUE(QFile::copy(source, path));
        std::shared_ptr<KPMovie> movie = open(path);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->timeScale(), 600);
        ASSERT_EQ(movie->duration(), 18000);
        // Type 1 is the second row of the frame rate table, 25 fps without drop.
        auto rate = KQFrameRate::frameRateWithType(1);
        auto definition = std::make_shared<KQTimecodeDefinition>(rate, false, row.hours24, false);
        KQTimecodeRecordRef record;
        if (row.counter) {
            definition->setIsCounter(true);
            // The counter value equals the frame number of 01:00:00:00 at 25 fps, 3600 * 25 =
            // 90000, so all rows expect the same sample bytes.
            record = std::make_shared<KQTimecodeRecord>(definition, qint64(90000));
        } else {
            record = std::make_shared<KQTimecodeRecord>(definition, 1, 0, 0, 0, false);
        }
        ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QString(), QString()));
        KPError error;
        ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();

        const std::shared_ptr<KPMovie> saved = open(path);
        // value(0) gives a null pointer for an empty list, which the next line reports as a
        // failure instead of a crash.
        const std::shared_ptr<KPTrack> track = KUTrackAccess_64bit::timecodeTracks(saved).value(0);
        ASSERT_TRUE(track);
        const std::shared_ptr<KPMedia> media = track->media();
        EXPECT_EQ(media->timeScale(), 600);
        const QByteArray description = media->sampleDescriptions()->value(0);
        // The reads below take 33 bytes and the name starts at 34, so a shorter description has to
        // stop the test here.
        ASSERT_GE(description.size(), 34);
        KPByteReader reader(description);
        reader.skip(14);
        EXPECT_EQ(reader.u16(), 1);
        reader.skip(4);
        // After the flags come the time scale, the frame duration and the number of frames, which
        // for 25 fps are 25, 1 and 25.
        EXPECT_EQ(reader.s32(), row.flags);
        EXPECT_EQ(reader.s32(), 25);
        EXPECT_EQ(reader.s32(), 1);
        EXPECT_EQ(reader.u8(), 25);
        // An empty name is an empty 'name' item, not a missing one.
        EXPECT_EQ(description.mid(34), QByteArray::fromHex("0000000c6e616d6500000000"));
        KPMediaSample sample;
        ASSERT_TRUE(media->sampleAtIndex(0, &sample));
        EXPECT_EQ(media->sampleCount(), 1);
        // One sample spans the whole movie: 30 s at the media's scale of 600 is 18000.
        EXPECT_EQ(sample.duration, 18000);
        // The sample is the start frame as a big-endian 32-bit number: 0x00015f90 is 90000.
        EXPECT_EQ(media->readSampleData(sample), QByteArray::fromHex("00015f90"));
        ASSERT_EQ(track->edits().size(), 1);
        EXPECT_EQ(track->edits()[0].segmentDuration, 18000);
        EXPECT_EQ(track->edits()[0].mediaTime, 0);
        // Rates and track sizes are 16.16 fixed point, so 0x10000 is normal speed and 64 * 65536
        // is a width of 64 pixels.
        EXPECT_EQ(track->edits()[0].rate, 0x10000);
        EXPECT_EQ(track->width(), 64 * 65536);
        EXPECT_EQ(track->height(), 0x01400000);
        EXPECT_EQ(track->userData().itemData(kpFourCC("kgtt")), QByteArray(""));
        EXPECT_EQ(KUTrackAccess_64bit::firstQTVideoTrack(saved)->referencedTrackIDs(kpFourCC("tmcd")),
                  QList<qint32>{track->trackID()});
        // The track was added with an empty label, so it is a timecode track but not the source
        // timecode track.
        EXPECT_FALSE(KUTrackAccess_32bit::sourceTimecodeTrack(saved));
    }
}

// The wizard's way: remove the timecode tracks, add one, save. One timecode stream remains and no
// reference names a removed track.
TEST_F(KQTimecodeWrite, ReplacingTheTimecodeTracks)
{
    // Doesn't use makeMovie, which turns FFmpeg's timecode track off; here -timecode makes FFmpeg
    // write the one to be replaced.
    const QString path = KQOracle::ffmpeg(mDir, QStringLiteral("withtc.mov"),
                                          QStringLiteral("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 "
                                                         "-c:v mpeg4 -timecode 02:00:00:00"));
    ASSERT_FALSE(path.isEmpty());
    std::shared_ptr<KPMovie> movie = open(path);
    ASSERT_TRUE(movie);
    const QList<std::shared_ptr<KPTrack>> old = KUTrackAccess_64bit::timecodeTracks(movie);
    ASSERT_EQ(old.size(), 1);
    const qint32 oldID = old[0]->trackID();
    // Walks the list fetched above and not the movie's own tracks, which change with each removal.
    for (const std::shared_ptr<KPTrack>& track : old)
        EXPECT_TRUE(movie->removeTrack(track));
    const auto record = kqWriteTestRecord(25, false, 3, 0, 0, 0, true);
    const std::shared_ptr<KPTrack> added = KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(
        movie, *record, QStringLiteral("B002"), QStringLiteral("sourceTC"));
    ASSERT_TRUE(added);
    KPError error;
    ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();

    const QJsonObject probe = KQOracle::ffprobe(path);
    EXPECT_EQ(kqWriteTestStreamCount(probe, QStringLiteral("tmcd")), 1);
    EXPECT_EQ(KQOracle::ffprobeStream(probe, QStringLiteral("tmcd")).value(QStringLiteral("tags")).toObject()
                  .value(QStringLiteral("timecode")).toString(), QStringLiteral("03:00:00:00"));
    const std::shared_ptr<KPMovie> saved = open(path);
    const QList<std::shared_ptr<KPTrack>> now = KUTrackAccess_64bit::timecodeTracks(saved);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(KUTrackAccess_64bit::firstQTVideoTrack(saved)->referencedTrackIDs(kpFourCC("tmcd")),
              QList<qint32>{now[0]->trackID()});
    // Checks each reference type of each track, not just 'tmcd', since any of them could still
    // hold the ID of a removed track. oldID only serves the failure message.
    for (const std::shared_ptr<KPTrack>& track : saved->tracks())
        for (quint32 type : track->referenceTypes())
            for (qint32 id : track->referencedTrackIDs(type))
                EXPECT_TRUE(saved->trackWithID(id)) << id << " was " << oldID;
}

// A child killed after each step of the save leaves a file that both readers take for the old or
// the new movie, never a broken one.
TEST_F(KQTimecodeWrite, KilledAfterEachStepLeavesTheOldOrTheNewMovie)
{
    // In the order in which the save reaches them; the comparison that sets flipped relies on the
    // same order in the enum.
    const KPMovieSaveStep steps[] = {KPMovieSaveStep::Appended, KPMovieSaveStep::SyncedAppend,
                                     KPMovieSaveStep::FlippedOldMovie, KPMovieSaveStep::SyncedFlip};
    const QString source = makeMovie();
    for (KPMovieSaveStep step : steps) {
        SCOPED_TRACE(int(step));
        const QString path = mDir.filePath(QStringLiteral("killed%1.mov").arg(int(step)));
        ASSERT_TRUE(QFile::copy(source, path));
        const std::shared_ptr<KPMovie> movie = open(path);
        ASSERT_TRUE(movie);
        const auto record = kqWriteTestRecord(25, false, 1, 0, 0, 0);
        ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QStringLiteral("A001"), {}));
        // The save runs in a child so that it can end abruptly at the chosen step while the parent
        // lives on to inspect the file.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set only in the child, so the parent's hook stays empty. _exit runs no destructors,
            // which keeps the child from deleting the temporary directory and from going on with
            // the remaining tests.
            kpSetMovieSaveStepHook([step](KPMovieSaveStep done) {
                if (done == step)
                    ::_exit(0);
            });
            // Returns only if the hook never saw the chosen step. The child then exits with 1, and
            // the parent fails instead of judging a complete save.
            movie->updateMovieFile(nullptr);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Until the old movie is flipped, readers see the file without the new track; from that
        // step on they see it with the track.
        const bool flipped = step >= KPMovieSaveStep::FlippedOldMovie;
        const QJsonObject probe = KQOracle::ffprobe(path);
        // Without this an unreadable file would count 0 timecode streams and pass for the old
        // movie.
        ASSERT_FALSE(probe.isEmpty());
        EXPECT_EQ(kqWriteTestStreamCount(probe, QStringLiteral("tmcd")), flipped ? 1 : 0);
        const std::shared_ptr<KPMovie> reread = open(path);
        ASSERT_TRUE(reread);
        EXPECT_EQ(KUTrackAccess_64bit::timecodeTracks(reread).size(), flipped ? 1 : 0);
    }
}

// A file that can't grow or can't be written: the save fails with an error and the file keeps
// its size and digest.
TEST_F(KQTimecodeWrite, FailedSaveLeavesTheFileAsItWas)
{
    const QString path = makeMovie();
    // Size and digest are taken before either attempt, so both are held to the same original
    // state.
    const qint64 size = QFileInfo(path).size();
    const QByteArray digest = kqWriteTestDigest(path);
    const auto record = kqWriteTestRecord(25, false, 1, 0, 0, 0);

    {
        const std::shared_ptr<KPMovie> movie = open(path);
        ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QStringLiteral("A001"), {}));
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit limit = saved;
        // Leaves room for 16 more bytes, fewer than the save has to append, so it must fail, and
        // whatever it did append must be gone again. Only the soft limit is lowered, which lets
        // the process raise it back to the saved value.
        limit.rlim_cur = rlim_t(size + 16);
        // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails
        // with an error that the save can report.
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        KPError error;
        // The result is kept and checked only after the limit and the signal handler are restored,
        // so that they don't affect the output of the checks.
        const bool ok = movie->updateMovieFile(&error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.domain(), KPMovieErrorDomain);
        EXPECT_EQ(error.code(), KPMovieErrorWrite);
        EXPECT_EQ(QFileInfo(path).size(), size);
        EXPECT_EQ(kqWriteTestDigest(path), digest);
        // The movie in memory still holds the new track; a later save may succeed.
        EXPECT_EQ(KUTrackAccess_64bit::timecodeTracks(movie).size(), 1);
    }
    {
        // Read-only: as root the permission bits don't hold, so the child saves as nobody.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        const std::shared_ptr<KPMovie> movie = open(path);
        // Succeeds although the file's mode is 0444, so the refusal has to come from the save.
        ASSERT_TRUE(KUExtensions_32bit::makeEditable(movie));
        ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QStringLiteral("A001"), {}));
        // Giving up root can't be undone, so it happens in a child. The exit code carries the
        // verdict: 0 for the expected write error, 2 for any other outcome of the save, 3 if the
        // user couldn't be changed.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first, because after setuid the process no longer has the
            // right to call setgid.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
            KPError error;
            const bool ok = movie->updateMovieFile(&error);
            ::_exit(!ok && error.code() == KPMovieErrorWrite ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        EXPECT_EQ(QFileInfo(path).size(), size);
        EXPECT_EQ(kqWriteTestDigest(path), digest);
    }
}

// Past 4 GiB (a sparse 64-bit 'free' atom) the new sample's chunk offset is a 'co64' entry.
TEST_F(KQTimecodeWrite, SampleBeyondFourGiBUsesSixtyFourBitOffsets)
{
    const QString path = makeMovie();
    // The atom's full size including its 16-byte header, 4294971296, which doesn't fit in 32 bits.
    constexpr qint64 kqWriteTestFreeSize = (qint64(1) << 32) + 4096;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append));
        const qint64 start = file.size();
        // A 32-bit size of 1 means that the real size follows the type as a 64-bit big-endian
        // number, which the loop appends from the highest byte down.
        QByteArray header = QByteArray::fromHex("00000001") + QByteArray("free");
        for (int i = 7; i >= 0; --i)
            header.append(char(quint64(kqWriteTestFreeSize) >> (8 * i)));
        ASSERT_EQ(file.write(header), 16);
        file.close();
        // Extending the file leaves a hole instead of written zeros, so the atom needs hardly any
        // disk space where sparse files are supported.
        if (!QFile::resize(path, start + kqWriteTestFreeSize))
            GTEST_SKIP() << "the file system refuses a sparse file of 4 GiB";
    }
    std::shared_ptr<KPMovie> movie = open(path);
    ASSERT_TRUE(movie);
    const auto record = kqWriteTestRecord(25, false, 1, 0, 0, 0);
    ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QStringLiteral("A001"), {}));
    KPError error;
    ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    const std::shared_ptr<KPTrack> track = KUTrackAccess_64bit::timecodeTracks(movie).value(0);
    ASSERT_TRUE(track);
    KPMediaSample sample;
    ASSERT_TRUE(track->media()->sampleAtIndex(0, &sample));
    // The 'free' atom alone pushes the end of the file past 4 GiB, so a sample appended behind it
    // can't have a 32-bit offset.
    EXPECT_GT(sample.fileOffset, qint64(1) << 32);
    EXPECT_EQ(KXExtensions_Private::startQtTimecodeString(track), QStringLiteral("01:00:00:00"));
    const QJsonObject probe = KQOracle::ffprobe(path);
    EXPECT_EQ(KQOracle::ffprobeStream(probe, QStringLiteral("tmcd")).value(QStringLiteral("tags")).toObject()
                  .value(QStringLiteral("timecode")).toString(), QStringLiteral("01:00:00:00"));
    QFile::remove(path);
}

// A last 'mdat' of size 0 is given its size first; one that can't take a 32-bit size refuses the
// save before anything is written.
TEST_F(KQTimecodeWrite, OpenEndedLastAtom)
{
    // With +faststart the 'moov' comes before the 'mdat', which makes the 'mdat' the last atom,
    // the only place where a size of 0 is allowed.
    const QString path = makeMovie(QStringLiteral("25"), 2, QStringLiteral("-movflags +faststart"));
    const std::shared_ptr<KPMovie> probeMovie = open(path);
    ASSERT_TRUE(probeMovie);
    // The size field is the four bytes before the type. The search starts at the 'moov' and needs
    // the 'mdat' header to lie within the first 4096 bytes.
    const qint64 mdatAt = kqWriteTestRead(path, 4096).indexOf("mdat", probeMovie->movieAtomOffset()) - 4;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(mdatAt));
        // A size of 0 means that the atom runs to the end of the file. Anything appended would
        // then count as media data, which is why the save has to fill in the real size first.
        ASSERT_EQ(file.write(QByteArray(4, '\0')), 4);
    }
    const QByteArray videoBefore = kqWriteTestVideoDigest(path);
    const auto record = kqWriteTestRecord(25, false, 1, 0, 0, 0);
    {
        std::shared_ptr<KPMovie> movie = open(path);
        ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QStringLiteral("A001"), {}));
        KPError error;
        ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
        EXPECT_EQ(kqWriteTestStreamCount(KQOracle::ffprobe(path), QStringLiteral("tmcd")), 1);
        EXPECT_EQ(kqWriteTestVideoDigest(path), videoBefore);
    }

    const QString big = makeMovie(QStringLiteral("25"), 1, QStringLiteral("-movflags +faststart"));
    const std::shared_ptr<KPMovie> bigProbe = open(big);
    const qint64 bigMdat = kqWriteTestRead(big, 4096).indexOf("mdat", bigProbe->movieAtomOffset()) - 4;
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(bigMdat));
        ASSERT_EQ(file.write(QByteArray(4, '\0')), 4);
    }
    // Because its size is open, the 'mdat' grows with the file, and its real length no longer fits
    // the 32-bit field.
    if (!QFile::resize(big, (qint64(1) << 32) + 4096))
        GTEST_SKIP() << "the file system refuses a sparse file of 4 GiB";
    const qint64 size = QFileInfo(big).size();
    // Covers everything before the 'mdat' plus its header, so a changed size field or a changed
    // 'moov' would show up.
    const QByteArray head = kqWriteTestRead(big, bigMdat + 64);
    std::shared_ptr<KPMovie> movie = open(big);
    ASSERT_TRUE(movie);
    ASSERT_TRUE(KUExtensions_32bit::addTimeCodeTrackWithTimecodeRecord(movie, *record, QStringLiteral("A001"), {}));
    KPError error;
    EXPECT_FALSE(movie->updateMovieFile(&error));
    // A different code from the KPMovieErrorWrite of a failed write: the save is refused because
    // of the file's layout.
    EXPECT_EQ(error.code(), KPMovieErrorUnsupported);
    EXPECT_EQ(QFileInfo(big).size(), size);
    EXPECT_EQ(kqWriteTestRead(big, bigMdat + 64), head);
    QFile::remove(big);
}

// The time scale: durations, edits and the current time follow; an overflow keeps the old scale.
TEST_F(KQTimecodeWrite, TimeScale)
{
    const QString path = makeMovie(QStringLiteral("25"), 3, QStringLiteral("-movie_timescale 600"));
    std::shared_ptr<KPMovie> movie = open(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(KUExtensions_32bit::timeScale(movie), 600);
    ASSERT_EQ(movie->duration(), 1800);
    // Setting the scale the movie already has must change nothing.
    KUExtensions_32bit::setTimeScale(movie, 600);
    // At this scale the 3 s would last 1800 * 2147483647 / 600 = 6442450941 units, more than 32
    // bits hold, so the call leaves the scale at 600.
    KUExtensions_32bit::setTimeScale(movie, std::numeric_limits<qint32>::max());
    EXPECT_EQ(movie->timeScale(), 600);
    KUExtensions_32bit::setTimeScale(movie, 90000);
    EXPECT_EQ(movie->timeScale(), 90000);
    // 1800 * 90000 / 600 = 270000, still 3 s. The track's duration is in movie units and has to
    // scale along.
    EXPECT_EQ(movie->duration(), 270000);
    const std::shared_ptr<KPTrack> video = KUTrackAccess_64bit::firstQTVideoTrack(movie);
    EXPECT_EQ(video->duration(), 270000);
    KPError error;
    ASSERT_TRUE(movie->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    const std::shared_ptr<KPMovie> saved = open(path);
    EXPECT_EQ(saved->timeScale(), 90000);
    EXPECT_EQ(saved->duration(), 270000);
    // value(0) gives a default edit if the list is empty, so a lost edit fails the comparison
    // instead of crashing.
    EXPECT_EQ(KUTrackAccess_64bit::firstQTVideoTrack(saved)->edits().value(0).segmentDuration, 270000);
    EXPECT_EQ(KQOracle::ffprobe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("duration"))
                  .toString().toDouble(), 3.0);
}

} // namespace
