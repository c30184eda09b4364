/*
 * Checks the readers against files made by ffmpeg, and the timecode conversions against fixed
 * values. The KPMovieFiles fixture makes one small movie per test and keeps its bytes in mBytes;
 * tests cut or patch copies of them, save these with variant and hand the path to
 * kpTestOpenAndReadAll, which returns 0 or an error code. The audio test makes its own files, and
 * the timecode test needs none. When ffmpeg is missing or fails to make the first file, the tests
 * that depend on it are skipped.
 */
#include "platform/core/KPError.h"
#include "platform/media/KPMedia.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTimeCode.h"
#include "platform/media/KPTrack.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/media/tests/KPMovieTestFFmpeg.h"

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray kpTestRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool kpTestWrite(const QString& path, const QByteArray& bytes)
{
    // The QFile closes and flushes when it goes out of scope, so the path can be read as soon as
    // the function returns.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Overwrites four existing bytes, most significant first, as atoms store their numbers: 0x1000
// becomes 00 00 10 00.
void kpPut32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// Opens, then asks every reader what it can; a damaged file must give an error, never a crash.
qint64 kpTestOpenAndReadAll(const QString& path)
{
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
    if (!movie)
        return error.code();
    for (const std::shared_ptr<KPTrack>& track : movie->tracks()) {
        (void)track->range();
        const std::shared_ptr<KPMedia> media = track->media();
        if (!media)
            continue;
        KPError readError;
        KPMediaSample sample;
        // A false result without an error, as for a media that has no sample 0, does not count as
        // damage.
        if (!media->sampleAtIndex(0, &sample, &readError) && readError)
            return readError.code();
        if (media->sampleAtTime(0, &sample, &readError) && !media->readSampleData(sample, &readError))
            return readError.code();
        // Catches an error from sampleAtTime itself: when that returns false, the condition above
        // is false too and would let the error pass.
        if (readError)
            return readError.code();
        if (const auto handler = KPTimeCodeMediaHandler::handlerForTrack(track)) {
            KPTimeCodeDef def;
            KPTimeCodeRecord record;
            // Only damage is passed on; other results, such as no sample at time 0, still count as
            // a readable file.
            if (handler->timeCodeAtTime(0, &def, &record, nullptr, nullptr) == KPTimeCodeDamaged)
                return KPMovieErrorDamaged;
        }
    }
    return 0;
}

// Each test gets its own fixture object and so its own directory and movie, which holds video,
// silent mono sound and a timecode track starting at 01:00:00:00. The directory is removed along
// with the fixture.
class KPMovieFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mMovie = kpTestFFmpeg(mDir, QStringLiteral("base.mov"),
                              QStringLiteral("-f lavfi -i testsrc2=size=32x32:rate=25:duration=0.4 -f lavfi -i "
                                             "anullsrc=r=8000:cl=mono -t 0.4 -c:v mpeg4 -c:a pcm_s16le -timecode 01:00:00:00"));
        if (mMovie.isEmpty())
            GTEST_SKIP() << "ffmpeg is missing or failed";
        mBytes = kpTestRead(mMovie);
    }
    QString variant(const QByteArray& bytes)
    {
        // The counter gives each variant its own name, so several can exist side by side, as in
        // the case table of OpenErrors.
        const QString path = mDir.filePath(QStringLiteral("v%1.mov").arg(mCount++));
        EXPECT_TRUE(kpTestWrite(path, bytes));
        return path;
    }
    // Returns where the atom starts: its type follows a 4-byte size, so 4 is taken off the match.
    // A type that is not found gives -5, which callers can detect as a negative offset.
    qsizetype find(const char* type, qsizetype from = 0) const { return mBytes.indexOf(QByteArray(type, 4), from) - 4; }

    QTemporaryDir mDir;
    QString mMovie;
    QByteArray mBytes;
    int mCount = 0;
};

