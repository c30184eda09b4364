/*
 * Gives objects a store of values by key, with key paths and list and set edits on top. The store
 * sits in a side table made on first need: writers go through side(), while readers load mSide and
 * take null to mean that nothing is stored. storeMutex is held around access to the store, not
 * around the notification calls of the collection methods. Those methods share one course: read
 * the list, tell observers of the coming change, write the new list with
 * setPrimitiveStoredValue(), then tell them it is done.
 */
#include "platform/core/KPObject.h"

#include "platform/core/KPKeyExtensions.h"

#include "platform/core/KPObjectSideTable.h"

#include "platform/core/KPDeclaredProperties.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QHash>
#include <algorithm>
#include <mutex>
#include <vector>

// Makes the side table without a lock. Threads that arrive together may each build one, but a
// single exchange succeeds and the others delete theirs, so every caller gets the same table. The
// returned reference stays good until the destructor deletes the table.
KPObjectSideTable& KPObject::side() const
{
    KPObjectSideTable* side = mSide.load(std::memory_order_acquire);
    if (side)
        return *side;
    auto* made = new KPObjectSideTable(const_cast<KPObject*>(this));
    // side is null here, which is the expected value of the exchange. On failure the exchange puts
    // the winner's pointer into it, and that is what the last line returns.
    if (mSide.compare_exchange_strong(side, made, std::memory_order_acq_rel))
        return *made;
    delete made;
    return *side;
}

// Copies the stored values and nothing else of the side table: key-path entries stay with the
// original. The new object's own store needs no lock, since no other thread can know the object
// yet. If nothing is stored in the other, no side table is made.
KPObject::KPObject(const KPObject& other) : std::enable_shared_from_this<KPObject>(other)
{
    if (KPObjectSideTable* theirs = other.mSide.load(std::memory_order_acquire)) {
        std::lock_guard lock(theirs->storeMutex);
        if (!theirs->store.isEmpty())
            side().store = theirs->store;
    }
}

KPObject& KPObject::operator=(const KPObject& other)
{
    if (this == &other)
        return *this;
    // Taken into a local so that the two store locks are never held together; a = b on one thread
    // and b = a on another would otherwise be able to deadlock.
    kpobservation::StoredValues values;
    if (KPObjectSideTable* theirs = other.mSide.load(std::memory_order_acquire)) {
        std::lock_guard lock(theirs->storeMutex);
        values = theirs->store;
    }
    // An empty source must still clear values held here, but where this object has no side table
    // there is nothing to clear and none is made. The store is replaced without change
    // notifications.
    if (!values.isEmpty() || mSide.load(std::memory_order_acquire)) {
        KPObjectSideTable& mine = side();
        std::lock_guard lock(mine.storeMutex);
        mine.store = std::move(values);
    }
    return *this;
}

// Takes the observation apart before the memory goes: the anchor is retired, the owner cleared,
// the forwarders stopped, and the side table is deleted last. An object that never needed a side
// table skips all of it.
KPObject::~KPObject()
{
    KPObjectSideTable* side = mSide.load(std::memory_order_acquire);
    if (!side)
        return;
    kpobservation::retire(*side->anchor);
    std::vector<kpobservation::KeyPathEntry> entries;
    {
        // Under the lock, whoever takes info->mutex later finds a null owner and no entries.
        // Swapping the entries out lets the forwarders be stopped after the lock is released.
        std::lock_guard lock(side->info->mutex);
        side->info->owner = nullptr;
        entries.swap(side->info->entries);
    }
    for (kpobservation::KeyPathEntry& e : entries)
        if (e.forwarder)
            kpobservation::stopForwarder(*e.forwarder);
    // Cleared by hand because the local vector would otherwise outlive the side table deleted on
    // the next line.
    entries.clear();
    delete side;
}

// Looks in the store first, then among the key extensions, so a stored key hides an extension of
// the same name. The store lock is released before the extension runs. An unknown key ends in
// kpRaiseUndefinedKey(), which must not return, as no value follows it.
QVariant KPObject::valueForKey(const QString& key) const
{
    if (KPObjectSideTable* side = mSide.load(std::memory_order_acquire)) {
        std::lock_guard lock(side->storeMutex);
        if (const QVariant* v = side->store.find(key))
            return *v;
    }
    QVariant extended;
    if (KPKeyExtensions::valueForKey(*this, key, extended))
        return extended;
    kpRaiseUndefinedKey(*this, key);
}

