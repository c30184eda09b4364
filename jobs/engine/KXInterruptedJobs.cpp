/*
 * Closes off the work that a library still shows as running or queued after its program ended.
 * abortInterruptedJobs() first collects the unfinished tasks and the jobs concerned without
 * changing them, then fails the tasks, then updates the jobs, all inside one named transaction on
 * the caller's context. The jobs come last because their state follows their tasks. The counts and
 * names go into a report, whose text() gives the line that is logged.
 */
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
#include <algorithm>

namespace {
QList<KPManagedObjectRef> kxInterruptedInState(const QString& entity, const KXWorkStateRef& state,
                                               KDManagedObjectContext* context)
{
    const KPPredicateRef inState =
        KPPredicate::predicateWithFormat(QStringLiteral("stateIdentifier == %@"), {state->identifier()});
    // A fetch that gives no list counts as one without objects, so the other states are still
    // handled.
    return KDFetchUtility::allObjectsForEntity(entity, inState, context).value_or(QList<KPManagedObjectRef>());
}

// Started, scheduled and unscheduled work was running or queued when the last program ended:
// nothing resumes it after a restart, and a run killed before its start was saved shows only
// the scheduled state though its tool had begun.
QList<KPManagedObjectRef> kxInterrupted(const QString& entity, KDManagedObjectContext* context)
{
    QList<KPManagedObjectRef> objects;
    for (const KXWorkStateRef& state :
         {KXWorkState::startedWorkState(), KXWorkState::scheduledWorkState(), KXWorkState::unscheduledWorkState()})
        objects += kxInterruptedInState(entity, state, context);
    return objects;
}
} // namespace

QString KXInterruptedJobsReport::text() const
{
    if (isEmpty())
        return QString();
    // With abortedJobs 1, endedJobs 1 and abortedTasks 3 the line speaks of 2 jobs and 3 tasks,
    // and the next part names the 1 ended job again on its own.
    QString line = kpFormat("The library's last program ended during %i job(s): %i task(s) set to \"Aborted\"",
                            abortedJobs + endedJobs, abortedTasks);
    if (endedJobs > 0)
        line += kpFormat("; %i job(s) whose tasks had all finished ended", endedJobs);
    if (!unfinishedPostprocessing.isEmpty())
        line += kpFormat("; the MHL files of %@ may be incomplete", unfinishedPostprocessing.join(QStringLiteral(", ")));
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
        // A job can be reached by its own state and again through each of its tasks; the set lets
        // it in once, while the list keeps the order in which jobs were found.
        if (job && !seenJobs.contains(job.get())) {
            seenJobs.insert(job.get());
            jobs.append(job);
        }
    };
    const auto addTask = [&](const KXActivityTaskRef& task) {
        // Finished tasks are skipped, so their saved results stay as they are. An accepted task
        // brings in its job even when the job's own state was not among the fetched ones.
        if (task && !task->isFinished() && !seen.contains(task.get())) {
            seen.insert(task.get());
            tasks.append(task);
            addJob(task->job());
        }
    };
    for (const KPManagedObjectRef& object : kxInterrupted(QStringLiteral("ActivityJob"), context))
        if (auto job = std::dynamic_pointer_cast<KXActivityJob>(object)) {
            addJob(job);
            for (const KXActivityTaskRef& task : job->children())
                addTask(task);
        }
    for (const KPManagedObjectRef& object : kxInterrupted(QStringLiteral("ActivityTask"), context))
        addTask(std::dynamic_pointer_cast<KXActivityTask>(object));

    const auto listBundles = [&](const KXCopyTaskRef& copy) {
        for (const KXCopyBundleRef& bundle : KXCopyJobOperation::copyBundlesForCopyTask(copy))
            if (bundle->bundleExists() && !report.leftoverBundles.contains(bundle->bundlePath()))
                report.leftoverBundles.append(bundle->bundlePath());
    };
    // One map serves all the tasks, so they share the same finish date.
    const QVariantMap aborted{{KXActivityTaskStatusIsFailed, true},
                              {KXActivityTaskStatusFinishDate, QDateTime::currentDateTime()},
                              {KXActivityTaskStatusError, QStringLiteral("Aborted: the program ended while the task ran")},
                              {KXActivityTaskStatusShortError, QStringLiteral("Aborted")}};
    for (const KXActivityTaskRef& task : tasks) {
        KXTaskDispatchStrategy::handleStatusUpdate(aborted, task.get());
        ++report.abortedTasks;
        if (auto copy = std::dynamic_pointer_cast<KXCopyTask>(task))
            listBundles(copy);
    }
    for (const KXActivityJobRef& job : jobs) {
        // Tells a job that lost tasks from one whose tasks had all finished; this decides below
        // which of the two counts the job goes to.
        const bool tasksAborted =
            std::any_of(tasks.cbegin(), tasks.cend(), [&](const KXActivityTaskRef& task) { return task->job() == job; });
        // A job whose tasks had all finished waited only for its post-processing (the MHL
        // files), which ended with the program: nothing else would ever end it.
        if (job->allSubtasksAreFinished() && job->waitForPostprocessing().value_or(false)) {
            job->setWaitForPostprocessing(false);
            report.unfinishedPostprocessing.append(job->name().isEmpty() ? job->uid() : job->name());
        }
        KXJobDispatchStrategy::handleStatusUpdateOfJob(*job);
        // A job still unfinished after its update goes into neither count. Once finished, a job
        // with one aborted and two finished tasks adds 1 to abortedJobs, and one with three
        // finished tasks adds 1 to endedJobs.
        if (job->isFinished())
            ++(tasksAborted ? report.abortedJobs : report.endedJobs);
    }
    context->endTransaction(transaction);
    if (!report.isEmpty())
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, report.text());
    return report;
}
