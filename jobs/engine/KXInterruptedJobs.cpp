#include "jobs/engine/KXInterruptedJobs.h"

#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/KXCopyBundle.h"
#include "jobs/engine/KXCopyJobOperation.h"
#include "jobs/engine/dispatch/KXDispatchStrategies.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFormat.h"

#include <QDateTime>
#include <QSet>

namespace {
QList<KPManagedObjectRef> kxInterruptedStarted(const QString& entity, KDManagedObjectContext* context)
{
    const KPPredicateRef started = KPPredicate::predicateWithFormat(QStringLiteral("stateIdentifier == %@"),
                                                                    {KXWorkState::startedWorkState()->identifier()});
    return KDFetchUtility::allObjectsForEntity(entity, started, context).value_or(QList<KPManagedObjectRef>());
}
} // namespace

QString KXInterruptedJobsReport::text() const
{
    if (isEmpty())
        return QString();
    QString line = kpFormat("The library's last program ended during %i job(s): %i task(s) set to \"Aborted\"",
                            abortedJobs, abortedTasks);
    if (!leftoverBundles.isEmpty())
        line += kpFormat("; unverified partial copies remain in %@", leftoverBundles.join(QStringLiteral(", ")));
    return line + QLatin1Char('.');
}

KXInterruptedJobsReport KXInterruptedJobs::abortInterruptedJobs(KDManagedObjectContext* context)
{
    KXInterruptedJobsReport report;
    if (!context)
        return report;
    auto transaction = context->beginTransactionWithName(QStringLiteral("abortInterruptedJobs"));
    QList<KXActivityTaskRef> tasks;
    QSet<KXActivityTask*> seen;
    QList<KXActivityJobRef> jobs;
    QSet<KXActivityJob*> seenJobs;
    const auto addJob = [&](const KXActivityJobRef& job) {
        if (job && !seenJobs.contains(job.get())) {
            seenJobs.insert(job.get());
            jobs.append(job);
        }
    };
    const auto addTask = [&](const KXActivityTaskRef& task) {
        if (task && !task->isFinished() && !seen.contains(task.get())) {
            seen.insert(task.get());
            tasks.append(task);
            addJob(task->job());
        }
    };
    for (const KPManagedObjectRef& object : kxInterruptedStarted(QStringLiteral("ActivityJob"), context))
        if (auto job = std::dynamic_pointer_cast<KXActivityJob>(object)) {
            addJob(job);
            for (const KXActivityTaskRef& task : job->children())
                addTask(task);
        }
    for (const KPManagedObjectRef& object : kxInterruptedStarted(QStringLiteral("ActivityTask"), context))
        addTask(std::dynamic_pointer_cast<KXActivityTask>(object));

    const QVariantMap aborted{{KXActivityTaskStatusIsFailed, true},
                              {KXActivityTaskStatusFinishDate, QDateTime::currentDateTime()},
                              {KXActivityTaskStatusError, QStringLiteral("Aborted: the program ended while the task ran")},
                              {KXActivityTaskStatusShortError, QStringLiteral("Aborted")}};
    for (const KXActivityTaskRef& task : tasks) {
        KXTaskDispatchStrategy::handleStatusUpdate(aborted, task.get());
        ++report.abortedTasks;
        if (auto copy = std::dynamic_pointer_cast<KXCopyTask>(task))
            for (const KXCopyBundleRef& bundle : KXCopyJobOperation::copyBundlesForCopyTask(copy))
                if (bundle->bundleExists())
                    report.leftoverBundles.append(bundle->bundlePath());
    }
    for (const KXActivityJobRef& job : jobs) {
        KXJobDispatchStrategy::handleStatusUpdateOfJob(*job);
        if (job->isFailed())
            ++report.abortedJobs;
    }
    context->endTransaction(transaction);
    if (!report.isEmpty())
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, report.text());
    return report;
}