TEST_F(KPMovieFiles, OpensWhatFFmpegWrites)
{
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(mMovie, &error);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->majorBrand(), QByteArray("qt  "));
    ASSERT_EQ(movie->tracks().size(), 3);
    EXPECT_EQ(movie->tracks()[0]->mediaType(), KPMediaTypeVideo);
    EXPECT_EQ(movie->naturalSize(), QSizeF(32, 32));
    const std::shared_ptr<KPMedia> video = movie->tracks()[0]->media();
    // 0.4 seconds at 25 frames a second make 10 frames, with indexes 0 to 9.
    EXPECT_EQ(video->sampleCount(), 10);
    KPMediaSample sample;
    // A tenth of a second is 2.5 frames in, so the sample showing is the one with index 2.
    ASSERT_TRUE(video->sampleAtTime(video->timeScale() / 10, &sample));
    EXPECT_EQ(sample.index, 2);
    EXPECT_FALSE(video->sampleAtIndex(10, &sample));
    const std::optional<QList<KPDataReference>> references = video->dataReferences();
    ASSERT_TRUE(references && !references->isEmpty());
    EXPECT_TRUE(references->at(0).isSelfReference());
    EXPECT_EQ(movie->tracksOfMediaType(KPMediaTypeTimeCode).value(0)->referencedTrackIDs(0), QList<qint32>{});
    // The video track's 'tmcd' reference has to name the timecode track by its ID.
    EXPECT_EQ(movie->tracks()[0]->referencedTrackIDs(kpFourCC("tmcd")),
              QList<qint32>{movie->tracksOfMediaType(KPMediaTypeTimeCode).value(0)->trackID()});
}

TEST_F(KPMovieFiles, OpenErrors)
{
    struct Case
    {
        const char* what;
        QString path;
        qint64 code;
    };
    const QString folder = mDir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    // Overwriting just the 'moov' type keeps all sizes and offsets valid. As 'moof' the file looks
    // fragmented and is reported as unsupported; as 'free' it still looks like a movie but has no
    // movie atom, which is damage.
    QByteArray fragmented = mBytes;
    fragmented.replace(find("moov") + 4, 4, "moof");
    QByteArray noMovie = mBytes;
    noMovie.replace(find("moov") + 4, 4, "free");
    const Case cases[] = {
        {"missing", mDir.filePath(QStringLiteral("none.mov")), KPMovieErrorNoSuchFile},
        {"folder", folder, KPMovieErrorNotAMovie},
        {"text", variant("just some text, not a movie at all"), KPMovieErrorNotAMovie},
        {"empty", variant(QByteArray()), KPMovieErrorNotAMovie},
        {"fragmented", variant(fragmented), KPMovieErrorUnsupported},
        {"no moov", variant(noMovie), KPMovieErrorDamaged},
    };
    for (const Case& c : cases) {
        KPError error;
        EXPECT_FALSE(KPMovie::movieWithFile(c.path, &error)) << c.what;
        EXPECT_EQ(error.domain(), KPMovieErrorDomain) << c.what;
        EXPECT_EQ(error.code(), c.code) << c.what;
    }
}

TEST_F(KPMovieFiles, TruncationsAreDamage)
{
    // Every cut inside the movie atom, and a few in the data.
    const qsizetype moov = find("moov");
    // The first cut keeps 9 bytes, so the size and type of the first atom survive and the file
    // still counts as a movie. 'moov' comes last, so every cut shortens or removes it; the steps
    // are 997 bytes up to its start and 7 after that.
    for (qsizetype length = 9; length < mBytes.size(); length += (length > moov ? 7 : 997))
        EXPECT_EQ(kpTestOpenAndReadAll(variant(mBytes.left(length))), KPMovieErrorDamaged) << length;
}

