/*
 * Checks that sound files added to a movie are played from the right place, for the right length
 * and with unchanged samples. Each success case generates its sources and a silent 30-second movie
 * with ffmpeg, adds the sound and saves the movie through the fixture, then lets ffprobe and
 * ffmpeg read the saved file. Decoded sound is compared by digest with the same span of the
 * source. The saved movies refer to the sound files instead of holding their data, so the sources
 * must stay in place until the checks are done.
 */
#include "quicktime/32/tests/KQOracle.h"

#include "platform/core/KPError.h"
#include "platform/core/KPException.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/KUMovieExtensions_32bit.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

// FFmpeg doesn't open external data references by default, and absolute paths in them need their
// own switch. These are input options, so they have to stand before the file they apply to.
QStringList kqAudioTestDrefs()
{
    return {QStringLiteral("-enable_drefs"), QStringLiteral("1"), QStringLiteral("-use_absolute_path"), QStringLiteral("1")};
}

// The sound streams' start and duration in seconds, as ffprobe reads them through the references.
QList<QPair<double, double>> kqAudioTestSpans(const QString& path)
{
    const QByteArray out = KQOracle::run("ffprobe", QStringList{QStringLiteral("-v"), QStringLiteral("error")} +
                                                        kqAudioTestDrefs() +
                                                        QStringList{QStringLiteral("-show_streams"), QStringLiteral("-of"),
                                                                    QStringLiteral("json"), path});
    QList<QPair<double, double>> spans;
    // Output that isn't valid JSON ends up as an empty list, which the callers' size assertions
    // catch.
    for (const QJsonValue& value : QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QStringLiteral("audio"))
            spans.append({stream.value(QStringLiteral("start_time")).toString().toDouble(),
                          stream.value(QStringLiteral("duration")).toString().toDouble()});
    }
    return spans;
}

// The first packet's start and the last packet's end, in seconds, of the movie's n-th sound stream.
QList<QPair<double, double>> kqAudioTestPacketSpan(const QString& path, int soundStream)
{
    // The stream number counts sound streams only: "a:1" is the second one, wherever the video
    // stream stands.
    const QByteArray out = KQOracle::run(
        "ffprobe", QStringList{QStringLiteral("-v"), QStringLiteral("error")} + kqAudioTestDrefs() +
                       QStringList{QStringLiteral("-select_streams"), QStringLiteral("a:%1").arg(soundStream),
                                   QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,duration_time"),
                                   QStringLiteral("-of"), QStringLiteral("json"), path});
    const QJsonArray packets = QJsonDocument::fromJson(out).object().value(QStringLiteral("packets")).toArray();
    // The list holds one span or none, so a stream without packets can be told from one that spans
    // 0 to 0.
    if (packets.isEmpty())
        return {};
    const QJsonObject last = packets.last().toObject();
    return {{packets.first().toObject().value(QStringLiteral("pts_time")).toString().toDouble(),
             last.value(QStringLiteral("pts_time")).toString().toDouble() +
                 last.value(QStringLiteral("duration_time")).toString().toDouble()}};
}

// The digest of the decoded PCM: of a sound stream of the movie, or of a span of a file.
QByteArray kqAudioTestPCM(const QStringList& input, const QString& map, double seconds,
                          const QString& format = QStringLiteral("s16le"))
{
    // The input options come first, since FFmpeg ties options to the file that follows them. After
    // the input, -t limits the output, and "-" sends the raw samples to standard output.
    const QStringList args = QStringList{QStringLiteral("-v"), QStringLiteral("error")} + input +
                             QStringList{QStringLiteral("-map"), map, QStringLiteral("-t"), QString::number(seconds),
                                         QStringLiteral("-f"), format, QStringLiteral("-")};
    const QByteArray pcm = KQOracle::run("ffmpeg", args);
    // No output gives an empty digest instead of the digest of zero bytes, so that a failed decode
    // can be recognised.
    return pcm.isEmpty() ? QByteArray() : QCryptographicHash::hash(pcm, QCryptographicHash::Md5).toHex();
}

