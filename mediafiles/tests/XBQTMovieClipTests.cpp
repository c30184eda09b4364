// QuickTime, CineForm and R3D-proxy clips against a counting stand-in of the metadata service,
// and against the real service on movies FFmpeg makes.
#include "mediafiles/XBCineformQTMovieClip.h"
#include "mediafiles/XBCineformQTMovieHeaderInfo.h"
#include "mediafiles/XBClipMetadataCache.h"
#include "mediafiles/XBQTMovieClip.h"
#include "mediafiles/XBQTMovieHeaderInfo.h"
#include "mediafiles/XBR3DProxyQTMovieClip.h"
#include "mediafiles/XBR3DProxyQTMovieHeaderInfo.h"
#include "mediafiles/tests/XBTestSupport.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/ipc/KPXPCConnection.h"
#include "utilities/ipc/XPCRequest.h"
#include "quicktime/32/tests/KQOracle.h"
#include "quicktime/32/KUTrackExtensions_32bit.h"
#include "quicktime/32/KXExtensions_Private.h"
#include "quicktime/64/KUTrackAccess_64bit.h"
#include "platform/core/KPError.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "utilities/timecode/KUTimecode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/timecode.h>
}

namespace {

// Whether a service process still holds the metadata service's socket (a dying one included).
bool xbqtServiceSocketIsLive()
{
    // A connection attempt is the test, because a socket file left behind by an ended process
    // still exists but refuses connections.
    const QByteArray path = QFile::encodeName(KPXPC::socketPath(METADATA_XPC_SERVICE));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating zero byte, which the zeroed structure
    // supplies; a longer path counts as not live.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // SOCK_CLOEXEC keeps the descriptor out of programs that the test process starts.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return live;
}

// Each test talks to a service of its own: a fresh runtime folder holds its socket.
class XBQTMovieClipTest : public XBLoggingTest
{
protected:
    // The environment must be in place before the first clip is made, since making one sends
    // requests and starts the service.
    void SetUp() override
    {
        XBLoggingTest::SetUp();
        // Some tests let the service die while requests are under way; writing to its closed
        // socket would otherwise end the test process with SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
        mSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        mRuntime = std::make_unique<QTemporaryDir>(qEnvironmentVariable("KORVANE_TEST_HOME") + "/xbrt-XXXXXX");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime->path()));
        qputenv("KORVANE_TOOLS_DIR", XB_COUNTING_TOOLS_DIR);
        // The cache is shared by the whole process and would carry replies from one test to the
        // next, as paths such as /cards/F001/F001_C001.mov occur in more than one.
        XBClipMetadataCache::sharedCache().clearCache();
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", mSavedRuntime);
        qunsetenv("KORVANE_TOOLS_DIR");
        XBClipMetadataCache::sharedCache().clearCache();
        XBLoggingTest::TearDown();
    }
    // The counting service writes one line for a request, the action and then the path. No log yet
    // means no request, so a file that can't be opened gives an empty list.
    QStringList requests() const
    {
        QFile log(mRuntime->path() + "/counting-service.log");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The service ends before answering (one action only, when given).
    void setCrashing(bool crashing, const QString& action = QString())
    {
        // An empty file is the signal: counting-service.crash for requests in general,
        // counting-service.crash-auxiliaryMetadata for that one action.
        const QString flag =
            mRuntime->path() + "/counting-service.crash" + (action.isEmpty() ? "" : "-" + action);
        if (crashing) {
            QFile f(flag);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(flag);
        }
    }
    // The key carries the suffix -XBQTMovieClip, which CineForm clips use as well, so one entry
    // serves both classes.
    static bool cached(const QString& path)
    {
        return XBClipMetadataCache::sharedCache().cachedMetadataForFilePath(path + "-XBQTMovieClip").has_value();
    }

    QByteArray mSavedRuntime;
    // Held by the fixture, so the folder with the log and flag files outlives TearDown() and goes
    // when the fixture is destroyed.
    std::unique_ptr<QTemporaryDir> mRuntime;
};

