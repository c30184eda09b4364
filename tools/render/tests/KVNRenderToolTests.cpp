/*
 * Starts the built kvnrender program as a child process on small generated sources and judges it
 * by its exit code, its printed lines and the movies it writes. A rendering test fills a
 * BundleSpec, writeBundle turns that into a render job bundle on disk, runRender passes the
 * bundle's path to the tool, and ffprobe, mediainfo or ffmpeg then read the result. The generated
 * sources live in one temporary folder shared for the whole run, while bundles and exports go to a
 * folder of the test's own, so leftovers there can be told apart. Two tests also work inside this
 * process: one applies a look filter itself for comparison, the other checks the default log
 * appenders.
 */
#include "logging/KUASLAppender.h"
#include "logging/KUASLCSVAppender.h"
#include "logging/KUDefaultLogAppenderProviding.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "utilities/colour/KUFilterChainWrapper.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QUuid>
#include <chrono>
#include <functional>
#include <csignal>
#include <gtest/gtest.h>
#include <array>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Frames in marked() and the default length of a BundleSpec: 150 / 24 = 6.25 s. Several tests
// carry numbers derived from it as literals, such as 102 frames after an in point of 48 and
// 300,000 sound samples, so a change here has to be followed there.
constexpr int kSourceFrames = 150;

// The sources of this program, made with ffmpeg on first use, and the tools that check movies.
class RenderTestFixtures
{
public:
    // Built on the first call and kept until the process exits, so a source is encoded once per
    // run however many tests ask for it. The temporary folder is removed together with this
    // object.
    static RenderTestFixtures& shared()
    {
        static RenderTestFixtures fixtures;
        return fixtures;
    }
    // Tests ask this before they request a source, because run() would otherwise be handed an
    // empty program path. A temporary folder that could not be created counts as a missing tool.
    bool available() const
    {
        return !mFfmpeg.isEmpty() && !mFfprobe.isEmpty() && !mMediainfo.isEmpty() && mFolder.isValid();
    }
    QString path(const QString& name) const { return mFolder.filePath(name); }

    // Returns the tool's standard output. A timeout of five minutes or a non-zero exit code
    // records a test failure with the tool's error text and returns an empty array. The failure
    // doesn't stop the caller, so callers assert on sizes or matches before they use the bytes. A
    // name other than ffprobe or mediainfo runs ffmpeg.
    QByteArray run(const QString& tool, const QStringList& arguments) const
    {
        QProcess process;
        process.start(tool == QLatin1String("ffprobe")     ? mFfprobe
                      : tool == QLatin1String("mediainfo") ? mMediainfo
                                                           : mFfmpeg,
                      arguments);
        if (!process.waitForFinished(300000) || process.exitCode() != 0) {
            ADD_FAILURE() << tool.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
                          << process.readAllStandardError().constData();
            return QByteArray();
        }
        return process.readAllStandardOutput();
    }

    // 320 × 180 ProRes 422 of 150 frames at 24 fps, a white square in its top-left corner.
    QString marked()
    {
        // The square covers x and y from 0 to 39, so its centre is pixel (20, 20). The orientation
        // check samples that pixel and its mirror image at the bottom.
        return make(QStringLiteral("marked.mov"),
                    {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=24,drawbox=x=0:y=0:w=40:h=40:color=white:t=fill", "-frames:v",
                     QString::number(kSourceFrames), "-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"});
    }
    // 720 × 540, 12 frames.
    QString wide()
    {
        // Made at 25 fps on purpose of no test reading that rate back: the bundles that use it say
        // 24, and the rate expected in the export is the bundle's.
        return make(QStringLiteral("wide.mov"), {"-f", "lavfi", "-i", "testsrc2=s=720x540:r=25", "-frames:v", "12", "-c:v",
                                                 "prores_ks", "-profile:v", "0"});
    }
    // 10-bit DPX frames 0086400 … 0086409.
    QString dpxPrefix()
    {
        const QString prefix = path(QStringLiteral("dpx/frame."));
        // The first frame stands for the whole sequence, which ffmpeg writes in one go. Its folder
        // has to exist beforehand, since ffmpeg doesn't create one for its output.
        if (!QFile::exists(prefix + QStringLiteral("0086400.dpx"))) {
            QDir().mkpath(path(QStringLiteral("dpx")));
            run(QStringLiteral("ffmpeg"),
                {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=24", "-frames:v", "10", "-pix_fmt",
                 "gbrp10le", "-start_number", "86400", prefix + QStringLiteral("%07d.dpx")});
        }
        return prefix;
    }
    // 10 seconds of a 48 kHz 16-bit stereo tone.
    QString aiff()
    {
        // Longer than the 6.25 s of marked(), so a sound track as long as the picture can only
        // come from cutting.
        return make(QStringLiteral("tone.aif"), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10",
                                                 "-ac", "2", "-c:a", "pcm_s16be"});
    }

private:
    RenderTestFixtures()
        : mFfmpeg(QStandardPaths::findExecutable(QStringLiteral("ffmpeg"))),
          mFfprobe(QStandardPaths::findExecutable(QStringLiteral("ffprobe"))),
          mMediainfo(QStandardPaths::findExecutable(QStringLiteral("mediainfo")))
    {
    }
    // Encodes the file when it isn't there yet and returns its path in either case. When ffmpeg
    // fails, run() has already recorded the failure and the caller still gets the path.
    QString make(const QString& name, const QStringList& arguments)
    {
        const QString file = path(name);
        if (!QFile::exists(file))
            run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments + QStringList{file});
        return file;
    }
    QString mFfmpeg;
    QString mFfprobe;
    QString mMediainfo;
    QTemporaryDir mFolder;
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body and
// ahead of the first call that makes a source. In a helper it would only leave the helper and the
// test would go on.
#define RENDER_TEST_NEEDS_TOOLS()                                                                                           \
    if (!RenderTestFixtures::shared().available())                                                                          \
    GTEST_SKIP() << "ffmpeg, ffprobe and mediainfo are not installed"

// What a test wants rendered, with defaults that describe the whole marked() source as ProRes 422
// at its own size and 24 fps. Tests change the few fields they are about, and writeBundle turns
// the rest into the playable, the export settings and the timeline.
struct BundleSpec
{
    QString movie;          // a movie source, or
    QString sequencePrefix; // 7-digit DPX frames from 86400
    QSize sourceSize{320, 180};
    qint64 frames = kSourceFrames;
    // Both points are zero-based frame numbers, and the out point is itself rendered: 0 to 19 are
    // 20 frames. A negative value leaves the playable's own point untouched.
    qint64 inPoint = -1;
    qint64 outPoint = -1;
    // Sets the export settings' limit and the timeline's play mode together. The in and out points
    // are written to the playable whether or not this is set.
    bool limit = false;
    KREnumElementRef codec = KREnumCodec::proRes422();
    QSizeF outputSize{320, 180};
    bool fitNoBars = false;
    double stretch = 1.0;
    // Given to the playable and to the export settings alike, so a test can choose the movie's
    // rate without a source of that rate.
    double fps = 24.0;
    double bitrate = 0;
    QString exportPath;
    // The first frame as a count, not as hours and minutes: 86400 at 24 frames a second is
    // 01:00:00:00. Without a value the settings get no timecode track, and the reel name and
    // timecode rate are ignored.
    std::optional<qint64> timecodeStart;
    double timecodeFps = 24.0;
    QString reel;
    QString sound;
    std::shared_ptr<KPFilter> filter; // the final steps when none
};