// Supplies the movie and sound files and the add-and-save step. All files lie in a temporary
// directory that lives as long as the fixture, which keeps the referenced sounds available to
// ffprobe and ffmpeg during a test.
class KQAudioTrack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a machine without the tools reports
        // skipped tests, not failed ones.
        if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
            GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    }
    // A 30 s movie of scale 600.
    QString movie(const QString& name)
    {
        // Two tiny frames a second keep the encoding quick. Scale 600 makes the movie 18000 units
        // long, which the edit checks rely on, and -write_tmcd 0 keeps FFmpeg from adding a
        // timecode track.
        return KQOracle::ffmpeg(mDir, name,
                                QStringLiteral("-f lavfi -i testsrc2=size=32x32:rate=2:duration=30 -c:v mpeg4 "
                                               "-write_tmcd 0 -movie_timescale 600"));
    }
    QString sound(const QString& name, int seconds, int frequency)
    {
        // Sounds of different frequency have different digests, so a test notices when two tracks
        // are swapped.
        return KQOracle::ffmpeg(mDir, name,
                                QStringLiteral("-f lavfi -i sine=frequency=%1:duration=%2:sample_rate=48000 -ac 2 -c:a pcm_s16le")
                                    .arg(frequency)
                                    .arg(seconds));
    }
    // Opens the movie, adds the files and writes it back to the same path. The ASSERT macros need
    // a function returning void; a failure here leaves only this helper, and the test goes on to
    // its own checks.
    void addAndSave(const QString& path, const QStringList& files, bool successive)
    {
        KPError error;
        std::shared_ptr<KPMovie> m = KPMovie::movieWithFile(path, &error);
        ASSERT_TRUE(m) << error.localizedFailureReason().toStdString();
        const KPError added = KUExtensions_32bit::addAudioTrackFromAudioFiles(m, files, successive);
        ASSERT_FALSE(added) << added.localizedFailureReason().toStdString();
        ASSERT_TRUE(m->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    }

    QTemporaryDir mDir;
};

TEST_F(KQAudioTrack, TwoFilesFromTheStart)
{
    const QString a = sound(QStringLiteral("a.wav"), 20, 440);
    const QString b = sound(QStringLiteral("b.wav"), 20, 880);
    const QString m = movie(QStringLiteral("two.mov"));
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || m.isEmpty());
    // Without the successive flag both files start at 0 and overlap; with it, the second would
    // start at 20 s.
    addAndSave(m, {a, b}, false);
    const QList<QPair<double, double>> spans = kqAudioTestSpans(m);
    ASSERT_EQ(spans.size(), 2);
    for (const auto& span : spans) {
        EXPECT_NEAR(span.first, 0, 1e-3);
        EXPECT_NEAR(span.second, 20, 1e-3);
    }
    const QStringList input = kqAudioTestDrefs() + QStringList{QStringLiteral("-i"), m};
    // The digests tie each stream to its own file, which start and duration can't do, as both are
    // the same here.
    EXPECT_EQ(kqAudioTestPCM(input, QStringLiteral("0:a:0"), 20), kqAudioTestPCM({QStringLiteral("-i"), a}, QStringLiteral("0:a"), 20));
    EXPECT_EQ(kqAudioTestPCM(input, QStringLiteral("0:a:1"), 20), kqAudioTestPCM({QStringLiteral("-i"), b}, QStringLiteral("0:a"), 20));
}

TEST_F(KQAudioTrack, LongerFileIsCutAtTheMoviesEnd)
{
    const QString a = sound(QStringLiteral("long.wav"), 40, 440);
    const QString m = movie(QStringLiteral("cut.mov"));
    ASSERT_FALSE(a.isEmpty() || m.isEmpty());
    // The 40-second sound is longer than the 30-second movie, so adding it must not lengthen the
    // movie.
    addAndSave(m, {a}, false);
    const QList<QPair<double, double>> spans = kqAudioTestSpans(m);
    ASSERT_EQ(spans.size(), 1);
    EXPECT_NEAR(spans[0].first, 0, 1e-3);
    EXPECT_NEAR(spans[0].second, 30, 1e-3);
    const QStringList input = kqAudioTestDrefs() + QStringList{QStringLiteral("-i"), m};
    // The 30 s that remain must be the file's first 30, so the cut is at the end and not at the
    // start.
    EXPECT_EQ(kqAudioTestPCM(input, QStringLiteral("0:a:0"), 30), kqAudioTestPCM({QStringLiteral("-i"), a}, QStringLiteral("0:a"), 30));
}

