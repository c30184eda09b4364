/*
 * Implements a stored job whose status comes largely from its child tasks. Dates and the state
 * identifier go through key-value coding, and state changes made by setState also mark the job as
 * unread. Task queries walk the children at each call and keep no result, so they follow the
 * tasks' current state. valueForKey offers the derived values under string keys next to the stored
 * ones, and keyPathsForValuesAffectingValueForKey names what they depend on.
 */
#include "model/KXActivityJob.h"

#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/KXProjectInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <limits>

KP_REGISTER_CLASS(KXActivityJob, KDManagedObject);

QString KXActivityJob::stateIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("stateIdentifier"));
    return v.toString();
}

void KXActivityJob::setStateIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("stateIdentifier"));
}

QDateTime KXActivityJob::startDate() const
{
    const QVariant v = valueForKey(QStringLiteral("startDate"));
    return v.toDateTime();
}

void KXActivityJob::setStartDate(const QDateTime& value)
{
    setValueForKey(kxVariantFromDate(value), QStringLiteral("startDate"));
}

QDateTime KXActivityJob::finishDate() const
{
    const QVariant v = valueForKey(QStringLiteral("finishDate"));
    return v.toDateTime();
}

void KXActivityJob::setFinishDate(const QDateTime& value)
{
    setValueForKey(kxVariantFromDate(value), QStringLiteral("finishDate"));
}

// A null state is ignored. Setting the state the job already has changes nothing, so a job that
// was read stays read; only a real change clears the flag.
void KXActivityJob::setState(const KXWorkStateRef& state)
{
    if (!state)
        return;
    const QString identifier = state->identifier();
    if (identifier == stateIdentifier())
        return;
    setStateIdentifier(identifier);
    setReadFlag(false);
}

// An invalid or null variant is checked as a null identifier. The identifier is judged together
// with the job's current start and finish dates, so set the dates first where the new state
// depends on them.
bool KXActivityJob::validateStateIdentifier(const QVariant& value, KPError* outError) const
{
    const QString identifier = value.isValid() && !value.isNull() ? value.toString() : QString();
    return kxValidateStateIdentifier(identifier, startDate(), finishDate(), false, false, outError);
}

// The state check can be switched off, and the switch is the one of KXActivityTask, shared with
// the tasks. If the check fails the base class isn't asked; otherwise its validation runs too, as
// for the other keys.
bool KXActivityJob::validateValueForKey(QVariant& value, const QString& key, KPError* outError)
{
    if (key == QLatin1String("stateIdentifier") && KXActivityTask::stateValidationEnabled())
        if (!validateStateIdentifier(value, outError))
            return false;
    return KDManagedObject::validateValueForKey(value, key, outError);
}

// Passes each task with its state to the visitor, reading the state from the stored attribute
// instead of through the task's key lookup. Without an entity, or when "children" isn't a
// relationship in it, the ordinary accessors are used.
void KXActivityJob::visitTasks(const std::function<void(const KXActivityTask& task, KXWorkStateKind state)>& visit) const
{
    const KPPropertyDescription* children = entity() ? entity()->propertyNamed(QStringLiteral("children")) : nullptr;
    if (!children || children->isAttribute()) {
        for (const KXActivityTaskRef& task : this->children())
            if (task)
                visit(*task, task->stateKind());
        return;
    }
    // The tasks' entities are few: the state attribute is looked up once per entity in a row.
    const KPEntityDescription* taskEntity = nullptr;
    const KPPropertyDescription* state = nullptr;
    for (const KPManagedObjectRef& member : toManyMembers(static_cast<const KPRelationshipDescription*>(children))) {
        const auto* task = dynamic_cast<const KXActivityTask*>(member.get());
        if (!task)
            continue;
        // Tasks with entities A, A, B need two lookups, and A, B, A need three, as only the last
        // entity is remembered.
        if (task->entity() != taskEntity) {
            taskEntity = task->entity();
            state = taskEntity ? taskEntity->propertyNamed(QStringLiteral("stateIdentifier")) : nullptr;
        }
        visit(*task, state ? kxWorkStateKind(task->storedAttributeValue(state).toString()) : task->stateKind());
    }
}

bool KXActivityJob::anySubtaskIsFailed() const
{
    const QList<KXActivityTaskRef> tasks = children();
    return std::any_of(tasks.cbegin(), tasks.cend(), [](const KXActivityTaskRef& t) { return t->isFailed(); });
}

bool KXActivityJob::anySubtaskIsStarted() const
{
    const QList<KXActivityTaskRef> tasks = children();
    return std::any_of(tasks.cbegin(), tasks.cend(), [](const KXActivityTaskRef& t) { return t->isStarted(); });
}

// True for a job without tasks, while the two "any" queries above are false for it.
bool KXActivityJob::allSubtasksAreFinished() const
{
    const QList<KXActivityTaskRef> tasks = children();
    return std::all_of(tasks.cbegin(), tasks.cend(), [](const KXActivityTaskRef& t) { return t->isFinished(); });
}

// Only a null status falls back to the job's name; a running task whose status is empty but not
// null gives an empty text.
QString KXActivityJob::taskStatus() const
{
    const QString status = statusFromRunningTask();
    return status.isNull() ? name() : status;
}

QString KXActivityJob::statusFromRunningTask() const
{
    const KXActivityTaskRef task = currentlyRunningTask();
    return task ? task->status() : QString();
}

