// Applying a batch of task statuses through the work dispatcher (the strategies, one
// transaction, one save) against setting the same values by hand on the same entities in one
// transaction with one save, in the same run; and four fake tools printing 1,000 progress lines
// a second each through their job operations (the test job kind) for 20 seconds.
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXDispatchStrategies.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tests/KXJobEngineTestSupport.h"
#include "jobs/engine/tools/KXTask.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr int kJobEngineBenchJobs = 2;
constexpr int kJobEngineBenchTasksPerJob = 10;

class KXJobEngineBenchNoTimer : public KXWorkDispatcherTimer
{
public:
    void invalidate() override {}
};

struct KXJobEngineBenchLibrary
{
    QList<KXActivityJobRef> jobs;
    QList<KXActivityTaskRef> tasks;
};

KXJobEngineBenchLibrary jobEngineBenchMakeLibrary(KDManagedObjectContext& context)
{
    KXJobEngineBenchLibrary library;
    for (int j = 0; j < kJobEngineBenchJobs; ++j) {
        auto job = std::dynamic_pointer_cast<KXActivityJob>(context.insertNewObjectForEntityForName(QStringLiteral("CopyJob")));
        job->setUid(CreateUUID());
        job->setCreationDate(QDateTime::currentDateTime());
        job->setState(KXWorkState::scheduledWorkState());
        for (int t = 0; t < kJobEngineBenchTasksPerJob; ++t) {
            auto task = std::dynamic_pointer_cast<KXActivityTask>(
                context.insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
            task->setUid(CreateUUID());
            task->setCreationDate(QDateTime::currentDateTime());
            task->setSize(50000000);
            task->setState(KXWorkState::scheduledWorkState());
            job->addChildrenObject(task);
            library.tasks.append(task);
        }
        library.jobs.append(job);
    }
    context.save();
    return library;
}

// The statuses of one batch: progress lines of every task in turn, each above every earlier one
// (of any batch, by hand or dispatched), so that every batch changes values and saves.
QList<QVariantMap> jobEngineBenchStatuses(const KXJobEngineBenchLibrary& library, int count, qint64* sequence)
{
    QList<QVariantMap> statuses;
    for (int i = 0; i < count; ++i) {
        const KXActivityTaskRef& task = library.tasks[i % library.tasks.size()];
        const double progress = double(++*sequence) / 1.0e7;
        statuses.append({{KXActivityTaskStatusUUID, task->uid()},
                         {KXActivityTaskStatusProgress, progress},
                         {KXActivityTaskStatusStatus, QStringLiteral("Copying")}});
    }
    return statuses;
}

// The same values set by hand, on entities already at hand.
void jobEngineBenchByHand(KDManagedObjectContext& context, const KXJobEngineBenchLibrary& library,
                          const QList<QVariantMap>& statuses)
{
    KDManagedObjectTransactionRef transaction = context.beginTransactionWithName(QString());
    for (int i = 0; i < statuses.size(); ++i) {
        const KXActivityTaskRef& task = library.tasks[i % library.tasks.size()];
        task->setProgress(statuses[i].value(KXActivityTaskStatusProgress).toDouble());
        task->setStatus(statuses[i].value(KXActivityTaskStatusStatus).toString());
    }
    for (const KXActivityJobRef& job : library.jobs)
        KXJobDispatchStrategy::updateProgressOfJob(*job);
    context.endTransaction(transaction);
}
// The progress-processing queues' largest backlog and the dispatcher's applications while four
// tools run; false when a job did not finish.
bool jobEngineBenchStreams(int seconds, qsizetype* largestBacklog, double* applicationsPerSecond, quint64* statuses)
{
    KXEngineLibrary library;
    kxEngineRegisterTestJobKind({});
    KXEngineTestJobOperation::setToolLines(seconds * 1000);
    KXWorkDispatcher& dispatcher = KXWorkDispatcher::sharedDispatcher();
    KPOperationQueue jobs;
    jobs.setMaxConcurrentOperationCount(4);
    QList<std::shared_ptr<KXEngineTestJobOperation>> operations;
    for (int i = 0; i < 4; ++i) {
        auto job = library.makeJob(QStringLiteral("CopyJob"), QStringLiteral("CopyTask"), {QStringLiteral("lines")});
        operations.append(std::make_shared<KXEngineTestJobOperation>(*job));
    }
    const quint64 appliedBefore = dispatcher.appliedBatchCount();
    QElapsedTimer clock;
    clock.start();
    for (const auto& operation : operations)
        jobs.addOperation(operation);
    *largestBacklog = 0;
    bool done = false;
    while (!done && clock.elapsed() < (seconds + 30) * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        done = true;
        for (const auto& operation : operations) {
            *largestBacklog = std::max(*largestBacklog, operation->progressProcessingQueue().operationCount());
            done = done && operation->isFinished();
        }
    }
    const double elapsed = clock.elapsed() / 1000.0;
    *applicationsPerSecond = double(dispatcher.appliedBatchCount() - appliedBefore) / elapsed;
    *statuses = quint64(seconds) * 1000 * 4;
    dispatcher.updateTaskTimerFired();
    return done;
}
} // namespace

