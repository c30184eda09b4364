/*
 * Keeps a process-wide table of work states by identifier and derives from an identifier
 * everything else that depends on it. Lookups and the named accessors go through one registry that
 * is created on first use; its lock covers the table, while each state guards its own texts with
 * its own lock. kxWorkStateKind turns an identifier into an enum value, on which the validation of
 * dates and errors relies and which kxStatusIconName takes as input. The holder functions at the
 * end serve key-based reading and observing of a state.
 */
#include "model/KXWorkState.h"

#include "model/KXModelErrors.h"
#include "platform/core/KPError.h"

#include "platform/core/KPKeyValueCoding.h"

#include <QHash>
#include <functional>

namespace {
// The registry, filled with the six states on first use; guarded, since a new state may be
// registered while others are looked up.
struct KXWorkStateRegistry
{
    // Guards the table only. The separate references below are set while the registry is being
    // created and are only read afterwards, so the accessors take no lock.
    std::mutex mutex;
    QHash<QString, KXWorkStateRef> states;
    KXWorkStateRef scheduled, unscheduled, started, finishedSuccessfully, finishedUnsuccessfully;
};

KXWorkStateRef kxWorkStateRegister(KXWorkStateRegistry& registry, const QString& identifier, const QString& name)
{
    // The state is built before the lock is taken, which keeps the locked part down to the
    // insertion.
    auto state = std::make_shared<KXWorkState>(identifier, name);
    std::lock_guard<std::mutex> lock(registry.mutex);
    // An identifier registered again replaces the table entry. Whoever holds the earlier state
    // keeps it, and so do the references pinned in the registry.
    registry.states.insert(identifier, state);
    return state;
}

KXWorkStateRegistry& kxWorkStateRegistry()
{
    // The language runs this initialiser once, even when several threads arrive together. The
    // registry is never deleted, so it can still be used while other static objects are destroyed
    // at exit.
    static KXWorkStateRegistry* registry = [] {
        auto* r = new KXWorkStateRegistry;
        // The new registry is passed in directly; calling kxWorkStateRegistry() from here would
        // re-enter the initialisation that is still running.
        r->scheduled = kxWorkStateRegister(*r, QStringLiteral("com.korvane.workState.scheduled"), QStringLiteral("Scheduled"));
        r->unscheduled =
            kxWorkStateRegister(*r, QStringLiteral("com.korvane.workState.unscheduled"), QStringLiteral("Unscheduled"));
        r->started = kxWorkStateRegister(*r, QStringLiteral("com.korvane.workState.started"), QStringLiteral("started"));
        // Paused has no pinned reference and no accessor, so it is reached through
        // workStateWithIdentifier.
        kxWorkStateRegister(*r, QStringLiteral("com.korvane.workState.paused"), QStringLiteral("Paused"));
        r->finishedSuccessfully = kxWorkStateRegister(*r, QStringLiteral("com.korvane.workState.finishedSuccessfully"),
                                                      QStringLiteral("Finished"));
        r->finishedUnsuccessfully = kxWorkStateRegister(*r, QStringLiteral("com.korvane.workState.finishedUnsuccessfully"),
                                                        QStringLiteral("Failed"));
        return r;
    }();
    return *registry;
}
} // namespace

KXWorkStateRef KXWorkState::initWithIdentifier(const QString& identifier, const QString& humanReadableName)
{
    return kxWorkStateRegister(kxWorkStateRegistry(), identifier, humanReadableName);
}

KXWorkStateRef KXWorkState::workStateWithIdentifier(const QString& identifier)
{
    if (identifier.isNull())
        return nullptr;
    KXWorkStateRegistry& registry = kxWorkStateRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // An identifier that is not registered gives a null reference, just like a null identifier.
    return registry.states.value(identifier);
}

KXWorkStateRef KXWorkState::unscheduledWorkState()
{
    return kxWorkStateRegistry().unscheduled;
}

KXWorkStateRef KXWorkState::scheduledWorkState()
{
    return kxWorkStateRegistry().scheduled;
}

KXWorkStateRef KXWorkState::startedWorkState()
{
    return kxWorkStateRegistry().started;
}

KXWorkStateRef KXWorkState::finishedSuccessfullyWorkState()
{
    return kxWorkStateRegistry().finishedSuccessfully;
}

KXWorkStateRef KXWorkState::finishedUnsuccessfullyWorkState()
{
    return kxWorkStateRegistry().finishedUnsuccessfully;
}

QString KXWorkState::identifier() const
{
    // The copy is made while the lock is held, so a concurrent setter cannot change the text
    // halfway through the read.
    std::lock_guard<std::mutex> lock(mMutex);
    return mIdentifier;
}

void KXWorkState::setIdentifier(const QString& identifier)
{
    // Changes the state's own text only. The registry does not move the entry, so
    // workStateWithIdentifier still finds the state under the identifier it was registered with.
    std::lock_guard<std::mutex> lock(mMutex);
    mIdentifier = identifier;
}

QString KXWorkState::humanReadableName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHumanReadableName;
}

void KXWorkState::setHumanReadableName(const QString& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHumanReadableName = name;
}