// With several tasks running, the first in the order of children() is taken.
KXActivityTaskRef KXActivityJob::currentlyRunningTask() const
{
    for (const KXActivityTaskRef& task : children())
        if (task->isRunning())
            return task;
    return nullptr;
}

KXActivityTaskRef KXActivityJob::taskByUUID(const QString& uid) const
{
    for (const KXActivityTaskRef& task : children())
        if (task->uid() == uid)
            return task;
    return nullptr;
}

// Sorts a copy, oldest first; jobs with equal creation dates keep their order from restartedBy().
QList<KXActivityJobRef> KXActivityJob::sortRestartedByObjectsByCreationDate() const
{
    QList<KXActivityJobRef> jobs = restartedBy();
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const KXActivityJobRef& a, const KXActivityJobRef& b) { return a->creationDate() < b->creationDate(); });
    return jobs;
}

bool KXActivityJob::isRestartable() const
{
    const QList<KXActivityTaskRef> tasks = children();
    return std::any_of(tasks.cbegin(), tasks.cend(), [](const KXActivityTaskRef& t) { return t->isRestartable(); });
}

bool KXActivityJob::isRestarted() const
{
    return !objectsForKey(QStringLiteral("restartedBy")).isEmpty();
}

QString KXActivityJob::operationQueueName() const
{
    return QStringLiteral("generic");
}

// Seconds left if the job goes on at its average speed so far: with 0.25 done after 30 seconds, 30
// / 0.25 - 30 = 90. Infinity stands for "not known yet". Without a start date the elapsed time is
// 0, so the result is 0 once progress is above 0.05.
double KXActivityJob::remainingTime() const
{
    const float p = float(progress().value_or(0.0));
    const QDateTime start = startDate();
    const double e = start.isNull() ? 0.0 : double(start.msecsTo(KXClock::currentDateTimeUtc())) / 1000.0;
    // Little progress in the first five seconds is too thin a base for an estimate.
    if (p <= 0.05f && e < 5.0)
        return std::numeric_limits<double>::infinity();
    // Still needed after those five seconds, where zero progress would otherwise be a divisor.
    if (p == 0.0f)
        return std::numeric_limits<double>::infinity();
    return e / double(p) - e;
}

QString KXActivityJob::bigActivityStatusIconName() const
{
    // The names are matched to states by position, so their order must stay; this icon and the
    // tiny one pass nullptr where activityStatusIconName passes "job_running".
    return kxStatusIconName(stateKind(), isRestarted(), "activityrestart", nullptr, "activityfailed", "activityfinished",
                            "activityrunning");
}

QString KXActivityJob::tinyActivityStatusIconName() const
{
    return kxStatusIconName(stateKind(), isRestarted(), "activityrestart_tiny", nullptr, "activityfailed_tiny",
                            "activityfinished_tiny", "activityrunning_tiny");
}

QString KXActivityJob::activityStatusIconName() const
{
    return kxStatusIconName(stateKind(), isRestarted(), "activityrestart_tiny", "job_running", "job_failed", "job_ok",
                            "job_placeholder");
}

// Asks three sources in turn: the table of derived values, the work state's keys, then the base
// class with the stored properties. A derived key therefore hides a stored property of the same
// name.
QVariant KXActivityJob::valueForKey(const QString& key) const
{
    using Getter = std::function<QVariant(const KXActivityJob&)>;
    // Built once at the first call and shared by all jobs, which is why each getter takes the job
    // as an argument rather than capturing it.
    static const QHash<QString, Getter> derived = {
        {QStringLiteral("isRestartable"), [](const KXActivityJob& j) { return QVariant(j.isRestartable()); }},
        {QStringLiteral("isFailedAndRestartable"), [](const KXActivityJob& j) { return QVariant(j.isFailedAndRestartable()); }},
        {QStringLiteral("taskStatus"), [](const KXActivityJob& j) { return QVariant(j.taskStatus()); }},
        {QStringLiteral("remainingTime"), [](const KXActivityJob& j) { return QVariant(j.remainingTime()); }},
        {QStringLiteral("operationQueueName"), [](const KXActivityJob& j) { return QVariant(j.operationQueueName()); }},
        {QStringLiteral("bigActivityStatusIconName"), [](const KXActivityJob& j) { return QVariant(j.bigActivityStatusIconName()); }},
        {QStringLiteral("tinyActivityStatusIconName"), [](const KXActivityJob& j) { return QVariant(j.tinyActivityStatusIconName()); }},
        {QStringLiteral("activityStatusIconName"), [](const KXActivityJob& j) { return QVariant(j.activityStatusIconName()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    // An invalid value means the key isn't a work state key, except for "state", where it is the
    // answer itself and must not reach the base class.
    if (const QVariant value = workStateValueForKey(key); value.isValid() || key == QLatin1String("state"))
        return value;
    return KDManagedObject::valueForKey(key);
}

QStringList KXActivityJob::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The estimate also depends on the clock, which is no key: observers hear of changes in
    // progress or start date, not of time passing.
    if (key == QLatin1String("remainingTime"))
        return {QStringLiteral("progress"), QStringLiteral("startDate")};
    if (const QStringList paths = workStateKeyPathsAffectingKey(key); !paths.isEmpty())
        return paths;
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
