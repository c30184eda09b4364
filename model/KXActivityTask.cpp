/*
 * Serves a task's state, dates, speed and icon names through key-value coding, so that bindings,
 * validation and C++ callers read the same values. A state change ends in setStateIdentifier(),
 * and validateValueForKey() checks the identifier against the task's dates and error before the
 * base class is asked. Between initialize() and willTurnIntoFault() the task observes its own
 * error key; an error that arrives there fails the task and dates its finish. The speed is the one
 * value kept in a member, under its own mutex.
 */
#include "model/KXActivityTask.h"

#include "model/KXActivityJob.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QHash>
#include <atomic>
#include <functional>

namespace {
std::atomic<bool> kxTaskStateValidationEnabled{true};
} // namespace

KP_REGISTER_CLASS(KXActivityTask, KDManagedObject);

QString KXActivityTask::stateIdentifier() const
{
    const QVariant v = valueForKey(QStringLiteral("stateIdentifier"));
    return v.toString();
}

void KXActivityTask::setStateIdentifier(const QString& value)
{
    setValueForKey(value, QStringLiteral("stateIdentifier"));
}

QDateTime KXActivityTask::startDate() const
{
    const QVariant v = valueForKey(QStringLiteral("startDate"));
    return v.toDateTime();
}

void KXActivityTask::setStartDate(const QDateTime& value)
{
    setValueForKey(kxVariantFromDate(value), QStringLiteral("startDate"));
}

QDateTime KXActivityTask::finishDate() const
{
    const QVariant v = valueForKey(QStringLiteral("finishDate"));
    return v.toDateTime();
}

void KXActivityTask::setFinishDate(const QDateTime& value)
{
    setValueForKey(kxVariantFromDate(value), QStringLiteral("finishDate"));
}

void KXActivityTask::setState(const KXWorkStateRef& state)
{
    if (!state)
        return;
    const QString identifier = state->identifier();
    // Setting the state the task already has writes nothing.
    if (identifier != stateIdentifier())
        setStateIdentifier(identifier);
}

bool KXActivityTask::validateStateIdentifier(const QVariant& value, KPError* outError) const
{
    // An invalid and a null variant both reach the check as a null identifier.
    const QString identifier = value.isValid() && !value.isNull() ? value.toString() : QString();
    // The dates and the error are read from the task as it stands at this call; only the
    // identifier comes from the caller.
    return kxValidateStateIdentifier(identifier, startDate(), finishDate(), true, !error().isNull(), outError);
}

void KXActivityTask::setStateValidationEnabled(bool enabled)
{
    kxTaskStateValidationEnabled.store(enabled);
}

bool KXActivityTask::stateValidationEnabled()
{
    return kxTaskStateValidationEnabled.load();
}

bool KXActivityTask::validateValueForKey(QVariant& value, const QString& key, KPError* outError)
{
    // Relaxed order is enough, as the flag guards no other data. Switched off, it skips this check
    // alone; the base class still validates the value.
    if (key == QLatin1String("stateIdentifier") && kxTaskStateValidationEnabled.load(std::memory_order_relaxed))
        if (!validateStateIdentifier(value, outError))
            return false;
    return KDManagedObject::validateValueForKey(value, key, outError);
}

bool KXActivityTask::isRestarted() const
{
    return !objectsForKey(QStringLiteral("restartedBy")).isEmpty();
}

QVariant KXActivityTask::currentSpeed() const
{
    std::lock_guard<std::mutex> lock(mSpeedMutex);
    return mCurrentSpeed;
}

void KXActivityTask::setCurrentSpeed(const QVariant& speed)
{
    // The lock is taken inside the block and released at its end, so an observer told afterwards
    // can call currentSpeed() without waiting on a mutex its own thread holds.
    changeValueForKey(QStringLiteral("currentSpeed"), [&] {
        std::lock_guard<std::mutex> lock(mSpeedMutex);
        mCurrentSpeed = speed;
    });
}

QString KXActivityTask::activityStatusIconName() const
{
    // A running task shows as running even when it was restarted.
    if (stateKind() == KXWorkStateKind::Started)
        return QStringLiteral("task_running");
    // The name for a running task is null because Started has already returned above.
    return kxStatusIconName(stateKind(), isRestarted(), "task_restarted", nullptr, "task_failed", "task_ok", "task_placeholder");
}

QString KXActivityTask::tinyActivityStatusIconName() const
{
    // No early return for Started here: which name a task gets that is both running and restarted
    // is left to kxStatusIconName().
    return kxStatusIconName(stateKind(), isRestarted(), "activityrestart", "activityrunning", "activityfailed", "activityfinished",
                            nullptr);
}

void KXActivityTask::initialize()
{
    KDManagedObject::initialize();
    // A second call must not add a second observer, since willTurnIntoFault() removes just one.
    if (mObservingError)
        return;
    addObserver(this, QStringLiteral("error"));
    mObservingError = true;
}

// Undoes initialize() and clears the flag, so that a later initialize() observes again. The
// observer goes before the base class turns the object into a fault.
void KXActivityTask::willTurnIntoFault()
{
    if (mObservingError) {
        mObservingError = false;
        removeObserver(this, QStringLiteral("error"));
    }
    KDManagedObject::willTurnIntoFault();
}

void KXActivityTask::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    if (object == this && keyPath == QLatin1String("error")) {
        // Clearing the error changes nothing: a task failed by an error keeps its failed state and
        // finish date when the error goes back to null. Another error dates the finish anew.
        if (!error().isNull()) {
            setState(KXWorkState::finishedUnsuccessfullyWorkState());
            setFinishDate(QDateTime::currentDateTimeUtc());
        }
        return;
    }
    KDManagedObject::observeValueForKeyPath(keyPath, object, change);
}

// Looks in three places in turn: the computed keys of the table, the keys of the work state, then
// the stored values.
QVariant KXActivityTask::valueForKey(const QString& key) const
{
    using Getter = std::function<QVariant(const KXActivityTask&)>;
    // Built once, at the first call. The functions call through the task, so a subclass that
    // overrides isRestartable() also answers for the key.
    static const QHash<QString, Getter> derived = {
        {QStringLiteral("isRestartable"), [](const KXActivityTask& t) { return QVariant(t.isRestartable()); }},
        {QStringLiteral("isFailedAndRestartable"), [](const KXActivityTask& t) { return QVariant(t.isFailedAndRestartable()); }},
        {QStringLiteral("readFlag"), [](const KXActivityTask&) { return QVariant(); }},
        {QStringLiteral("currentSpeed"), [](const KXActivityTask& t) { return t.currentSpeed(); }},
        {QStringLiteral("activityStatusIconName"), [](const KXActivityTask& t) { return QVariant(t.activityStatusIconName()); }},
        {QStringLiteral("tinyActivityStatusIconName"),
         [](const KXActivityTask& t) { return QVariant(t.tinyActivityStatusIconName()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    // An unknown identifier has a null state, so "state" returns here even without a valid value.
    // Other keys without one go on to the base class.
    if (const QVariant value = workStateValueForKey(key); value.isValid() || key == QLatin1String("state"))
        return value;
    return KDManagedObject::valueForKey(key);
}

QStringList KXActivityTask::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // An empty list means that the work state does not know the key.
    if (const QStringList paths = workStateKeyPathsAffectingKey(key); !paths.isEmpty())
        return paths;
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
