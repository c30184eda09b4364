// Applying a batch of task statuses through the work dispatcher (the strategies, one
// transaction, one save) against setting the same values by hand on the same entities in one
// transaction with one save, in the same run.
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDModelManager.h"
#include "jobs/engine/KXDispatchStrategies.h"
#include "jobs/engine/KXJobsModelAccess.h"
#include "jobs/engine/KXTask.h"
#include "jobs/engine/KXWorkDispatcher.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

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
        KXJobStates::setStateOfJob(*job, KXWorkState::scheduledWorkState());
        for (int t = 0; t < kJobEngineBenchTasksPerJob; ++t) {
            auto task = std::dynamic_pointer_cast<KXActivityTask>(
                context.insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
            task->setUid(CreateUUID());
            task->setCreationDate(QDateTime::currentDateTime());
            task->setSize(50000000);
            KXJobStates::setStateOfTask(*task, KXWorkState::scheduledWorkState());
            job->addChildrenObject(task);
            library.tasks.append(task);
        }
        library.jobs.append(job);
    }
    context.save();
    return library;
}

// The statuses of one batch: progress lines of every task in turn, rising by round.
QList<QVariantMap> jobEngineBenchStatuses(const KXJobEngineBenchLibrary& library, int count, int round)
{
    QList<QVariantMap> statuses;
    for (int i = 0; i < count; ++i) {
        const KXActivityTaskRef& task = library.tasks[i % library.tasks.size()];
        const double progress = (round * count + i + 1) / 1.0e7;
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
} // namespace

int main(int argc, char** argv)
{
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

        int round = 0;
        auto throughDispatcher = [&](int count) {
            const QList<QVariantMap> statuses = jobEngineBenchStatuses(library, count, ++round);
            for (const QVariantMap& status : statuses)
                dispatcher->processNewStatus(status);
            return korvaneBenchFastest(1, [&] { dispatcher->updateTaskTimerFired(); });
        };
        auto byHand = [&](int count) {
            const QList<QVariantMap> statuses = jobEngineBenchStatuses(library, count, ++round);
            return korvaneBenchFastest(1, [&] { jobEngineBenchByHand(*context, library, statuses); });
        };
        double dispatched100 = 1e9, dispatched1000 = 1e9, hand1000 = 1e9;
        for (int run = 0; run < 21; ++run) {
            dispatched100 = std::min(dispatched100, throughDispatcher(100));
            dispatched1000 = std::min(dispatched1000, throughDispatcher(1000));
            hand1000 = std::min(hand1000, byHand(1000));
            QCoreApplication::processEvents(); // the dispatcher's queued main-thread calls
        }
        std::printf("main thread per batch: 100 statuses %.2f ms, 1,000 statuses %.2f ms; by hand 1,000 %.2f ms\n",
                    dispatched100 * 1000, dispatched1000 * 1000, hand1000 * 1000);
        if (dispatcher->appliedBatchCount() < 15) {
            std::printf("batches were not applied\n");
            result = 1;
        }
        if (!korvaneBenchGoal("batch of 1,000 statuses against setting them by hand", dispatched1000 / hand1000, "<=",
                              1.5, "x"))
            result = 1;
        KXJobsModelAccess::setModelManager(nullptr);
    }
    QDir(folder).removeRecursively();
    return result;
}
