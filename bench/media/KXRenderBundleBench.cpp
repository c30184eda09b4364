// The render bundle provider and the presets' write-back against their bare parts: 1,000 render
// tasks with two presets each through renderBundlePathsForRenderTasks against writing the same
// bundles (read back from the provider's) with KRRenderJobBundle, and a custom width dragged
// through 100 values in one transaction batch against one serialisation and comparison.
#include "bench/media/KXRenderBench.h"

#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProcessingInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPError.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXRenderBundleProvider.h"
#include "shared/media/KXRenderPresetDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUuid>

namespace {

// Each task has two configurations, so this stands for 2,000 bundles on each side.
constexpr int kBundleTasks = 1000;
constexpr int kDragValues = 100;

// A clip of the Blackmagic raw camera (its device gives the colour filter) with one version.
KXVideoVersionRef kxBundleBenchVersion(KDManagedObjectContext* c, const KXFolderRef& bin, int i)
{
    const auto clip =
        std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
    clip->setName(QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')));
    clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.dng.blackmagic"));
    clip->setPixelWidth(1920);
    clip->setPixelHeight(1080);
    clip->setDuration(240);
    clip->setFps(23.976);
    const auto range =
        std::dynamic_pointer_cast<KXTimecodeRange>(c->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
    range->setFps(23.976);
    // Timecodes follow each other without overlap: clip 0 covers frames 86400 to 86639 and clip 1
    // starts at 86640. The step has to stay equal to the duration set above.
    range->setStartFrame(86400 + 240 * i);
    range->setReelName(QStringLiteral("A001"));
    clip->setTimecodeRange(range);
    const auto info =
        std::dynamic_pointer_cast<KXProcessingInfo>(c->insertNewObjectForEntityForName(QStringLiteral("ProcessingInfo")));
    // Every second clip is flipped, so both kinds of processing info reach the bundles.
    info->setFlip(i % 2);
    clip->setProcessingInfo(info);
    return std::dynamic_pointer_cast<KXVideoVersion>(
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
}

// Returns a preset's configuration: the serialised settings under the key "export". kxDragBench
// reads the stored settings back under the same key.
QVariantMap kxBenchExportConfiguration(const KREnumElementRef& codec, const KREnumElementRef& size)
{
    KRQuicktimeExportSettings settings;
    settings.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(codec));
    settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(size));
    return {{QStringLiteral("export"), settings.serializationDictionary()}};
}

// Deletes each listed bundle with its contents. The hash keys are not looked at, which lets the
// hand-written side pass its plain list under an empty key.
void kxRemoveBundles(const QHash<QString, QStringList>& bundles)
{
    for (const QStringList& paths : bundles)
        for (const QString& path : paths)
            QDir(path).removeRecursively();
}

// Adds up the file lengths of a folder and its subfolders, hidden files included. A folder that
// doesn't exist gives 0.
qint64 kxFolderBytes(const QString& path)
{
    qint64 bytes = 0;
    QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += QFileInfo(files.next()).size();
    return bytes;
}

// Runs the provider once untimed, reads its bundles into memory and deletes them, then times
// provider and plain writing in turn. The hand-written side thus writes finished content, and the
// ratio shows what gathering that content from the library costs.
bool kxBundleBench(KDManagedObjectContext* main, const KXFolderRef& project, const KXFolderRef& bin)
{
    const KXRenderPresetRef prores = XMManagedObjectContext::insertNewRenderPresetWithName(
        main, QStringLiteral("ProRes"), kxBenchExportConfiguration(KREnumCodec::proRes422(), KREnumOutputSize::fullHD()),
        project);
    const KXRenderPresetRef h264 = XMManagedObjectContext::insertNewRenderPresetWithName(
        main, QStringLiteral("H.264"), kxBenchExportConfiguration(KREnumCodec::H264(), KREnumOutputSize::fullHD()), project);
    const QString out = QDir(QDir::tempPath()).filePath(QStringLiteral("renders"));
    QList<KXRenderTaskRef> tasks;
    for (int i = 0; i < kBundleTasks; ++i) {
        const KXVideoVersionRef version = kxBundleBenchVersion(main, bin, i);
        QList<KXRenderConfigurationRef> configurations;
        // The preset's name separates the two files of a task and i separates the tasks, as in
        // H.264-7.mov, so no two configurations share an output path.
        for (const KXRenderPresetRef& preset : {prores, h264})
            configurations.append(XMManagedObjectContext::insertNewRenderConfigurationWithPath(
                main, QStringLiteral("%1/%2-%3.mov").arg(out, preset->name()).arg(i), preset, project));
        tasks.append(XMManagedObjectContext::insertNewRenderTaskWithVideoResources(main, {}, {version}, configurations));
    }
    if (!main->save()) {
        std::printf("library not saved\n");
        return false;
    }

    KXRenderBundleProvider provider;
    std::optional<QHash<QString, QStringList>> written;
    // The same bundles, read back: the hand-written side writes them again from these.
    QList<std::shared_ptr<KRRenderJobBundle>> prepared;
    qint64 bytes = 0;
    {
        // An empty result means failure. Otherwise the hash has one entry per task, found by the
        // task's uid, and its list holds the paths of that task's bundles.
        const auto first = provider.renderBundlePathsForRenderTasks(tasks);
        if (!first || first->size() != kBundleTasks) {
            std::printf("the provider wrote no bundles\n");
            return false;
        }
        for (const KXRenderTaskRef& task : tasks)
            for (const QString& path : first->value(task->uid())) {
                bytes += kxFolderBytes(path);
                KPError error;
                // A bundle that can't be read is left out, and the count after the loop catches
                // it. The reason is printed just while nothing has been read yet, which keeps a
                // general failure from filling the output unless it persists.
                if (auto bundle = KRRenderJobBundle::initWithBundlePath(path, &error))
                    prepared.append(std::move(bundle));
                else if (prepared.isEmpty())
                    std::printf("%s\n", qPrintable(error.localizedFailureReason()));
            }
        // Removed once read and measured, so the timed rounds don't start with the first run's
        // bundles still in the folder.
        kxRemoveBundles(*first);
    }
    // Two presets for each of 1,000 tasks make 2,000 bundles. With fewer, the hand-written side
    // would write less than the provider and the ratio would mean nothing.
    if (prepared.size() != 2 * kBundleTasks) {
        std::printf("bundles could not be read back\n");
        return false;
    }
    // Both sides write into the provider's folder, so they meet the same file system.
    const QString folder = KXRenderBundleProvider::bundleFolder();
    double ours = 1e9, hand = 1e9;
    // The sides alternate and the faster round of each counts, which dampens a disturbance that
    // hits one round. The start value of 1e9 seconds is simply larger than any real time.
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer timer;
        timer.start();
        written = provider.renderBundlePathsForRenderTasks(tasks);
        ours = std::min(ours, double(timer.nsecsElapsed()) * 1e-9);
        if (!written)
            return false;
        // Deleting happens after the time is taken, here and on the hand-written side, so it
        // counts for neither.
        kxRemoveBundles(*written);

        QStringList paths;
        timer.restart();
        for (const auto& bundle : prepared) {
            // A fresh UUID for each bundle keeps names from colliding within a round and between
            // rounds.
            const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                                       QStringLiteral(".kvnRenderJob"));
            // A result that tests true is the failure here, the reverse of the bool functions in
            // this benchmark.
            if (bundle->writeToBundleAtPath(path))
                return false;
            paths.append(path);
        }
        hand = std::min(hand, double(timer.nsecsElapsed()) * 1e-9);
        kxRemoveBundles({{QString(), paths}});
    }
    std::printf("%d render tasks with two presets each: provider %.0f ms, writing the prepared bundles %.0f ms; "
                "%.1f KiB on disk per bundle\n",
                kBundleTasks, ours * 1e3, hand * 1e3, double(bytes) / double(prepared.size()) / 1024.0);
    return korvaneBenchGoal("renderBundlePathsForRenderTasks of 1,000 tasks / writing the same bundles", ours / hand,
                            "<=", 1.5, "x");
}

