/*
 * Derives a tape set's values from its tapes and keeps one cached flag, mIsOnline, in step with
 * them. The lists build on one another: the online tapes are filtered into the available ones,
 * which are then sorted, averaged or summed. initialize() starts observing the "tapes" relation
 * and the isOnline key of each tape; a change of either ends in refreshIsOnline(), which announces
 * the flag only when it flips. willTurnIntoFault() undoes these registrations, so the two must
 * stay paired.
 */
#include "model/KXTapeSet.h"

#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPClassRegistry.h"

#include <algorithm>

KP_REGISTER_CLASS(KXTapeSet, KDManagedObject);

namespace {
QList<KXTapeRef> kxTapesByIdentifier(QList<KXTapeRef> tapes)
{
    // Works on its own copy of the list, so the caller's order is untouched. Identifiers compare
    // as text, which puts "A10" before "A2"; tapes with equal identifiers keep their incoming
    // order.
    std::stable_sort(tapes.begin(), tapes.end(),
                     [](const KXTapeRef& a, const KXTapeRef& b) { return a->identifier() < b->identifier(); });
    return tapes;
}

// An unweighted mean: tapes filled to 0.2 and 0.8 give 0.5 whatever their capacities. The early
// return avoids dividing by zero.
double kxMeanFillLevel(const QList<KXTapeRef>& tapes)
{
    if (tapes.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (const KXTapeRef& tape : tapes)
        sum += double(tape->fillLevel());
    return sum / double(tapes.size());
}

// A tape whose type has no known capacity adds 0.
qint64 kxCapacitySum(const QList<KXTapeRef>& tapes)
{
    qint64 sum = 0;
    for (const KXTapeRef& tape : tapes)
        sum += tape->capacityByteCount();
    return sum;
}
} // namespace

// Only the first tape is asked, so a set of mixed types reports whichever type comes first, and an
// unset type there makes the result unset.
std::optional<qint64> KXTapeSet::type() const
{
    const QList<KXTapeRef> all = tapes();
    return all.isEmpty() ? std::nullopt : all.first()->type();
}

QString KXTapeSet::iconName() const
{
    // An unset type becomes 0 and so takes the default icon.
    switch (type().value_or(0)) {
    case 3:
        return QStringLiteral("LTO3set.png");
    case 4:
        return QStringLiteral("LTO4set.png");
    case 5:
        return QStringLiteral("LTO5set.png");
    default:
        return QStringLiteral("LTOunknown.png");
    }
}

QList<KXTapeRef> KXTapeSet::orderedTapes() const
{
    return kxTapesByIdentifier(tapes());
}

QList<KXTapeRef> KXTapeSet::onlineTapes() const
{
    QList<KXTapeRef> online;
    for (const KXTapeRef& tape : tapes())
        if (tape->isOnline())
            online.append(tape);
    return online;
}

QList<KXTapeRef> KXTapeSet::availableTapes() const
{
    QList<KXTapeRef> available;
    // The comparison is with an optional that holds false, because a plain negation would test
    // whether a value is present.
    for (const KXTapeRef& tape : onlineTapes())
        if (tape->isFull() == std::optional<bool>(false))
            available.append(tape);
    return available;
}

QList<KXTapeRef> KXTapeSet::orderedAvailableTapes() const
{
    return kxTapesByIdentifier(availableTapes());
}

double KXTapeSet::fillLevel() const
{
    return kxMeanFillLevel(tapes());
}

double KXTapeSet::availableFillLevel() const
{
    return kxMeanFillLevel(availableTapes());
}

qint64 KXTapeSet::capacityByteCount() const
{
    return kxCapacitySum(tapes());
}

qint64 KXTapeSet::availableCapacity() const
{
    return kxCapacitySum(availableTapes());
}

void KXTapeSet::setIsOnline(bool online)
{
    // The assignment runs inside the change call, so that observers are told about it.
    changeValueForKey(QStringLiteral("isOnline"), [&] { mIsOnline = online; });
}

void KXTapeSet::refreshIsOnline()
{
    const bool online = !onlineTapes().isEmpty();
    if (online != mIsOnline)
        setIsOnline(online);
}

// Moves the observation from the old tapes to the current ones: with A and B observed and B and C
// current, A loses its observer, B keeps it and C gains one. The weak references do not keep tapes
// alive, and one that has died is simply dropped.
void KXTapeSet::followTapes(const QList<KXTapeRef>& current)
{
    const QString key = QStringLiteral("isOnline");
    std::vector<std::weak_ptr<KXTape>> kept;
    for (const std::weak_ptr<KXTape>& weak : mObservedTapes) {
        KXTapeRef tape = weak.lock();
        if (!tape)
            continue;
        if (current.contains(tape))
            kept.push_back(weak);
        else
            tape->removeObserver(this, key);
    }
    for (const KXTapeRef& tape : current) {
        // The search covers the tapes just added too, so a tape listed twice is observed once.
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const std::weak_ptr<KXTape>& w) { return w.lock() == tape; });
        if (!known) {
            tape->addObserver(this, key);
            kept.push_back(tape);
        }
    }
    mObservedTapes = std::move(kept);
}

void KXTapeSet::initialize()
{
    KDManagedObject::initialize();
    if (mObservingTapes)
        return;
    // Set before registering, so a repeated initialize() adds no second observer.
    mObservingTapes = true;
    addObserver(this, QStringLiteral("tapes"), KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld);
    followTapes(tapes());
    refreshIsOnline();
}

void KXTapeSet::willTurnIntoFault()
{
    // Following an empty list removes the observer from every living tape. This happens before the
    // base class turns the object into a fault.
    if (mObservingTapes) {
        mObservingTapes = false;
        followTapes({});
        removeObserver(this, QStringLiteral("tapes"));
    }
    KDManagedObject::willTurnIntoFault();
}

void KXTapeSet::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    if (object == this && keyPath == QLatin1String("tapes")) {
        followTapes(tapes());
        refreshIsOnline();
        return;
    }
    // The set has an isOnline key of its own, so the sender's class is checked as well as the key.
    if (keyPath == QLatin1String("isOnline") && dynamic_cast<KXTape*>(object)) {
        refreshIsOnline();
        return;
    }
    KDManagedObject::observeValueForKeyPath(keyPath, object, change);
}

QVariant KXTapeSet::valueForKey(const QString& key) const
{
    if (key == QLatin1String("isOnline"))
        return mIsOnline;
    if (key == QLatin1String("fillLevel"))
        return fillLevel();
    if (key == QLatin1String("availableFillLevel"))
        return availableFillLevel();
    if (key == QLatin1String("capacityByteCount"))
        return capacityByteCount();
    if (key == QLatin1String("availableCapacity"))
        return availableCapacity();
    if (key == QLatin1String("iconName"))
        return iconName();
    return KDManagedObject::valueForKey(key);
}

// Each list names the one it is filtered or sorted from, so a change of isOnline leads through
// onlineTapes and availableTapes to orderedAvailableTapes.
QStringList KXTapeSet::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("icon") || key == QLatin1String("iconName"))
        return {QStringLiteral("type")};
    if (key == QLatin1String("onlineTapes"))
        return {QStringLiteral("isOnline")};
    if (key == QLatin1String("availableTapes"))
        return {QStringLiteral("onlineTapes")};
    if (key == QLatin1String("orderedAvailableTapes"))
        return {QStringLiteral("availableTapes")};
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