TEST_F(XBQTMovieClipTest, RepliesMergeAuxiliaryOverTechnicalAndAreCached)
{
    const QString path = "/cards/A001/A001_C001.mov";
    const auto clip = XBFile::fileWithPath<XBQTMovieClip>(path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(requests(), (QStringList{"technicalMetadata " + path, "auxiliaryMetadata " + path}));
    // Both replies hold a codec, and the auxiliary value wins.
    EXPECT_EQ(clip->codec(), QStringLiteral("Auxiliary codec"));
    EXPECT_EQ(clip->duration(), 50);
    EXPECT_EQ(clip->headerType(), 4);
    EXPECT_EQ(clip->cacheName(), path + "-XBQTMovieClip");
    const auto info = std::dynamic_pointer_cast<XBQTMovieHeaderInfo>(clip->headerInfo());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->reelName(), QStringLiteral("A001"));
    ASSERT_TRUE(info->startTimecode());
    EXPECT_EQ(info->startTimecode()->frame(), 90000);
    // The clip has 50 frames, so its last one is 90000 + 50 - 1 = 90049.
    EXPECT_EQ(info->endTimecodeInclusive()->frame(), 90049);
    EXPECT_EQ(clip->metadata()->value("com.apple.quicktime.album"), QStringLiteral("Dailies"));
    EXPECT_TRUE(info->auxKeys().isEmpty()) << info->auxKeys().join(',').toStdString();
    EXPECT_TRUE(cached(path));

    // The same file again: from the cache, whatever clip class asks.
    const auto again = XBFile::fileWithPath<XBQTMovieClip>(path);
    // The cached entry was made by a plain clip and has no CineForm tags. A hit skips the third
    // request too, so the tags stay absent, while the header type still follows the clip class.
    const auto cineform = XBFile::fileWithPath<XBCineformQTMovieClip>(path);
    EXPECT_EQ(requests().size(), 2);
    EXPECT_EQ(again->metadata(), clip->metadata());
    EXPECT_FALSE(cineform->metadata()->contains("REEL"));
    EXPECT_EQ(cineform->headerType(), 5);
}

TEST_F(XBQTMovieClipTest, CineformClipsAskThreeTimesAndCarryTheTags)
{
    const QString path = "/cards/B001/B001_C002.mov";
    const auto clip = XBFile::fileWithPath<XBCineformQTMovieClip>(path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(requests(), (QStringList{"technicalMetadata " + path, "auxiliaryMetadata " + path,
                                       "cineformInfoDictionary " + path}));
    EXPECT_EQ(clip->metadata()->value("REEL"), QStringLiteral("CF001"));
    EXPECT_EQ(clip->cacheName(), path + "-XBQTMovieClip");
    // The tags are part of the cached entry, so a later CineForm clip of this file can find them
    // without a request.
    EXPECT_EQ(XBClipMetadataCache::sharedCache().cachedMetadataForFilePath(clip->cacheName())->value("REEL"),
              QStringLiteral("CF001"));
    const auto info = std::dynamic_pointer_cast<XBCineformQTMovieHeaderInfo>(clip->headerInfo());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->headerType(), 5);
    const QStringList keys = info->keys();
    EXPECT_EQ(keys.size(), 211);
    // A set drops duplicates, so equal sizes prove that none of the 211 keys is listed twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 211);
    EXPECT_EQ(info->niceKeys().value("GAIN"), QStringLiteral("CF gains"));
    EXPECT_EQ(info->niceKeys().value("TAGV"), QStringLiteral("CF value"));
    EXPECT_EQ(info->niceKeys().value("QTWidth"), QStringLiteral("QT Width"));
    EXPECT_TRUE(info->dynamicKeys().isEmpty());
    EXPECT_FALSE(info->auxKeys().contains("REEL"));
}