// In an unsaveable context, so that the figure is the write-back's own work, not the library's
// save that follows it in the main context.
bool kxDragBench(KDManagedObjectContext* context)
{
    namespace D = KXRenderPresetDisplay;
    const KXRenderPresetRef preset = XMManagedObjectContext::insertNewRenderPresetWithName(
        context, QStringLiteral("Custom size"),
        kxBenchExportConfiguration(KREnumCodec::proRes422(), KREnumOutputSize::custom()), KXFolderRef());
    // Fetched once and kept through all rounds. The checks below serialise this object and expect
    // it to show each width set through the preset.
    const auto settings = D::qtExportSettings(*preset);
    if (!settings || !D::hasCustomOutputSize(*preset)) {
        std::printf("no custom size\n");
        return false;
    }
    // The installed write-back, timed and counted.
    const KXRenderPreset::DisplayHooks hooks = KXRenderPreset::displayHooks();
    int writeBacks = 0;
    double writeBackTime = 0;
    // Copies the installed hooks and swaps just the write-back for one that calls the original and
    // measures it, so the preset behaves as before. The wrapper refers to local variables and must
    // not stay installed after this function returns.
    KXRenderPreset::DisplayHooks timed = hooks;
    timed.writeBack = [&](KXRenderPreset& p, const QString& name) {
        QElapsedTimer timer;
        timer.start();
        hooks.writeBack(p, name);
        writeBackTime += double(timer.nsecsElapsed()) * 1e-9;
        ++writeBacks;
    };
    KXRenderPreset::setDisplayHooks(timed);

    // Times keep their minimum over the rounds, the number of write-backs its maximum, so one
    // round with two write-backs is enough to miss that goal.
    double drag = 1e9, batches = 0, singles = 1e9;
    int dragged = 0;
    bool ok = true;
    for (int round = 0; round < 30; ++round) {
        writeBacks = 0;
        writeBackTime = 0;
        // The counter runs on across rounds: the first sets 1010 to 2000, the second 2010 to 3000,
        // and the last ends at 31000. No width repeats, so each round leaves something new to
        // write back.
        for (int i = 0; i < kDragValues; ++i)
            D::setCustomOutputWidth(*preset, 1000 + 10 * (++dragged));
        // The batch ends once the settings have been still for the mediator's window.
        QElapsedTimer wait;
        // The write-back arrives through the event loop, so events are processed until one is
        // counted. After 5 seconds without one the wait ends, and the comparison below finds the
        // old width still stored.
        wait.start();
        while (writeBacks == 0 && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drag = std::min(drag, writeBackTime);
        batches = std::max(batches, double(writeBacks));
        // Read anew from the preset after the batch, so it proves that the last of the 100 widths
        // arrived and not an earlier one.
        const QVariantMap stored = preset->configuration().value(QStringLiteral("export")).toMap();
        ok &= D::propertyListsEqual(stored, settings->serializationDictionary());

        // The baseline in the same state as the write-back: once, after the event loop idled as
        // long as the batch's window.
        const QVariant storedExport = preset->configuration().value(QStringLiteral("export"));
        wait.restart();
        while (wait.elapsed() < 15)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Each round gives one single run and the smallest of the 30 is kept, the same way as for
        // the write-back. The abort makes the comparison's result matter and stops the run if the
        // two sides differ.
        singles = std::min(singles, korvaneBenchFastest(1, [&] {
                               if (D::propertyListsEqual(settings->serializationDictionary(), storedExport) != true)
                                   std::abort();
                           }));
    }
    // Puts the original hooks back while the variables used by the wrapper still exist.
    KXRenderPreset::setDisplayHooks(hooks);
    std::printf("custom width dragged through %d values: %.0f write-back(s) per batch, %.1f us; one serialisation and "
                "comparison %.1f us\n",
                kDragValues, batches, drag * 1e6, singles * 1e6);
    if (!ok)
        std::printf("the stored configuration does not hold the last width\n");
    // All 100 changes have to end in one write-back; the next goal then limits what that one
    // costs.
    ok &= korvaneBenchGoal("write-backs of a 100-value drag", batches, "<=", 1.0);
    ok &= korvaneBenchGoal("write-back of the drag / one serialisation and comparison", drag / singles, "<=", 2.0, "x");
    return ok;
}

} // namespace

// Fills the shared library with one project and bin for the bundles, then runs the drag in a
// context of its own. A missed bundle goal doesn't skip the drag, and the result is true only when
// both parts hold.
bool kxRenderBundleBenches()
{
    const std::shared_ptr<KXModelManager> manager = KXModelManager::sharedModelManager();
    KDManagedObjectContext* main = manager->managedObjectContext().get();
    if (!main) {
        std::printf("no library\n");
        return false;
    }
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("P"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Bin"));
    bool ok = kxBundleBench(main, project, bin);
    const auto drag = manager->registerNewUnsaveableManagedObjectContextWithName(QStringLiteral("drag"));
    ok &= kxDragBench(drag.get());
    // The drag context was registered just for this measurement and is handed back once
    // kxDragBench has restored the hooks.
    manager->deregisterManagedObjectContext(drag);
    return ok;
}
