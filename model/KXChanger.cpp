/*
 * Keeps a tape library's name, identifier and slots as stored keys of an observable object. The
 * constructor declares the three keys, which the accessors then read and write by name. The slots
 * lie in one list of variants; tapeSlots() turns them back into objects, and the lists by kind or
 * state are filtered from it at each call. Insertions and removals name their indexes in the
 * stored list.
 */
#include "model/KXChanger.h"

#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"

#include <algorithm>

namespace {
const QString kChangerNameKey = QStringLiteral("name");
const QString kChangerIdentifierKey = QStringLiteral("identifier");
const QString kChangerSlotsKey = QStringLiteral("slots");
} // namespace

KXChanger::KXChanger(const QString& name, const QString& identifier, const QList<KXTapeSlotRef>& initialSlots)
{
    // Only a null name is refused; an empty one passes. The same holds for the identifier below.
    if (name.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Specified name is nil"));
    if (identifier.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Specified identifier is nil"));
    declareStoredKey(kChangerNameKey, name);
    declareStoredKey(kChangerIdentifierKey, identifier);
    QVariantList members;
    for (const KXTapeSlotRef& slot : initialSlots)
        members.append(kpObjectValue(slot));
    declareStoredKey(kChangerSlotsKey, members);
}

QString KXChanger::name() const
{
    return storedValue(kChangerNameKey).toString();
}

void KXChanger::setName(const QString& name)
{
    setStoredValue(kChangerNameKey, name);
}

QString KXChanger::identifier() const
{
    return storedValue(kChangerIdentifierKey).toString();
}

void KXChanger::setIdentifier(const QString& identifier)
{
    setStoredValue(kChangerIdentifierKey, identifier);
}

QList<KXTapeSlotRef> KXChanger::tapeSlots() const
{
    QList<KXTapeSlotRef> result;
    // A member that is no KXTapeSlot is left out, and positions in the result then differ from the
    // indexes in the stored list.
    for (const QVariant& member : storedValue(kChangerSlotsKey).toList())
        if (auto slot = kpObjectFromValue<KXTapeSlot>(member))
            result.append(slot);
    return result;
}

// Filters a fresh copy in slot order. The test may take a reference because tapeSlots() returns no
// null slots.
template <typename Test> QList<KXTapeSlotRef> KXChanger::slotsWhere(Test test) const
{
    QList<KXTapeSlotRef> result;
    for (const KXTapeSlotRef& slot : tapeSlots())
        if (test(*slot))
            result.append(slot);
    return result;
}

QList<KXTapeSlotRef> KXChanger::regularSlots() const
{
    return slotsWhere([](const KXTapeSlot& s) { return s.isRegularSlot(); });
}

QList<KXTapeSlotRef> KXChanger::mailSlots() const
{
    return slotsWhere([](const KXTapeSlot& s) { return s.isMailSlot(); });
}

QList<KXTapeSlotRef> KXChanger::drives() const
{
    return slotsWhere([](const KXTapeSlot& s) { return s.isDrive(); });
}

QList<KXTapeSlotRef> KXChanger::occupiedRegularSlots() const
{
    // Each state other than empty counts as occupied, not just a state that names a tape.
    return slotsWhere([](const KXTapeSlot& s) { return s.isRegularSlot() && s.state() != KXTapeSlot::kEmptyState; });
}

QList<KXTapeSlotRef> KXChanger::occupiedDrives() const
{
    return slotsWhere([](const KXTapeSlot& s) { return s.isDrive() && s.state() != KXTapeSlot::kEmptyState; });
}

void KXChanger::addSlot(const KXTapeSlotRef& slot)
{
    // Appends: with three stored members the new slot gets index 3. The size comes from the stored
    // list, not from tapeSlots(), which may be shorter.
    insertObjectInSlotsAtIndex(slot, storedValue(kChangerSlotsKey).toList().size());
}

void KXChanger::insertObjectInSlotsAtIndex(const KXTapeSlotRef& slot, qsizetype index)
{
    insertStoredObjects(kChangerSlotsKey, {kpObjectValue(slot)}, {index});
}

void KXChanger::removeObjectFromSlotsAtIndex(qsizetype index)
{
    removeStoredObjectsAtIndexes(kChangerSlotsKey, {index});
}

void KXChanger::removeSlotsAtIndexes(const QList<qsizetype>& indexes)
{
    // Sorts a copy and drops duplicates, so the caller may pass indexes in any order: 5, 2, 5
    // becomes 2, 5. The indexes all refer to the list before the removal.
    QList<qsizetype> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    removeStoredObjectsAtIndexes(kChangerSlotsKey, sorted);
}