KXWorkStateKind kxWorkStateKind(const QString& identifier)
{
    static const QString kPrefix = QStringLiteral("com.korvane.workState.");
    // Null is kept apart from unknown: validation rejects None but lets Other pass.
    if (identifier.isNull())
        return KXWorkStateKind::None;
    if (!identifier.startsWith(kPrefix))
        return KXWorkStateKind::Other;
    // A view avoids copying the text and stays valid because the identifier outlives it. From
    // "com.korvane.workState.paused" it leaves "paused"; the comparisons are exact, including
    // case.
    const QStringView rest = QStringView(identifier).mid(kPrefix.size());
    if (rest == u"started")
        return KXWorkStateKind::Started;
    if (rest == u"finishedSuccessfully")
        return KXWorkStateKind::FinishedSuccessfully;
    if (rest == u"finishedUnsuccessfully")
        return KXWorkStateKind::FinishedUnsuccessfully;
    if (rest == u"scheduled")
        return KXWorkStateKind::Scheduled;
    if (rest == u"unscheduled")
        return KXWorkStateKind::Unscheduled;
    if (rest == u"paused")
        return KXWorkStateKind::Paused;
    return KXWorkStateKind::Other;
}

bool kxValidateStateIdentifier(const QString& identifier, const QDateTime& startDate, const QDateTime& finishDate,
                               bool needsError, bool hasError, KPError* error)
{
    // The message doubles as the verdict: it stays null as long as no rule is broken.
    QString message;
    switch (kxWorkStateKind(identifier)) {
    case KXWorkStateKind::None:
        message = QStringLiteral("Nil state specified");
        break;
    case KXWorkStateKind::Started:
        if (startDate.isNull())
            message = QStringLiteral("Task state is \"started\", but no start date is set");
        break;
    case KXWorkStateKind::FinishedSuccessfully:
        if (finishDate.isNull())
            message = QStringLiteral("Task state is \"finished\", but no finish date is set");
        break;
    case KXWorkStateKind::FinishedUnsuccessfully:
        // A missing finish date is reported first; the missing error is looked at only once the
        // date is there, and only for callers that need one.
        if (finishDate.isNull())
            message = QStringLiteral("Task state is \"failed\", but no finish date is set");
        else if (needsError && !hasError)
            message = QStringLiteral("Task state is \"failed\", but no error is set");
        break;
    // Scheduled, unscheduled, paused and unknown states place no demands on dates or errors.
    default:
        break;
    }
    if (message.isNull())
        return true;
    kpSetError(error, KPError(KXErrorDomain, KXValidationErrorCode, {{KPLocalizedDescriptionKey, message}}));
    return false;
}

QVariant KXWorkStateHolder::workStateValueForKey(const QString& key) const
{
    using Getter = std::function<QVariant(const KXWorkStateHolder&)>;
    static const QHash<QString, Getter> values = {
        {QStringLiteral("state"), [](const KXWorkStateHolder& h) { return kpObjectValue(h.state()); }},
        {QStringLiteral("isFinished"), [](const KXWorkStateHolder& h) { return QVariant(h.isFinished()); }},
        {QStringLiteral("isFailed"), [](const KXWorkStateHolder& h) { return QVariant(h.isFailed()); }},
        {QStringLiteral("isStarted"), [](const KXWorkStateHolder& h) { return QVariant(h.isStarted()); }},
        {QStringLiteral("isRunning"), [](const KXWorkStateHolder& h) { return QVariant(h.isRunning()); }},
        {QStringLiteral("isQueued"), [](const KXWorkStateHolder& h) { return QVariant(h.isQueued()); }},
        {QStringLiteral("isNotFinished"), [](const KXWorkStateHolder& h) { return QVariant(h.isNotFinished()); }},
    };
    const auto it = values.constFind(key);
    // An unknown key gives an invalid variant, which lets the caller tell it from a predicate that
    // answers false.
    return it != values.constEnd() ? it.value()(*this) : QVariant();
}

QStringList KXWorkStateHolder::workStateKeyPathsAffectingKey(const QString& key)
{
    // Each entry names the nearest input, so the keys form a chain: isNotFinished depends on
    // isFinished, that on state, and that on stateIdentifier. The icon keys depend on
    // stateIdentifier directly.
    static const QHash<QString, QStringList> affecting = [] {
        QHash<QString, QStringList> table;
        table.insert(QStringLiteral("state"), {QStringLiteral("stateIdentifier")});
        for (const char* predicate : {"isFinished", "isFailed", "isStarted", "isRunning", "isQueued"})
            table.insert(QString::fromLatin1(predicate), {QStringLiteral("state")});
        table.insert(QStringLiteral("isNotFinished"), {QStringLiteral("isFinished")});
        for (const char* icon : {"activityStatusIconName", "tinyActivityStatusIconName", "bigActivityStatusIconName",
                                 "activityStatusIcon", "tinyActivityStatusIcon", "bigActivityStatusIcon"})
            table.insert(QString::fromLatin1(icon), {QStringLiteral("stateIdentifier")});
        return table;
    }();
    return affecting.value(key);
}

QString kxStatusIconName(KXWorkStateKind kind, bool restarted, const char* restartedName, const char* startedName,
                         const char* failedName, const char* finishedName, const char* otherName)
{
    // A restart outranks the kind, so a failed task that was restarted shows the restarted icon.
    // Without a startedName, a started task keeps otherName; a null failedName or finishedName has
    // no such fallback and gives a null string.
    const char* name = otherName;
    if (restarted)
        name = restartedName;
    else if (startedName && kind == KXWorkStateKind::Started)
        name = startedName;
    else if (kind == KXWorkStateKind::FinishedUnsuccessfully)
        name = failedName;
    else if (kind == KXWorkStateKind::FinishedSuccessfully)
        name = finishedName;
    return name ? QString::fromLatin1(name) : QString();
}