TEST_F(XBQTMovieClipTest, R3DProxiesAskForTheRedValuesEveryTime)
{
    const QString path = "/cards/R001/A001_C001_proxy.mov";
    // Two requests fill the cache and a third asks for the RED values. The second clip takes the
    // first two replies from the cache and repeats the third request alone: 3 + 1 = 4.
    const auto first = XBFile::fileWithPath<XBR3DProxyQTMovieClip>(path);
    EXPECT_EQ(requests().size(), 3);
    const auto second = XBFile::fileWithPath<XBR3DProxyQTMovieClip>(path);
    EXPECT_EQ(requests().size(), 4);
    EXPECT_EQ(requests().last(), "redInfoDictionary " + path);
    for (const auto& clip : {first, second}) {
        const auto info = std::dynamic_pointer_cast<XBR3DProxyQTMovieHeaderInfo>(clip->headerInfo());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->referencedMovieFilePath(), QStringLiteral("/cards/A001_C001.R3D"));
        EXPECT_EQ(info->headerType(), 4);
        EXPECT_EQ(info->displayDictionary(), *clip->metadata());
        EXPECT_FALSE(info->canReferenceMultipleClips());
        // The 27 QuickTime keys plus the reference to the movie file, which comes last.
        EXPECT_EQ(info->keys().size(), 28);
        EXPECT_EQ(info->keys().last(), QStringLiteral("QTReferencedMovieFilePath"));
        EXPECT_EQ(info->niceKeys().value("QTReferencedMovieFilePath"), QStringLiteral("Referenced movie file"));
        // The subclass name is a plug-in identifier here, not the C++ class name; a stored header
        // info is rebuilt from it.
        EXPECT_EQ(info->instanceSubclassName(), QStringLiteral("com.korvane.importPlugin.r3d.headerInfo.quicktimeProxy"));
    }
    // The RED values are never cached.
    EXPECT_FALSE(XBClipMetadataCache::sharedCache().cachedMetadataForFilePath(path + "-XBQTMovieClip")->contains(
        "QTReferencedMovieFilePath"));
}

TEST_F(XBQTMovieClipTest, EmptyRepliesAreCachedAsEmpty)
{
    const QString path = "/cards/C001/empty.mov";
    const auto clip = XBFile::fileWithPath<XBQTMovieClip>(path);
    ASSERT_TRUE(clip);
    // The metadata is present but empty. That is a valid reply and is cached, so the second clip
    // sends nothing and the count stays at 2.
    EXPECT_EQ(clip->metadata(), QVariantMap());
    EXPECT_EQ(clip->duration(), 0);
    EXPECT_FALSE(clip->headerInfo()->startTimecode());
    EXPECT_TRUE(cached(path));
    XBFile::fileWithPath<XBQTMovieClip>(path);
    EXPECT_EQ(requests().size(), 2);
}

TEST_F(XBQTMovieClipTest, FailedRequestsAreNotCachedAndTheServiceStartsAgain)
{
    const QString path = "/cards/D001/D001_C001.mov";
    setCrashing(true);
    const auto down = XBFile::fileWithPath<XBQTMovieClip>(path);
    ASSERT_TRUE(down);
    // The second request may meet the dying service's socket before it has gone: it fails too.
    const qsizetype asked = requests().size();
    EXPECT_TRUE(asked == 1 || asked == 2) << asked;
    // A failure and an empty reply look the same on the clip. The cache tells them apart, since a
    // failed result isn't stored and the next clip asks again.
    EXPECT_EQ(down->metadata(), QVariantMap());
    EXPECT_EQ(down->duration(), 0);
    EXPECT_FALSE(down->headerInfo()->startTimecode());
    EXPECT_FALSE(cached(path));
    const QStringList lines = appender->receivedLogStatements();
    // Both requests fail and log here, even when just one of them reached the service's own log.
    EXPECT_EQ(lines.count("error calling metadata XPC service"), 2);
    EXPECT_EQ(lines.count("premature exit of service, maybe it crashed?"), 2);

    // The service is back: the next clip of the file starts it and gets its answers. Until the
    // crashed instance has gone, a connection can still reach its socket and die with it.
    setCrashing(false);
    EXPECT_TRUE(korvaneEventually([] { return !xbqtServiceSocketIsLive(); }, std::chrono::seconds(10)));
    const auto up = XBFile::fileWithPath<XBQTMovieClip>(path);
    // Counted from asked, because the crashed run may have logged one or two requests.
    EXPECT_EQ(requests().size(), asked + 2);
    EXPECT_EQ(up->duration(), 50);
    ASSERT_TRUE(up->headerInfo()->startTimecode());
    EXPECT_TRUE(cached(path));
}

