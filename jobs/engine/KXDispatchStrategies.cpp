/*
 * Carries progress from single tasks up to their job. A status dictionary is first written onto a
 * task entity; the job's state, dates and progress are then derived afresh from its child tasks,
 * with nothing cached here between calls. Hence a task has to be updated before its job is.
 * Notification, usage counter and success follow-up hang on the change of state, so updating a job
 * again without one just refreshes its progress.
 */
#include "jobs/engine/KXDispatchStrategies.h"

#include "jobs/engine/KXHeraldNotifier.h"
#include "jobs/engine/KXJobsLog.h"
#include "jobs/engine/KXJobsModelAccess.h"
#include "logging/KLUsageLogger.h"
#include "logging/KULogger.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyJob.h"
#include "model/KXOffloadJob.h"
#include "model/KXRenderJob.h"
#include "model/KXVerifyJob.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFormat.h"
#include "platform/store/KPManagedObjectModel.h"

#include <algorithm>

namespace {
// A value of a property the entity may lack in this model version ("currentSpeed",
// "numberOfFrames"): stored or read only when the entity has it.
bool kxDispatchEntityHas(const KPManagedObject& object, const QString& key)
{
    // An object without an entity counts as lacking the property.
    return object.entity() && object.entity()->propertyNamed(key);
}

// Floor for a task's weight outside render jobs, so that empty and small files still move the
// job's progress. A finished task of size 0 beside an untouched one of 30000000 gives 10000000 /
// 40000000 = 0.25.
constexpr double kKXMinimumTaskWeight = 10000000.0;

// A job date derived from tasks that have none is stored as no date, never as an invalid one.
void kxDispatchSetJobDate(KXActivityJob& job, const QString& key, const QDateTime& date)
{
    job.setValueForKey(date.isValid() ? QVariant(date) : QVariant(), key);
}
} // namespace

void KXTaskDispatchStrategy::handleStatusUpdate(const QVariantMap& status, KXActivityTask* task)
{
    if (!task)
        return;
    // Each key is looked up once: a batch applies many statuses.
    const auto valueOf = [&status](const QString& key) -> const QVariant* {
        // The pointer leads into the caller's map and must not be kept beyond this call.
        const auto found = status.constFind(key);
        return found == status.constEnd() ? nullptr : &found.value();
    };
    const auto dateOr = [&valueOf](const QString& key) {
        const QVariant* value = valueOf(key);
        // A date that is missing or can't be read falls back to the current time.
        return value && value->toDateTime().isValid() ? value->toDateTime() : QDateTime::currentDateTime();
    };
    // Any status starts an unstarted task, even one that just reports a failure or a finish, so
    // the start is recorded before the branches below end the task. A valid start date already
    // stored is kept.
    if (!task->isStarted()) {
        task->setState(KXWorkState::startedWorkState());
        if (!task->startDate().isValid())
            task->setStartDate(dateOr(KXActivityTaskStatusStartDate));
    }
    if (const QVariant* progress = valueOf(KXActivityTaskStatusProgress)) {
        const double value = progress->toFloat();
        // Progress moves forward only: with 0.5 stored, a report of 0.4 is ignored, so a late
        // status can't make it jump back. No upper limit applies here; progressOfJob clamps when
        // it reads.
        if (value > task->progress().value_or(0.0))
            task->setProgress(value);
    }
    if (const QVariant* speed = valueOf(KXActivityTaskStatusSpeed); speed && kxDispatchEntityHas(*task, QStringLiteral("currentSpeed")))
        task->setValueForKey(*speed, QStringLiteral("currentSpeed"));
    if (const QVariant* text = valueOf(KXActivityTaskStatusStatus))
        task->setStatus(text->toString());
    const QVariant* failed = valueOf(KXActivityTaskStatusIsFailed);
    // The isFailed() test keeps a repeated failure report from setting the state again.
    if (failed && failed->toBool() && !task->isFailed()) {
        task->setState(KXWorkState::finishedUnsuccessfullyWorkState());
        if (!task->finishDate().isValid())
            task->setFinishDate(dateOr(KXActivityTaskStatusFinishDate));
    }
    const QVariant* finished = valueOf(KXActivityTaskStatusIsFinished);
    // The failure is handled first and isFinished() is asked afterwards, so a status carrying both
    // flags is judged by the state the failure left.
    if (finished && finished->toBool() && !task->isFinished()) {
        task->setState(KXWorkState::finishedSuccessfullyWorkState());
        if (!task->finishDate().isValid())
            task->setFinishDate(dateOr(KXActivityTaskStatusFinishDate));
    }
    // Texts and size don't depend on the state. A status without these keys leaves the stored
    // values as they are.
    if (const QVariant* error = valueOf(KXActivityTaskStatusError))
        task->setError(error->toString());
    if (const QVariant* shortError = valueOf(KXActivityTaskStatusShortError))
        task->setShortError(shortError->toString());
    if (const QVariant* size = valueOf(KXActivityTaskStatusSize))
        task->setSize(size->toLongLong());
}

