/*
 * Carries task statuses into the model: from a status dictionary to a task, and from the tasks to
 * their job. KXTaskStatusValues finds the known keys, and KXTaskDispatchStrategy writes them to
 * the task, or KXTaskStatusRun first folds several plain statuses into one write.
 * KXJobDispatchStrategy then reads the children of a job and picks its state; on a change to a
 * finished state it stores the dates first, since the usage counter is computed from them, and
 * then posts the notification. The tasks must be up to date before their job is derived.
 */
#include "jobs/engine/dispatch/KXDispatchStrategies.h"

#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"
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
#include "platform/core/KPKeyExtensions.h"
#include "platform/store/KPManagedObjectModel.h"

#include <algorithm>
#include <cmath>

namespace {
// A value of a property the entity may lack in this model version ("currentSpeed",
// "numberOfFrames"): stored or read only when the entity has it.
bool kxDispatchEntityHas(const KPManagedObject& object, const QString& key)
{
    return object.entity() && object.entity()->propertyNamed(key);
}

// A render task's frame count: stored, or computed by the key the library services add.
double kxDispatchTaskFrames(const KXActivityTask& task)
{
    // With neither a stored nor a computed count the task gets 0 frames and so no weight in the
    // render job's progress.
    const QString key = QStringLiteral("numberOfFrames");
    QVariant frames;
    if (kxDispatchEntityHas(task, key))
        frames = task.valueForKey(key);
    else if (!KPKeyExtensions::valueForKey(task, key, frames))
        return 0.0;
    return frames.toDouble();
}

// Lower bound for the weight of a task outside render jobs, so that tiny files and files without a
// size still move the progress.
constexpr double kKXMinimumTaskWeight = 10000000.0;

// A job date derived from tasks that have none is stored as no date, never as an invalid one.
void kxDispatchSetJobDate(KXActivityJob& job, const QString& key, const QDateTime& date)
{
    job.setValueForKey(date.isValid() ? QVariant(date) : QVariant(), key);
}
} // namespace

KXTaskStatusValues::KXTaskStatusValues(const QVariantMap& status)
{
    // The keys of statuses made from the constants share their text: a pointer comparison
    // settles most of them.
    const auto is = [](const QString& key, const QString& constant) {
        return key.size() == constant.size() && (key.constData() == constant.constData() || key == constant);
    };
    for (auto it = status.constBegin(); it != status.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant* value = &it.value();
        if (is(key, KXActivityTaskStatusUUID))
            uid = value;
        else if (is(key, KXActivityTaskStatusProgress))
            progress = value;
        else if (is(key, KXActivityTaskStatusStatus))
            text = value;
        else if (is(key, KXActivityTaskStatusSpeed))
            speed = value;
        else if (is(key, KXActivityTaskStatusSize))
            size = value;
        else if (is(key, KXActivityTaskStatusTaskID))
            taskID = value;
        else if (is(key, KXActivityTaskStatusStartDate))
            startDate = value;
        else if (is(key, KXActivityTaskStatusIsFinished))
            isFinished = value;
        else if (is(key, KXActivityTaskStatusFinishDate))
            finishDate = value;
        else if (is(key, KXActivityTaskStatusIsFailed))
            isFailed = value;
        else if (is(key, KXActivityTaskStatusError))
            error = value;
        else if (is(key, KXActivityTaskStatusShortError))
            shortError = value;
    }
}

void KXTaskDispatchStrategy::handleStatusUpdate(const QVariantMap& status, KXActivityTask* task)
{
    handleStatusUpdate(KXTaskStatusValues(status), task);
}

void KXTaskDispatchStrategy::handleStatusUpdate(const KXTaskStatusValues& status, KXActivityTask* task)
{
    if (!task)
        return;
    // Falls back to the current time when the status has no date or an invalid one.
    const auto dateOr = [](const QVariant* value) {
        return value && value->toDateTime().isValid() ? value->toDateTime() : QDateTime::currentDateTime();
    };
    // Any status starts the task, even one that reports its end, so a task that fails with its
    // first message still gets a start date.
    if (!task->isStarted()) {
        task->setState(KXWorkState::startedWorkState());
        if (!task->startDate().isValid())
            task->setStartDate(dateOr(status.startDate));
    }
    if (status.progress) {
        // Progress only moves forward: with the task at 0.6 a late 0.4 is ignored. Reading it as
        // float, as gather() does, keeps both paths equal.
        const double value = status.progress->toFloat();
        if (value > task->progress().value_or(0.0))
            task->setProgress(value);
    }
    if (status.speed && kxDispatchEntityHas(*task, QStringLiteral("currentSpeed")))
        task->setValueForKey(*status.speed, QStringLiteral("currentSpeed"));
    if (status.text)
        task->setStatus(status.text->toString());
    if (status.isFailed && status.isFailed->toBool() && !task->isFailed()) {
        task->setState(KXWorkState::finishedUnsuccessfullyWorkState());
        if (!task->finishDate().isValid())
            task->setFinishDate(dateOr(status.finishDate));
    }
    if (status.isFinished && status.isFinished->toBool() && !task->isFinished()) {
        task->setState(KXWorkState::finishedSuccessfullyWorkState());
        if (!task->finishDate().isValid())
            task->setFinishDate(dateOr(status.finishDate));
    }
    // Error texts are stored on their own and do not change the state; isFailed does that.
    if (status.error)
        task->setError(status.error->toString());
    if (status.shortError)
        task->setShortError(status.shortError->toString());
    if (status.size)
        task->setSize(status.size->toLongLong());
}

