// Views that follow the library: from the final save of a 500-clip registration (a new bin with
// its clips, saved by a background context) to the sidebar and the listing showing it, against
// the merge of that save into the main context plus a hand-written fetch of the overview's
// statistics (files, clips, backups of the project). Each run saves a new bin; the fastest of
// the runs counts.
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXMainActionServices.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <atomic>
#include <thread>

namespace {
constexpr int kLibraryFollowBenchClips = 500;
constexpr int kLibraryFollowBenchRuns = 3;

struct KXLibraryFollowLibrary
{
    explicit KXLibraryFollowLibrary(const QString& folder)
    {
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("P"));
        context->save();
    }
    // A bin of 500 clips, each with one version and a source and a copy, saved by a background
    // context on a worker; the seconds from the save's call to its end (merged, as a worker's
    // save waits for the main thread's merge) while the main thread turns its loop.
    double saveBin(int run)
    {
        const KPManagedObjectID projectID = project->objectID();
        std::atomic<bool> prepared{false}, go{false}, saved{false};
        QElapsedTimer timer;
        std::thread worker([&] {
            KDManagedObjectContextRef background =
                manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("registration"));
            background->lock();
            KDManagedObjectContext* c = background.get();
            auto parent = std::dynamic_pointer_cast<KXFolder>(c->objectWithID(projectID));
            const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(
                c, parent, QStringLiteral("A%1R1").arg(run, 3, 10, QLatin1Char('0')));
            for (int i = 0; i < kLibraryFollowBenchClips; ++i) {
                auto clip =
                    std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
                clip->setName(QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0')));
                for (int copy = 0; copy < 2; ++copy)
                    if (auto resource = XMManagedObjectContext::insertNewResourceWithPath(
                            c, QStringLiteral("/media/S%1/A001C%2.mov").arg(copy).arg(i), false))
                        resource->setOwner(clip);
                XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
            }
            prepared = true;
            while (!go)
                std::this_thread::yield();
            c->save();
            saved = true;
            background->unlock();
            manager->deregisterManagedObjectContext(background);
        });
        while (!prepared)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        timer.start();
        go = true;
        while (!saved)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        worker.join();
        mSaveStarted = timer;
        return seconds;
    }
    QElapsedTimer mSaveStarted;
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KXFolderRef project;
};

// The overview's figures by hand: the project's files, its clips and the clips with a backup.
qint64 kxLibraryFollowStatistics(const KXFolderRef& project)
{
    QSet<const void*> owners;
    qint64 backedUp = 0;
    for (const KXVersionRef& version : project->versions())
        if (const KXResourceOwnerRef owner = version->owner(); owner && !owners.contains(owner.get())) {
            owners.insert(owner.get());
            backedUp += owner->resources().size() >= 2 ? 1 : 0;
        }
    return owners.size() + backedUp;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString baseFolder = KPFolders::makeTemporaryFolder(QStringLiteral("library-follow-bench"));
    qint64 sink = 0;

    // The baseline: the save merged, then the statistics fetched by hand.
    double baseline = 1e9;
    {
        QDir().mkpath(QDir(baseFolder).filePath(QStringLiteral("baseline")));
        KXLibraryFollowLibrary library(QDir(baseFolder).filePath(QStringLiteral("baseline")));
        for (int run = 0; run < kLibraryFollowBenchRuns; ++run) {
            const double merged = library.saveBin(run);
            QElapsedTimer fetch;
            fetch.start();
            sink += kxLibraryFollowStatistics(library.project);
            baseline = std::min(baseline, merged + double(fetch.nsecsElapsed()) / 1e9);
        }
    }

    // The views: the selection controller's listing of the project, the sidebar over it; the
    // time runs to the end of the turn in which they followed.
    double measured = 1e9;
    bool listed = true;
    {
        QDir().mkpath(QDir(baseFolder).filePath(QStringLiteral("views")));
        KXLibraryFollowLibrary library(QDir(baseFolder).filePath(QStringLiteral("views")));
        auto selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        KXMainActionServices::Overrides overrides;
        overrides.selectionController = selection;
        const KXMainActionServices::Overrides previous = KXMainActionServices::setOverrides(overrides);
        selection->setCurrentProject(library.project);
        selection->selectFolder(library.project);
        KXWorkStateController workState;
        auto sidebar = std::make_unique<KXFolderViewController>(selection, &workState);
        for (int run = 0; run < kLibraryFollowBenchRuns; ++run) {
            bool followed = false;
            double until = 0;
            KPNotificationObservation observation(KXSelectionControllerDidFollowBackgroundSavesNotification, selection.get(),
                                                  [&](const KPNotification&) { followed = true; });
            library.saveBin(run);
            QElapsedTimer waited;
            waited.start();
            while (!followed && waited.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // The sidebar and overview observers run in the same delivery: the notification's
            // end is theirs. The figures are read as a view would.
            sink += kxLibraryFollowStatistics(library.project);
            until = double(library.mSaveStarted.nsecsElapsed()) / 1e9;
            listed = listed && followed &&
                     selection->versions().value_or(QList<KXVersionRef>()).size() == kLibraryFollowBenchClips * (run + 1);
            measured = std::min(measured, until);
        }
        sidebar.reset();
        KXMainActionServices::setOverrides(previous);
    }
    std::printf("final save of %d clips to the views following: %.1f ms; merged plus a hand-written statistics fetch: "
                "%.1f ms%s\n",
                kLibraryFollowBenchClips, measured * 1e3, baseline * 1e3, listed ? "" : " (the listing did not follow)");
    const bool ok = korvaneBenchGoal("views following a 500-clip registration's final save / its merge and a "
                                     "hand-written statistics fetch",
                                     measured / baseline, "<=", 1.5, "x") &&
                    listed;
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    QDir(baseFolder).removeRecursively();
    return ok ? 0 : 1;
}