bool KXJobDispatchStrategy::handleStatusUpdateOfJob(KXActivityJob& job)
{
    const bool waits = job.waitForPostprocessing().value_or(false);
    // Stays null when no state can be decided, and the job then keeps the one it has. That happens
    // when all tasks succeeded but the job still waits for postprocessing, and when no task has
    // started and nothing is awaited. A failed task makes the job fail once all are finished, even
    // while it waits.
    KXWorkStateRef newState;
    if (job.allSubtasksAreFinished()) {
        if (job.anySubtaskIsFailed())
            newState = KXWorkState::finishedUnsuccessfullyWorkState();
        else if (!waits)
            newState = KXWorkState::finishedSuccessfullyWorkState();
    } else if (job.anySubtaskIsStarted() || waits) {
        newState = KXWorkState::startedWorkState();
    }
    bool changed = false;
    // Lets the follow-ups run once per change: a further call with the same outcome skips them.
    if (newState && newState != job.state()) {
        changed = true;
        job.setState(newState);
        if (newState == KXWorkState::startedWorkState()) {
            kxDispatchSetJobDate(job, QStringLiteral("startDate"), earliestStartDateOfJob(job));
            didStartJob(job);
        } else if (newState == KXWorkState::finishedUnsuccessfullyWorkState()) {
            kxDispatchSetJobDate(job, QStringLiteral("finishDate"), latestFinishDateOfJob(job));
            didFinishJobUnsuccessfully(job);
        } else {
            // The finish date must be stored before logUsageOfJob runs, because usageKeyOfJob
            // reads both dates from the job and gives no key without them.
            kxDispatchSetJobDate(job, QStringLiteral("finishDate"), latestFinishDateOfJob(job));
            logUsageOfJob(job);
            didFinishJobSuccessfully(job);
        }
    }
    // Runs on every call, as progress also moves between two changes of state.
    updateProgressOfJob(job);
    return changed;
}

QString KXJobDispatchStrategy::usageKeyOfJob(const KXActivityJob& job)
{
    if (!job.startDate().isValid() || !job.finishDate().isValid())
        return {};
    QString prefix = QStringLiteral("job");
    // The first match wins, so the offload test would take precedence for a job that passes both.
    if (dynamic_cast<const KXOffloadJob*>(&job))
        prefix = QStringLiteral("job.offload");
    else if (dynamic_cast<const KXCopyJob*>(&job))
        prefix = QStringLiteral("job.copy");
    const double minutes = double(job.startDate().msecsTo(job.finishDate())) / 1000.0 / 60.0;
    struct Bucket
    {
        double bound;
        const char* text;
    };
    // Bounds are inclusive upper limits in minutes and must stay ascending, since the first fit is
    // taken. A job of 90 seconds is 1.5 minutes: it exceeds 1, fits 5 and counts as 2-5. One of
    // 40.5 minutes fits none and keeps the 41+ default.
    static const Bucket kKXUsageBuckets[] = {{1, "job.durationInMinutes.0-1"},   {5, "job.durationInMinutes.2-5"},
                                             {10, "job.durationInMinutes.6-10"}, {20, "job.durationInMinutes.11-20"},
                                             {30, "job.durationInMinutes.21-30"}, {40, "job.durationInMinutes.31-40"}};
    QString bucket = QStringLiteral("job.durationInMinutes.41+");
    for (const Bucket& b : kKXUsageBuckets) {
        if (minutes <= b.bound) {
            bucket = QLatin1String(b.text);
            break;
        }
    }
    return kpFormat(QStringLiteral("%@.%@"), prefix, bucket);
}

void KXJobDispatchStrategy::logUsageOfJob(const KXActivityJob& job)
{
    const QString key = usageKeyOfJob(job);
    if (!key.isNull())
        KLUsageLogger::sharedUsageLogger().logUsageForKey(key);
}

