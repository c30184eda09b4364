/*
 * Turns render tasks into job bundles on disk and answers their paths by task uid. For each render
 * configuration of a task it copies the preset's movie settings, adds export path, timecode and
 * sound, lets a subclass adjust them, builds the timeline from them and the camera settings, and
 * writes the bundle under a new name. A task is all or nothing: one failure takes back its other
 * bundles while the remaining tasks go on. The replaceable writer is shared state, guarded by a
 * mutex.
 */
#include "shared/media/KXRenderBundleProvider.h"

#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "logging/KULogger.h"
#include "model/KXDestinationPath.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPFolders.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/library/KXSharedLog.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXRenderPresetDisplay.h"
#include "shared/media/KXTimelineFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <mutex>

KP_REGISTER_CLASS(KXRenderBundleProvider, KXRenderBundleProviding);

namespace {

// Must stay equal to the key KXRenderPresetDisplay uses for the import part of a preset's
// configuration, or the lookup below finds no camera settings.
const QString kxPresetImportKey = QStringLiteral("import");
const QString kxDigitalBolexPlugin = QStringLiteral("com.korvane.importPlugin.dng.bolex.digitalbolex");

std::mutex kxBundleWriterMutex;
KXRenderBundleProvider::BundleWriter& kxBundleWriter()
{
    static KXRenderBundleProvider::BundleWriter writer;
    return writer;
}

KPError kxWriteBundle(const KRRenderJobBundle& bundle, const QString& path)
{
    // The copy is taken under the lock but called after it is released, so a slow write does not
    // block others and a writer may itself call setBundleWriter without a deadlock.
    KXRenderBundleProvider::BundleWriter writer;
    {
        std::lock_guard<std::mutex> lock(kxBundleWriterMutex);
        writer = kxBundleWriter();
    }
    return writer ? writer(bundle, path) : bundle.writeToBundleAtPath(path);
}

void kxRemoveBundles(const QStringList& paths)
{
    for (const QString& path : paths)
        QDir(path).removeRecursively();
}

} // namespace

void KXRenderBundleProvider::setBundleWriter(BundleWriter writer)
{
    std::lock_guard<std::mutex> lock(kxBundleWriterMutex);
    kxBundleWriter() = std::move(writer);
}

void KXRenderBundleProvider::adjustExportSettings(const std::shared_ptr<KRQuicktimeExportSettings>&) {}

QString KXRenderBundleProvider::bundleFolder()
{
    const QString folder = QDir(KPFolders::temporaryDirectory()).filePath(QStringLiteral("RenderJobs"));
    KPFolders::createDirectory(folder, 0700);
    // Another process reads the bundles later: only this user may.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// Reads limitToInOutPoints from the settings, so they must already hold the preset's values. With
// a start frame of 86400, an in-point of 48 and the limit on, the track starts at 86448; with the
// limit off it starts at 86400.
void KXRenderBundleProvider::applyTimecode(KRQuicktimeExportSettings& settings, std::optional<double> fps, bool dropFlag,
                                           std::optional<qint64> startFrame, const QString& reelName,
                                           std::optional<qint64> inPoint)
{
    auto track = std::make_shared<KRTimecodeTrackSettings>();
    track->setDropFlag(dropFlag);
    // A missing rate becomes 0 here, so that one test catches missing, zero and negative rates;
    // written as a negation it catches NaN too.
    double rate = fps.value_or(0.0);
    if (!(rate > 0))
        rate = 24.0;
    // −1 stands for a header without timecode: its first frame is 0.
    qint64 start = std::max<qint64>(startFrame.value_or(0), 0);
    if (settings.limitToInOutPoints())
        start += std::max<qint64>(inPoint.value_or(0), 0);
    track->setFramesPerSecond(rate);
    track->setStartFrame(std::max<qint64>(start, 0));
    track->setReelName(reelName);
    settings.setTimecodeSettings(track);
    settings.setFrameRate(KRFrameRate{rate, dropFlag});
}

// Compares the last suffix only: "take.AIF" matches, "take.aiff" does not. In byte order capitals
// come before small letters, so "B.aif" is chosen before "a.aif".
QString KXRenderBundleProvider::soundFilePathBesideFrame(const QString& framePath)
{
    const QDir folder = QFileInfo(framePath).absoluteDir();
    // Name order (bytes), so that the choice does not depend on the file system.
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString& name : names)
        if (QFileInfo(name).suffix().toLower() == QLatin1String("aif"))
            return folder.filePath(name);
    return {};
}