// The final steps every output gets (render flip, crop to the decoded picture), as the filter
// factory builds them, with their parameters at the source size.
std::shared_ptr<KPFilter> finalSteps()
{
    // The source image enters at the flip and leaves after the crop. Both steps get their values
    // from outside through the two exported names, which must match the keys of the parameter map
    // in writeBundle. The look test builds the same two steps itself with its filter in front.
    auto& registry = KPFilterRegistry::shared();
    auto chain = std::make_shared<KUFilterChainWrapper>();
    auto flip = registry.filterWithName(QStringLiteral("CIAffineTransform"));
    auto crop = registry.filterWithName(QStringLiteral("CICrop"));
    chain->connectObject(flip, kKUFilterOutputKey_outputImage, crop, kKUFilterInputKey_inputImage);
    chain->exportKey(QStringLiteral("inputTransform"), flip, QStringLiteral("renderFlipTransform"));
    chain->exportKey(QStringLiteral("inputRectangle"), crop, QStringLiteral("inputCropSizeRectangle"));
    chain->exportInputImageKeyForFilter(flip);
    chain->exportOutputImageKeyForFilter(crop);
    return chain;
}

// A bundle as the render bundle provider writes it, the output size fitted as the timeline
// factory fits it without bars.
QString writeBundle(const QString& folder, const BundleSpec& spec)
{
    // Writes the spec as a bundle into the folder and returns its path. A failed write is recorded
    // but not fatal, so the path comes back even then and the following render shows the
    // consequence.
    auto playable = std::make_shared<KRPlayable>();
    if (spec.sequencePrefix.isEmpty()) {
        playable->playingCateogory = 1;
        playable->movieFilePath = spec.movie;
    } else {
        playable->prefix = spec.sequencePrefix;
        playable->postfix = QStringLiteral(".dpx");
        playable->numberOfDigits = 7;
        playable->startFrame = 86400;
        // The last frame is part of the range: ten frames from 86400 end at 86409, the last file
        // dpxPrefix() makes.
        playable->endFrameInclusive = 86400 + spec.frames - 1;
    }
    playable->name = QStringLiteral("A001C001");
    playable->frameCount = spec.frames;
    playable->pixelWidth = spec.sourceSize.width();
    playable->pixelHeight = spec.sourceSize.height();
    playable->fps = spec.fps;
    if (spec.inPoint >= 0)
        playable->inPoint = spec.inPoint;
    if (spec.outPoint >= 0)
        playable->outPointInclusive = spec.outPoint;

    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setOutputMode(1);
    settings->codecEnum()->setSelectedElement(spec.codec);
    settings->setAnamorphicStretch(spec.stretch);
    settings->setOutputSizeEnum(nullptr);
    QSizeF output = spec.outputSize;
    if (spec.fitNoBars) {
        settings->drawingMode()->setSelectedElement(KREnumOutputDrawingMode::fitNoBars());
        // Shrinks one side of the output box to the stretched picture's shape. 720 × 540 with a
        // stretch of 2 is 1440 × 540, a ratio of 2.67 against 1.78 for a box of 480 × 270, so the
        // height becomes 540 · 480 / 1440 = 180 and the movie is 480 × 180. A picture narrower
        // than the box loses width instead, and equal ratios leave the box alone.
        const double d = spec.sourceSize.width() * spec.stretch, p = spec.sourceSize.height();
        if (d / p > output.width() / output.height())
            output.setHeight(p * (output.width() / d));
        else if (output.width() / output.height() > d / p)
            output.setWidth(d * (output.height() / p));
    } else {
        settings->drawingMode()->setSelectedElement(KREnumOutputDrawingMode::fitWithBars());
    }
    settings->setOutputSize(output);
    settings->setLimitToInOutPoints(spec.limit);
    settings->setExportFilePath(spec.exportPath);
    settings->setFrameRate(KRFrameRate{spec.fps, false});
    settings->setEstimatedBitrate(spec.bitrate);
    if (spec.timecodeStart) {
        auto timecode = std::make_shared<KRTimecodeTrackSettings>();
        timecode->setFramesPerSecond(spec.timecodeFps);
        timecode->setStartFrame(*spec.timecodeStart);
        timecode->setReelName(spec.reel);
        settings->setTimecodeSettings(timecode);
    }
    if (!spec.sound.isEmpty()) {
        settings->setTryToEmbedAudio(true);
        settings->setSoundFilePath(spec.sound);
    }
    auto item = KRTimelineItem::initWithPlayable(playable);
    item->setExportSettings(settings);
    auto timeline = KRTimeline::timelineWithTimelineItems({item});
    timeline->setPlayMode(spec.limit ? 1 : 0);
    const double h = spec.sourceSize.height();
    // The transform maps y to h − y, which turns the picture over within its own height, and the
    // crop then keeps the rectangle from 0, 0 at the source size. Both use the source size, not
    // the output size, because these steps run on the decoded picture before it is fitted.
    const QVariantMap parameters{{"renderFlipTransform", QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, h})},
                                 {"inputCropSizeRectangle", QVariant::fromValue(KPVector(0, 0, spec.sourceSize.width(), h))}};
    // Filters and parameter maps are parallel lists, here with one entry each for the one timeline
    // item.
    const KRRenderJobBundle bundle(timeline, {spec.filter ? spec.filter : finalSteps()}, {parameters}, settings);
    // A fresh UUID keeps bundles apart that are written into the same folder, such as the good and
    // the damaged one that share an export path.
    const QString path =
        folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".kvnRenderJob");
    const KPError error = bundle.writeToBundleAtPath(path);
    EXPECT_FALSE(error) << error.localizedFailureReason().toStdString();
    return path;
}

// The marked source's frames 0 to the out point, limited to them.
BundleSpec markedFrames(qint64 outPoint, const QString& exportPath = QString())
{
    // No in point is set, so a render holds one frame more than the number passed:
    // markedFrames(20) gives 21 frames and markedFrames(47) gives 48, which is two seconds.
    BundleSpec spec;
    spec.movie = RenderTestFixtures::shared().marked();
    spec.limit = true;
    spec.outPoint = outPoint;
    spec.exportPath = exportPath;
    return spec;
}