bool KXTaskStatusRun::gather(const KXTaskStatusValues& status)
{
    // An error text is refused by its mere presence, the two flags only when true, because a false
    // flag has no effect when a status is applied.
    if ((status.isFailed && status.isFailed->toBool()) || (status.isFinished && status.isFinished->toBool()) ||
        status.error || status.shortError)
        return false;
    mGathered = true;
    if (status.progress) {
        // Applied in turn, a progress is set only above the task's: the run's highest one ends up
        // set when it is above the task's, and a NaN never is.
        const double value = status.progress->toFloat();
        // After 0.2, 0.5 and 0.4 the run holds 0.5.
        if (!std::isnan(value) && (!mProgress || value > *mProgress))
            mProgress = value;
    }
    if (status.speed)
        mSpeed = status.speed;
    if (status.text)
        mText = status.text;
    if (status.size)
        mSize = status.size;
    return true;
}

// The reset at the end drops the pointers into the statuses, so the run can be reused after they
// are gone.
void KXTaskStatusRun::applyTo(KXActivityTask& task)
{
    // The comparison with the task waits until here, since the run does not know its task while
    // gathering: a gathered 0.5 changes nothing on a task at 0.6.
    if (mProgress && *mProgress > task.progress().value_or(0.0))
        task.setProgress(*mProgress);
    if (mSpeed && kxDispatchEntityHas(task, QStringLiteral("currentSpeed")))
        task.setValueForKey(*mSpeed, QStringLiteral("currentSpeed"));
    if (mText)
        task.setStatus(mText->toString());
    if (mSize)
        task.setSize(mSize->toLongLong());
    *this = KXTaskStatusRun();
}

namespace {
// A job whose tasks all started and ended within one batch goes from scheduled straight to
// finished: it takes the earliest start date of its tasks then, instead of finishing undated.
void kxDispatchDateJobNeverSeenStarted(KXActivityJob& job)
{
    if (job.startDate().isValid())
        return;
    const QDateTime earliest = KXJobDispatchStrategy::earliestStartDateOfJob(job);
    if (earliest.isValid())
        job.setValueForKey(earliest, QStringLiteral("startDate"));
}
} // namespace

// Picks the state from the tasks and leaves it alone when none applies: nothing started and
// nothing awaited, or all finished without failure while postprocessing is awaited. In the second
// case the job keeps its state until a call finds the wait flag cleared.
bool KXJobDispatchStrategy::handleStatusUpdateOfJob(KXActivityJob& job)
{
    const bool waits = job.waitForPostprocessing().value_or(false);
    KXWorkStateRef newState;
    if (job.allSubtasksAreFinished()) {
        // A failed task ends the job even while postprocessing is awaited.
        if (job.anySubtaskIsFailed())
            newState = KXWorkState::finishedUnsuccessfullyWorkState();
        else if (!waits)
            newState = KXWorkState::finishedSuccessfullyWorkState();
    } else if (job.anySubtaskIsStarted() || waits) {
        newState = KXWorkState::startedWorkState();
    }
    bool changed = false;
    // Without this test each further batch would date, count and announce the same state again.
    if (newState && newState != job.state()) {
        changed = true;
        job.setState(newState);
        if (newState == KXWorkState::startedWorkState()) {
            // Replaces any start date the job had, whereas the finishing branches fill in only a
            // missing one.
            kxDispatchSetJobDate(job, QStringLiteral("startDate"), earliestStartDateOfJob(job));
            didStartJob(job);
        } else if (newState == KXWorkState::finishedUnsuccessfullyWorkState()) {
            kxDispatchDateJobNeverSeenStarted(job);
            kxDispatchSetJobDate(job, QStringLiteral("finishDate"), latestFinishDateOfJob(job));
            didFinishJobUnsuccessfully(job);
        } else {
            kxDispatchDateJobNeverSeenStarted(job);
            kxDispatchSetJobDate(job, QStringLiteral("finishDate"), latestFinishDateOfJob(job));
            // Must follow the finish date: usageKeyOfJob returns a null key while either date is
            // missing, and nothing would be counted.
            logUsageOfJob(job);
            didFinishJobSuccessfully(job);
        }
    }
    // Needed on each call, because progress moves while the state stays the same.
    updateProgressOfJob(job);
    return changed;
}

