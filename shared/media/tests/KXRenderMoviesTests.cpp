// Render jobs through the job engine with the library's bundle provider and the real kvnrender:
// the movies on disk, checked with ffprobe, and the bundles gone once their tasks end.
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/tools/KXTask.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXMetadata.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPError.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/media/KXRenderBundleProvider.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <mutex>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

const QString kxGenericPlugin = QStringLiteral("com.korvane.importPlugin.generic");
const QString kxBolexPlugin = QStringLiteral("com.korvane.importPlugin.dng.bolex.digitalbolex");

// Runs a program to its end and reports success only if it finished within two minutes, did not
// crash and returned 0. A program that cannot be started also gives false, so callers can assert
// on the result.
bool kxRunQuietly(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// "key=value" lines of ffprobe over every stream of the movie.
QStringList kxProbe(const QString& movie)
{
    QProcess probe;
    // Counting frames makes ffprobe decode the streams, which gives the frames really present
    // instead of what the header claims. The flat format writes one field a line, such as
    // streams.stream.0.codec_name="prores".
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-show_entries",
                                            "stream=codec_type,codec_name,codec_tag_string,width,height,nb_read_frames:"
                                            "stream_tags=timecode,reel_name",
                                            "-of", "flat", movie});
    if (!probe.waitForFinished(120000))
        return {};
    return QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The value of the first probed field whose name ends with the key, in a stream of the type.
QString kxProbed(const QStringList& lines, const QString& codecType, const QString& key)
{
    for (int stream = 0; stream < 8; ++stream) {
        const QString prefix = QStringLiteral("streams.stream.%1.").arg(stream);
        if (!lines.contains(prefix + QStringLiteral("codec_type=\"%1\"").arg(codecType)))
            continue;
        // The equals sign ends the key, so a longer field name with the same beginning does not
        // match. For streams.stream.0.width=1280 the text after the sign is 1280; quotes around
        // string values are dropped.
        for (const QString& line : lines)
            if (line.startsWith(prefix + key + u'='))
                return line.mid(prefix.size() + key.size() + 1).remove(u'"');
    }
    return {};
}