// Result of one run of the tool. The lines come from its standard output, where the tests expect
// the ERROR lines as well as INFO and PROGRESS.
struct ToolRun
{
    int exitCode = -1;
    QStringList lines;
};

// Runs the tool to its end with the bundles in the order given. Tests that must act while it
// renders, by reading early or sending a signal, drive their own QProcess instead.
ToolRun runRender(const QStringList& bundles)
{
    QProcess process;
    process.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnrender"), bundles);
    process.waitForFinished(300000);
    ToolRun run;
    // The exit code means nothing after a crash, so a crash becomes −1, which can't be mistaken
    // for one of the tool's own codes 0, 100, 101 or 102.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

// Finds what a render may leave behind under a name starting with a dot. Qt omits such names
// unless QDir::Hidden is given, and the expression then drops the visible files. Only files are
// listed, so the entries for the folder itself and its parent never appear.
QStringList hiddenFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Stream fields of the movie's first video stream (ffprobe -count_frames).
QMap<QString, QString> videoStream(const QString& movie)
{
    // ffprobe prints one key=value pair per line. Splitting at the first equals sign keeps any
    // further ones in the value, and section marks such as [STREAM] have none and fall out. After
    // a failed run the map is empty, so lookups give an empty string or 0 and the caller's
    // comparisons fail.
    QMap<QString, QString> fields;
    const QByteArray text = RenderTestFixtures::shared().run(
        QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_streams", movie});
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            fields.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)).trimmed());
    }
    return fields;
}

// Asks for a single field through a template such as Video;%FrameCount%. It gives a second reading
// of the movie that doesn't depend on ffprobe, and the trim removes the line end that would spoil
// a comparison.
QString mediainfo(const QString& movie, const QString& inform)
{
    return QString::fromUtf8(
               RenderTestFixtures::shared().run(QStringLiteral("mediainfo"), {QStringLiteral("--Inform=") + inform, movie}))
        .trimmed();
}

} // namespace

// Renders a table of specs one by one and compares each movie with its row. The rows vary codec,
// rate, timecode, fitting, odd sizes and an image sequence. A render that fails ends the test at
// its row, so the rows after it don't run.
TEST(KVNRenderTool, moviesCarryCodecSizeRateFramesAndTimecode)
{
    RENDER_TEST_NEEDS_TOOLS();
    auto& fixtures = RenderTestFixtures::shared();
    QTemporaryDir folder;
    struct Case
    {
        const char* name;
        BundleSpec spec;
        const char* codec;
        const char* profile;
        const char* tag;
        int width, height;
        int frames;
        const char* rate;
        // A null pointer means the row has no timecode and skips the checks of the timecode track.
        const char* timecode;
    };
    BundleSpec base;
    base.movie = fixtures.marked();
    // Each row starts from its own copy of the base spec, so a change made for one row can't reach
    // another.
    auto with = [&](auto change) {
        BundleSpec spec = base;
        change(spec);
        return spec;
    };
    const Case cases[] = {
        {"4444", with([](BundleSpec& s) { s.codec = KREnumCodec::proRes4444(); }), "prores", "4444", "ap4h", 320, 180, 150,
         "24/1", nullptr},
        {"422", with([](BundleSpec& s) { s.fps = 25; }), "prores", "Standard", "apcn", 320, 180, 150, "25/1", nullptr},
        {"proxy", with([](BundleSpec& s) {
             s.codec = KREnumCodec::proRes422Proxy();
             // The decimal rate must arrive as the exact broadcast fraction, 30000/1001, and not
             // as a rounded 2997/100.
             s.fps = 29.97;
         }),
         "prores", "Proxy", "apco", 320, 180, 150, "30000/1001", nullptr},
        {"h264", with([](BundleSpec& s) {
             s.codec = KREnumCodec::H264();
             s.bitrate = 2;
             s.fps = 59.94;
         }),
         "h264", "High", "avc1", 320, 180, 150, "60000/1001", nullptr},
        // 23.976 from 86400 with the in point 48 and the limit: 86448 frames, 01:00:02:00.
        {"timecode", with([](BundleSpec& s) {
             s.fps = 23.976;
             // Leaves 150 − 48 = 102 frames. The timecode counts 24 frames to its second although
             // the rate is 23.976, so 86448 / 24 = 3602 seconds reads 01:00:02:00.
             s.inPoint = 48;
             s.limit = true;
             s.timecodeStart = 86400 + 48;
             s.timecodeFps = 23.976;
             s.reel = QStringLiteral("A001");
         }),
         "prores", "Standard", "apcn", 320, 180, 102, "24000/1001", "01:00:02:00"},
        {"fitNoBars", with([&](BundleSpec& s) {
             s.movie = fixtures.wide();
             s.sourceSize = QSize(720, 540);
             s.frames = 12;
             s.stretch = 2.0;
             s.outputSize = QSizeF(480, 270);
             s.fitNoBars = true;
         }),
         "prores", "Standard", "apcn", 480, 180, 12, "24/1", nullptr},
        {"fitWithBars", with([&](BundleSpec& s) {
             // The same wide picture as the row before, but the movie keeps the full 480 × 270 of
             // the box, because bars fill what the picture leaves free.
             s.movie = fixtures.wide();
             s.sourceSize = QSize(720, 540);
             s.frames = 12;
             s.stretch = 2.0;
             s.outputSize = QSizeF(480, 270);
         }),
         "prores", "Standard", "apcn", 480, 270, 12, "24/1", nullptr},
        {"odd sides", with([](BundleSpec& s) {
             // Odd sides are expected to come out one pixel smaller, 321 × 181 as 320 × 180.
             s.outputSize = QSizeF(321, 181);
             s.frames = 20;
             s.limit = true;
             s.outPoint = 19;
         }),
         "prores", "Standard", "apcn", 320, 180, 20, "24/1", nullptr},
        {"dpx", with([&](BundleSpec& s) {
             s.movie.clear();
             s.sequencePrefix = fixtures.dpxPrefix();
             s.frames = 10;
             s.codec = KREnumCodec::H264();
             s.bitrate = 1;
         }),
         "h264", "High", "avc1", 320, 180, 10, "24/1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleSpec spec = c.spec;
        spec.exportPath = folder.filePath(QStringLiteral("%1.mov").arg(QString::fromLatin1(c.name)));
        const ToolRun run = runRender({writeBundle(folder.path(), spec)});
        ASSERT_EQ(run.exitCode, 0) << run.lines.join(u'\n').toStdString();
        const auto stream = videoStream(spec.exportPath);
        EXPECT_EQ(stream.value("codec_name"), QLatin1String(c.codec));
        EXPECT_EQ(stream.value("profile"), QLatin1String(c.profile));
        EXPECT_EQ(stream.value("codec_tag_string"), QLatin1String(c.tag));
        EXPECT_EQ(stream.value("width").toInt(), c.width);
        EXPECT_EQ(stream.value("height").toInt(), c.height);
        // ffprobe gets this number by reading the frames through, while the mediainfo count
        // further down is that program's own figure, so a movie that announces more frames than it
        // holds shows up as a difference.
        EXPECT_EQ(stream.value("nb_read_frames").toInt(), c.frames);
        EXPECT_EQ(stream.value("r_frame_rate"), QLatin1String(c.rate));
        // The marked source carries no colour tags, so these values have to be written by the
        // renderer.
        EXPECT_EQ(stream.value("color_space"), QLatin1String("bt709"));
        EXPECT_EQ(stream.value("color_range"), QLatin1String("tv"));
        EXPECT_EQ(mediainfo(spec.exportPath, QStringLiteral("Video;%FrameCount%")).toInt(), c.frames);
        if (c.timecode) {
            EXPECT_EQ(stream.value("TAG:timecode"), QLatin1String(c.timecode));
            EXPECT_EQ(mediainfo(spec.exportPath, QStringLiteral("Other;%TimeCode_FirstFrame%")), QLatin1String(c.timecode));
            // The reel name of the spec is read back as the title of the timecode track.
            EXPECT_EQ(mediainfo(spec.exportPath, QStringLiteral("Other;%Title%")), QLatin1String("A001"));
            // The track counts at the picture's rate: its sample entry's time scale over frame duration.
            const QString data =
                QString::fromUtf8(fixtures.run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "d:0",
                                                                           "-show_streams", "-show_data", spec.exportPath}));
            // Collects the bytes of ffprobe's hex dump. A dump line has an offset, groups of four
            // hex digits and a text column. The expression takes the groups and stops at the wider
            // gap before the text, and the multiline option lets it start anew on every line.
            QByteArray entry;
            static const QRegularExpression line(QStringLiteral("^[0-9a-f]{8}: ((?:[0-9a-f]{4} ?)+)"),
                                                 QRegularExpression::MultilineOption);
            for (auto it = line.globalMatch(data.section(QStringLiteral("extradata="), 1)); it.hasNext();)
                entry += QByteArray::fromHex(it.next().captured(1).remove(QLatin1Char(' ')).toLatin1());
            // In the timecode sample description, the time scale stands at byte 8 and the frame
            // duration at byte 12, both as big-endian 32-bit numbers, so at least 16 bytes are
            // needed. For 23.976 they read 24000 and 1001, the same fraction as the picture's
            // rate.
            ASSERT_GE(entry.size(), 16) << data.toStdString();
            EXPECT_EQ(QStringLiteral("%1/%2")
                          .arg(qFromBigEndian<quint32>(entry.constData() + 8))
                          .arg(qFromBigEndian<quint32>(entry.constData() + 12)),
                      QLatin1String(c.rate));
        }
        EXPECT_TRUE(hiddenFiles(folder.path()).isEmpty());
    }
}