QString KXJobDispatchStrategy::usageKeyOfJob(const KXActivityJob& job)
{
    if (!job.startDate().isValid() || !job.finishDate().isValid())
        return {};
    QString prefix = QStringLiteral("job");
    if (dynamic_cast<const KXOffloadJob*>(&job))
        prefix = QStringLiteral("job.offload");
    else if (dynamic_cast<const KXCopyJob*>(&job))
        prefix = QStringLiteral("job.copy");
    // 90 seconds are 1.5 minutes, which exceeds the bound 1 and lands in the bucket named 2-5;
    // 40.5 minutes exceed the last bound and get 41+.
    const double minutes = double(job.startDate().msecsTo(job.finishDate())) / 1000.0 / 60.0;
    struct Bucket
    {
        double bound;
        const char* text;
    };
    static const Bucket kKXUsageBuckets[] = {{1, "job.durationInMinutes.0-1"},    {5, "job.durationInMinutes.2-5"},
                                             {10, "job.durationInMinutes.6-10"},  {20, "job.durationInMinutes.11-20"},
                                             {30, "job.durationInMinutes.21-30"}, {40, "job.durationInMinutes.31-40"}};
    QString bucket = QStringLiteral("job.durationInMinutes.41+");
    for (const Bucket& b : kKXUsageBuckets) {
        // The bounds ascend, so the first that holds is the right bucket; a new row must keep that
        // order.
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

// Average of the tasks' progress, weighted by frames for a render job and by size otherwise. Sizes
// 30,000,000 at 0.5 and 1,000 at 1.0 weigh 30,000,000 and 10,000,000, which gives 25,000,000 /
// 40,000,000 = 0.625.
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
            weight = kxDispatchTaskFrames(*task);
        else
            weight = double(task->size().value_or(0));
        if (weight < 0)
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("task size < 0!"));
        // A negative weight is logged above and then raised to the lower bound, so it cannot pull
        // the sums down.
        if (render)
            weight = std::max(weight, 0.0);
        else
            weight = std::max(weight, kKXMinimumTaskWeight);
        const double progress = std::clamp(task->progress().value_or(0.0), 0.0, 1.0);
        weighted += weight * progress;
        weights += weight;
    }
    // The sum is 0 for a job without tasks or a render job whose tasks have no frame count; the
    // test avoids dividing by it.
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
                                                        heraldDescriptionForJob(job), KXHeraldNotificationNameJobFinished,
                                                        nullptr);
    job.handleSuccess();
}

void KXJobDispatchStrategy::didFinishJobUnsuccessfully(KXActivityJob& job)
{
    KXHeraldNotifier::sharedNotifier().postNotification(kpFormat(QStringLiteral("%@ failed"), heraldNameForJob(job)),
                                                        heraldDescriptionForJob(job), KXHeraldNotificationNameJobFailed,
                                                        nullptr);
}

// The first match wins, so a class derived from another one listed here has to be tested before
// its base.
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

// For 5 tasks of which 2 failed a copy reads "Copied 5 files, 3 successful, 2 failed". Tasks that
// are not failed count as successful, and job types other than verify, copy and offload get a null
// string.
QString KXJobDispatchStrategy::heraldDescriptionForJob(const KXActivityJob& job)
{
    const bool verify = dynamic_cast<const KXVerifyJob*>(&job) != nullptr;
    const bool copy = dynamic_cast<const KXCopyJob*>(&job) || dynamic_cast<const KXOffloadJob*>(&job);
    if (!verify && !copy)
        return QString();
    const QList<KXActivityTaskRef> tasks = job.children();
    qsizetype failed = 0;
    for (const KXActivityTaskRef& task : tasks)
        if (task && task->isFailed())
            ++failed;
    const QString format = verify ? QStringLiteral("Verified %1 files, %2 successful, %3 failed")
                                  : QStringLiteral("Copied %1 files, %2 successful, %3 failed");
    return format.arg(tasks.size()).arg(tasks.size() - failed).arg(failed);
}

// Tasks without a start date are passed over, so a job with some tasks still waiting gets the date
// of those that began; the result is invalid when no task has one.
QDateTime KXJobDispatchStrategy::earliestStartDateOfJob(const KXActivityJob& job)
{
    QDateTime earliest;
    for (const KXActivityTaskRef& task : job.children())
        if (task && task->startDate().isValid() && (!earliest.isValid() || task->startDate() < earliest))
            earliest = task->startDate();
    return earliest;
}

QDateTime KXJobDispatchStrategy::latestFinishDateOfJob(const KXActivityJob& job)
{
    QDateTime latest;
    for (const KXActivityTaskRef& task : job.children())
        if (task && task->finishDate().isValid() && (!latest.isValid() || task->finishDate() > latest))
            latest = task->finishDate();
    return latest;
}