void KPObject::setValueForKey(const QVariant& value, const QString& key)
{
    // Only keys already in the store can be set this way; a key known just to the extensions can
    // be read but not set here.
    if (!hasStoredKey(key))
        kpRaiseUndefinedKey(*this, key, true);
    setStoredValue(key, value);
}

QVariant KPObject::valueForKeyPath(const QString& keyPath) const
{
    // Reading splits at the first dot: for "a.b.c" this object answers "a", and the rest, "b.c",
    // is followed from that value.
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueForKey(keyPath);
    return kpValueForKeyPath(valueForKey(keyPath.left(dot)), keyPath.mid(dot + 1));
}

void KPObject::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    // Setting splits at the last dot: for "a.b.c" the value of "a.b" is read, and "c" is set on
    // it.
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        setValueForKey(value, keyPath);
        return;
    }
    kpSetValueForKey(valueForKeyPath(keyPath.left(dot)), value, keyPath.mid(dot + 1));
}

void KPObject::declareStoredKey(const QString& key, const QVariant& initialValue)
{
    // Called from a constructor, className() names the class whose constructor declares the key.
    kpRecordDeclaredProperty(className(), key);
    KPObjectSideTable& s = side();
    std::lock_guard lock(s.storeMutex);
    // A key that is already there keeps its value, so a second declaration, say in a subclass's
    // constructor, does not reset it.
    if (!s.store.contains(key))
        s.store.insert(key, initialValue);
}

bool KPObject::hasStoredKey(const QString& key) const
{
    KPObjectSideTable* s = mSide.load(std::memory_order_acquire);
    if (!s)
        return false;
    std::lock_guard lock(s->storeMutex);
    return s->store.contains(key);
}

QVariant KPObject::storedValue(const QString& key) const
{
    KPObjectSideTable* s = mSide.load(std::memory_order_acquire);
    if (!s)
        return QVariant();
    std::lock_guard lock(s->storeMutex);
    return s->store.value(key);
}

// Writes without telling observers and accepts keys not declared before. The collection methods
// rely on the silence, as they send their own notifications around the write.
void KPObject::setPrimitiveStoredValue(const QString& key, const QVariant& value)
{
    KPObjectSideTable& s = side();
    std::lock_guard lock(s.storeMutex);
    s.store.insert(key, value);
}

QStringList KPObject::storedKeys() const
{
    KPObjectSideTable* s = mSide.load(std::memory_order_acquire);
    if (!s)
        return {};
    std::lock_guard lock(s->storeMutex);
    QStringList keys = s->store.keys();
    // Sorted so that the result does not depend on the store's own order.
    keys.sort();
    return keys;
}

namespace {

// Works on its own copy and drops duplicates, which std::unique finds only once equal values are
// neighbours: [3, 1, 3] gives [1, 3].
QList<qsizetype> sortedIndexes(QList<qsizetype> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

// count is one past the highest index allowed. The callers check before willChange(), so that a
// raise leaves neither a half-made edit nor an announced change without its end.
void checkIndexes(const QList<qsizetype>& indexes, qsizetype count, const char* operation)
{
    for (qsizetype i : indexes)
        if (i < 0 || i >= count)
            KPException::raise(KPRangeException,
                               kpFormat("%s: index %qi beyond bounds [0 .. %qi]", operation, qlonglong(i),
                                        qlonglong(count - 1)));
}

} // namespace

// The indexes are positions in the finished list: x and y put into [a, b, c] at 1 and 3 give [a,
// x, b, y, c]. Objects are paired with the indexes in ascending order, not in the order given.
void KPObject::insertStoredObjects(const QString& key, const QVariantList& objects, const QList<qsizetype>& indexes)
{
    const QList<qsizetype> sorted = sortedIndexes(indexes);
    // Duplicate indexes were merged above, so two objects for [2, 2] fail here as well.
    if (sorted.size() != objects.size())
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("insertStoredObjects: the counts of objects and indexes differ"));
    QVariantList list = storedValue(key).toList();
    // Bounded by the final size: two objects added to a list of three may go up to index 4. As the
    // indexes ascend without repeats, each insertion then lands at or before the end the list has
    // at that moment.
    checkIndexes(sorted, list.size() + sorted.size(), "insertStoredObjects");
    // Asked once and kept, so that willChange() and didChange() are either both sent or both left
    // out.
    const bool notify = automaticallyNotifiesObserversForKey(key);
    if (notify)
        willChange(KPKeyValueChangeKind::Insertion, sorted, key);
    for (qsizetype i = 0; i < sorted.size(); ++i)
        list.insert(sorted.at(i), objects.at(i));
    setPrimitiveStoredValue(key, list);
    if (notify)
        didChange(KPKeyValueChangeKind::Insertion, sorted, key);
}