// Compares one frame in the middle of the render with ffmpeg's own conversion of the same source,
// then looks at two pixels. The pixels give a direct answer about orientation that a similarity
// figure alone wouldn't explain.
TEST(KVNRenderTool, frameTenMatchesFFmpegsTranscodeWithTheMarkerTopLeft)
{
    RENDER_TEST_NEEDS_TOOLS();
    auto& fixtures = RenderTestFixtures::shared();
    QTemporaryDir folder;
    BundleSpec spec = markedFrames(20, folder.filePath(QStringLiteral("out.mov")));
    ASSERT_EQ(runRender({writeBundle(folder.path(), spec)}).exitCode, 0);
    const QString reference = folder.filePath(QStringLiteral("reference.mov"));
    // The untagged source is read as BT.601 (below 720 lines) and the movie written as BT.709.
    fixtures.run(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", spec.movie, "-frames:v", "21", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
                  "-colorspace", "bt709", "-c:v", "prores_ks", "-profile:v", "2", reference});
    // Picks frame 10, counted from zero, out of both movies and measures only that pair. The
    // backslash before the comma keeps the filter graph from splitting there, and stats_file=-
    // sends the figures to standard output, which is what run() returns.
    const QString psnr = QString::fromUtf8(
        fixtures.run(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-i", spec.exportPath, "-i", reference, "-lavfi",
                      "[0:v]select=eq(n\\,10)[a];[1:v]select=eq(n\\,10)[b];[a][b]psnr=stats_file=-", "-f", "null", "-"}));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("psnr_avg:([0-9.]+|inf)")).match(psnr);
    ASSERT_TRUE(match.hasMatch()) << psnr.toStdString();
    // Identical frames give inf in place of a number. 35 dB leaves room for the losses of two
    // separate ProRes encodes, while a flipped or shifted picture falls far below it.
    EXPECT_TRUE(match.captured(1) == QLatin1String("inf") || match.captured(1).toDouble() >= 35.0) << psnr.toStdString();

    // Frame 10 as RGB: the white square stays top-left (the source is red at the bottom left).
    const QByteArray rgb =
        fixtures.run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", spec.exportPath, "-vf", "select=eq(n\\,10)",
                                                "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // Exactly one frame of three bytes a pixel, 172,800 bytes. The check has to stop the test,
    // because the pixel lookup below indexes the bytes without a bounds check.
    ASSERT_EQ(rgb.size(), 320 * 180 * 3);
    auto pixel = [&](int x, int y) {
        const auto* p = reinterpret_cast<const uchar*>(rgb.constData()) + (y * 320 + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto topLeft = pixel(20, 20);
    EXPECT_GT(std::min({topLeft[0], topLeft[1], topLeft[2]}), 230);
    // Row 160 mirrors row 20, so an upside-down picture would have the white square here. A lowest
    // channel under 100 rules white out without asking for an exact colour.
    const auto bottomLeft = pixel(20, 160);
    EXPECT_LT(std::min({bottomLeft[0], bottomLeft[1], bottomLeft[2]}), 100);
}

TEST(KVNRenderTool, soundIsCutToTheVideoAndAbsentWithoutAFile)
{
    RENDER_TEST_NEEDS_TOOLS();
    auto& fixtures = RenderTestFixtures::shared();
    QTemporaryDir folder;
    for (const bool withSound : {true, false}) {
        SCOPED_TRACE(withSound);
        // Frames 0 to 47 last 48 / 24 = 2 s, so the 10 s tone has to be cut to that.
        BundleSpec spec = markedFrames(47);
        if (withSound)
            spec.sound = fixtures.aiff();
        spec.exportPath = folder.filePath(withSound ? QStringLiteral("sound.mov") : QStringLiteral("silent.mov"));
        ASSERT_EQ(runRender({writeBundle(folder.path(), spec)}).exitCode, 0);
        const QString audio =
            QString::fromUtf8(fixtures.run(QStringLiteral("ffprobe"),
                                           {"-v", "error", "-select_streams", "a", "-show_entries",
                                            "stream=codec_name,sample_rate,duration", "-of", "csv=p=0", spec.exportPath}))
                .trimmed();
        if (!withSound) {
            // ffprobe prints nothing when no stream matches, so empty text proves that the movie
            // has no sound track, not even a silent one.
            EXPECT_TRUE(audio.isEmpty()) << audio.toStdString();
            continue;
        }
        const QStringList fields = audio.split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 3) << audio.toStdString();
        EXPECT_EQ(fields[0], QLatin1String("pcm_s16be"));
        EXPECT_EQ(fields[1], QLatin1String("48000"));
        EXPECT_NEAR(fields[2].toDouble(), 2.0, 0.05);
    }
}

