/*
 * Builds the model objects and the render bundles that the render tests work on. The library
 * inserts a volume, a folder, clips, versions, tasks and a job into one context, and makeJob saves
 * them, so it comes last. When a job asks for its bundles, the provider registered here writes
 * them under the bundle root, as empty folders or as real bundles made from a source movie. What
 * the provider does is steered by process-wide settings, which outlive a test and have to be set
 * back by whoever changes them.
 */
#include "jobs/engine/tests/KXRenderTestSupport.h"

#include "jobs/engine/KXRenderBundleProviding.h"
#include "jobs/engine/tools/KXTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/KXWorkflowInfo.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimeline.h"
#include "utilities/colour/KUFilterChainWrapper.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <mutex>

namespace {
// Atomic because the provider reads it without taking the mutex that guards the other settings.
std::atomic<bool> kxRenderProviderAnswersNothing{false};

// One mutex guards both the bundle root and the real source. It is not recursive, so no function
// that takes it may be called while it is held. As a function-local static it is built on first
// use, whatever the order in which static objects are set up.
std::mutex& kxRenderBundleRootMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared value, so the caller must hold the mutex for as long as it
// uses it.
QString& kxRenderBundleRootValue()
{
    static QString root;
    return root;
}

// Needs the mutex held, like the root. A default source has an empty movie path, which stands for
// empty bundle folders.
KXRenderTestSource& kxRenderRealSource()
{
    static KXRenderTestSource source;
    return source;
}

// A render job bundle of every frame of the source movie to the output path.
void kxRenderTestWriteBundle(const KXRenderTestSource& source, const QString& output, const QString& bundlePath)
{
    auto playable = std::make_shared<KRPlayable>();
    playable->playingCateogory = 1;
    playable->movieFilePath = source.moviePath;
    playable->frameCount = source.frames;
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setOutputMode(1);
    settings->codecEnum()->setSelectedElement(KREnumCodec::proRes422());
    settings->setOutputSizeEnum(nullptr);
    settings->setOutputSize(QSizeF(source.width, source.height));
    settings->setExportFilePath(output);
    settings->setFrameRate(KRFrameRate{24, false});
    auto item = KRTimelineItem::initWithPlayable(playable);
    item->setExportSettings(settings);
    auto& registry = KPFilterRegistry::shared();
    auto flip = registry.filterWithName(QStringLiteral("CIAffineTransform"));
    auto crop = registry.filterWithName(QStringLiteral("CICrop"));
    auto chain = std::make_shared<KUFilterChainWrapper>();
    // The picture goes through the flip first and the crop second. The names exported below are
    // the keys of the parameters map, so a name has to change in both places.
    chain->connectObject(flip, kKUFilterOutputKey_outputImage, crop, kKUFilterInputKey_inputImage);
    chain->exportKey(QStringLiteral("inputTransform"), flip, QStringLiteral("renderFlipTransform"));
    chain->exportKey(QStringLiteral("inputRectangle"), crop, QStringLiteral("inputCropSizeRectangle"));
    chain->exportInputImageKeyForFilter(flip);
    chain->exportOutputImageKeyForFilter(crop);
    // The flip maps y to height - y: with a height of 90, row 0 goes to 90 and row 90 to 0.
    // Without the shift by the height the picture would lie between -90 and 0, outside the crop
    // rectangle that starts at 0.
    const QVariantMap parameters{
        {"renderFlipTransform", QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, double(source.height)})},
        {"inputCropSizeRectangle", QVariant::fromValue(KPVector(0, 0, source.width, source.height))}};
    KRRenderJobBundle(KRTimeline::timelineWithTimelineItems({item}), {chain}, {parameters}, settings)
        .writeToBundleAtPath(bundlePath);
}