// Answers none for an empty list or a task without versions. A task whose bundles failed is just
// absent from the map, so callers must check for each uid; a task without configurations gets an
// entry with an empty list.
std::optional<QHash<QString, QStringList>>
KXRenderBundleProvider::renderBundlePathsForRenderTasks(const QList<KXRenderTaskRef>& tasks)
{
    if (tasks.isEmpty())
        return std::nullopt;
    QHash<QString, QStringList> result;
    QStringList written;
    const QString folder = bundleFolder();
    const auto filterFactory = KXFilterFactory::sharedFactory();
    for (const KXRenderTaskRef& task : tasks) {
        const QList<KXVideoVersionRef> versions = task->sourceVersions();
        if (versions.isEmpty()) {
            // Nothing of this call is used: what it wrote would stay on disk.
            kxRemoveBundles(written);
            return std::nullopt;
        }
        QStringList paths;
        bool failed = false;
        for (const KXRenderConfigurationRef& configuration : task->renderConfigurations()) {
            const KXRenderPresetRef preset = configuration->renderPreset();
            // Timecode, in-point and import plugin come from the first version alone, even when
            // the timeline is made of several.
            const KXVideoVersionRef first = versions.first();
            const KXVideoClipRef clip = first->videoClip();
            // A fresh copy, so the export path, timecode and sound set below stay in this bundle
            // and do not reach the preset's live settings.
            auto settings = preset ? KXRenderPresetDisplay::copyQTExportSettings(*preset)
                                   : std::make_shared<KRQuicktimeExportSettings>();
            if (const KXDestinationPathRef destination = configuration->destinationPath())
                settings->setExportFilePath(destination->absolutePath());
            const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
            applyTimecode(*settings, range ? range->fps() : std::nullopt, range && range->dropFlag().value_or(false),
                          range ? range->startFrame() : std::nullopt, range ? range->reelName() : QString(), first->inPoint());
            if (clip && clip->importPluginIdentifier() == kxDigitalBolexPlugin && settings->tryToEmbedAudio()) {
                const QList<KXVideoResourceRef> resources = task->sourceResources();
                if (!resources.isEmpty() && resources.first()) {
                    const QString sound = soundFilePathBesideFrame(resources.first()->absoluteFilePathAtIndex(0));
                    if (!sound.isEmpty())
                        settings->setSoundFilePath(sound);
                }
            }
            adjustExportSettings(settings);

            std::shared_ptr<KRImportSettings> base;
            const auto device =
                clip ? KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(clip->importPluginIdentifier())
                     : nullptr;
            // Only settings the preset stores for the camera's class: otherwise the device's own.
            const QString importClass = device ? device->importSettingsClass() : QString();
            // copyImportSettings also returns default objects for classes the preset has nothing
            // stored for, so the stored map is tested first; otherwise base stays null.
            if (preset && device && preset->configuration().value(kxPresetImportKey).toMap().contains(importClass))
                if (const auto imports = KXRenderPresetDisplay::copyImportSettings(*preset))
                    base = imports->value(importClass);
            const auto timeline = KXTimelineFactory::renderTimelineWithVersions(versions, settings, base);
            const QList<KRTimelineItemRef> items = timeline ? timeline->items() : QList<KRTimelineItemRef>();
            if (items.isEmpty()) {
                KU_LOG(0, "error", KXSharedLogModule,
                       kpFormat("No render timeline for the task %@: no bundle written", task->uid()));
                failed = true;
                break;
            }
            const KRTimelineItem& item = *items.first();
            // One filter chain and one parameter set go in, both for the first item, and the
            // export settings are read from that item rather than from the local copy.
            const KRRenderJobBundle bundle(timeline, {filterFactory->filterForTimelineItem(item)},
                                           {filterFactory->filterParametersForTimelineItem(item)}, item.exportSettings());
            // The new UUID keeps configurations of one task, and calls running at the same time,
            // from writing to the same path.
            const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                                       QStringLiteral(".kvnRenderJob"));
            if (const KPError error = kxWriteBundle(bundle, path)) {
                KU_LOG(0, "error", KXSharedLogModule,
                       kpFormat("Could not write the render bundle %@: %@", path, error.localizedDescription()));
                failed = true;
                break;
            }
            paths.append(path);
            written.append(path);
        }
        if (failed) {
            // A task with only some of its bundles would end as a success: it gets none.
            kxRemoveBundles(paths);
            for (const QString& path : paths)
                written.removeAll(path);
            // The paths are already off the written list, so a later task without versions does
            // not remove them again; the other tasks still get their bundles.
            continue;
        }
        result[task->uid()].append(paths);
    }
    return result;
}