TEST_F(KPMovieFiles, OverwrittenSizesAreDamage)
{
    const qsizetype moov = find("moov");
    // 'moov' is the last atom in the fixture's file, so its size is whatever follows its start.
    const quint32 moovSize = quint32(mBytes.size() - moov);
    struct Case
    {
        const char* atom;
        qsizetype offset;
        quint32 value;
    };
    // Offsets count from the atom's start. 0 is the size field, where 0, 1 and 7 are below the 8
    // bytes of a plain header, and moovSize makes a 'trak' overrun its parent. 12 is the entry
    // count after version and flags; in 'stsz' the constant sample size comes first, so the count
    // is at 16.
    const Case cases[] = {
        {"trak", 0, 0}, {"trak", 0, 1}, {"trak", 0, moovSize}, {"moov", 0, moovSize + 100}, {"mdia", 0, 7},
        {"mdat", 0, 0x7FFFFFFF}, {"udta", 0, 0xFFFF},
        // Counts larger than their atoms.
        {"stsz", 16, 0x10000000}, {"stco", 12, 0x10000000}, {"stts", 12, 0x10000000}, {"stsc", 12, 0x10000000},
        {"stsd", 12, 0x10000000}, {"elst", 12, 0x10000000}, {"dref", 12, 0x10000000},
        // A chunk number beyond the chunk-offset table.
        {"stsc", 16, 0x1000},
    };
    for (const Case& c : cases) {
        QByteArray bytes = mBytes;
        // Comparing with a QByteArray compares the characters; two plain C strings would compare
        // as pointers.
        const bool topLevel = c.atom == QByteArray("moov") || c.atom == QByteArray("mdat");
        // Inner atoms are searched for from 'moov' on, so media data that happens to spell a type
        // is not patched instead.
        const qsizetype at = find(c.atom, topLevel ? 0 : moov);
        ASSERT_GE(at, 0) << c.atom;
        kpPut32(bytes, at + c.offset, c.value);
        EXPECT_EQ(kpTestOpenAndReadAll(variant(bytes)), KPMovieErrorDamaged) << c.atom << " +" << c.offset << " = " << c.value;
    }
    // A 64-bit size beyond the file.
    QByteArray wide = mBytes;
    const qsizetype mdat = find("mdat");
    // Size 1 tells a reader to take the size from the eight bytes after the type. The value
    // inserted there is 0x7F00000000000000, far more than the file holds.
    kpPut32(wide, mdat, 1);
    wide.insert(mdat + 8, QByteArray("\x7F\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(kpTestOpenAndReadAll(variant(wide)), KPMovieErrorDamaged);
}

TEST_F(KPMovieFiles, FirstMovieAtomWinsWhereverItSits)
{
    // A later 'moov' (what saving in place appends) is not read; a leading one is found too.
    const qsizetype moov = find("moov");
    const QByteArray movieAtom = mBytes.mid(moov);
    QByteArray appended = mBytes + movieAtom;
    kpPut32(appended, appended.size() - movieAtom.size() + 4, 0);
    appended.replace(appended.size() - movieAtom.size() + 4, 4, "moov");
    // The second 'moov' keeps its size and type, but nearly all its contents become 0xFF, so a
    // result of 0 shows that the first one was read.
    QByteArray damagedCopy = mBytes + movieAtom.left(12) + QByteArray(movieAtom.size() - 12, '\xFF');
    EXPECT_EQ(kpTestOpenAndReadAll(variant(damagedCopy)), 0);
    const QString faststart = kpTestFFmpeg(mDir, QStringLiteral("fast.mov"),
                                           QStringLiteral("-i ") + mMovie + QStringLiteral(" -c copy -movflags faststart"));
    // This fails instead of skipping, because ffmpeg has already worked in SetUp.
    ASSERT_FALSE(faststart.isEmpty());
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(faststart, nullptr);
    ASSERT_TRUE(movie);
    // find searches the base file's bytes, so the moved 'moov' has to start before the place where
    // 'mdat' starts there.
    EXPECT_LT(movie->movieAtomOffset(), find("mdat"));
    EXPECT_EQ(kpTestOpenAndReadAll(faststart), 0);
}

// One ffmpeg run and what the reader must report for its file. The name's extension picks the
// container unless the arguments give a format, and it also decides which checks apply.
struct KPAudioCase
{
    const char* name;
    const char* arguments;
    int rate;
    int channels;
    int bits;
    // The code expected in bytes 4 to 7 of the sample description.
    quint32 format;
};

TEST(KPAudioFiles, WaveAndAiffAsMoviesOfOneSoundTrack)
{
    QTemporaryDir dir;
    // 16-bit sound is expected under a code for its byte order: 'sowt' for little-endian WAVE,
    // 'twos' for big-endian AIFF.
    const KPAudioCase cases[] = {
        {"a.wav", "-c:a pcm_s16le -ar 48000 -ac 2", 48000, 2, 16, kpFourCC("sowt")},
        {"b.wav", "-c:a pcm_s24le -ar 44100 -ac 1 -write_bext 1 -metadata originator=Korvane", 44100, 1, 24, kpFourCC("lpcm")},
        {"c.aif", "-c:a pcm_s16be -ar 48000 -ac 2", 48000, 2, 16, kpFourCC("twos")},
        {"d.aifc", "-f aiff -c:a pcm_s16be -ar 22050 -ac 1", 22050, 1, 16, kpFourCC("twos")},
        {"e.m4a", "-c:a aac -ar 48000 -ac 2", 48000, 2, 16, kpFourCC("mp4a")},
    };
    for (const KPAudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = kpTestFFmpeg(dir, QString::fromLatin1(c.name),
                                          QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=%1 -t 1 ").arg(c.rate) +
                                              QString::fromLatin1(c.arguments));
        if (path.isEmpty())
            GTEST_SKIP() << "ffmpeg is missing or failed";
        KPError error;
        const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
        ASSERT_TRUE(movie) << error.localizedFailureReason().toStdString();
        ASSERT_EQ(movie->tracks().size(), 1);
        const std::shared_ptr<KPMedia> media = movie->tracks()[0]->media();
        EXPECT_EQ(movie->tracks()[0]->mediaType(), KPMediaTypeSound);
        EXPECT_EQ(media->timeScale(), c.rate);
        const std::optional<QList<QByteArray>> descriptions = media->sampleDescriptions();
        ASSERT_TRUE(descriptions && descriptions->size() == 1);
        // Puts the code together from its four bytes. The casts to quint8 keep a byte above 0x7F
        // from being sign-extended into the higher ones.
        EXPECT_EQ(quint32(quint8(descriptions->at(0)[4])) << 24 | quint8(descriptions->at(0)[5]) << 16 |
                      quint8(descriptions->at(0)[6]) << 8 | quint8(descriptions->at(0)[7]),
                  c.format);
        // AAC samples are compressed packets of many frames, so the counts and sizes below do not
        // apply to them.
        if (QByteArray(c.name).endsWith(".m4a"))
            continue;
        // Uncompressed sound has one sample per frame, so one second holds as many samples as the
        // rate.
        EXPECT_EQ(media->sampleCount(), c.rate);
        // KPTime compares field by field, so the scale has to match too: one second at 48000 must
        // be 48000 units, not 1 at scale 1.
        EXPECT_EQ(movie->tracks()[0]->range().duration, kpMakeTime(c.rate, c.rate));
        ASSERT_TRUE(media->dataReferences() && media->dataReferences()->at(0).isSelfReference());
        // The sample table covers exactly the sound data chunk: its last frame ends the file's data.
        KPMediaSample last;
        ASSERT_TRUE(media->sampleAtIndex(c.rate - 1, &last));
        // A frame holds one value per channel: 2 × 16 / 8 = 4 bytes for 16-bit stereo, 3 for
        // 24-bit mono.
        EXPECT_EQ(last.size, c.channels * c.bits / 8);
        const QByteArray bytes = kpTestRead(path);
        ASSERT_TRUE(media->readSampleData(last));
        EXPECT_EQ(*media->readSampleData(last), bytes.mid(last.fileOffset, last.size));
        EXPECT_LE(last.fileOffset + last.size, bytes.size());
        // A cut header or data chunk is damage.
        for (qsizetype cut : {qsizetype(20), qsizetype(40), bytes.size() - 10}) {
            const QString cutPath = dir.filePath(QStringLiteral("cut_") + QString::fromLatin1(c.name));
            // The cuts of one file share a path; opening it for writing truncates it, so each cut
            // starts from an empty file.
            ASSERT_TRUE(kpTestWrite(cutPath, bytes.left(cut)));
            EXPECT_EQ(kpTestOpenAndReadAll(cutPath), KPMovieErrorDamaged) << cut;
        }
    }
}

TEST(KPTimeCodeMediaHandler, FrameNumbersAndStrings)
{
    struct Case
    {
        qint32 flags;
        quint8 frames;
        qint32 frameNumber;
        const char* text;
    };
    // The drop-frame hours are six ten-minute blocks: 6 × (14400 - 18) = 86292 at 24 and 6 ×
    // (36000 - 36) = 215784 at 60. At 25 no labels are skipped, so the hour is the plain 90000.
    const Case cases[] = {
        {0, 25, 90000, "01:00:00:00"},
        {1, 30, 107892, "01:00:00;00"},
        {1, 30, 1800, "00:01:00;02"},
        {1, 30, 17982, "00:10:00;00"},
        {1, 24, 86292, "01:00:00;00"},
        {1, 60, 215784, "01:00:00;00"},
        {1, 25, 90000, "01:00:00;00"},
        {4, 25, -7500, "-00:05:00:00"},
        {2, 25, -1, "23:59:59:24"},
        {8, 25, -12, "-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KPTimeCodeDef def;
        def.flags = c.flags;
        // The conversions use just flags and numFrames, so one fTimeScale and frameDuration serve
        // all the cases.
        def.fTimeScale = 25;
        def.frameDuration = 1;
        def.numFrames = c.frames;
        KPTimeCodeRecord record;
        ASSERT_EQ(KPTimeCodeMediaHandler::frameNumberToTimeCode(def, c.frameNumber, &record), KPTimeCodeNoErr);
        QString text;
        KPTimeCodeMediaHandler::timeCodeToString(def, record, &text);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        qint32 back = 0;
        ASSERT_EQ(KPTimeCodeMediaHandler::timeCodeToFrameNumber(def, record, &back), KPTimeCodeNoErr);
        // The 24-hour wrap loses the sign, so -1 comes back as the last frame of the day, 25 ×
        // 86400 - 1 = 2159999. The other cases return to the number they started from.
        EXPECT_EQ(back, (c.flags & KPTimeCode24HourMax) && c.frameNumber < 0 ? 25 * 86400 - 1 : c.frameNumber);
    }
}

} // namespace