// A library that the job engine reads, a volume in its folder holding the sources and the
// renders, and presets of the movie export settings.
struct KXRenderMovieLibrary : KXLibraryFixture
{
    KXRenderMovieLibrary()
    {
        KXJobsModelAccess::setModelManager(manager.get());
        mount = QDir(folder).filePath(QStringLiteral("RAID"));
        QDir().mkpath(mount + QStringLiteral("/Renders"));
        volume = insert<KXVolume>(QStringLiteral("Volume"));
        volume->setMountPath(mount);
        volume->setLabel(QStringLiteral("RAID"));
        bin = insertNewMediaBinWithParent(context.get(), insertNewProjectWithName(context.get(), QStringLiteral("P")),
                                          QStringLiteral("Bin"));
    }
    // The order matters: first the rendering queue has to drain, then the dispatcher's timer
    // handler is run by hand, and only then is the model pointer cleared. Work still running would
    // otherwise find no library. The manager belongs to the base class and is destroyed after this
    // body.
    ~KXRenderMovieLibrary()
    {
        spinUntil([] { return KXOperationManager::sharedManager().renderingJobOperationQueue().operationCount() == 0; });
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
        KXJobsModelAccess::setModelManager(nullptr);
    }
    bool spinUntil(const std::function<bool()>& condition, int milliseconds = 180000)
    {
        return korvaneSpinUntil(condition, milliseconds);
    }
    // Each call inserts its own preset, so two configurations can differ in size, limit and audio
    // setting. All of them write to Renders on the volume, where render() looks for the movies.
    KXRenderConfigurationRef configuration(const KREnumElementRef& size, bool limit, bool embedAudio = false)
    {
        KRQuicktimeExportSettings settings;
        settings.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumCodec::proRes422()));
        settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(size));
        settings.setLimitToInOutPoints(limit);
        settings.setTryToEmbedAudio(embedAudio);
        auto preset = insertNewRenderPresetWithName(context.get(), QStringLiteral("ProRes"),
                                                    {{QStringLiteral("export"), settings.serializationDictionary()}},
                                                    bin->projectFolder());
        auto configuration = insert<KXRenderConfiguration>(QStringLiteral("RenderConfiguration"));
        configuration->setUid(CreateUUID());
        configuration->setCreationDate(QDateTime::currentDateTime());
        configuration->setRenderPreset(preset);
        configuration->setDestinationPath(
            insertNewResolvedDestinationPathWithVolume(context.get(), volume, QStringLiteral("/Renders")));
        return configuration;
    }
    // A clip of the plugin whose one resource is the movie or the sequence's first frame, with a
    // version over [in, out] and the timecode range's start, rate and reel.
    KXVideoVersionRef clip(const QString& name, const QString& plugin, const QString& path, bool sequence, QSize size,
                           qint64 frames, qint64 in, qint64 out, KXVideoResourceRef* madeResource = nullptr)
    {
        auto clip = insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setUid(CreateUUID());
        clip->setName(name);
        clip->setImportPluginIdentifier(plugin);
        clip->setFps(23.976);
        clip->setPixelWidth(size.width());
        clip->setPixelHeight(size.height());
        clip->setDuration(frames);
        auto range = insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        range->setUid(CreateUUID());
        range->setFps(23.976);
        range->setDropFlag(false);
        // 86400 frames at 24 counted per second are 3600 s, the timecode 01:00:00:00; the rate of
        // 23.976 is counted as 24 and drops no numbers.
        range->setStartFrame(86400);
        // The end is inclusive: 120 frames from 86400 end at 86519.
        range->setEndFrameInclusive(86400 + frames - 1);
        range->setReelName(QStringLiteral("A001"));
        clip->setTimecodeRange(range);
        // The header type says how it plays: a movie (4) or a sequence of frames (0).
        auto metadata = insert<KXMetadata>(QStringLiteral("Metadata"));
        metadata->setHeaderType(sequence ? 0 : 4);
        clip->setMetadata(metadata);
        // The path may yield no resource. The null is then passed on through madeResource, and the
        // tests assert on it before they use it.
        const KXVideoResourceRef resource = insertNewResourceWithPath(context.get(), path, sequence);
        if (resource)
            resource->setOwner(clip);
        if (madeResource)
            *madeResource = resource;
        auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo()));
        // Both points are frames counted from the clip's start and both are part of the range; the
        // tests pass -1 for a clip without them.
        version->setInPoint(in);
        version->setOutPointInclusive(out);
        return version;
    }
    KXRenderTaskRef task(const QList<KXVideoResourceRef>& resources, const KXVideoVersionRef& version,
                         const QList<KXRenderConfigurationRef>& configurations)
    {
        KXRenderTaskRef task = insertNewRenderTaskWithVideoResources(context.get(), resources, {version}, configurations);
        task->setUid(CreateUUID());
        task->setName(version->caption());
        task->setCreationDate(QDateTime::currentDateTime());
        task->setState(KXWorkState::scheduledWorkState());
        return task;
    }
    // Saves the job of the tasks, submits it and waits until it has ended.
    bool run(const QList<KXRenderTaskRef>& tasks, const QList<KXRenderConfigurationRef>& configurations)
    {
        job = insertNewRenderJobWithSourceFolder(context.get(), bin, configurations);
        job->setUid(CreateUUID());
        job->setCreationDate(QDateTime::currentDateTime());
        job->setState(KXWorkState::scheduledWorkState());
        for (const KXRenderTaskRef& task : tasks)
            job->addChildrenObject(task);
        // The operation below gets only the job's object ID, so the job and its tasks must be
        // saved before they can be looked up by it.
        if (!context->save())
            return false;
        // main() is called directly and so runs on this thread, without a queue; the rendering
        // itself goes on in the engine, which is why the wait follows.
        std::make_shared<KXSubmitJobOperation>(job->objectID())->main();
        return spinUntil([&] { return job->isFinished(); });
    }
    QString render(const QString& name) const { return mount + QStringLiteral("/Renders/") + name; }
    static QStringList bundlesOnDisk()
    {
        return QDir(KXRenderBundleProvider::bundleFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QString mount;
    KXVolumeRef volume;
    KXFolderRef bin;
    KXRenderJobRef job;
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. It stands first in a test so that nothing is set up when a tool is
// missing. The last line has no semicolon; the caller writes it.
#define KX_NEEDS_FFMPEG()                                                                                                   \
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||                                               \
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty() ||                                              \
        !QFileInfo(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnrender")).isExecutable())                                    \
    GTEST_SKIP() << "ffmpeg, ffprobe or kvnrender cannot run here"

} // namespace

// A 5 s ProRes clip at 1920 × 1080 rendered to ProRes 422 at 1280 × 720 over frames 48 to 95:
// 48 frames, the timecode of frame 48 and the clip's reel; no bundle is left.
TEST(KXRenderMovies, AClipRendersItsInOutRangeWithTimecodeAndReel)
{
    KX_NEEDS_FFMPEG();
    KXRenderMovieLibrary lib;
    const QStringList before = KXRenderMovieLibrary::bundlesOnDisk();
    const QString source = lib.mount + QStringLiteral("/A001C001.mov");
    // Five seconds at 24000/1001 frames a second are 119.88, which gives 120 frames, the length
    // passed to clip() below. The timecode 01:00:00:00 is the same as that range's start of 86400.
    ASSERT_TRUE(kxRunQuietly(QStringLiteral("ffmpeg"),
                             {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24000/1001:d=5", "-c:v",
                              "prores_ks", "-profile:v", "2", "-timecode", "01:00:00:00", source}));
    const KXRenderConfigurationRef configuration = lib.configuration(KREnumOutputSize::HD(), true);
    KXVideoResourceRef resource;
    // Frames 48 to 95 inclusive are 95 - 48 + 1 = 48 frames. The range is used only because the
    // configuration above is limited to in and out points.
    const KXVideoVersionRef version =
        lib.clip(QStringLiteral("A001C001"), kxGenericPlugin, source, false, {1920, 1080}, 120, 48, 95, &resource);
    ASSERT_TRUE(resource);
    const KXRenderTaskRef task = lib.task({resource}, version, {configuration});
    ASSERT_TRUE(lib.run({task}, {configuration}));
    EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState()) << task->error().toStdString();

    const QStringList probed = kxProbe(lib.render(QStringLiteral("A001C001.mov")));
    EXPECT_EQ(kxProbed(probed, QStringLiteral("video"), QStringLiteral("codec_name")), QStringLiteral("prores"));
    EXPECT_EQ(kxProbed(probed, QStringLiteral("video"), QStringLiteral("width")), QStringLiteral("1280"));
    EXPECT_EQ(kxProbed(probed, QStringLiteral("video"), QStringLiteral("height")), QStringLiteral("720"));
    EXPECT_EQ(kxProbed(probed, QStringLiteral("video"), QStringLiteral("nb_read_frames")), QStringLiteral("48"));
    // A QuickTime timecode track shows up in ffprobe as a data stream with the tag tmcd.
    EXPECT_EQ(kxProbed(probed, QStringLiteral("data"), QStringLiteral("codec_tag_string")), QStringLiteral("tmcd"));
    // The start moves with the in-point: 86400 + 48 = 86448 frames, divided by 24 is 3602 s, or
    // 01:00:02:00.
    EXPECT_EQ(kxProbed(probed, QStringLiteral("data"), QStringLiteral("tags.timecode")), QStringLiteral("01:00:02:00"));
    EXPECT_EQ(kxProbed(probed, QStringLiteral("data"), QStringLiteral("tags.reel_name")), QStringLiteral("A001"))
        << probed.join(u'\n').toStdString();
    EXPECT_EQ(KXRenderMovieLibrary::bundlesOnDisk(), before);
}

// A Digital Bolex take as a TIFF sequence with its sound beside the frames: the movie gets the
// AIFF as its audio stream.
TEST(KXRenderMovies, ADigitalBolexSequenceGetsItsSound)
{
    KX_NEEDS_FFMPEG();
    KXRenderMovieLibrary lib;
    const QString take = lib.mount + QStringLiteral("/DB/take");
    QDir().mkpath(take);
    // ffmpeg numbers image files from 1 by default, so the frames are take_000001.tif to
    // take_000024.tif, the range that the sequence path below names.
    ASSERT_TRUE(kxRunQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=24",
                                                        "-frames:v", "24", "-pix_fmt", "rgb24", take + "/take_%06d.tif"}));
    // The sound is one second long like the 24 frames, and its samples are big-endian, the byte
    // order usual in AIFF.
    ASSERT_TRUE(kxRunQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=1000:duration=1",
                                                        "-c:a", "pcm_s16be", "-f", "aiff", take + "/take.AIF"}));
    const KXRenderConfigurationRef configuration = lib.configuration(KREnumOutputSize::HD(), false, true);
    KXVideoResourceRef resource;
    // The path is not a file on disk but the sequence's pattern, with the frame range 1 to 24 and
    // six digits.
    const KXVideoVersionRef version =
        lib.clip(QStringLiteral("DB001"), kxBolexPlugin, take + QStringLiteral("/take_1-24######.tif"), true, {320, 180}, 24,
                 -1, -1, &resource);
    ASSERT_TRUE(resource);
    const KXRenderTaskRef task = lib.task({resource}, version, {configuration});
    ASSERT_TRUE(lib.run({task}, {configuration}));
    EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState()) << task->error().toStdString();
    const QStringList probed = kxProbe(lib.render(QStringLiteral("DB001.mov")));
    EXPECT_EQ(kxProbed(probed, QStringLiteral("video"), QStringLiteral("codec_name")), QStringLiteral("prores"));
    EXPECT_EQ(kxProbed(probed, QStringLiteral("video"), QStringLiteral("nb_read_frames")), QStringLiteral("24"));
    EXPECT_FALSE(kxProbed(probed, QStringLiteral("audio"), QStringLiteral("codec_name")).isEmpty())
        << probed.join(u'\n').toStdString();
}