TEST(KVNRenderTool, theSoundWrittenIsTheSourcesSamplesOverTheRenderedSpan)
{
    RENDER_TEST_NEEDS_TOOLS();
    auto& fixtures = RenderTestFixtures::shared();
    QTemporaryDir folder;
    // 150 frames at 24 fps are 6.25 s: a 10 s sound is cut at 300,000 samples, a 5 s one ends where it ends.
    const struct
    {
        const char* name;
        const char* codec;
        int seconds;
        // Counts stereo samples, a left and a right value together. Decoded to 16 bits that is
        // four bytes each, so 300,000 samples make 1,200,000 bytes.
        qint64 samples;
    } cases[] = {{"long.aif", "pcm_s16be", 10, 300000}, {"short.wav", "pcm_s16le", 5, 240000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = folder.filePath(QLatin1String(c.name));
        // A sweep, so that a sample out of place never equals its neighbour's.
        fixtures.run(
            QStringLiteral("ffmpeg"),
            {"-v", "error", "-f", "lavfi", "-i",
             QStringLiteral("aevalsrc=0.6*sin(2*PI*(200+300*t)*t)|0.4*cos(2*PI*(50+700*t)*t):s=48000:d=%1").arg(c.seconds),
             "-c:a", QLatin1String(c.codec), source});
        BundleSpec spec = markedFrames(149);
        spec.sound = source;
        spec.exportPath = folder.filePath(QLatin1String(c.name) + QStringLiteral(".mov"));
        ASSERT_EQ(runRender({writeBundle(folder.path(), spec)}).exitCode, 0);
        // Decodes source and export to the same little-endian stereo form, so the byte order and
        // container of the two don't matter and the samples can be compared byte by byte.
        const auto samples = [&](const QString& file) {
            return fixtures.run(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-i", file, "-map", "0:a", "-f", "s16le", "-ac", "2", "-ar", "48000", "-"});
        };
        const QByteArray theirs = samples(source);
        const QByteArray ours = samples(spec.exportPath);
        ASSERT_EQ(ours.size(), c.samples * 4);
        // Holds the first differing sample, or −1 while none has been found. Only the export's
        // length is walked, because a source longer than the picture goes on after the cut;
        // dividing the byte index by 4 gives the sample number.
        qsizetype differs = -1;
        for (qsizetype i = 0; i < ours.size() && differs < 0; ++i)
            if (ours[i] != theirs[i])
                differs = i / 4;
        EXPECT_EQ(differs, -1) << "first sample that differs";
    }
}

TEST(KVNRenderTool, progressLinesAndResultsOfTwoBundles)
{
    RENDER_TEST_NEEDS_TOOLS();
    QTemporaryDir folder;
    BundleSpec first = markedFrames(99, folder.filePath(QStringLiteral("first.mov")));
    // The copy keeps the source and the limit. The first bundle renders frames 0 to 99 and the
    // second 100 to the end, 100 + 50 = 150 frames together.
    BundleSpec second = first;
    second.inPoint = 100;
    second.outPoint = -1;
    // Neither folder of this path exists, so the render also has to create a folder along with its
    // parent.
    second.exportPath = folder.filePath(QStringLiteral("nested/deeper/second.mov"));
    const ToolRun run = runRender({writeBundle(folder.path(), first), writeBundle(folder.path(), second)});
    ASSERT_EQ(run.exitCode, 0) << run.lines.join(u'\n').toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_TRUE(run.lines.first().startsWith(QLatin1String("PROGRESS: "))) << run.lines.first().toStdString();
    // Progress counts over both bundles: the total is 150 on every line and the count doesn't
    // start again at the second movie. Repeated values are allowed, falling ones are not, and the
    // last line has to reach the total.
    qint64 last = -1;
    QStringList others;
    const QRegularExpression progress(QStringLiteral("^PROGRESS: (\\d+) of (\\d+) frames$"));
    for (const QString& line : run.lines) {
        const QRegularExpressionMatch match = progress.match(line);
        if (!match.hasMatch()) {
            others.append(line);
            continue;
        }
        EXPECT_EQ(match.captured(2).toLongLong(), 150);
        EXPECT_GE(match.captured(1).toLongLong(), last);
        last = match.captured(1).toLongLong();
    }
    EXPECT_EQ(last, 150);
    // The order is part of the check. Both finished lines come after both transcoding lines, so
    // results are reported once the whole chain is done and not after each movie.
    EXPECT_EQ(others, (QStringList{QStringLiteral("INFO: transcoding (%1)").arg(first.exportPath),
                                   QStringLiteral("INFO: transcoding (%1)").arg(second.exportPath),
                                   QStringLiteral("INFO: transcoding finished (%1)").arg(first.exportPath),
                                   QStringLiteral("INFO: transcoding finished (%1)").arg(second.exportPath)}));
    EXPECT_EQ(videoStream(first.exportPath).value("nb_read_frames").toInt(), 100);
    EXPECT_EQ(videoStream(second.exportPath).value("nb_read_frames").toInt(), 50);
}

TEST(KVNRenderTool, refusalsLeaveWhatIsThere)
{
    RENDER_TEST_NEEDS_TOOLS();
    QTemporaryDir folder;
    BundleSpec spec = markedFrames(4);

    // An existing export file: its INFO line, the error, 101, the file as it was.
    spec.exportPath = folder.filePath(QStringLiteral("existing.mov"));
    {
        // The inner scope closes the file, which writes the text out before the tool looks at it.
        QFile existing(spec.exportPath);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("not to be replaced");
    }
    ToolRun run = runRender({writeBundle(folder.path(), spec)});
    EXPECT_EQ(run.exitCode, 101);
    // The filter drops the PROGRESS lines, whose number depends on timing, and what remains has to
    // match in full and in order.
    EXPECT_EQ(run.lines.filter(QRegularExpression(QStringLiteral("^(INFO|ERROR)"))),
              (QStringList{QStringLiteral("INFO: transcoding (%1)").arg(spec.exportPath),
                           QStringLiteral("ERROR: transcoding failed. Existing file at %1").arg(spec.exportPath)}));
    QFile existing(spec.exportPath);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("not to be replaced"));

    // Root may write regardless of the permission bits, so the locked folder would refuse nothing
    // and these checks would fail in a run as root.
    if (::geteuid() != 0) {
        QDir().mkpath(folder.filePath(QStringLiteral("locked")));
        ::chmod(QFile::encodeName(folder.filePath(QStringLiteral("locked"))).constData(), 0555);
        // The folder locked/new is missing and can't be made, so the error names the folder to be
        // created.
        spec.exportPath = folder.filePath(QStringLiteral("locked/new/out.mov"));
        run = runRender({writeBundle(folder.path(), spec)});
        EXPECT_EQ(run.exitCode, 102);
        EXPECT_TRUE(run.lines.contains(QStringLiteral("ERROR: No Write Access, failed to create directory at %1")
                                           .arg(folder.filePath(QStringLiteral("locked/new")))));
        // Here the folder exists and only writing into it is denied. The exit code stays 102, but
        // the message is the one for a folder without access.
        spec.exportPath = folder.filePath(QStringLiteral("locked/out.mov"));
        run = runRender({writeBundle(folder.path(), spec)});
        EXPECT_EQ(run.exitCode, 102);
        EXPECT_TRUE(run.lines.contains(
            QStringLiteral("ERROR: transcoding failed. No write access for %1").arg(folder.filePath(QStringLiteral("locked")))));
        ::chmod(QFile::encodeName(folder.filePath(QStringLiteral("locked"))).constData(), 0755);
    }

    // A damaged bundle among good ones: 100 before anything renders.
    spec.exportPath = folder.filePath(QStringLiteral("good.mov"));
    const QString good = writeBundle(folder.path(), spec);
    const QString damaged = writeBundle(folder.path(), spec);
    {
        // Cuts the property list off after its first key, so that it no longer parses while the
        // bundle's folder still looks complete.
        QFile plist(damaged + QStringLiteral("/RenderJob.plist"));
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plist.write("<?xml version=\"1.0\"?><plist><dict><key>version</key>");
    }
    run = runRender({good, damaged});
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_EQ(run.lines.filter(QStringLiteral("ERROR: Could not read render job bundle at %1: ").arg(damaged)).size(), 1)
        << run.lines.join(u'\n').toStdString();
    // The good bundle comes first on the command line, so a missing export shows that the bundles
    // are read before the first one renders.
    EXPECT_FALSE(QFile::exists(spec.exportPath));

    // A timecode beyond 255 hours is refused at open.
    spec.timecodeStart = qint64(256) * 3600 * 24;
    // 256 · 3600 · 24 = 22,118,400 frames is the first count that reaches hour 256. The rest of
    // the spec still names the good export, which must not appear.
    run = runRender({writeBundle(folder.path(), spec)});
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_FALSE(QFile::exists(spec.exportPath));

    // No bundle at all.
    run = runRender({});
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("usage: kvnrender RENDER_JOB_BUNDLE...")});
    EXPECT_TRUE(hiddenFiles(folder.path()).isEmpty());
}

