// The work information area. One work-state update (the four counts and lists, the progress sum,
// the colours) over a library of 10,000 finished jobs with 200,000 tasks, against the same counts
// and lists fetched by hand-written prepared queries on the same store; and one item refresh with
// 50 running jobs (the lists fetched again, the items reconciled, the third lines built), against
// a hand-written loop that builds the same 50 third lines. Measured in the same run.
#include "app/activity/KXStatusJobViewController.h"
#include "app/activity/KXStatusProgressViewController.h"
#include "app/activity/KXWorkInformationViewController.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/strings/KUStringDuration.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXWorkStateController.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/KXWorkState.h"
#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/testing/KXTestMainBrowser.h"
#include "shared/shell/testing/KXTestPlaybackController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>

namespace {
constexpr int kInformationBenchFinished = 10000;
constexpr int kInformationBenchTasks = 20;
constexpr int kInformationBenchRunning = 50;

// One job to be written; its tasks take over the same state, progress and dates.
struct InformationBenchJob
{
    QString state;
    bool read;
    // A value of 1.0 or more also gives the job and its tasks a finish date.
    double progress;
    int startedSecondsAgo;
};

// A library of the jobs, each with its tasks, written by a manager of its own and closed, so that
// the measured one starts with nothing in memory.
QString informationBenchLibrary(const QString& name, const QList<InformationBenchJob>& jobs)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("information-bench"));
    const QString path = QDir(folder).filePath(name);
    KDModelManager manager(path, KPManagedObjectModel::installedModelFilePaths().last());
    const KDManagedObjectContextRef context =
        manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    // Taken once, so that the ages of all jobs count from the same instant however long the
    // writing takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int index = 0;
    for (const InformationBenchJob& sample : jobs) {
        auto job =
            std::dynamic_pointer_cast<KXActivityJob>(context->insertNewObjectForEntityForName(QStringLiteral("CopyJob")));
        // The index is raised here and read by the lines after it, so numbering starts at 1: the
        // first job is "Copy Card 1 to Shuttle" with the uid "job-1".
        job->setName(QStringLiteral("Copy Card %1 to Shuttle").arg(++index));
        job->setUid(QStringLiteral("job-%1").arg(index));
        job->setStateIdentifier(sample.state);
        job->setReadFlag(sample.read);
        job->setProgress(sample.progress);
        job->setStartDate(now.addSecs(-sample.startedSecondsAgo));
        if (sample.progress >= 1.0)
            job->setFinishDate(now.addSecs(-sample.startedSecondsAgo + 45));
        for (int t = 0; t < kInformationBenchTasks; ++t) {
            auto task = std::dynamic_pointer_cast<KXActivityTask>(
                context->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
            task->setName(
                QStringLiteral("A%1C%2.mov").arg(index % 900, 3, 10, QLatin1Char('0')).arg(t, 3, 10, QLatin1Char('0')));
            task->setStateIdentifier(sample.state);
            if (sample.state == KXWorkState::finishedUnsuccessfullyWorkState()->identifier())
                task->setError(QStringLiteral("Read error"));
            task->setProgress(sample.progress);
            task->setStartDate(job->startDate());
            if (sample.progress >= 1.0)
                task->setFinishDate(job->finishDate());
            task->setJob(job);
        }
    }
    // A failed save is reported but does not stop the bench; the path is returned in either case.
    KPError error;
    if (!context->save(&error))
        std::printf("the library %s could not be saved: %s\n", qPrintable(name), qPrintable(error.description()));
    return path;
}