TEST_F(XBQTMovieClipTest, AServiceEndingBetweenTheTwoRequestsLeavesTheFirstReply)
{
    // The two requests travel together; the service answers the first and ends before the
    // second. The clip keeps the technical values, is not cached, and the next clip of the file
    // starts the service again.
    const QString path = "/cards/F001/F001_C001.mov";
    setCrashing(true, "auxiliaryMetadata");
    const auto half = XBFile::fileWithPath<XBQTMovieClip>(path);
    ASSERT_TRUE(half);
    // The service logs an action before it ends, so both requests appear although just one gets a
    // reply.
    EXPECT_EQ(requests(), (QStringList{"technicalMetadata " + path, "auxiliaryMetadata " + path}));
    // Without an auxiliary reply nothing overrides the technical codec. The half result is usable
    // but must not be cached, or later clips of the file would go on missing the auxiliary values.
    EXPECT_EQ(half->codec(), QStringLiteral("Technical codec"));
    EXPECT_EQ(half->duration(), 50);
    EXPECT_FALSE(half->metadata()->contains("com.apple.quicktime.album"));
    EXPECT_FALSE(cached(path));
    const QStringList lines = appender->receivedLogStatements();
    EXPECT_EQ(lines.count("error calling metadata XPC service"), 1);
    EXPECT_EQ(lines.count("premature exit of service, maybe it crashed?"), 1);

    setCrashing(false, "auxiliaryMetadata");
    EXPECT_TRUE(korvaneEventually([] { return !xbqtServiceSocketIsLive(); }, std::chrono::seconds(10)));
    const auto whole = XBFile::fileWithPath<XBQTMovieClip>(path);
    // The whole pair is asked again, not just the failed request: 2 + 2 = 4.
    EXPECT_EQ(requests().size(), 4);
    EXPECT_EQ(whole->codec(), QStringLiteral("Auxiliary codec"));
    EXPECT_TRUE(cached(path));
}

TEST_F(XBQTMovieClipTest, ClipsOnEightThreadsAskOncePerFile)
{
    std::vector<std::thread> threads;
    // The threads add to one counter, so it has to be atomic; it is checked after the joins, when
    // no thread can still change it.
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                // The casts give both branches of the conditional one type. Odd numbers ask for
                // CineForm clips and even numbers for plain ones, in the same order on each
                // thread, so that the threads compete for the same files.
                const auto clip = i % 2 ? std::static_pointer_cast<XBQTMovieClip>(XBFile::fileWithPath<XBCineformQTMovieClip>(
                                              QStringLiteral("/cards/E001/clip%1.mov").arg(i)))
                                        : XBFile::fileWithPath<XBQTMovieClip>(QStringLiteral("/cards/E001/clip%1.mov").arg(i));
                // 27 is the number of plain QuickTime keys; CineForm clips list more.
                if (clip && clip->duration() == 50 && clip->headerInfo()->keys().size() >= 27)
                    ++good;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 8 threads times 20 clips.
    EXPECT_EQ(good.load(), 160);
    // Each file is created once; the CineForm class of the odd files may come first or second.
    const QStringList lines = requests();
    // Finding the cache empty and filling it must look like one step to the other threads; two
    // that both saw a file missing would log its request twice.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines.count(QStringLiteral("technicalMetadata /cards/E001/clip%1.mov").arg(i)), 1) << i;
}