int main(int argc, char** argv)
{
    // Finished jobs post desktop notifications and the notifier writes its default: neither
    // reaches the user's desktop or settings.
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-jobengine-bench-XXXXXX";
    if (!mkdtemp(home.data()))
        return 1;
    setenv("XDG_CONFIG_HOME", home.constData(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-korvane-bench-bus", 1);
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("jobengine-bench"));
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    if (models.isEmpty()) {
        std::printf("no installed library model\n");
        return 1;
    }
    int result = 0;
    {
        KDModelManager manager(QDir(folder).filePath(QStringLiteral("Library.kxdb")), models.last());
        KDManagedObjectContextRef context =
            manager.registerNewManagedObjectContextWithName(KXJobsModelAccess::KXMainContextName);
        KXJobsModelAccess::setModelManager(&manager);
        const KXJobEngineBenchLibrary library = jobEngineBenchMakeLibrary(*context);
        auto dispatcher = std::make_shared<KXWorkDispatcher>(
            [] { return qint64(0); }, // a stopped clock: only the timer (called here) applies
            [](double, std::function<void()>) { return std::make_shared<KXJobEngineBenchNoTimer>(); });
        dispatcher->processNewStatus({}); // the first status's immediate application, out of the way
        dispatcher->updateTaskTimerFired();

        qint64 sequence = 0;
        auto throughDispatcher = [&](int count) {
            const QList<QVariantMap> statuses = jobEngineBenchStatuses(library, count, &sequence);
            for (const QVariantMap& status : statuses)
                dispatcher->processNewStatus(status);
            return korvaneBenchFastest(1, [&] { dispatcher->updateTaskTimerFired(); });
        };
        auto byHand = [&](int count) {
            const QList<QVariantMap> statuses = jobEngineBenchStatuses(library, count, &sequence);
            return korvaneBenchFastest(1, [&] { jobEngineBenchByHand(*context, library, statuses); });
        };
        // Both sides end in the same save, whose syncs dominate and vary with the disk's load
        // from one batch to the next: the goal's figure is the median of the ratios of batches
        // measured side by side (in turn first), the fastest of each is printed beside it.
        double dispatched100 = 1e9, dispatched1000 = 1e9, hand1000 = 1e9;
        std::vector<double> sideBySide;
        for (int run = 0; run < 21; ++run) {
            dispatched100 = std::min(dispatched100, throughDispatcher(100));
            double dispatched = 0, hand = 0;
            if (run % 2 == 0) {
                dispatched = throughDispatcher(1000);
                hand = byHand(1000);
            } else {
                hand = byHand(1000);
                dispatched = throughDispatcher(1000);
            }
            dispatched1000 = std::min(dispatched1000, dispatched);
            hand1000 = std::min(hand1000, hand);
            sideBySide.push_back(dispatched / hand);
            QCoreApplication::processEvents(); // the dispatcher's queued main-thread calls
        }
        std::sort(sideBySide.begin(), sideBySide.end());
        const double median = sideBySide[sideBySide.size() / 2];
        std::printf("main thread per batch: 100 statuses %.2f ms, 1,000 statuses %.2f ms; by hand 1,000 %.2f ms "
                    "(fastest of 21; their ratio %.2fx)\n",
                    dispatched100 * 1000, dispatched1000 * 1000, hand1000 * 1000, dispatched1000 / hand1000);
        if (dispatcher->appliedBatchCount() < 15) {
            std::printf("batches were not applied\n");
            result = 1;
        }
        if (!korvaneBenchGoal("batch of 1,000 statuses against setting them by hand", median, "<=", 1.5, "x"))
            result = 1;
        KXJobsModelAccess::setModelManager(nullptr);
    }
    QDir(folder).removeRecursively();

    const int seconds = qEnvironmentVariableIntValue("KORVANE_BENCH_STREAM_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("KORVANE_BENCH_STREAM_SECONDS")
                            : 20;
    qsizetype backlog = 0;
    double perSecond = 0;
    quint64 statuses = 0;
    if (!jobEngineBenchStreams(seconds, &backlog, &perSecond, &statuses)) {
        std::printf("the streaming jobs did not finish\n");
        return 1;
    }
    std::printf("four tools, %d s, %llu progress statuses: largest progress-queue backlog %lld statuses, "
                "%.2f applications a second\n",
                seconds, (unsigned long long)statuses, (long long)backlog, perSecond);
    // Behind means more than a second of one tool's lines waiting.
    if (!korvaneBenchGoal("largest progress-queue backlog", double(backlog), "<=", 1000.0, " statuses"))
        result = 1;
    if (!korvaneBenchGoal("dispatcher applications a second", perSecond, "<=", 2.2))
        result = 1;
    QDir(QString::fromUtf8(home)).removeRecursively();
    return result;
}