// A render long enough to be interrupted: the small source scaled to 1280 × 720 ProRes 4444.
BundleSpec slowBundle(const QString& exportPath)
{
    // No limit is set, so the whole source is rendered. The larger picture and the heavier codec
    // give the interrupting tests time to act.
    BundleSpec spec;
    spec.movie = RenderTestFixtures::shared().marked();
    spec.codec = KREnumCodec::proRes4444();
    spec.outputSize = QSizeF(1280, 720);
    spec.exportPath = exportPath;
    return spec;
}

// A movie whose samples 10 … 19 are empty (the ones after them in the chunk are misread too): the
// frames before decode, and the refusal names the frames that could not be read; nothing is left.
TEST(KVNRenderTool, aDamagedMovieIsRefusedWithTheFramesItCouldNotRead)
{
    RENDER_TEST_NEEDS_TOOLS();
    QTemporaryDir folder;
    QFile in(RenderTestFixtures::shared().marked());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    // Finds the table of sample sizes by its type name. After the four letters come version and
    // flags, a common size and the count, four bytes each, so the entries start 16 bytes on. Entry
    // 10 lies at 16 + 40 = 56, and zeros there make its sample empty.
    const qsizetype stsz = data.indexOf("stsz");
    ASSERT_GT(stsz, 0);
    for (int k = 10; k <= 19; ++k)
        for (int b = 0; b < 4; ++b)
            data[stsz + 16 + 4 * k + b] = 0;
    // Frames 0 to 29 reach past the damaged samples, so the render meets readable frames first and
    // then the empty ones.
    BundleSpec spec = markedFrames(29, folder.filePath(QStringLiteral("out.mov")));
    spec.movie = folder.filePath(QStringLiteral("damaged.mov"));
    {
        QFile out(spec.movie);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    }
    const ToolRun run = runRender({writeBundle(folder.path(), spec)});
    EXPECT_NE(run.exitCode, 0);
    const QStringList errors = run.lines.filter(QRegularExpression(QStringLiteral("^ERROR: ")));
    ASSERT_EQ(errors.size(), 1) << run.lines.join(u'\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("Frame 10 of the movie cannot be decoded")))
        << errors.first().toStdString();
    // Only the start of the range is checked, since how far it goes depends on which later samples
    // happen to be readable.
    EXPECT_TRUE(errors.first().contains(QStringLiteral("the frames that could not be read: 10-")))
        << errors.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(spec.exportPath));
    // While a movie is being written it may exist under a hidden name built from the export's, so
    // that pattern has to find nothing as well.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".out.mov*")}, QDir::Files | QDir::Hidden), QStringList());
}

// Output to a pipe is normally held back by the C library until a block is full. Progress is only
// useful to a calling program when lines arrive during the render, so this test counts them while
// the process is still running.
TEST(KVNRenderTool, outputIsUnbuffered)
{
    RENDER_TEST_NEEDS_TOOLS();
    QTemporaryDir folder;
    QProcess process;
    process.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnrender"),
                  {writeBundle(folder.path(), slowBundle(folder.filePath(QStringLiteral("slow.mov"))))});
    ASSERT_TRUE(process.waitForStarted());
    int progressLines = 0;
    QElapsedTimer clock;
    clock.start();
    // Ends at two progress lines, when the tool ends or after 20 seconds. The short wait inside
    // lets the other conditions be looked at again even if no output comes.
    while (progressLines < 2 && process.state() == QProcess::Running && clock.elapsed() < 20000) {
        process.waitForReadyRead(200);
        while (process.canReadLine())
            progressLines += process.readLine().startsWith("PROGRESS:") ? 1 : 0;
    }
    // Has to be taken before terminate(), which ends the process and would make every run look
    // finished.
    const bool stillRunning = process.state() == QProcess::Running;
    process.terminate();
    process.waitForFinished(5000);
    // A machine fast enough to finish the render early proves nothing about buffering, so that
    // counts as a skip and not as a failure.
    if (!stillRunning && progressLines < 2)
        GTEST_SKIP() << "the render ended before its second progress line";
    EXPECT_EQ(progressLines, 2);
}