TEST_F(XBQTMovieClipTest, HeaderInfosSurviveTheirData)
{
    XB_REQUIRE_PYTHON();
    const auto cineform = XBFile::fileWithPath<XBCineformQTMovieClip>("/cards/F001/F001_C001.mov");
    const auto proxy = XBFile::fileWithPath<XBR3DProxyQTMovieClip>("/cards/F001/F001_C002.mov");
    for (const auto& clip : {std::static_pointer_cast<XBQTMovieClip>(cineform), std::static_pointer_cast<XBQTMovieClip>(proxy)}) {
        const XBHeaderInfoRef info = clip->headerInfo();
        const QByteArray data = info->data();
        // The data alone doesn't choose the class; the name passed beside it does.
        const XBHeaderInfoRef back = XBHeaderInfo::headerInfoWithSubclassName(info->instanceSubclassName(), data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->className(), info->className());
        EXPECT_EQ(back->metadata(), info->metadata());
        EXPECT_EQ(back->headerType(), info->headerType());
        ASSERT_TRUE(back->startTimecode());
        EXPECT_EQ(back->startTimecode()->frame(), info->startTimecode()->frame());
        const QString file = mRuntime->path() + "/header.plist";
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        const XBPythonResult python = xbRunPython(
            "import sys, plistlib; d = plistlib.load(open(sys.argv[1], 'rb')); print(d['QTSourceReel'], d['QTDurationFrames'])",
            {file});
        EXPECT_EQ(python.exitCode, 0);
        EXPECT_EQ(python.output.trimmed(), QByteArray("A001 50"));
    }
}

// rate is passed to FFmpeg as text; num and den are the same rate as a fraction for libavutil,
// such as 30000/1001. A semicolon in timecode asks for drop frame.
struct XBRealServiceRow
{
    const char* rate;
    const char* timecode;
    int num;
    int den;
};