TEST_F(KQAudioTrack, TracksOfOneMovieFollowEachOther)
{
    // Both tracks sit in one source file, so the order tested is that of tracks within a file, not
    // of files in the list.
    const QString two = KQOracle::ffmpeg(mDir, QStringLiteral("tracks.mov"),
                                         QStringLiteral("-f lavfi -i sine=frequency=440:duration=20 -f lavfi "
                                                        "-i sine=frequency=880:duration=20 -map 0 -map 1 -c:a pcm_s16le"));
    const QString m = movie(QStringLiteral("successive.mov"));
    ASSERT_FALSE(two.isEmpty() || m.isEmpty());
    addAndSave(m, {two}, true);
    const QList<QPair<double, double>> spans = kqAudioTestSpans(m);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_NEAR(spans[0].first, 0, 1e-3);
    EXPECT_NEAR(spans[0].second, 20, 1e-3);
    // The second track begins where the first ends. Only 10 of its 20 s still fit before the
    // movie's end.
    EXPECT_NEAR(spans[1].first, 20, 1e-3);
    const QStringList input = kqAudioTestDrefs() + QStringList{QStringLiteral("-i"), m};
    EXPECT_EQ(kqAudioTestPCM(input, QStringLiteral("0:a:0"), 20), kqAudioTestPCM({QStringLiteral("-i"), two}, QStringLiteral("0:a:0"), 20));
    // The second stream plays the source's second track from its start, from 20 s to the
    // movie's end at 30 s. (ffprobe gives that stream the whole media's 20 s as its duration:
    // FFmpeg counts an empty first edit into the end of the edits, so that a media longer than
    // its segment keeps its own length; the packets it gives end at 30 s.)
    const QList<QPair<double, double>> packets = kqAudioTestPacketSpan(m, 1);
    ASSERT_EQ(packets.size(), 1);
    EXPECT_NEAR(packets[0].first, 20, 1e-3);
    // The tolerance is wider than elsewhere because this is the end of a whole packet, which
    // needn't fall exactly on the segment's end.
    EXPECT_NEAR(packets[0].second, 30, 0.05);
    // -ss makes the output start with the stream (-t counts from the movie's start, where the
    // stream has not begun).
    EXPECT_EQ(kqAudioTestPCM(QStringList{QStringLiteral("-ss"), QStringLiteral("20")} + input, QStringLiteral("0:a:1"), 10),
              kqAudioTestPCM({QStringLiteral("-i"), two}, QStringLiteral("0:a:1"), 10));
    KPError error;
    // The movie is opened again from disk, so the edits checked are the ones that were saved.
    const std::shared_ptr<KPMovie> saved = KPMovie::movieWithFile(m, &error);
    ASSERT_TRUE(saved);
    const QList<std::shared_ptr<KPTrack>> sounds = saved->tracksOfMediaType(KPMediaTypeSound);
    ASSERT_EQ(sounds.size(), 2);
    ASSERT_EQ(sounds[1]->edits().size(), 2);
    // A media time of -1 marks an empty edit, which delays the track: 20 s × 600 = 12000 units.
    // The edit after it plays the media from 0 for the remaining 10 s, 6000 units.
    EXPECT_EQ(sounds[1]->edits()[0].mediaTime, -1);
    EXPECT_EQ(sounds[1]->edits()[0].segmentDuration, 12000);
    EXPECT_EQ(sounds[1]->edits()[1].segmentDuration, 6000);
    EXPECT_EQ(sounds[1]->edits()[1].mediaTime, 0);
    // The track's range leaves the empty edit out: it starts at 12000 and lasts 6000.
    EXPECT_EQ(sounds[1]->range(), (KPTimeRange{kpMakeTime(12000, 600), kpMakeTime(6000, 600)}));
}

