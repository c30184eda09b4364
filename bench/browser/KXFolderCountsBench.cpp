// The folder outline's clip counts: an ingest of 1,000 versions in 20 saves refreshes them at
// most once per 0.1-s window, and a refresh over 200 folders (the announcements and the counts
// the column reads) against a count written by hand over the same folders' owner sets.
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXMainActionServices.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cmath>

namespace {
// The ingest's 1,000 versions are split by integer division, 1000 / 20 = 50 a save. Keep the
// division exact: a remainder would be dropped while the report still printed the full 1,000.
constexpr int kFolderCountsBenchFolders = 200;
constexpr int kFolderCountsBenchIngested = 1000;
constexpr int kFolderCountsBenchSaves = 20;
constexpr int kFolderCountsBenchRuns = 5;

// Turns the event loop for the given time instead of sleeping, so that timers and queued calls due
// meanwhile are delivered. Each pass handles events for at most about 5 ms, which keeps the
// overrun small; 0.2 s becomes a limit of 200 ms.
void kxFolderCountsSpin(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("folder-counts-bench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    auto manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                    models.isEmpty() ? QString() : models.last());
    auto context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    KDManagedObjectContext* c = context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P"));
    QList<KXFolderRef> bins;
    // Every version gets a new clip of its own, so a bin starts with five distinct owners and 200
    // bins with 1,000.
    for (int i = 0; i < kFolderCountsBenchFolders; ++i) {
        bins.append(XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Bin %1").arg(i)));
        for (int clip = 0; clip < 5; ++clip) {
            auto owner =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, owner, bins.last()->mediaBinInfo());
        }
    }
    // The fill is saved before the controller exists, so this save cannot count among the ingest's
    // refreshes.
    c->save();
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->initSingleton();
    KXMainActionServices::Overrides overrides;
    overrides.selectionController = selection;
    // The overrides are process-wide state: the earlier ones are kept here and put back during
    // teardown.
    const KXMainActionServices::Overrides previous = KXMainActionServices::setOverrides(overrides);
    selection->setCurrentProject(project);
    KXWorkStateController workState;
    auto controller = std::make_unique<KXFolderViewController>(selection, &workState);

    // The ingest: 50 versions a save into the first bin, the main loop turning between saves.
    const int before = controller->clipsCountReloads();
    QElapsedTimer ingest;
    ingest.start();
    for (int save = 0; save < kFolderCountsBenchSaves; ++save) {
        for (int i = 0; i < kFolderCountsBenchIngested / kFolderCountsBenchSaves; ++i) {
            auto owner =
                std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            XMManagedObjectContext::insertNewVersionWithResourceOwner(c, owner, bins.first()->mediaBinInfo());
        }
        c->save();
        // Gives work waiting on the loop a chance to run between saves. Without it everything
        // would wait for the closing spin, and the count would say nothing about refreshes during
        // the ingest.
        QCoreApplication::processEvents();
    }
    // A refresh still pending after the last save gets two intervals to arrive, so that it is
    // counted too.
    kxFolderCountsSpin(KXFolderViewController::ClipCountInterval * 2);
    const double seconds = double(ingest.elapsed()) / 1000.0;
    const int refreshes = controller->clipsCountReloads() - before;
    // The time includes the closing spin, and a window that was only begun counts whole: 1.23 s
    // gives ceil(12.3) = 13 windows, so 13 refreshes meet the goal and 14 miss it.
    const double windows = std::ceil(seconds / KXFolderViewController::ClipCountInterval);
    std::printf("ingest: %d versions in %d saves, %.2f s, %d clip-count refreshes in %.0f windows of 0.1 s\n",
                kFolderCountsBenchIngested, kFolderCountsBenchSaves, seconds, refreshes, windows);
    // The result is kept rather than returned at once, so the second measurement still runs and
    // prints when this goal is missed.
    const bool coalesced =
        korvaneBenchGoal("clip-count refreshes per 0.1-s window of an ingest", double(refreshes) / windows, "<=", 1.0);

    const QString key = QStringLiteral("dynamicNumberOfResourceOwners");
    qint64 sink = 0;
    // The ingest went into the first bin alone, so one pass adds 1,005 + 199 x 5 = 2,000 owners.
    // The sum is printed at the end, which keeps the compiler from dropping loops whose results
    // nothing else uses.
    const double baseline = korvaneBenchFastest(kFolderCountsBenchRuns, [&] {
        for (const KXFolderRef& bin : bins)
            sink += bin->owners().size();
    });
    // One refresh is the announcement and the reading of all 200 counts together; only this sum is
    // held to the goal. The two separate timings that follow split it for the report.
    const double measured = korvaneBenchFastest(kFolderCountsBenchRuns, [&] {
        controller->reloadClipsCountColumn();
        for (const KXFolderRef& bin : bins)
            sink += kpValueForKey(kpObjectValue(bin), key).toLongLong();
    });
    const double announce = korvaneBenchFastest(kFolderCountsBenchRuns, [&] { controller->reloadClipsCountColumn(); });
    const double read = korvaneBenchFastest(kFolderCountsBenchRuns, [&] {
        for (const KXFolderRef& bin : bins)
            sink += kpValueForKey(kpObjectValue(bin), key).toLongLong();
    });
    std::printf("announcements %.1f us, counts read %.1f us, owners counted %.1f us\n", announce * 1e6, read * 1e6,
                baseline * 1e6);
    const bool fast = korvaneBenchGoal("a clip-count refresh over 200 folders / a hand-written count of their owners",
                                       measured / baseline, "<=", 2.0);
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    // Users go before what they use: the controller first, then the overrides, the selection, the
    // context and the manager, and last the folder that holds the store's file. The bare pointer c
    // must not be used once the context is released.
    controller.reset();
    KXMainActionServices::setOverrides(previous);
    selection.reset();
    context.reset();
    manager.reset();
    QDir(folder).removeRecursively();
    return coalesced && fast ? 0 : 1;
}
