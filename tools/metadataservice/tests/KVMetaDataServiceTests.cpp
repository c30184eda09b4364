// The metadata service over a real socket, started on demand from the build tree's tools
// folder, on movies that FFmpeg makes; ffprobe and mediainfo say what the movies hold.
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/ipc/KPXPCConnection.h"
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

class KVMetaDataServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        signal(SIGPIPE, SIG_IGN);
        qputenv("KORVANE_TOOLS_DIR", KORVANE_TOOLS_BUILD_DIR);
        sFixtures = new QTemporaryDir(qEnvironmentVariable("KORVANE_TEST_HOME") + QStringLiteral("/kvms-XXXXXX"));
    }
    static void TearDownTestSuite()
    {
        delete sFixtures;
        sFixtures = nullptr;
    }

    static std::optional<QVariantMap> ask(const QString& action, const QString& path)
    {
        XPCRequest request(METADATA_XPC_SERVICE);
        request.setParameters({{"action", action}, {"filePath", path}});
        request.setTimeout(20000);
        return request.send();
    }
    static QString movie(const QString& name, const QString& arguments)
    {
        return KQOracle::ffmpeg(*sFixtures, name, arguments);
    }

    static QTemporaryDir* sFixtures;
};

QTemporaryDir* KVMetaDataServiceTest::sFixtures = nullptr;

struct KVMetaServiceRateRow
{
    const char* rate;
    const char* timecode;
    const char* reel;
};

TEST_F(KVMetaDataServiceTest, TechnicalAndAuxiliaryValuesAgreeWithTheOracles)
{
    if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    const KVMetaServiceRateRow rows[] = {
        {"25", "10:00:00:00", "A001"},
        {"24000/1001", "01:00:00:00", "B002"},
        {"30000/1001", "01:00:00;02", "C003"},
        {"60000/1001", "00:59:59;58", "D004"},
    };
    int index = 0;
    for (const KVMetaServiceRateRow& row : rows) {
        SCOPED_TRACE(std::string(row.rate) + " " + row.timecode);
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
        EXPECT_EQ(technical->value("QTWidth").typeId(), QMetaType::LongLong);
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
        QString start = tmcd.value("timecode").toString();
        start[8] = QLatin1Char('.');
        EXPECT_EQ(technical->value("QTSourceTimecodeStart"), start);
        EXPECT_EQ(technical->value("QTSourceTimecodeDropFlag"),
                  QString::fromLatin1(QByteArray(row.timecode).contains(';') ? "drop" : "nondrop"));
        EXPECT_NEAR(technical->value("QTSourceTimecodeFramerate").toDouble(), rate[0].toDouble() / rate[1].toDouble(),
                    1e-6);
        EXPECT_FALSE(technical->contains("QTHasAperture"));
        const QDateTime created = technical->value("QTCreateDate").toDateTime();
        const QString probeCreated = probe.value("format").toObject().value("tags").toObject().value("creation_time").toString();
        if (!probeCreated.isEmpty()) {
            EXPECT_EQ(created.toSecsSinceEpoch(), QDateTime::fromString(probeCreated, Qt::ISODateWithMs).toSecsSinceEpoch());
        }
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
        QVariantMap expected = probe.value("format").toObject().value("tags").toObject().toVariantMap();
        for (const char* key : {"major_brand", "minor_version", "compatible_brands"})
            expected.remove(QString::fromLatin1(key));
        EXPECT_EQ(*auxiliary, expected);
        EXPECT_EQ(auxiliary->value("com.apple.quicktime.album"), QStringLiteral("Rushes"));

        EXPECT_EQ(ask("cineformInfoDictionary", path), QVariantMap());
        EXPECT_EQ(ask("redInfoDictionary", path), QVariantMap());
    }
}

TEST_F(KVMetaDataServiceTest, FragmentedMoviesThroughTheProbe)
{
    if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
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
    EXPECT_EQ(technical->value("QTDurationFrames").toLongLong(), 25);
    EXPECT_EQ(technical->value("QTSourceTimecodeStart"), QStringLiteral("01:02:03.04"));
    EXPECT_EQ(technical->value("QTSourceTimecodeDropFlag"), QStringLiteral("nondrop"));
    const std::optional<QVariantMap> auxiliary = ask("auxiliaryMetadata", path);
    ASSERT_TRUE(auxiliary);
    EXPECT_EQ(auxiliary->value("com.apple.quicktime.album"), QStringLiteral("Frag"));
}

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
    auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(dir + "/truncated.mov", bytes.left(bytes.size() / 3));
    write(dir + "/garbage.mov", QByteArray(4096, '\x5a'));
    write(dir + "/empty.mov", QByteArray());
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/fifo.mov").constData(), 0600), 0);
    QDir(dir).mkdir("folder.mov");

    const QStringList bad{dir + "/truncated.mov", dir + "/garbage.mov", dir + "/empty.mov", dir + "/fifo.mov",
                          dir + "/folder.mov", dir + "/missing.mov", "relative/good.mov", ""};
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        for (const char* action : {"technicalMetadata", "auxiliaryMetadata", "redInfoDictionary"})
            EXPECT_EQ(ask(action, path), QVariantMap()) << action;
        EXPECT_EQ(ask("technicalMetadata", good)->value("QTWidth").toLongLong(), 32);
    }
    EXPECT_EQ(ask("noSuchAction", good), QVariantMap());
}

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
        QFile::remove(paths.last());
        ASSERT_TRUE(QFile::copy(first, paths.last()));
    }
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
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), 800);
}

TEST_F(KVMetaDataServiceTest, ASecondInstanceEndsAtOnce)
{
    ASSERT_TRUE(ask("cineformInfoDictionary", "/nothing").has_value());
    QProcess second;
    second.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/com.korvane.KVMetaDataService"), {});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(ask("cineformInfoDictionary", "/nothing").has_value());
}

TEST_F(KVMetaDataServiceTest, TheServiceEndsWhenIdle)
{
    // A service of its own, in a runtime folder of its own, with a short idle limit.
    QTemporaryDir runtime(qEnvironmentVariable("KORVANE_TEST_HOME") + QStringLiteral("/rt-XXXXXX"));
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("KORVANE_METADATA_SERVICE_IDLE_MS", "500");
    service.setProcessEnvironment(env);
    service.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/com.korvane.KVMetaDataService"), {});
    ASSERT_TRUE(service.waitForStarted(5000));
    const QString socket = runtime.path() + "/korvane/" + METADATA_XPC_SERVICE;
    EXPECT_TRUE(korvaneEventually([&] { return QFileInfo::exists(socket); }, std::chrono::seconds(10)));
    ASSERT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

} // namespace
