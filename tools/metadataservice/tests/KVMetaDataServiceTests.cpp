// The metadata service over a real socket, started on demand from the build tree's tools
// folder, on movies that FFmpeg makes; ffprobe and mediainfo say what the movies hold.
#include "platform/core/KPError.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/ipc/KPXPCConnection.h"
#include "platform/media/KPMediaTypes.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/32/tests/KQOracle.h"
#include "utilities/ipc/XPCRequest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads four bytes at an offset, highest first, so 00 00 00 14 gives 20. There is no bounds check:
// the caller must know that at + 4 lies within the bytes.
quint32 kvmsBE32(const QByteArray& bytes, qsizetype at)
{
    // Plain char may be signed. Read as unsigned, a byte such as 0xF0 stays 240 instead of turning
    // negative and filling the upper bits of the result.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// The inverse of kvmsBE32: the casts to char keep the low eight bits of each shifted value, so 20
// becomes 00 00 00 14.
QByteArray kvmsBE32Bytes(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// The size field counts its own eight header bytes, so a 12-byte payload gives an atom of size 20
// and an empty one gives 8. Exactly four characters of type are read, which is why "url " carries
// its trailing space.
QByteArray kvmsAtom(const char* type, const QByteArray& payload)
{
    return kvmsBE32Bytes(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// The offsets of the atoms along a path of types (each the first of its type among its parent's
// children; "stsd"-like headers are not crossed), outermost first; empty when one is missing.
QList<qsizetype> kvmsAtomPath(const QByteArray& file, const QList<QByteArray>& types)
{
    // begin and end bound the bytes searched for the next type. They start as the whole file and
    // shrink to the inside of each atom found.
    QList<qsizetype> out;
    qsizetype begin = 0;
    qsizetype end = file.size();
    for (const QByteArray& type : types) {
        qsizetype at = begin;
        qsizetype found = -1;
        // A header needs eight bytes, so fewer left over at the end of a parent cannot be another
        // child.
        while (at + 8 <= end) {
            const quint32 size = kvmsBE32(file, at);
            // A size below 8 cannot cover its own header, and a size of 0 would keep the loop at
            // the same offset for good. Either this or an atom running past its parent ends the
            // search, and the caller then gets an empty list.
            if (size < 8 || at + size > end)
                break;
            if (file.mid(at + 4, 4) == type) {
                found = at;
                break;
            }
            at += size;
        }
        if (found < 0)
            return {};
        out.append(found);
        // A data-reference list has a full-atom header and an entry count before its children.
        begin = found + (type == "dref" ? 16 : 8);
        // The next type is looked for inside this atom alone, so one of the same type in a later
        // sibling is not taken by mistake.
        end = found + kvmsBE32(file, found);
    }
    return out;
}

// Replaces the bytes [at, at + removed) with inserted, inside the atoms of path, whose sizes grow
// or shrink with it. Movies whose 'moov' follows 'mdat' keep their chunk offsets.
void kvmsSplice(QByteArray& file, const QList<qsizetype>& path, qsizetype at, qsizetype removed, const QByteArray& inserted)
{
    // Negative when the atoms shrink. Inserting a 68-byte 'tapt' (8 + 3 x 20) with nothing removed
    // gives 68, which is added to the size of every atom in path.
    const qsizetype delta = inserted.size() - removed;
    for (qsizetype atom : path)
        file.replace(atom, 4, kvmsBE32Bytes(quint32(qsizetype(kvmsBE32(file, atom)) + delta)));
    // Done after the sizes: each size write swaps four bytes for four, so the offset is still
    // right here.
    file.replace(at, removed, inserted);
}

// A file that can't be opened reads as empty, like an empty one. The tests that patch atoms then
// find no path in it, and their size assertions fail.
QByteArray kvmsReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes in place (the same file, as a camera or a copy would), not as a new file.
bool kvmsRewriteFile(const QString& path, const QByteArray& bytes)
{
    // ReadWrite creates a missing file and keeps an existing one, which resize(0) then empties. A
    // short write gives false, and the destructor of f closes the file before the caller goes on
    // to ask the service.
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.resize(0) && f.write(bytes) == bytes.size();
}

// A 'clef', 'prof' or 'enof' aperture atom of width x height in 16.16.
QByteArray kvmsApertureAtom(const char* type, double width, double height)
{
    // The payload is one word of version and flags, then the two lengths, 20 bytes with the
    // header. In 16.16 a width of 60.5 is stored as 3964928 and a height of 45.25 as 2965504.
    return kvmsAtom(type, kvmsBE32Bytes(0) + kvmsBE32Bytes(quint32(width * 65536.0)) +
                              kvmsBE32Bytes(quint32(height * 65536.0)));
}


// The tests share one folder of movies and, apart from the one that tests idling, the service
// reached through ask(). File names must therefore differ between tests unless a test means to
// rewrite its own file.
class KVMetaDataServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Writing to a socket whose other end has closed would otherwise end the whole test
        // process. Ignored, the signal leaves just a failed write.
        signal(SIGPIPE, SIG_IGN);
        // Has to be set before the first ask(), since that request may be the one that starts the
        // service.
        qputenv("KORVANE_TOOLS_DIR", KORVANE_TOOLS_BUILD_DIR);
        sFixtures = new QTemporaryDir(qEnvironmentVariable("KORVANE_TEST_HOME") + QStringLiteral("/kvms-XXXXXX"));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder with every movie in it, so no test may
        // keep a path beyond the suite.
        delete sFixtures;
        sFixtures = nullptr;
    }

    // Sends one request and waits for its reply. The optional keeps two cases apart: no value
    // means no reply came, while an empty map is a reply with nothing to tell. Comparing the
    // result with QVariantMap() passes only for the second.
    static std::optional<QVariantMap> ask(const QString& action, const QString& path)
    {
        XPCRequest request(METADATA_XPC_SERVICE);
        request.setParameters({{"action", action}, {"filePath", path}});
        request.setTimeout(20000);
        return request.send();
    }
    // Makes a movie in the shared folder from FFmpeg arguments. Callers check for an empty path
    // before they use it.
    static QString movie(const QString& name, const QString& arguments)
    {
        return KQOracle::ffmpeg(*sFixtures, name, arguments);
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite.
    static QTemporaryDir* sFixtures;
};

QTemporaryDir* KVMetaDataServiceTest::sFixtures = nullptr;

// One movie to make: the frame rate as FFmpeg takes it, the starting timecode, where a semicolon
// before the frames asks for drop-frame counting, and the reel name.
struct KVMetaServiceRateRow
{
    const char* rate;
    const char* timecode;
    const char* reel;
};

// For each rate a movie is made, the service is asked about it, and its answers are held against
// what ffprobe reads from the same file. Expected values thus come from an independent reader,
// apart from fixed texts such as the codec name.
TEST_F(KVMetaDataServiceTest, TechnicalAndAuxiliaryValuesAgreeWithTheOracles)
{
    if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // Whole and fractional rates, with and without drop-frame. The last row starts two frames
    // before the hour, where frame numbers run up to 59.
    const KVMetaServiceRateRow rows[] = {
        {"25", "10:00:00:00", "A001"},
        {"24000/1001", "01:00:00:00", "B002"},
        {"30000/1001", "01:00:00;02", "C003"},
        {"60000/1001", "00:59:59;58", "D004"},
    };
    int index = 0;
    for (const KVMetaServiceRateRow& row : rows) {
        SCOPED_TRACE(std::string(row.rate) + " " + row.timecode);
        // The -timecode option adds a 'tmcd' track, and use_metadata_tags makes FFmpeg write the
        // -metadata pairs as 'mdta' items under their full keys. Without it the custom keys would
        // not reach the file.
        const QString path = movie(QStringLiteral("tech%1.mov").arg(index++),
                                   QStringLiteral("-f lavfi -i testsrc2=size=64x48:rate=%1:duration=0.5 -f lavfi -i "
                                                  "sine=duration=0.5 -c:v mpeg4 -c:a pcm_s16le -timecode %2 "
                                                  "-metadata:s:v:0 reel_name=%3 -movflags use_metadata_tags "
                                                  "-metadata com.apple.quicktime.album=Rushes "
                                                  "-metadata com.korvane.take=7 -shortest")
                                       .arg(QLatin1String(row.rate), QLatin1String(row.timecode), QLatin1String(row.reel)));
        ASSERT_FALSE(path.isEmpty());
        const std::optional<QVariantMap> technical = ask("technicalMetadata", path);
        ASSERT_TRUE(technical);
        const QJsonObject probe = KQOracle::ffprobe(path);
        const QJsonObject video = KQOracle::ffprobeStream(probe, QStringLiteral("mp4v"));
        const QJsonObject tmcd = KQOracle::ffprobeStream(probe, QStringLiteral("tmcd")).value("tags").toObject();
        EXPECT_EQ(technical->value("QTWidth"), QVariant(qlonglong(video.value("width").toInt())));
        EXPECT_EQ(technical->value("QTHeight"), QVariant(qlonglong(video.value("height").toInt())));
        // QVariant compares numbers of different types by value, so the comparisons above would
        // also pass for an int. The type that comes over the wire needs its own check.
        EXPECT_EQ(technical->value("QTWidth").typeId(), QMetaType::LongLong);
        // ffprobe gives the average rate as a fraction: "24000/1001" splits into two numbers whose
        // quotient is about 23.976.
        const QStringList rate = video.value("avg_frame_rate").toString().split('/');
        EXPECT_NEAR(technical->value("QTMediaFPS").toDouble(), rate[0].toDouble() / rate[1].toDouble(), 1e-6);
        EXPECT_EQ(technical->value("QTMediaFPS").typeId(), QMetaType::Double);
        EXPECT_EQ(technical->value("QTCodec4Char"), video.value("codec_tag_string").toString());
        EXPECT_EQ(technical->value("QTCodecName"), QStringLiteral("MPEG-4 Video"));
        EXPECT_EQ(technical->value("QTDurationFrames").toLongLong(), video.value("nb_frames").toString().toLongLong());
        EXPECT_EQ(technical->value("QTHasAudio"), QVariant(true));
        EXPECT_EQ(technical->value("QTFileName"), path);
        EXPECT_EQ(technical->value("QTDisplayName"), QFileInfo(path).fileName());
        EXPECT_EQ(technical->value("QTFormatSummary"), QStringLiteral("MPEG-4 Video, 64 x 48"));
        EXPECT_EQ(technical->value("QTSourceReel"), tmcd.value("reel_name").toString());
        // The service puts a point before the frames whatever the counting, so the character at
        // index 8 is replaced: "01:00:00;02" becomes "01:00:00.02". Whether frames are dropped is
        // told by QTSourceTimecodeDropFlag instead.
        QString start = tmcd.value("timecode").toString();
        start[8] = QLatin1Char('.');
        EXPECT_EQ(technical->value("QTSourceTimecodeStart"), start);
        EXPECT_EQ(technical->value("QTSourceTimecodeDropFlag"),
                  QString::fromLatin1(QByteArray(row.timecode).contains(';') ? "drop" : "nondrop"));
        EXPECT_NEAR(technical->value("QTSourceTimecodeFramerate").toDouble(), rate[0].toDouble() / rate[1].toDouble(),
                    1e-6);
        EXPECT_FALSE(technical->contains("QTHasAperture"));
        // The date is compared only if ffprobe reports one, and in whole seconds, the resolution
        // of QuickTime header dates.
        const QDateTime created = technical->value("QTCreateDate").toDateTime();
        const QString probeCreated = probe.value("format").toObject().value("tags").toObject().value("creation_time").toString();
        if (!probeCreated.isEmpty()) {
            EXPECT_EQ(created.toSecsSinceEpoch(), QDateTime::fromString(probeCreated, Qt::ISODateWithMs).toSecsSinceEpoch());
        }
        // mediainfo is an optional second opinion, and the test runs without it. The timecode
        // check here compares ffprobe with mediainfo, not with the service, and so backs up the
        // expected start used above.
        if (KQOracle::has("mediainfo")) {
            EXPECT_EQ(technical->value("QTWidth").toString(), KQOracle::mediainfo(path, "Video;%Width%"));
            EXPECT_EQ(technical->value("QTDurationFrames").toString(), KQOracle::mediainfo(path, "Video;%FrameCount%"));
            EXPECT_EQ(tmcd.value("timecode").toString(), KQOracle::mediainfo(path, "Other;%TimeCode_FirstFrame%"));
        }
        // Every value is of a kind the wire carries flat.
        for (auto it = technical->begin(); it != technical->end(); ++it)
            EXPECT_TRUE(it.value().typeId() != QMetaType::QVariantList && it.value().typeId() != QMetaType::QVariantMap);

        const std::optional<QVariantMap> auxiliary = ask("auxiliaryMetadata", path);
        ASSERT_TRUE(auxiliary);
        // ffprobe lists the brands of the 'ftyp' atom among the format tags. They are not metadata
        // items, so they are taken out. The maps must then match exactly, and an extra key from
        // the service fails as well as a missing one.
        QVariantMap expected = probe.value("format").toObject().value("tags").toObject().toVariantMap();
        for (const char* key : {"major_brand", "minor_version", "compatible_brands"})
            expected.remove(QString::fromLatin1(key));
        EXPECT_EQ(*auxiliary, expected);
        EXPECT_EQ(auxiliary->value("com.apple.quicktime.album"), QStringLiteral("Rushes"));

        // A self-contained MPEG-4 movie has nothing for these two actions, yet each must still
        // send a reply.
        EXPECT_EQ(ask("cineformInfoDictionary", path), QVariantMap());
        EXPECT_EQ(ask("redInfoDictionary", path), QVariantMap());
    }
}

// Inserts hand-made 'tapt' atoms into a movie and checks which aperture keys each one yields,
// starting from the movie without any.
TEST_F(KVMetaDataServiceTest, ApertureKeysFromTheTrackApertureAtoms)
{
    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const QString path = movie("aperture.mov", "-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 -c:v mpeg4");
    ASSERT_FALSE(path.isEmpty());
    // Every row patches a fresh copy of these bytes, so the atoms of one row never pile up on
    // those of the row before.
    const QByteArray plain = kvmsReadFile(path);
    // FFmpeg writes no 'tapt': without one there are no aperture keys.
    const std::optional<QVariantMap> before = ask("technicalMetadata", path);
    ASSERT_TRUE(before);
    for (const char* key : {"QTHasAperture", "QTApertureClean", "QTApertureClassic", "QTApertureMode"})
        EXPECT_FALSE(before->contains(key)) << key;

    // absent is needed beside expected, because a key the service should have left out would not
    // show when only the expected keys are looked up.
    struct Row
    {
        const char* name;
        QByteArray tapt;
        QVariantMap expected;
        QStringList absent;
    };
    // Fractions that round in different directions: the exact key reads "60.5 x 45.25", while the
    // Size key expects "61 x 45".
    const QByteArray clean = kvmsApertureAtom("clef", 60.5, 45.25);
    const QByteArray production = kvmsApertureAtom("prof", 64, 48);
    const QByteArray encoded = kvmsApertureAtom("enof", 64, 48);
    const QVariantMap classic{{"QTHasAperture", true}, {"QTApertureClassic", "64 x 48"}, {"QTApertureClassicSize", "64 x 48"}};
    QVariantMap all = classic;
    all.insert(QVariantMap{{"QTApertureClean", "60.5 x 45.25"}, {"QTApertureCleanSize", "61 x 45"},
                {"QTApertureProduction", "64 x 48"}, {"QTApertureProductionSize", "64 x 48"},
                {"QTApertureEncodedPixels", "64 x 48"}, {"QTApertureEncodedPixelsSize", "64 x 48"}});
    QVariantMap noProduction = all;
    noProduction.remove("QTApertureProduction");
    noProduction.remove("QTApertureProductionSize");
    // The second row also puts 'enof' before 'clef', so the result can't hang on their order. In
    // the last row 'clef' holds 6 bytes where 12 are needed: it yields no key, but the 'enof'
    // behind it must still be read.
    const Row rows[] = {
        {"all three", kvmsAtom("tapt", clean + production + encoded), all, {"QTApertureMode"}},
        {"no production aperture", kvmsAtom("tapt", encoded + clean), noProduction,
         {"QTApertureProduction", "QTApertureProductionSize", "QTApertureMode"}},
        {"an empty tapt", kvmsAtom("tapt", QByteArray()), classic,
         {"QTApertureClean", "QTApertureProduction", "QTApertureEncodedPixels", "QTApertureMode"}},
        {"a short clef", kvmsAtom("tapt", kvmsAtom("clef", QByteArray(6, '\1')) + encoded),
         QVariantMap{{"QTApertureEncodedPixels", "64 x 48"}, {"QTHasAperture", true}}, {"QTApertureClean"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray bytes = plain;
        // The paths are looked up again in each copy, and their sizes of 2 and 3 prove that every
        // level was found before the offsets are used.
        const QList<qsizetype> trak = kvmsAtomPath(bytes, {"moov", "trak"});
        const QList<qsizetype> tkhd = kvmsAtomPath(bytes, {"moov", "trak", "tkhd"});
        ASSERT_EQ(trak.size(), 2);
        ASSERT_EQ(tkhd.size(), 3);
        // Chunk offsets count from the start of the file. With 'mdat' ahead of the track, bytes
        // added inside 'moov' don't shift the media, and the offsets stay true.
        ASSERT_LT(kvmsAtomPath(bytes, {"mdat"}).value(0, -1), trak[0]) << "the chunk offsets would move";
        // After 'tkhd', where the track aperture atoms go.
        kvmsSplice(bytes, trak, tkhd[2] + kvmsBE32(bytes, tkhd[2]), 0, row.tapt);
        // The same file rewritten in place: the service reads it again rather than answer what it read before.
        ASSERT_TRUE(kvmsRewriteFile(path, bytes));
        const std::optional<QVariantMap> technical = ask("technicalMetadata", path);
        ASSERT_TRUE(technical);
        for (auto it = row.expected.begin(); it != row.expected.end(); ++it)
            EXPECT_EQ(technical->value(it.key()), it.value()) << it.key().toStdString();
        for (const QString& key : row.absent)
            EXPECT_FALSE(technical->contains(key)) << key.toStdString();
        // QTWidth stays the coded 64 even where the clean aperture is 60.5, and apertures do not
        // turn up among the auxiliary values.
        EXPECT_EQ(technical->value("QTWidth").toLongLong(), 64);
        EXPECT_EQ(ask("auxiliaryMetadata", path), QVariantMap());
    }
}

// Covers both ways a track can name outside data: an alias record written by KPMovie, then 'url '
// entries patched in by hand.
TEST_F(KVMetaDataServiceTest, ProxiesNameTheFileTheirVideoRefersTo)
{
    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    // The proxy's video: 'url ' data references patched into an FFmpeg movie, and an 'alis'
    // record that our movie writer makes for a track whose data lies in another file.
    const QString original = movie("A001_C002.mov", "-f lavfi -i testsrc2=size=32x32:rate=25:duration=0.4 -c:v mpeg4");
    // A movie with sound only, so the video track added below is its first and the one whose
    // reference the service reports.
    const QString sound = movie("proxy-sound.mov", "-f lavfi -i sine=duration=0.4 -c:a pcm_s16le");
    ASSERT_FALSE(original.isEmpty() || sound.isEmpty());
    EXPECT_EQ(ask("redInfoDictionary", original), QVariantMap()) << "a self-contained movie names no other file";

    KPError error;
    const std::shared_ptr<KPMovie> proxy = KPMovie::movieWithFile(sound, &error);
    ASSERT_TRUE(proxy) << error.localizedFailureReason().toStdString();
    const std::shared_ptr<KPMovie> source = KPMovie::movieWithFile(original, &error);
    ASSERT_TRUE(source);
    const QList<std::shared_ptr<KPTrack>> videos = source->tracksOfMediaType(KPMediaTypeVideo);
    ASSERT_EQ(videos.size(), 1);
    ASSERT_TRUE(proxy->addTrackReferringTo(videos[0], 0, proxy->duration(), &error))
        << error.localizedFailureReason().toStdString();
    // The service is another process and reads the file, so the added track must be written out
    // before it is asked.
    ASSERT_TRUE(proxy->updateMovieFile(&error)) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(ask("redInfoDictionary", sound), (QVariantMap{{"QTReferencedMovieFilePath", original}}));

    const QByteArray plain = kvmsReadFile(original);
    const QString folder = QFileInfo(original).absolutePath();
    struct Row
    {
        const char* name;
        QByteArray url;
        QString expected;
    };
    // Escapes in a file URL are decoded, so %20 becomes a space. Names without a scheme are
    // resolved against the folder of the proxy, and ".." climbs from there: for a folder /a/b the
    // last row expects /a/cards/A001_C005.R3D. The test makes none of these .R3D files, so the
    // path must be reported without its target being there.
    const Row rows[] = {
        {"a file URL", "file://" + QFile::encodeName(folder) + "/A001_C002.R3D", folder + "/A001_C002.R3D"},
        {"an escaped file URL", "file://" + QFile::encodeName(folder) + "/A001%20C003.R3D", folder + "/A001 C003.R3D"},
        {"a name beside the proxy", "A001_C004.R3D", folder + "/A001_C004.R3D"},
        {"a relative path that climbs", "../cards/A001_C005.R3D", QFileInfo(folder).absolutePath() + "/cards/A001_C005.R3D"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray bytes = plain;
        const QList<qsizetype> url = kvmsAtomPath(bytes, {"moov", "trak", "mdia", "minf", "dinf", "dref", "url "});
        ASSERT_EQ(url.size(), 7);
        // The word after the header holds version and flags. Bit 0 set means that the data is in
        // the same file, in which case the entry carries no location.
        ASSERT_EQ(kvmsBE32(bytes, url[6] + 8) & 1, 1u) << "FFmpeg's reference is to the movie itself";
        // The entry becomes 'url ' with flags 0 and the text, its zero included.
        const QByteArray entry = kvmsAtom("url ", kvmsBE32Bytes(0) + row.url + QByteArray(1, '\0'));
        // Only the six enclosing atoms, 'moov' to 'dref', have their sizes adjusted. The entry
        // itself is replaced whole and brings its own size.
        kvmsSplice(bytes, url.first(6), url[6], kvmsBE32(bytes, url[6]), entry);
        // Numbered by the row's position in the array, proxy-0 to proxy-3. The files lie in the
        // shared folder, which the relative rows count on as their base.
        const QString patched = sFixtures->filePath(QStringLiteral("proxy-%1.mov").arg(int(&row - rows)));
        QFile::remove(patched);
        ASSERT_TRUE(kvmsRewriteFile(patched, bytes));
        EXPECT_EQ(ask("redInfoDictionary", patched), (QVariantMap{{"QTReferencedMovieFilePath", row.expected}}));
    }
}

TEST_F(KVMetaDataServiceTest, FragmentedMoviesThroughTheProbe)
{
    if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // With empty_moov the 'moov' lists no samples, and the frames are described in the fragments
    // that follow. The header alone therefore can't give the frame count.
    const QString path = movie("fragmented.mov",
                               "-f lavfi -i testsrc2=size=80x60:rate=25:duration=1 -c:v mpeg4 -timecode 01:02:03:04 "
                               "-movflags frag_keyframe+empty_moov+use_metadata_tags -metadata com.apple.quicktime.album=Frag");
    ASSERT_FALSE(path.isEmpty());
    const std::optional<QVariantMap> technical = ask("technicalMetadata", path);
    ASSERT_TRUE(technical);
    EXPECT_EQ(technical->value("QTWidth").toLongLong(), 80);
    EXPECT_EQ(technical->value("QTHeight").toLongLong(), 60);
    EXPECT_NEAR(technical->value("QTMediaFPS").toDouble(), 25.0, 1e-6);
    EXPECT_EQ(technical->value("QTCodec4Char"), QStringLiteral("mp4v"));
    // One second at 25 frames a second, counted over all the fragments.
    EXPECT_EQ(technical->value("QTDurationFrames").toLongLong(), 25);
    EXPECT_EQ(technical->value("QTSourceTimecodeStart"), QStringLiteral("01:02:03.04"));
    EXPECT_EQ(technical->value("QTSourceTimecodeDropFlag"), QStringLiteral("nondrop"));
    const std::optional<QVariantMap> auxiliary = ask("auxiliaryMetadata", path);
    ASSERT_TRUE(auxiliary);
    EXPECT_EQ(auxiliary->value("com.apple.quicktime.album"), QStringLiteral("Frag"));
}

// Each bad path must bring an empty reply, not a missing one, and a good file is asked about after
// each to show that the service survived.
TEST_F(KVMetaDataServiceTest, BadInputGetsEmptyRepliesAndTheServiceKeepsServing)
{
    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const QString good = movie("good.mov", "-f lavfi -i testsrc2=size=32x32:rate=25:duration=0.2 -c:v mpeg4");
    ASSERT_FALSE(good.isEmpty());
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString dir = sFixtures->path();
    // A failed ASSERT returns from the lambda only. The test is marked as failed but goes on.
    auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // The cut leaves an atom that claims more bytes than the file has.
    write(dir + "/truncated.mov", bytes.left(bytes.size() / 3));
    // Read as an atom size, four of these bytes give 1515870810, far beyond the 4096 there are.
    write(dir + "/garbage.mov", QByteArray(4096, '\x5a'));
    write(dir + "/empty.mov", QByteArray());
    // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer,
    // and the request would get no answer in time.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/fifo.mov").constData(), 0600), 0);
    QDir(dir).mkdir("folder.mov");

    // missing.mov is never made. The relative path names no definite file, since the service need
    // not share the test's working directory.
    const QStringList bad{dir + "/truncated.mov", dir + "/garbage.mov", dir + "/empty.mov", dir + "/fifo.mov",
                          dir + "/folder.mov", dir + "/missing.mov", "relative/good.mov", ""};
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        for (const char* action : {"technicalMetadata", "auxiliaryMetadata", "redInfoDictionary"})
            EXPECT_EQ(ask(action, path), QVariantMap()) << action;
        EXPECT_EQ(ask("technicalMetadata", good)->value("QTWidth").toLongLong(), 32);
    }
    // An unknown action on a readable file also gets an empty reply.
    EXPECT_EQ(ask("noSuchAction", good), QVariantMap());
}

// Eight threads each ask about the same hundred files, so requests for one file can overlap. Each
// ask() builds its own XPCRequest, and the threads share only the list of paths, which they read,
// and the counter.
TEST_F(KVMetaDataServiceTest, EightThreadsAskingAboutAHundredFiles)
{
    if (!KQOracle::has("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const QString first = movie("many0.mov", "-f lavfi -i testsrc2=size=48x32:rate=25:duration=0.2 -c:v mpeg4 "
                                             "-timecode 01:00:00:00");
    ASSERT_FALSE(first.isEmpty());
    QStringList paths{first};
    for (int i = 1; i < 100; ++i) {
        paths.append(sFixtures->filePath(QStringLiteral("many%1.mov").arg(i)));
        // QFile::copy refuses to overwrite, so a leftover of that name has to go first.
        QFile::remove(paths.last());
        ASSERT_TRUE(QFile::copy(first, paths.last()));
    }
    // Counted atomically because all eight threads add to it. A reply that is missing or holds a
    // wrong width or timecode is simply not counted, and shows up in the total.
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (const QString& path : paths) {
                const auto reply = ask("technicalMetadata", path);
                if (reply && reply->value("QTWidth").toLongLong() == 48 &&
                    reply->value("QTSourceTimecodeStart") == QStringLiteral("01:00:00.00"))
                    ++answered;
            }
        });
    // The threads hold references to paths and answered, so they must end before these go out of
    // scope and before the count is read.
    for (auto& thread : threads)
        thread.join();
    // 8 threads x 100 files, with not one request lost.
    EXPECT_EQ(answered.load(), 800);
}

TEST_F(KVMetaDataServiceTest, ASecondInstanceEndsAtOnce)
{
    // Makes sure that a service is already listening, started by this request if need be.
    // Otherwise the process below would become the first instance and stay.
    ASSERT_TRUE(ask("cineformInfoDictionary", "/nothing").has_value());
    QProcess second;
    second.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/com.korvane.KVMetaDataService"), {});
    // Well below the 30-second idle limit, after which a second service would end anyway; a
    // loaded machine can take seconds just to start the process.
    ASSERT_TRUE(second.waitForFinished(20000));
    // main returns 0 when it can't listen, so finding the socket taken counts as a normal end.
    EXPECT_EQ(second.exitCode(), 0);
    // The first service must still be reachable: the second may not have taken over or removed its
    // socket on the way out.
    EXPECT_TRUE(ask("cineformInfoDictionary", "/nothing").has_value());
}

TEST_F(KVMetaDataServiceTest, TheServiceEndsWhenIdle)
{
    // A service of its own, in a runtime folder of its own, with a short idle limit.
    QTemporaryDir runtime(qEnvironmentVariable("KORVANE_TEST_HOME") + QStringLiteral("/rt-XXXXXX"));
    QProcess service;
    // A copy of the test's own environment, changed for the child process only. The other tests
    // keep their runtime folder and their running service.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("KORVANE_METADATA_SERVICE_IDLE_MS", "500");
    service.setProcessEnvironment(env);
    service.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/com.korvane.KVMetaDataService"), {});
    ASSERT_TRUE(service.waitForStarted(5000));
    const QString socket = runtime.path() + "/korvane/" + METADATA_XPC_SERVICE;
    // The socket appears some time after the process has started, so it is polled for. Seeing it
    // first shows that the service really listened and did not just fail at once, which would also
    // give exit code 0.
    EXPECT_TRUE(korvaneEventually([&] { return QFileInfo::exists(socket); }, std::chrono::seconds(10)));
    // No request is ever sent, so the idle time must run from the start and not only after a first
    // answer.
    ASSERT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
    // The socket has to go with the service, since a missing socket is what makes the next request
    // start a new one.
    EXPECT_FALSE(QFileInfo::exists(socket));
}

} // namespace