// Interrupts the same job twenty times at varying moments, with SIGTERM on even attempts and
// SIGINT on odd ones. One bundle serves all attempts because a cancelled run must leave no export
// file; a leftover would make the next attempt refuse to start.
TEST(KVNRenderTool, terminationCancelsAndLeavesNothing)
{
    RENDER_TEST_NEEDS_TOOLS();
    QTemporaryDir folder;
    const QString exportPath = folder.filePath(QStringLiteral("cancelled.mov"));
    const QString bundle = writeBundle(folder.path(), slowBundle(exportPath));
    // A fixed seed repeats the same delays on the next run, which helps to reproduce a failure at
    // a given attempt.
    std::mt19937 random(62);
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess process;
        process.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnrender"), {bundle});
        ASSERT_TRUE(process.waitForStarted());
        QByteArray output;
        // Waits for the line that announces the rendering, so the signal doesn't arrive while the
        // tool is still starting. Five seconds without output end the wait too.
        while (!output.contains("INFO: transcoding (") && process.waitForReadyRead(5000))
            output += process.readAllStandardOutput();
        // Up to 400 ms of delay spreads the signal over the opening of the movie, the first frames
        // and the middle of the render.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), attempt % 2 ? SIGINT : SIGTERM);
        ASSERT_TRUE(process.waitForFinished(5000));
        // A cancel ends the frame in progress, never the whole render; the bound leaves room for a
        // loaded machine, where one frame can take over a second.
        EXPECT_LT(clock.elapsed(), 4000);
        output += process.readAllStandardOutput();
        // A normal exit shows that the tool handled the signal itself; a process killed by it
        // would be reported as a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 101) << output.constData();
        // An existing export file gives exit code 101 as well, so the message is needed to tell a
        // cancel from that refusal.
        EXPECT_TRUE(output.contains("ERROR: operation was cancelled\n")) << output.constData();
        EXPECT_FALSE(QFile::exists(exportPath));
        EXPECT_TRUE(hiddenFiles(folder.path()).isEmpty()) << hiddenFiles(folder.path()).join(u' ').toStdString();
    }
}

namespace {

// A LogC chart of 320 × 180 in 16-bit RGB: a grey ramp on top, 18 % grey and six colours in the
// middle band, mid grey below.
QByteArray logCChartFrame()
{
    const float patches[7][3] = {{0.391007f, 0.391007f, 0.391007f},
                                 {0.55f, 0.35f, 0.32f},
                                 {0.33f, 0.52f, 0.34f},
                                 {0.30f, 0.36f, 0.58f},
                                 {0.50f, 0.50f, 0.30f},
                                 {0.52f, 0.32f, 0.52f},
                                 {0.31f, 0.50f, 0.52f}};
    // Three 16-bit values make six bytes a pixel. The buffer can start uninitialised because the
    // loops below write every pixel.
    QByteArray frame(320 * 180 * 6, Qt::Uninitialized);
    auto* out = reinterpret_cast<quint16*>(frame.data());
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            float rgb[3];
            // The ramp runs from 0 at the left edge to exactly 1 at x = 319. Seven patches of 45
            // columns cover 315, so the last five columns of the middle band fall through to mid
            // grey.
            if (y < 60)
                rgb[0] = rgb[1] = rgb[2] = float(x) / 319;
            else if (y < 120 && x / 45 < 7)
                std::copy_n(patches[x / 45], 3, rgb);
            else
                rgb[0] = rgb[1] = rgb[2] = 0.5f;
            for (int k = 0; k < 3; ++k)
                out[(y * 320 + x) * 3 + k] = quint16(std::lround(rgb[k] * 65535));
        }
    return frame;
}

// The mean of each region (the seven patches and six steps of the ramp), inside by 6 pixels.
std::vector<double> chartMeans(const std::function<double(int x, int y, int k)>& sample)
{
    // Returns three channel means for each region, seven patches and then six ramp steps, 39
    // values in all. Averaging evens out coding noise, and the margins keep the smearing at patch
    // edges out of the means.
    std::vector<QRect> regions;
    for (int i = 0; i < 7; ++i)
        regions.push_back(QRect(i * 45 + 6, 66, 45 - 12, 48));
    // Ramp regions are only 13 columns wide, since the value rises along x. The first covers
    // columns 20 to 32 and the last 285 to 297.
    for (int i = 0; i < 6; ++i)
        regions.push_back(QRect(i * 53 + 20, 6, 13, 48));
    std::vector<double> means;
    for (const QRect& region : regions)
        for (int k = 0; k < 3; ++k) {
            double sum = 0;
            for (int y = region.top(); y <= region.bottom(); ++y)
                for (int x = region.left(); x <= region.right(); ++x)
                    sum += sample(x, y, k);
            means.push_back(sum / (region.width() * region.height()));
        }
    return means;
}

} // namespace