// Found by name: the KUClassName in the property list below has to match this class, and the class
// has to be registered for the interface. It keeps no state of its own and reads the shared
// settings at each call.
class KXRenderTestBundleProvider : public KXRenderBundleProviding
{
    KP_OBJECT(KXRenderTestBundleProvider)

public:
    // No value means that the provider has no answer at all, which differs from a hash without
    // paths. Otherwise each task's uid leads to its bundle paths in the order of its
    // configurations.
    std::optional<QHash<QString, QStringList>> renderBundlePathsForRenderTasks(const QList<KXRenderTaskRef>& tasks) override
    {
        if (kxRenderProviderAnswersNothing.load())
            return std::nullopt;
        QHash<QString, QStringList> paths;
        // Read once before the loop, so that all bundles of one call land under the same root even
        // if it is changed meanwhile.
        const QString root = kxRenderTestBundleRoot();
        for (const KXRenderTaskRef& task : tasks) {
            int k = 0;
            for (const KXRenderConfigurationRef& configuration : task->renderConfigurations()) {
                // The counter starts again at 0 for each task, and the uid keeps tasks apart: a
                // task T with two configurations gets T-0 and T-1.
                const QString bundle = QStringLiteral("%1/%2-%3.kvnrenderbundle").arg(root, task->uid()).arg(k++);
                // The source is copied under the lock and used after it, so the mutex is not held
                // while a bundle is written.
                KXRenderTestSource source;
                {
                    std::lock_guard lock(kxRenderBundleRootMutex());
                    source = kxRenderRealSource();
                }
                if (source.moviePath.isEmpty())
                    QDir().mkpath(bundle);
                else
                    kxRenderTestWriteBundle(source, configuration->destinationPath()->absolutePath(), bundle);
                // Comes after the bundle and uses the configuration's destination path, which must
                // by now name a file and not just the folder. Opening for writing would empty a
                // file already there.
                if (source.occupyExportPaths) {
                    QFile occupant(configuration->destinationPath()->absolutePath());
                    if (occupant.open(QIODevice::WriteOnly))
                        occupant.write("already here\n");
                }
                paths[task->uid()].append(bundle);
            }
        }
        return paths;
    }
};

KP_REGISTER_CLASS(KXRenderTestBundleProvider, KXRenderBundleProviding);

// The test program's declaration of the provider, as the media operations' bundle will make it.
const KPBundleRegistration kxRenderTestProviderBundle("KorvaneJobsRenderTestProvider", "com.korvane.tests.renderProvider",
                                                      "1", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>KUExtensions</key><dict>
    <key>com.korvane.renderBundleProvider</key>
    <dict><key>KUClassName</key><string>KXRenderTestBundleProvider</string></dict>
  </dict>
</dict></plist>)",
                                                      false);
} // namespace

void kxRenderTestSetProviderAnswersNothing(bool nothing)
{
    kxRenderProviderAnswersNothing.store(nothing);
}

// Passing a default source turns the provider back to empty bundle folders.
void kxRenderTestSetRealBundleSource(const KXRenderTestSource& source)
{
    std::lock_guard lock(kxRenderBundleRootMutex());
    kxRenderRealSource() = source;
}

// Returns a copy made under the lock, so callers can keep it while another thread sets a new root.
QString kxRenderTestBundleRoot()
{
    std::lock_guard lock(kxRenderBundleRootMutex());
    return kxRenderBundleRootValue();
}

void kxRenderTestSetBundleRoot(const QString& root)
{
    std::lock_guard lock(kxRenderBundleRootMutex());
    kxRenderBundleRootValue() = root;
}

// Lays out the disk inside the library's own folder: RAID as the mounted volume and bundles beside
// it, so that bundles never appear among the rendered files.
KXRenderLibrary::KXRenderLibrary()
{
    mount = QDir(folder).filePath(QStringLiteral("RAID"));
    QDir().mkpath(mount);
    volume = insert<KXVolume>(QStringLiteral("Volume"));
    volume->setMountPath(mount);
    volume->setLabel(QStringLiteral("RAID"));
    sourceFolder = insert<KXFolder>(QStringLiteral("Folder"));
    sourceFolder->setName(QStringLiteral("Day 1"));
    sourceFolder->setUid(CreateUUID());
    // The root is one value for the whole process, so the library built last decides where bundles
    // go.
    kxRenderTestSetBundleRoot(QDir(folder).filePath(QStringLiteral("bundles")));
    QDir().mkpath(kxRenderTestBundleRoot());
}