void KPObject::removeStoredObjectsAtIndexes(const QString& key, const QList<qsizetype>& indexes)
{
    const QList<qsizetype> sorted = sortedIndexes(indexes);
    QVariantList list = storedValue(key).toList();
    checkIndexes(sorted, list.size(), "removeStoredObjectsAtIndexes");
    const bool notify = automaticallyNotifiesObserversForKey(key);
    if (notify)
        willChange(KPKeyValueChangeKind::Removal, sorted, key);
    // From the highest index down, so that a removal does not shift those still to come: 1 and 3
    // out of [a, b, c, d] takes d, then b, and leaves [a, c].
    for (qsizetype i = sorted.size() - 1; i >= 0; --i)
        list.removeAt(sorted.at(i));
    setPrimitiveStoredValue(key, list);
    if (notify)
        didChange(KPKeyValueChangeKind::Removal, sorted, key);
}

// The length stays the same, so the indexes are those of the present list. Objects follow the
// ascending indexes here too: x and y for [4, 1] put x at 1 and y at 4.
void KPObject::replaceStoredObjects(const QString& key, const QList<qsizetype>& indexes, const QVariantList& objects)
{
    const QList<qsizetype> sorted = sortedIndexes(indexes);
    if (sorted.size() != objects.size())
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("replaceStoredObjects: the counts of objects and indexes differ"));
    QVariantList list = storedValue(key).toList();
    checkIndexes(sorted, list.size(), "replaceStoredObjects");
    const bool notify = automaticallyNotifiesObserversForKey(key);
    if (notify)
        willChange(KPKeyValueChangeKind::Replacement, sorted, key);
    for (qsizetype i = 0; i < sorted.size(); ++i)
        list[sorted.at(i)] = objects.at(i);
    setPrimitiveStoredValue(key, list);
    if (notify)
        didChange(KPKeyValueChangeKind::Replacement, sorted, key);
}

void KPObject::unionStoredSet(const QString& key, const QVariantList& objects)
{
    const bool notify = automaticallyNotifiesObserversForKey(key);
    if (notify)
        willChangeValueForKey(key, KPKeyValueSetMutation::Union, objects);
    QVariantList list = storedValue(key).toList();
    // Tested against the growing list, so repeats within objects are added once: [1, 2] with [2,
    // 3, 3] becomes [1, 2, 3]. Values already there keep their places.
    for (const QVariant& v : objects)
        if (!list.contains(v))
            list.append(v);
    setPrimitiveStoredValue(key, list);
    if (notify)
        didChangeValueForKey(key, KPKeyValueSetMutation::Union, objects);
}

void KPObject::minusStoredSet(const QString& key, const QVariantList& objects)
{
    const bool notify = automaticallyNotifiesObserversForKey(key);
    if (notify)
        willChangeValueForKey(key, KPKeyValueSetMutation::Minus, objects);
    QVariantList list = storedValue(key).toList();
    // Removes each value equal to one of objects and keeps the order of the rest; objects that are
    // not in the list are ignored. The write and the notifications follow even when nothing was
    // removed.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const QVariant& v) { return objects.contains(v); }),
               list.end());
    setPrimitiveStoredValue(key, list);
    if (notify)
        didChangeValueForKey(key, KPKeyValueSetMutation::Minus, objects);
}