// An ALEXA look grade rendered by kvnrender (its filter unit loaded by the tool) agrees with the
// filter applied here to the decoded source frame, patch by patch.
TEST(KVNRenderTool, alexaLookGradeRendersWithTheLookFilter)
{
    RENDER_TEST_NEEDS_TOOLS();
    auto& fixtures = RenderTestFixtures::shared();
    const QString unit = QStringLiteral(KORVANE_FILTERS_BUILD_DIR "/KorvaneAlexaFennick.plugin");
    KPError loadError;
    // Loading registers the filter in this process, which the lookup by name further down depends
    // on. The tool is a separate process and gains nothing from it.
    ASSERT_TRUE(KPPlugIn::loadPlugIn(unit, &loadError)) << loadError.localizedFailureReason().toStdString();
    QTemporaryDir folder;
    QFile raw(folder.filePath(QStringLiteral("chart.rgb")));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    const QByteArray chart = logCChartFrame();
    // All 24 frames are alike, so it doesn't matter for the comparison that only frame 12 is
    // examined.
    for (int i = 0; i < 24; ++i)
        raw.write(chart);
    // Closing flushes the raw frames to disk; ffmpeg reads the file by name right after.
    raw.close();
    const QString source = folder.filePath(QStringLiteral("logc.mov"));
    fixtures.run(QStringLiteral("ffmpeg"), {"-v",
                                            "error",
                                            "-f",
                                            "rawvideo",
                                            "-pix_fmt",
                                            "rgb48le",
                                            "-s",
                                            "320x180",
                                            "-r",
                                            "24",
                                            "-i",
                                            raw.fileName(),
                                            "-vf",
                                            "scale=out_color_matrix=bt709:out_range=tv",
                                            "-colorspace",
                                            "bt709",
                                            "-color_primaries",
                                            "bt709",
                                            "-color_trc",
                                            "bt709",
                                            "-c:v",
                                            "prores_ks",
                                            "-profile:v",
                                            "4",
                                            "-pix_fmt",
                                            "yuv444p10le",
                                            source});

    auto& registry = KPFilterRegistry::shared();
    const auto look = registry.filterWithName(QStringLiteral("KorvaneAlexaFennick"));
    ASSERT_TRUE(look);
    // These values have to travel through the bundle to the tool. If they were lost on the way,
    // the rendered patches would no longer agree with the grade applied here.
    look->setValueForKey(0.5, QStringLiteral("inputPrinterLightsR"));
    look->setValueForKey(0.9, QStringLiteral("inputSaturation"));
    look->setValueForKey(1.1, QStringLiteral("inputSlopeB"));
    auto chain = std::make_shared<KUFilterChainWrapper>();
    auto flip = registry.filterWithName(QStringLiteral("CIAffineTransform"));
    auto crop = registry.filterWithName(QStringLiteral("CICrop"));
    // The look comes first and sees the decoded picture, and flip and crop follow as in
    // finalSteps(). The exported names stay the same because writeBundle fills them for any chain.
    chain->connectObject(look, kKUFilterOutputKey_outputImage, flip, kKUFilterInputKey_inputImage);
    chain->connectObject(flip, kKUFilterOutputKey_outputImage, crop, kKUFilterInputKey_inputImage);
    chain->exportKey(QStringLiteral("inputTransform"), flip, QStringLiteral("renderFlipTransform"));
    chain->exportKey(QStringLiteral("inputRectangle"), crop, QStringLiteral("inputCropSizeRectangle"));
    chain->exportInputImageKeyForFilter(look);
    chain->exportOutputImageKeyForFilter(crop);

    BundleSpec spec;
    spec.movie = source;
    spec.frames = 24;
    spec.exportPath = folder.filePath(QStringLiteral("out.mov"));
    spec.filter = chain;
    const QString bundle = writeBundle(folder.path(), spec);
    const ToolRun run = runRender({bundle});
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();

    // Frame 12 of the rendered movie, read with the BT.709 matrix that the export is tagged with.
    // Eight bits are enough here because the comparison is made in 8-bit codes.
    const QStringList decode{"-vf",     "select=eq(n\\,12),scale=in_color_matrix=bt709:in_range=tv", "-frames:v", "1", "-f",
                             "rawvideo"};
    const QByteArray rendered = fixtures.run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-i", spec.exportPath} +
                                                                           decode + QStringList{"-pix_fmt", "rgb24", "-"});
    // The renderer reads a source below 720 lines as BT.601 whatever its tag says.
    const QStringList decodeSource{
        "-vf", "select=eq(n\\,12),scale=in_color_matrix=bt601:in_range=tv", "-frames:v", "1", "-f", "rawvideo"};
    const QByteArray decoded = fixtures.run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-i", source} + decodeSource +
                                                                          QStringList{"-pix_fmt", "rgb48le", "-"});
    // The loops below index both buffers directly, so a short decode has to stop the test here.
    ASSERT_EQ(rendered.size(), 320 * 180 * 3);
    ASSERT_EQ(decoded.size(), 320 * 180 * 6);
    // The filter works on RGBA floats, so the 16-bit values are divided by 65535 and an opaque
    // alpha is added. A row then takes 320 · 4 · 4 = 5120 bytes, the 320 * 16 passed below.
    std::vector<float> pixels(320 * 180 * 4);
    const auto* samples = reinterpret_cast<const quint16*>(decoded.constData());
    for (int i = 0; i < 320 * 180; ++i) {
        for (int k = 0; k < 3; ++k)
            pixels[std::size_t(i) * 4 + k] = float(samples[i * 3 + k]) / 65535.0f;
        pixels[std::size_t(i) * 4 + 3] = 1.0f;
    }
    const auto image =
        KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * 4)), 320,
                                 180, 320 * 16, KPPixelFormat::RGBAf);
    // Done after the bundle was written and rendered, so the input image has no part in the job.
    // Only the look is evaluated; flip and crop don't change the colours.
    look->setValueForKey(kpObjectValue(image), kKPFilterInputImageKey);
    std::vector<float> graded(pixels.size());
    KPImageContext context(2);
    ASSERT_TRUE(context.render(*look->outputImage(), KPRect{0, 0, 320, 180}, graded.data(), 320 * 16, KPPixelFormat::RGBAf));
    // Scales the float result to the 0 to 255 range of the rendered bytes, so the tolerance below
    // is in 8-bit codes.
    const auto expected = chartMeans([&](int x, int y, int k) { return 255.0 * graded[(std::size_t(y) * 320 + x) * 4 + k]; });
    const auto actual = chartMeans([&](int x, int y, int k) { return double(uchar(rendered[(y * 320 + x) * 3 + k])); });
    // The look's tone curve is steep (up to 3 codes out per code in): the two decodes of the
    // lossy source and the 4:2:2 movie differ by up to 3 codes of 8 bits.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 3.0) << "region " << i / 3 << " channel " << i % 3;
}

// kvnrender's logger starts with a run-log file at the "logLevel" default (1 when unset) and the
// system log at level 0, both named after the tool.
TEST(KVNRenderTool, defaultLogAppendersAreTheRunLogAndTheSystemLog)
{
    // Created by its class name, the way a class is found that the caller doesn't link by type,
    // and then cast to the interface it has to offer.
    const auto provider = KPClassRegistry::shared().create<KPObject>(QStringLiteral("KUDefaultLogAppenders"));
    const auto* providing = dynamic_cast<const KUDefaultLogAppenderProviding*>(provider.get());
    ASSERT_TRUE(providing);
    auto& defaults = KPUserDefaults::standardUserDefaults();
    // A level stored earlier would change the first expectation, so the test begins with the key
    // unset.
    defaults.removeObjectForKey(QStringLiteral("logLevel"));
    auto appenders = providing->defaultLogAppenders();
    ASSERT_EQ(appenders.size(), 2);
    ASSERT_TRUE(std::dynamic_pointer_cast<KUASLCSVAppender>(appenders[0]));
    ASSERT_TRUE(std::dynamic_pointer_cast<KUASLAppender>(appenders[1]));
    EXPECT_EQ(appenders[0]->listeningLogLevel(), 1);
    EXPECT_EQ(appenders[1]->listeningLogLevel(), 0);
    EXPECT_EQ(appenders[0]->appName(), QStringLiteral("kvnrender"));
    EXPECT_EQ(appenders[1]->appName(), QStringLiteral("kvnrender"));
    defaults.setInteger(3, QStringLiteral("logLevel"));
    // Asks for new appenders, because the changed default is checked on freshly made ones. Only
    // the run log follows it; the system log stays at 0.
    appenders = providing->defaultLogAppenders();
    EXPECT_EQ(appenders[0]->listeningLogLevel(), 3);
    EXPECT_EQ(appenders[1]->listeningLogLevel(), 0);
    // Removes the value again, so that other code reading the default doesn't find the 3 set here.
    defaults.removeObjectForKey(QStringLiteral("logLevel"));
}