// The start timecode FFmpeg writes, read through every reader of the suite: the timecode-track
// reader, the real service on a plain and on a fragmented movie (read through the probe), and
// the header infos built from its replies. ffprobe gives the text; libavutil the frame number
// of that text and the text of that frame number.
TEST_F(XBQTMovieClipTest, StartTimecodesOfRealMoviesAgreeWithFFmpegThroughEveryReader)
{
    if (!KQOracle::has("ffmpeg") || !KQOracle::has("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // Puts the built tools in place of the counting service that the fixture chose, so it must
    // come before the first clip.
    qputenv("KORVANE_TOOLS_DIR", KORVANE_TOOLS_BUILD_DIR);
    // Several labels sit at edges: 23:59:59:29 is the last of a day at 30, and 00:01:00;04 at
    // 59.94 drop is the first of its minute, as ;00 to ;03 are skipped there, which makes it frame
    // 60 * 60 = 3600. 00:10:00;00 exists because a tenth minute skips nothing.
    const XBRealServiceRow rows[] = {
        {"24000/1001", "01:00:00:00", 24000, 1001}, {"24", "00:59:59:23", 24, 1},
        {"25", "10:00:00:00", 25, 1},               {"30000/1001", "01:00:00;02", 30000, 1001},
        {"30000/1001", "00:10:00;00", 30000, 1001}, {"30000/1001", "01:00:00:02", 30000, 1001},
        {"30", "23:59:59:29", 30, 1},               {"50", "01:00:00:49", 50, 1},
        {"60000/1001", "01:00:00;04", 60000, 1001}, {"60000/1001", "00:01:00;04", 60000, 1001},
        {"60000/1001", "00:59:59;59", 60000, 1001}, {"60000/1001", "01:00:00:04", 60000, 1001},
        {"60", "01:00:00:59", 60, 1},
    };
    QTemporaryDir dir(qEnvironmentVariable("KORVANE_TEST_HOME") + "/xbmov-XXXXXX");
    int index = 0;
    for (const XBRealServiceRow& row : rows) {
        SCOPED_TRACE(std::string(row.rate) + " " + row.timecode);
        // Numbers the files and the reel names, so that a reply for another movie would be
        // noticed.
        ++index;
        const QString arguments =
            QStringLiteral("-f lavfi -i testsrc2=size=64x48:rate=%1:duration=0.4 -c:v mpeg4 -timecode %2 "
                           "-metadata:s:v:0 reel_name=R%3 -movflags use_metadata_tags")
                .arg(QLatin1String(row.rate), QLatin1String(row.timecode))
                .arg(index);
        const QString path = KQOracle::ffmpeg(dir, QStringLiteral("real%1.mov").arg(index), arguments);
        // The leading + adds the fragment flags to use_metadata_tags instead of replacing it. An
        // empty moov box lists no samples, so the frame count of this movie can't be read from
        // there.
        const QString fragmented = KQOracle::ffmpeg(dir, QStringLiteral("frag%1.mov").arg(index),
                                                    arguments + QStringLiteral(" -movflags +frag_keyframe+empty_moov"));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_FALSE(fragmented.isEmpty());

        const QJsonObject probe = KQOracle::ffprobe(path);
        const QJsonObject video = KQOracle::ffprobeStream(probe, "mp4v");
        const QJsonObject tmcd = KQOracle::ffprobeStream(probe, "tmcd").value("tags").toObject();
        const QByteArray text = tmcd.value("timecode").toString().toLatin1();
        ASSERT_EQ(text, QByteArray(row.timecode));
        // Index 8 is the separator before the frames in HH:MM:SS;FF.
        const bool drop = text.at(8) == ';';
        const AVRational rate{row.num, row.den};
        AVTimecode read{};
        // From text to frame number: 01:00:00;02 at 29.97 drop gives 107892 + 2 = 107894.
        ASSERT_EQ(av_timecode_init_from_string(&read, rate, text.constData(), nullptr), 0);
        const qint64 frame = read.start;
        AVTimecode zero{};
        // The second timecode starts at 0, so that av_timecode_make_string turns the plain frame
        // number back into its label; a start other than 0 would be added on top.
        ASSERT_EQ(av_timecode_init(&zero, rate, drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr), 0);
        char buffer[AV_TIMECODE_STR_SIZE];
        ASSERT_EQ(QByteArray(av_timecode_make_string(&zero, buffer, int(frame))), text);
        // The suite writes the frames after a full stop.
        QString ours = QString::fromLatin1(text);
        ours[8] = QLatin1Char('.');

        KPError error;
        const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
        ASSERT_TRUE(movie);
        // value(0) gives a null pointer for an empty list, which the assertion below catches.
        const std::shared_ptr<KPTrack> track = KUTrackAccess_64bit::timecodeTracks(movie).value(0);
        ASSERT_TRUE(track);
        EXPECT_EQ(KXExtensions_Private::startTimecodeFrameNumber(track), frame);
        EXPECT_EQ(KXExtensions_Private::timecodeStartString(track), ours);
        const std::shared_ptr<KUTimecode> trackStart = KUExtensions_32bit::startTimecode(track);
        EXPECT_EQ(trackStart->frame(), frame);
        EXPECT_EQ(trackStart->timecodeString(), ours);

        for (const QString& file : {path, fragmented}) {
            SCOPED_TRACE(file.toStdString());
            const auto clip = XBFile::fileWithPath<XBQTMovieClip>(file);
            ASSERT_TRUE(clip);
            // The frame count is taken from the unfragmented movie for both files, as they are
            // encoded from the same source arguments.
            EXPECT_EQ(clip->duration(), video.value("nb_frames").toString().toInt());
            EXPECT_EQ(clip->headerInfo()->reelName(), tmcd.value("reel_name").toString());
            const auto info = std::dynamic_pointer_cast<XBQTMovieHeaderInfo>(clip->headerInfo());
            ASSERT_TRUE(info);
            EXPECT_EQ(info->headerValueForKey("QTSourceTimecodeStart"), ours);
            // The header info is also read back from its data, so the stored values must lead to
            // the same frame.
            const auto back = XBHeaderInfo::headerInfoWithData<XBQTMovieHeaderInfo>(info->data());
            ASSERT_TRUE(back);
            for (const auto& candidate : {std::static_pointer_cast<XBHeaderInfo>(info), std::static_pointer_cast<XBHeaderInfo>(back)}) {
                const auto start = candidate->startTimecode();
                ASSERT_TRUE(start);
                EXPECT_EQ(start->frame(), frame);
                // With the full stop, drop and non-drop labels look alike in the text, so the drop
                // flag has to be checked apart from it.
                EXPECT_EQ(start->drop(), drop);
                EXPECT_EQ(start->timecodeString(), ours);
            }
        }
    }
}

} // namespace