// The refused task's second bundle write is refused: that task (two configurations) keeps no bundle
// and fails at its start, while the other task renders; nothing is left on disk.
TEST(KXRenderMovies, ARefusedBundleFailsOnlyItsTask)
{
    KX_NEEDS_FFMPEG();
    KXRenderMovieLibrary lib;
    const QStringList before = KXRenderMovieLibrary::bundlesOnDisk();
    const QString source = lib.mount + QStringLiteral("/S.mov");
    ASSERT_TRUE(kxRunQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=24",
                                                        "-frames:v", "12", "-c:v", "prores_ks", source}));
    // The two configurations differ in output size, and the writer below recognises the refused
    // task's second bundle by that size.
    const KXRenderConfigurationRef first = lib.configuration(KREnumOutputSize::HD(), false);
    const KXRenderConfigurationRef second = lib.configuration(KREnumOutputSize::fullHD(), false);
    KXVideoResourceRef refusedResource, goodResource;
    const KXVideoVersionRef refusedVersion =
        lib.clip(QStringLiteral("R001"), kxGenericPlugin, source, false, {320, 180}, 12, -1, -1, &refusedResource);
    const KXVideoVersionRef goodVersion =
        lib.clip(QStringLiteral("G001"), kxGenericPlugin, source, false, {320, 180}, 12, -1, -1, &goodResource);
    const KXRenderTaskRef refused = lib.task({refusedResource}, refusedVersion, {first, second});
    const KXRenderTaskRef good = lib.task({goodResource}, goodVersion, {first});
    int writes = 0;
    int refusals = 0;
    // The engine may prepare tasks on other threads, so the counters need the lock.
    std::mutex mutex;
    KXRenderBundleProvider::setBundleWriter([&](const KRRenderJobBundle& bundle, const QString& path) {
        std::lock_guard lock(mutex);
        ++writes;
        // Only the refused task has the second (full HD) configuration; the tasks may be prepared
        // in either order.
        const auto settings = bundle.exportSettings();
        const auto sizes = settings ? settings->outputSizeEnum() : nullptr;
        if (sizes && sizes->selectedElement() &&
            sizes->selectedElement()->identifier() == KREnumOutputSize::fullHD()->identifier()) {
            ++refusals;
            // A non-null error counts as a failed write. Nothing is written for this call, so the
            // provider has at most the same task's HD bundle to delete.
            return KPError(QStringLiteral("tests"), 28, {{KPLocalizedFailureReasonErrorKey, QStringLiteral("No space")}});
        }
        return bundle.writeToBundleAtPath(path);
    });
    // The result is kept and checked after the writer has been reset, because the writer refers to
    // locals of this test and a failing ASSERT would return with it still in place.
    const bool ran = lib.run({refused, good}, {first, second});
    KXRenderBundleProvider::setBundleWriter(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_EQ(refusals, 1);
    // The good task's bundle, the refused one and, when it came first, the refused task's HD one.
    EXPECT_GE(writes, 2);
    EXPECT_LE(writes, 3);
    // One failed task is enough to fail the job, even though the other one succeeds.
    EXPECT_EQ(lib.job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(refused->state(), KXWorkState::finishedUnsuccessfullyWorkState());
    EXPECT_EQ(refused->error(), QStringLiteral("Got no render bundle paths"));
    EXPECT_EQ(good->state(), KXWorkState::finishedSuccessfullyWorkState()) << good->error().toStdString();
    EXPECT_GT(QFileInfo(lib.render(QStringLiteral("G001.mov"))).size(), 0);
    // The refused task's HD bundle could have been rendered on its own, but a task without all its
    // bundles does not start.
    EXPECT_FALSE(QFileInfo::exists(lib.render(QStringLiteral("R001.mov"))));
    EXPECT_EQ(KXRenderMovieLibrary::bundlesOnDisk(), before);
}

// A raw camera's chain starts with the development filter: kvnrender reads it from the bundle's
// filter archive and renders the frames.
TEST(KXRenderMovies, TheToolRendersTheDevelopmentFilterOfRawCameras)
{
    // Works without the library and the engine: it writes a bundle by hand and starts kvnrender on
    // it, so a failure points to the bundle's filter archive or the tool.
    KX_NEEDS_FFMPEG();
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("S.mov"));
    ASSERT_TRUE(kxRunQuietly(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=160x90:r=24",
                                                        "-frames:v", "6", "-c:v", "prores_ks", source}));
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->movieFilePath = source;
    playable->frameCount = 6;
    playable->pixelWidth = 160;
    playable->pixelHeight = 90;
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setOutputMode(1);
    settings->codecEnum()->setSelectedElement(KREnumCodec::proRes422());
    // The size is given directly and equals the source's, with the size enum cleared so that no
    // preset size competes with it.
    settings->setOutputSizeEnum(nullptr);
    settings->setOutputSize(QSizeF(160, 90));
    settings->setExportFilePath(folder.filePath(QStringLiteral("out.mov")));
    settings->setFrameRate(KRFrameRate{24, false});
    auto item = KRTimelineItem::initWithPlayable(playable);
    item->setImportSettings(std::make_shared<KRImportSettings>());
    // The item and the bundle share this one settings object, and the output path is read from it
    // again after the run.
    item->setExportSettings(settings);
    auto development = KUFilterFactory::filterWithName(QStringLiteral("KorvaneTarnwickDevelopment"));
    ASSERT_TRUE(development);
    auto chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray({development});
    // With a single filter in the chain, that filter takes the chain's input image and also
    // delivers its output, so both keys are exported from it.
    chain->exportInputImageKeyForFilter(development);
    chain->exportOutputImageKeyForFilter(development);
    const QString bundle = folder.filePath(QStringLiteral("raw.kvnRenderJob"));
    // Filters and parameters are lists that match the timeline's items by index: one item, one
    // chain, one set of parameters. The call returns an error, and a null one means that the
    // bundle was written.
    ASSERT_TRUE(KRRenderJobBundle(KRTimeline::timelineWithTimelineItems({item}), {chain},
                                  {{{QStringLiteral("inputCameraASA"), 800.0}}}, settings)
                    .writeToBundleAtPath(bundle)
                    .isNull());
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnrender"), {bundle});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
    const QStringList probed = kxProbe(settings->exportFilePath());
    EXPECT_EQ(kxProbed(probed, QStringLiteral("video"), QStringLiteral("nb_read_frames")), QStringLiteral("6"));
}