// Plain joining, so the argument must begin with a slash: "/Good" gives <mount>/Good.
QString KXRenderLibrary::destination(const QString& relative) const
{
    return mount + relative;
}

// Creates the destination folder on disk as well as in the model. The destination path names only
// the folder at first; the job operation adds the file name when it makes the outputs unique.
KXRenderConfigurationRef KXRenderLibrary::makeConfiguration(const QString& presetName, const QString& destinationFolder)
{
    QDir().mkpath(destination(destinationFolder));
    auto preset = insert<KXRenderPreset>(QStringLiteral("RenderPreset"));
    preset->setUid(CreateUUID());
    preset->setName(presetName);
    preset->setConfiguration({{QStringLiteral("outputSize"), QStringLiteral("{1920, 1080}")}});
    auto configuration = insert<KXRenderConfiguration>(QStringLiteral("RenderConfiguration"));
    configuration->setUid(CreateUUID());
    configuration->setCreationDate(QDateTime::currentDateTime());
    configuration->setRenderPreset(preset);
    configuration->setDestinationPath(
        XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(context.get(), volume, destinationFolder));
    return configuration;
}

// The duration and the timecode range have to agree: frames 90000 to 90099, both included, are 100
// frames. At the default 25 fps, 90000 frames are 3600 seconds, so the clip starts at one hour.
KXVideoClipRef KXRenderLibrary::makeClip(const QString& name, const QString& importPlugin, double fps)
{
    auto clip = insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setUid(CreateUUID());
    clip->setName(name);
    clip->setImportPluginIdentifier(importPlugin);
    clip->setFps(fps);
    clip->setPixelWidth(1920);
    clip->setPixelHeight(1080);
    clip->setDuration(100);
    auto range = insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
    range->setUid(CreateUUID());
    range->setFps(fps);
    range->setStartFrame(90000);
    range->setEndFrameInclusive(90099);
    clip->setTimecodeRange(range);
    auto user = insert<KXUserInfo>(QStringLiteral("UserInfo"));
    clip->setUserInfo(user);
    auto workflow = insert<KXWorkflowInfo>(QStringLiteral("WorkflowInfo"));
    workflow->setUid(CreateUUID());
    // Linked from the workflow's side; the tests read it back through the clip to see whether the
    // clip was marked as transcoded.
    workflow->setVideoClip(clip);
    return clip;
}

KXVideoVersionRef KXRenderLibrary::makeVersion(const KXVideoClipRef& clip)
{
    auto version = insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    version->setUid(CreateUUID());
    // The caption is what later names things: makeTask takes the task's name from its first
    // version.
    version->setCaption(clip->name());
    version->setInPoint(-1);
    version->setOutPointInclusive(-1);
    version->setVideoClip(clip);
    return version;
}

// The versions may be empty, which gives a task named "empty" with nothing to render. The creation
// date is a parameter because tests need tasks of known age.
KXRenderTaskRef KXRenderLibrary::makeTask(const QList<KXVideoVersionRef>& versions,
                                          const QList<KXRenderConfigurationRef>& configurations, const QDateTime& created)
{
    KXRenderTaskRef task =
        XMManagedObjectContext::insertNewRenderTaskWithVideoResources(context.get(), {}, versions, configurations);
    task->setUid(CreateUUID());
    task->setName(versions.isEmpty() ? QStringLiteral("empty") : versions.first()->caption());
    task->setCreationDate(created);
    task->setState(KXWorkState::scheduledWorkState());
    return task;
}

KXRenderJobRef KXRenderLibrary::makeJob(const QList<KXRenderTaskRef>& tasks,
                                        const QList<KXRenderConfigurationRef>& configurations)
{
    KXRenderJobRef job =
        XMManagedObjectContext::insertNewRenderJobWithSourceFolder(context.get(), sourceFolder, configurations);
    job->setUid(CreateUUID());
    job->setCreationDate(QDateTime::currentDateTime());
    job->setState(KXWorkState::scheduledWorkState());
    for (const KXRenderTaskRef& task : tasks)
        job->addChildrenObject(task);
    // Saving comes after the children are added, so that the job is stored with its tasks. A test
    // that changes an object afterwards has to save again.
    context->save();
    return job;
}