// The area over a library: its own selection controller, browser and player.
struct InformationBenchArea
{
    explicit InformationBenchArea(const QString& path)
        : manager(path, KPManagedObjectModel::installedModelFilePaths().last()),
          context(manager.registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext")))
    {
        // Comes before the selection controller and the area are made, so that code reaching the
        // library through the model access finds this manager.
        KXJobsModelAccess::setModelManager(&manager);
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        area = std::make_unique<KXWorkInformationViewController>(
            KXWorkInformationViewController::Services{selection, &browser, &player, nullptr});
    }
    ~InformationBenchArea()
    {
        // Taken down in the reverse order of the constructor: the area, which was given the
        // selection controller and pointers to the browser and the player, goes first. The global
        // pointer is cleared last, before the manager it points to is destroyed with the members.
        area.reset();
        selection.reset();
        KXJobsModelAccess::setModelManager(nullptr);
    }
    // The order of the members is also the order of their construction: the context is registered
    // with the manager, so the manager has to come first, and it is destroyed after the context.
    KDModelManager manager;
    KDManagedObjectContextRef context;
    std::shared_ptr<KXSelectionController> selection;
    KXTestMainBrowser browser;
    KXTestPlaybackController player;
    std::unique_ptr<KXWorkInformationViewController> area;
};

// The four counts and lists by prepared queries on the store's file, with the progress sum.
struct InformationBenchQueries
{
    explicit InformationBenchQueries(const QString& path)
    {
        // Opened for reading alone, so the comparison cannot change the library the area is
        // working on. SQLite expects the path in UTF-8.
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ZACTIVITYJOB WHERE ZSTATEIDENTIFIER = ?", -1, &queued, nullptr);
        // Selects the progress as its second column, which the sum depends on. The queued
        // statement needs just a number and lets SQLite count; here the rows are walked one by
        // one, as a list would be.
        sqlite3_prepare_v2(db, "SELECT Z_PK, ZPROGRESS FROM ZACTIVITYJOB WHERE ZSTATEIDENTIFIER = ?", -1, &running, nullptr);
        sqlite3_prepare_v2(db, "SELECT Z_PK FROM ZACTIVITYJOB WHERE ZSTATEIDENTIFIER = ? AND ZREADFLAG = 0", -1, &unread,
                           nullptr);
    }
    ~InformationBenchQueries()
    {
        // Statements have to be finalized before the connection is closed, or sqlite3_close
        // refuses with a busy result. Finalizing a null statement does nothing.
        for (sqlite3_stmt* statement : {queued, running, unread})
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    // Steps through the matching rows and returns how many there were. Pass a progress pointer
    // with the running statement alone, because the unread one has no second column to read. The
    // sum is added to what the pointer already holds.
    static int rows(sqlite3_stmt* statement, const QByteArray& state, double* progress = nullptr)
    {
        // A statement that has been stepped must be reset before it takes a new value. This is
        // what lets the unread statement serve the failed and then the successful jobs.
        sqlite3_reset(statement);
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so the bytes must
        // outlive the stepping; the callers pass members of this struct. Parameters count from 1,
        // while the columns read below count from 0.
        sqlite3_bind_text(statement, 1, state.constData(), int(state.size()), SQLITE_STATIC);
        int count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++count;
            if (progress)
                *progress += sqlite3_column_double(statement, 1);
        }
        return count;
    }
    // Returns the four counts added up and sets the progress sum, replacing its old value. For the
    // history library that is 20 scheduled + 5 running + 30 failed + 180 successful = 235, with a
    // progress of 0.1 + 0.2 + 0.3 + 0.4 + 0.5 = 1.5.
    quint64 fetch(float& progressSum)
    {
        sqlite3_reset(queued);
        sqlite3_bind_text(queued, 1, scheduledState.constData(), int(scheduledState.size()), SQLITE_STATIC);
        // A count query yields a single row, even when nothing matches; zero is the fallback if
        // the step gives no row.
        const quint64 scheduled = sqlite3_step(queued) == SQLITE_ROW ? quint64(sqlite3_column_int64(queued, 0)) : 0;
        double progress = 0;
        const int started = rows(running, startedState, &progress);
        const int failed = rows(unread, failedState);
        const int succeeded = rows(unread, succeededState);
        progressSum = float(progress);
        return scheduled + quint64(started + failed + succeeded);
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* queued = nullptr;
    sqlite3_stmt* running = nullptr;
    sqlite3_stmt* unread = nullptr;
    // Converted once and kept as members: the conversion stays out of the timing, and the bytes
    // live as long as the statements they are bound to.
    const QByteArray scheduledState = KXWorkState::scheduledWorkState()->identifier().toUtf8();
    const QByteArray startedState = KXWorkState::startedWorkState()->identifier().toUtf8();
    const QByteArray failedState = KXWorkState::finishedUnsuccessfullyWorkState()->identifier().toUtf8();
    const QByteArray succeededState = KXWorkState::finishedSuccessfullyWorkState()->identifier().toUtf8();
};

// The third lines of the running jobs, written out by hand.
qsizetype informationBenchThirdLines(const QList<KXActivityJobRef>& jobs)
{
    qsizetype length = 0;
    for (const KXActivityJobRef& job : jobs) {
        const double remaining = job->remainingTime();
        // A remaining time that is infinite or not a number cannot be put into words as a
        // duration, so such a job gets the fixed text.
        const QString line =
            std::isfinite(remaining)
                ? QStringLiteral("Finished in %1").arg(KUStringDuration::humanReadableStringForTimeInterval(remaining))
                : QStringLiteral("Calculating.");
        length += line.size();
    }
    return length;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString succeeded = KXWorkState::finishedSuccessfullyWorkState()->identifier();
    const QString failed = KXWorkState::finishedUnsuccessfullyWorkState()->identifier();
    const QString started = KXWorkState::startedWorkState()->identifier();
    const QString scheduled = KXWorkState::scheduledWorkState()->identifier();
    qsizetype sink = 0;

    // 10,000 finished jobs (one in seven failed; 210 unread: 30 failed, 180 successful), 5 running, 20 queued.
    QList<InformationBenchJob> history;
    for (int i = 0; i < kInformationBenchFinished; ++i)
        history.append({i % 7 == 0 ? failed : succeeded, i >= 210, 1.0, 86400 - i * 8});
    for (int i = 0; i < 5; ++i)
        history.append({started, true, 0.1 * (i + 1), 600});
    for (int i = 0; i < 20; ++i)
        history.append({scheduled, true, 0, 0});
    const QString historyPath = informationBenchLibrary(QStringLiteral("History.kxdb"), history);
    bool updateOk = false;
    {
        InformationBenchArea bench(historyPath);
        InformationBenchQueries queries(historyPath);
        float handProgress = 0;
        // Fetched before the timing as the reference total, which the area's own counts have to
        // equal at the end.
        const quint64 handTotal = queries.fetch(handProgress);
        KXStatusProgressViewController& bars = *bench.area->progressViewController();
        // One update before anything is read, so that the bars hold this library's counts. It also
        // keeps the first pass over a fresh store out of the measured rounds.
        bench.area->workStateControllerDidUpdate();
        const quint64 areaTotal =
            bars.scheduledJobsCount() + bars.runningJobsCount() + bars.failedJobsCount() + bars.successfulJobsCount();
        std::printf("history library: %d finished jobs with %d tasks; scheduled %u, running %u (progress %.2f), "
                    "unread failed %u, unread successful %u (hand-written total %llu, progress %.2f)\n",
                    kInformationBenchFinished, kInformationBenchFinished * kInformationBenchTasks, bars.scheduledJobsCount(),
                    bars.runningJobsCount(), bars.runningJobProgress(), bars.failedJobsCount(), bars.successfulJobsCount(),
                    static_cast<unsigned long long>(handTotal), handProgress);
        const double byHand = korvaneBenchFastest(20, [&] {
            float progress = 0;
            sink += qsizetype(queries.fetch(progress));
        });
        const double update = korvaneBenchFastest(20, [&] {
            bench.area->workStateControllerDidUpdate();
            sink += bars.failedJobsCount();
        });
        // Where the time goes: the colours alone, and the work-state controller's fetches.
        const double colours = korvaneBenchFastest(20, [&] { bench.area->colorizeViews(); });
        KXWorkStateController& state = KXWorkStateController::sharedController();
        const double fetches = korvaneBenchFastest(20, [&] {
            // The four groups that the prepared queries cover, fetched without the views, to show
            // how much of an update is spent in the store.
            sink += qsizetype(state.queuedJobsCount()) + state.runningJobs().size() + state.unreadFailedJobs().size() +
                    state.unreadSuccessfulJobs().size();
        });
        // Lets events posted by the updates be handled while the area still exists.
        QApplication::processEvents();
        std::printf("per update: prepared queries %.3f ms, work-state update %.3f ms (its colours %.3f ms, the "
                    "work-state controller's fetches %.3f ms) (%lld)\n",
                    byHand * 1000, update * 1000, colours * 1000, fetches * 1000, qlonglong(sink % 7));
        // The goal stands before the comparison of the totals, so it is evaluated even when they
        // differ. Both must hold, since a quick update with wrong counts is no result.
        updateOk = korvaneBenchGoal("work-state update over 10,000 finished jobs / prepared queries of the same counts",
                                    update / byHand, "<=", 2.0, "x") &&
                   areaTotal == handTotal;
    }

    // 50 running jobs, 20 tasks each, at different stages.
    QList<InformationBenchJob> running;
    for (int i = 0; i < kInformationBenchRunning; ++i)
        running.append({started, true, 0.1 + 0.016 * i, 60 + 30 * i});
    const QString runningPath = informationBenchLibrary(QStringLiteral("Running.kxdb"), running);
    bool refreshOk = false;
    {
        InformationBenchArea bench(runningPath);
        KXStatusJobViewController& jobs = *bench.area->jobViewController();
        // The first refresh offers every job; the view accepts one per batch, so the items are all
        // there after 50 refreshes and later ones change them in place. Each batch is applied
        // through the view's background queue: waited for by time, since on a loaded machine its
        // thread may not have run when the main loop has nothing left to do.
        for (int i = 0; i < kInformationBenchRunning + 5 && jobs.detailViewItems().size() < kInformationBenchRunning; ++i) {
            bench.area->updateJobDetailViewItems();
            const QDeadlineTimer deadline(5000);
            // Round i waits for item i + 1: the first goes on as soon as there is one item. After
            // five seconds it gives up, so a batch that never arrives cannot hang the bench.
            while (jobs.detailViewItems().size() <= i && !deadline.hasExpired()) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                // The short sleep leaves the processor to the background thread, which this loop
                // would otherwise compete with.
                QThread::msleep(1);
            }
        }
        // Fetched once, so that the hand-written loop and the reconciliation below work on the
        // same jobs and neither pays for a fetch.
        const QList<KXActivityJobRef> runningJobs = KXWorkStateController::sharedController().runningJobs();
        const double byHand = korvaneBenchFastest(20, [&] { sink += informationBenchThirdLines(runningJobs); });
        const double refresh = korvaneBenchFastest(20, [&] {
            bench.area->updateJobDetailViewItems();
            sink += jobs.detailViewItems().size();
        });
        // Where the time goes: the reconciliation of the fetched jobs alone, and the lists' fetches.
        const QDateTime now = KXClock::currentDateTimeUtc().toLocalTime();
        const double reconcile = korvaneBenchFastest(
            20, [&] { KXWorkInformationViewController::updateJobDetailViewItems(jobs, runningJobs, now); });
        KXWorkStateController& state = KXWorkStateController::sharedController();
        // The lists of one item refresh. No job in this library has failed, so the first is empty
        // here and costs its query alone.
        const double fetches =
            korvaneBenchFastest(20, [&] { sink += state.unreadFailedJobs().size() + state.runningJobs().size(); });
        QApplication::processEvents();
        std::printf("item refresh: %lld items; hand-written third lines %.3f ms, item refresh %.3f ms (the "
                    "reconciliation %.3f ms, the fetches %.3f ms) (%lld)\n",
                    qlonglong(jobs.detailViewItems().size()), byHand * 1000, refresh * 1000, reconcile * 1000,
                    fetches * 1000, qlonglong(sink % 7));
        refreshOk = korvaneBenchGoal("item refresh of 50 running jobs / hand-written loop of their third lines",
                                     refresh / byHand, "<=", 2.0, "x") &&
                    jobs.detailViewItems().size() == kInformationBenchRunning;
    }
    // Each half has its own flag, so a miss in the first does not keep the second from being
    // measured and printed.
    return updateOk && refreshOk ? 0 : 1;
}