// 24-bit, 32-bit and float sound is 'lpcm', which needs a version-2 sound description; 16-bit
// keeps 'sowt' and 'twos'. FFmpeg decodes each through the reference to the source's samples
// (compared as 64-bit floats, which hold every one of them exactly).
TEST_F(KQAudioTrack, SampleFormatsOfWaveAndAiffFiles)
{
    // A sound file to create and what ffprobe should say about it: the file name with its
    // extension, the encoding options, the codec name and the four-character tag of the sample
    // description.
    struct Row
    {
        const char* name;
        const char* codec;
        const char* expectedCodec;
        const char* tag;
    };
    // The rows pair both byte orders with several sample widths. Only the 16-bit rows expect a tag
    // that itself tells the byte order, 'twos' for big-endian and 'sowt' for little-endian; 'lpcm'
    // leaves that to the description's flags.
    const Row rows[] = {
        {"s24.wav", "-c:a pcm_s24le", "pcm_s24le", "lpcm"}, {"s32.wav", "-c:a pcm_s32le", "pcm_s32le", "lpcm"},
        {"f32.wav", "-c:a pcm_f32le", "pcm_f32le", "lpcm"}, {"f64.wav", "-c:a pcm_f64le", "pcm_f64le", "lpcm"},
        {"s24.aif", "-c:a pcm_s24be", "pcm_s24be", "lpcm"}, {"f32.aifc", "-f aiff -c:a pcm_f32be", "pcm_f32be", "lpcm"},
        {"s16.aif", "-c:a pcm_s16be", "pcm_s16be", "twos"}, {"s16.wav", "-c:a pcm_s16le", "pcm_s16le", "sowt"},
    };
    for (const Row& row : rows) {
        // Puts the row's file name into each failure message, as all rows share the same lines.
        SCOPED_TRACE(row.name);
        const QString file = KQOracle::ffmpeg(
            mDir, QString::fromLatin1(row.name),
            QStringLiteral("-f lavfi -i sine=frequency=440:duration=20:sample_rate=48000 -ac 2 ") + QLatin1String(row.codec));
        // Every row gets a fresh movie, so the one sound stream asserted below is the one just
        // added.
        const QString m = movie(QStringLiteral("formats-%1.mov").arg(QLatin1String(row.name)));
        ASSERT_FALSE(file.isEmpty() || m.isEmpty());
        addAndSave(m, {file}, false);
        const QByteArray out = KQOracle::run(
            "ffprobe", QStringList{QStringLiteral("-v"), QStringLiteral("error")} + kqAudioTestDrefs() +
                           QStringList{QStringLiteral("-select_streams"), QStringLiteral("a"), QStringLiteral("-show_streams"),
                                       QStringLiteral("-of"), QStringLiteral("json"), m});
        const QJsonArray streams = QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray();
        ASSERT_EQ(streams.size(), 1);
        const QJsonObject stream = streams[0].toObject();
        EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QLatin1String(row.expectedCodec));
        EXPECT_EQ(stream.value(QStringLiteral("codec_tag_string")).toString(), QLatin1String(row.tag));
        EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
        EXPECT_EQ(stream.value(QStringLiteral("channels")).toInt(), 2);
        EXPECT_NEAR(stream.value(QStringLiteral("duration")).toString().toDouble(), 20, 1e-3);
        // A 64-bit float has 53 significant bits, enough for 32-bit integers. The default 16-bit
        // output would hide differences in the low bits of the wider formats.
        const QString f64 = QStringLiteral("f64le");
        const QByteArray decoded = kqAudioTestPCM(kqAudioTestDrefs() + QStringList{QStringLiteral("-i"), m},
                                                  QStringLiteral("0:a:0"), 20, f64);
        // Two failed decodes would both give an empty digest and compare equal, so an empty one is
        // ruled out first.
        EXPECT_FALSE(decoded.isEmpty());
        EXPECT_EQ(decoded, kqAudioTestPCM({QStringLiteral("-i"), file}, QStringLiteral("0:a"), 20, f64));
    }
}

// Covers the two ways of failing: an empty file list throws a KPException, while a file that can't
// be found comes back as a KPError.
TEST_F(KQAudioTrack, Failures)
{
    const QString m = movie(QStringLiteral("fail.mov"));
    const QString a = sound(QStringLiteral("ok.wav"), 5, 440);
    ASSERT_FALSE(m.isEmpty() || a.isEmpty());
    KPError error;
    std::shared_ptr<KPMovie> movieObject = KPMovie::movieWithFile(m, &error);
    ASSERT_TRUE(movieObject);
    try {
        KUExtensions_32bit::addAudioTrackFromAudioFiles(movieObject, {}, false);
        // Reached only when the call returns normally, which makes a missing exception a failure.
        ADD_FAILURE() << "no exception";
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("No audioFiles specified"));
    }
    // The good file stands before the missing one, so the error arises after a track has already
    // been added.
    const KPError failed = KUExtensions_32bit::addAudioTrackFromAudioFiles(
        movieObject, {a, mDir.filePath(QStringLiteral("missing.wav"))}, false);
    EXPECT_EQ(failed.domain(), KPMovieErrorDomain);
    EXPECT_EQ(failed.code(), KPMovieErrorNoSuchFile);
    // The track of the first file stays in the movie: a failure midway doesn't undo what was added
    // before it, and a caller has to reckon with a partly changed movie.
    EXPECT_EQ(movieObject->tracksOfMediaType(KPMediaTypeSound).size(), 1);
}

} // namespace
