// The library-wide EDL panel over 50,000 clips: the longest stall of the main thread while a pass
// of 1,000 events runs (the snapshot of the library on the worker included), measured as the
// lateness of a 10 ms timer, for the panel's first pass and for a pass that a setting change
// restarts.
#include "bench/KorvaneBenchGoal.h"

#include "app/exchange/KXImportEDLController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXBasicSetup.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

// A namespace of its own: the folder's benchmarks are compiled together.
namespace KXEDLPanelStallBench {

constexpr int kClips = 50000;
constexpr int kEvents = 1000;

// Events inside every 50th clip (reel and start frame of clip i: "A<i % 100>", 90000 + 250 i).
QByteArray eventList()
{
    QByteArray text = "TITLE: stall\n*FCM: DIGITAL TV 25.00\n";
    for (int i = 0; i < kEvents; ++i) {
        // Ten frames after the start of clip i * 50. With an end five frames later, the event
        // stays well inside the clip's 250 frames.
        const int start = 90000 + 250 * (i * 50) + 10;
        const int end = start + 5;
        // Timecode at 25 frames per second, with 90,000 frames to the hour and 1,500 to the
        // minute; 127510 becomes 01:25:00:10.
        auto tc = [](int frame) {
            return QString::asprintf("%02d:%02d:%02d:%02d", frame / 90000, frame / 1500 % 60, frame / 25 % 60, frame % 25);
        };
        text += QStringLiteral("%1  A%2 V     C        %3 %4 00:00:00:00 00:00:00:05\n* FROM CLIP NAME: C%5.mov\n")
                    .arg(i % 1000, 3, 10, QLatin1Char('0'))
                    .arg((i * 50) % 100, 3, 10, QLatin1Char('0'))
                    .arg(tc(start), tc(end))
                    .arg(i * 50, 6, 10, QLatin1Char('0'))
                    .toLatin1();
    }
    return text;
}

// The longest lateness of a 10 ms timer, in ms, while the work runs and until no pass runs.
double longestStall(KXImportEDLController& controller, const std::function<void()>& work)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    // Qt's default timer type may shift a tick by a few percent to save wakeups; the precise type
    // keeps that out of the measured lateness.
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    // The lambda refers to local variables. The connection ends with the ticker, which is
    // destroyed before they are, so it cannot outlive them.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The clock counts nanoseconds, so 10000000 is the timer's own interval. A tick that comes
        // early gives a negative value, which the maximum ignores.
        longest = std::max(longest, now - last - 10000000);
        last = now;
    });
    clock.start();
    ticker.start();
    // Taken just before the work, so that time the work spends on this thread before events run
    // again counts towards the first gap.
    last = clock.nsecsElapsed();
    work();
    controller.waitForPasses(120000);
    // The tick after the pass's end closes the last interval.
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last - 10000000);
    ticker.stop();
    return double(std::max<qint64>(longest, 0)) / 1e6;
}

} // namespace KXEDLPanelStallBench

// Builds and saves a library on disk, opens the list in the panel and measures two passes, the
// second set off by changing a default. The exit code is 2 when the setup fails and 1 when a goal
// is missed.
int main(int argc, char** argv)
{
    using namespace KXEDLPanelStallBench;
    // Has to be set before the application object exists, as Qt picks its platform plugin while
    // constructing it. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication application(argc, argv);
    KPPresenter::install(std::make_unique<KPScriptedPresenter>());

    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("edl-panel-bench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    // With no model installed the path is empty; otherwise the last one in the list is used.
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                           models.isEmpty() ? QString() : models.last());
    const KDManagedObjectContextRef context =
        manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    KDManagedObjectContext* c = context.get();
    KXBasicSetup::createProjectTree(c);
    KXBasicSetup::createLibraryTree(c);
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Bench"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Card"));
    for (int i = 0; i < kClips; ++i) {
        auto clip = std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
        clip->setDuration(250);
        auto range =
            std::dynamic_pointer_cast<KXTimecodeRange>(c->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        // Clip i covers frames 90000 + 250 * i to the 249th after it, and its name and reel follow
        // the same numbering. The event list is computed from the same formulas, so these lines
        // and eventList() must change together.
        range->setStartFrame(90000 + 250 * qint64(i));
        range->setEndFrameInclusive(90000 + 250 * qint64(i) + 249);
        range->setReelName(QStringLiteral("A%1").arg(i % 100, 3, 10, QLatin1Char('0')));
        clip->setTimecodeRange(range);
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
    }
    // A library that was not saved ends the run before anything is measured.
    if (!c->save()) {
        std::fprintf(stderr, "the bench library was not saved\n");
        return 2;
    }
    // Makes the manager available to the jobs. It is a local of main, so the pointer is taken back
    // below, once the controller is gone.
    KXJobsModelAccess::setModelManager(&manager);
    auto selection = std::make_shared<KXSelectionController>(context);
    selection->setCurrentProject(project);
    selection->setCurrentFolder(bin);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The order matters: stored values are removed first, then the panel's defaults are set up,
    // and the two choices of this benchmark go on top. Clip name matching starts off so that
    // turning it on later is a real change.
    for (const QString& key : KXEDLPanelSettings::keys())
        defaults.removeObjectForKey(key);
    KXEDLPanelSettings::initUserDefaults();
    defaults.setBool(true, QStringLiteral("matchReelname"));
    defaults.setBool(false, QStringLiteral("matchClipname"));

    const QString list = QDir(folder).filePath(QStringLiteral("stall.edl"));
    {
        // The inner block closes the file, which also writes out what is still buffered, before
        // the panel opens it by its path.
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly) || file.write(eventList()) < 0)
            return 2;
    }
    auto controller = KXNIBController::create<KXImportEDLController>(selection);
    if (!controller)
        return 2;
    // Opening the panel is part of the measured work, so the time spent reading the list on the
    // main thread counts as well.
    const double first = longestStall(*controller, [&] { controller->openEDLPanelForPath(list); });
    qint64 matched = 0;
    // Counts events with at least one clip, not the clips found, so the figure compares directly
    // with the number of events.
    for (const KXImportEDLController::Row& row : controller->rows())
        matched += row.numberFoundClips > 0 ? 1 : 0;
    std::printf("%d events over %d clips: %lld matched, longest stall of the first pass %.1f ms\n", kEvents, kClips,
                static_cast<long long>(matched), first);
    // Only the default is changed here; the controller is not called. The measurement then waits
    // for the pass that the change sets off.
    const double restarted = longestStall(*controller, [&] { defaults.setBool(true, QStringLiteral("matchClipname")); });
    std::printf("pass restarted by a setting: longest stall %.1f ms\n", restarted);
    // The controller goes first, while the model manager is still set, and the folder with the
    // library is removed last.
    controller.reset();
    KXJobsModelAccess::setModelManager(nullptr);
    QDir(folder).removeRecursively();

    bool holds = korvaneBenchGoal("longest main-thread stall during an EDL panel pass", first, "<=", 50.0, " ms");
    // The goal is evaluated ahead of holds, so both stalls are reported whatever the first result
    // was.
    holds = korvaneBenchGoal("longest main-thread stall during a restarted EDL panel pass", restarted, "<=", 50.0, " ms") &&
            holds;
    return holds ? 0 : 1;
}