// Weighted mean of the tasks' progress, by frames for render jobs and by size for the others. A
// render job with 100 frames done and 300 frames at 0.5 gives (100 + 150) / 400 = 0.625.
double KXJobDispatchStrategy::progressOfJob(const KXActivityJob& job)
{
    const bool render = dynamic_cast<const KXRenderJob*>(&job) != nullptr;
    double weighted = 0.0;
    double weights = 0.0;
    for (const KXActivityTaskRef& task : job.children()) {
        if (!task)
            continue;
        double weight = 0.0;
        if (render)
            weight = kxDispatchEntityHas(*task, QStringLiteral("numberOfFrames"))
                         ? task->valueForKey(QStringLiteral("numberOfFrames")).toDouble()
                         : 0.0;
        else
            weight = double(task->size().value_or(0));
        // A negative weight is logged but doesn't stop the sum; the limits below raise it.
        if (weight < 0)
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("task size < 0!"));
        // Render weights have no floor above zero, so a task without a frame count has no
        // influence on the result.
        if (render)
            weight = std::max(weight, 0.0);
        else
            weight = std::max(weight, kKXMinimumTaskWeight);
        // Tasks store progress without an upper limit; clamping keeps the mean between 0 and 1.
        const double progress = std::clamp(task->progress().value_or(0.0), 0.0, 1.0);
        weighted += weight * progress;
        weights += weight;
    }
    // With no tasks, or a render job whose tasks have no frames, the weights sum to 0 and the
    // division must be avoided.
    return weights > 0 ? weighted / weights : 0.0;
}

void KXJobDispatchStrategy::updateProgressOfJob(KXActivityJob& job)
{
    job.setProgress(progressOfJob(job));
}

void KXJobDispatchStrategy::didStartJob(KXActivityJob&) {}

void KXJobDispatchStrategy::didFinishJobSuccessfully(KXActivityJob& job)
{
    KXHeraldNotifier::sharedNotifier().postNotification(kpFormat(QStringLiteral("%@ finished"), heraldNameForJob(job)),
                                                        heraldDescriptionForJob(job),
                                                        KXHeraldNotificationNameJobFinished, nullptr);
    // When handleStatusUpdateOfJob calls, state and finish date are already set here, but the
    // job's progress is refreshed only afterwards.
    job.handleSuccess();
}

void KXJobDispatchStrategy::didFinishJobUnsuccessfully(KXActivityJob& job)
{
    // A failure ends with the notification: no usage is counted and no follow-up starts.
    KXHeraldNotifier::sharedNotifier().postNotification(kpFormat(QStringLiteral("%@ failed"), heraldNameForJob(job)),
                                                        heraldDescriptionForJob(job),
                                                        KXHeraldNotificationNameJobFailed, nullptr);
}

QString KXJobDispatchStrategy::heraldNameForJob(const KXActivityJob& job)
{
    if (dynamic_cast<const KXVerifyJob*>(&job))
        return QStringLiteral("Verify");
    if (dynamic_cast<const KXCopyJob*>(&job))
        return QStringLiteral("Copy");
    if (dynamic_cast<const KXOffloadJob*>(&job))
        return QStringLiteral("Offload");
    if (dynamic_cast<const KXRenderJob*>(&job))
        return QStringLiteral("Export");
    return QStringLiteral("Job");
}

QString KXJobDispatchStrategy::heraldDescriptionForJob(const KXActivityJob& job)
{
    const bool verify = dynamic_cast<const KXVerifyJob*>(&job) != nullptr;
    const bool copy = dynamic_cast<const KXCopyJob*>(&job) || dynamic_cast<const KXOffloadJob*>(&job);
    // Other kinds of job, such as render jobs, get a notification without a description.
    if (!verify && !copy)
        return QString();
    const QList<KXActivityTaskRef> tasks = job.children();
    qsizetype failed = 0;
    for (const KXActivityTaskRef& task : tasks)
        if (task && task->isFailed())
            ++failed;
    const QString format = verify ? QStringLiteral("Verified %1 files, %2 successful, %3 failed")
                                  : QStringLiteral("Copied %1 files, %2 successful, %3 failed");
    // Ten tasks with two failed read as 10 files, 8 successful, 2 failed.
    return format.arg(tasks.size()).arg(tasks.size() - failed).arg(failed);
}

QDateTime KXJobDispatchStrategy::earliestStartDateOfJob(const KXActivityJob& job)
{
    // Starts invalid, so the first valid date is taken whatever it is and later ones replace it
    // only when earlier. If no task has a date, the invalid result is stored as no date.
    QDateTime earliest;
    for (const KXActivityTaskRef& task : job.children())
        if (task && task->startDate().isValid() && (!earliest.isValid() || task->startDate() < earliest))
            earliest = task->startDate();
    return earliest;
}

QDateTime KXJobDispatchStrategy::latestFinishDateOfJob(const KXActivityJob& job)
{
    // Mirrors earliestStartDateOfJob, with the later date winning.
    QDateTime latest;
    for (const KXActivityTaskRef& task : job.children())
        if (task && task->finishDate().isValid() && (!latest.isValid() || task->finishDate() > latest))
            latest = task->finishDate();
    return latest;
}
