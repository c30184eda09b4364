/*
 * Holds a graph of managed objects in memory and moves it to and from one persistent store. A
 * registry keeps one object per identifier, so fetches, faults, prefetches and merges that meet
 * the same row share an object. Edits collect in the inserted, updated and deleted lists, with
 * parallel pending lists for the next change notification. processPendingChanges runs delete
 * rules, posts those changes and closes the undo group, and save, undo and redo run it around
 * their own work. Save writes the lists through KPContextSave, while rollback and reset discard
 * them.
 */
#include "platform/store/KPManagedObjectContext.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/store/KPContextMerge.h"
#include "platform/store/KPContextSave.h"
#include "platform/store/KPMergedInserts.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/KPSavedChanges.h"
#include "platform/store/KPStoreValueMapping.h"
#include "platform/core/KPUndoManager.h"

#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

KP_REGISTER_CLASS(KPManagedObjectContext, KPObject);

QString KPMergePolicy::description() const
{
    // Indexed by the integer value of mType, so the names must stay in the order of the
    // enumerators, and a new policy needs its name here as well.
    static const char* names[] = {"NSErrorMergePolicy", "NSMergeByPropertyStoreTrumpMergePolicy",
                                  "NSMergeByPropertyObjectTrumpMergePolicy", "NSOverwriteMergePolicy",
                                  "NSRollbackMergePolicy"};
    return QString::fromLatin1(names[int(mType)]);
}

KP_REGISTER_CLASS(KPSavedChanges, KPObject);

namespace {
// Removes each occurrence of the object and does nothing when it is absent. The search is linear
// and keeps the order of the others.
void eraseContextObject(std::vector<KPManagedObjectRef>& objects, const KPManagedObjectRef& object)
{
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}
}

KPManagedObjectContext::KPManagedObjectContext() : mLock(std::make_unique<KPManagedObjectContextLock>()) {}

// Objects point back with a plain pointer in mContext and may be held by callers longer than the
// context lives. The reset clears that pointer in the registered objects and drops the undo
// actions, which capture this context.
KPManagedObjectContext::~KPManagedObjectContext()
{
    reset();
}

void KPManagedObjectContext::setPersistentStoreCoordinator(KPPersistentStoreCoordinatorRef coordinator)
{
    mCoordinator = std::move(coordinator);
}

// The context lock's state: recursive, and it knows its holder.
class KPManagedObjectContextLock
{
public:
    std::mutex mutex;
    std::condition_variable condition;
    // Has meaning only while count is above zero, so each test of it looks at count as well.
    std::thread::id owner;
    int count = 0;
};

// The mutex guards the fields for a moment and is not what a holder keeps. Ownership is count plus
// owner, so a holder can run for long while other threads still call tryLock or
// isLockedByCurrentThread without blocking. Each lock by the holder needs its own unlock: two
// nested calls bring count to 2, and the context is free after the second unlock.
void KPManagedObjectContext::lock()
{
    std::unique_lock guard(mLock->mutex);
    const auto me = std::this_thread::get_id();
    if (mLock->count > 0 && mLock->owner == me) {
        ++mLock->count;
        return;
    }
    // The wait gives up the mutex, without which the holder could not enter unlock. The condition
    // is tested again on waking, because another thread may have taken the lock first.
    mLock->condition.wait(guard, [&] { return mLock->count == 0; });
    mLock->owner = me;
    mLock->count = 1;
}

// Succeeds when the lock is free or already held by this thread, and counts like lock, so a true
// result must be matched by an unlock.
bool KPManagedObjectContext::tryLock()
{
    std::lock_guard guard(mLock->mutex);
    const auto me = std::this_thread::get_id();
    if (mLock->count > 0 && mLock->owner != me)
        return false;
    mLock->owner = me;
    ++mLock->count;
    return true;
}

// Returns false and changes nothing when the calling thread does not hold the lock. The lock is
// released when the count gets back to zero.
bool KPManagedObjectContext::unlock()
{
    std::lock_guard guard(mLock->mutex);
    if (mLock->count == 0 || mLock->owner != std::this_thread::get_id())
        return false;
    if (--mLock->count == 0) {
        mLock->owner = {};
        // One waiter is enough to wake, since just one of them can take the lock, and its own
        // unlock wakes the next.
        mLock->condition.notify_one();
    }
    return true;
}

bool KPManagedObjectContext::isLockedByCurrentThread() const
{
    std::lock_guard guard(mLock->mutex);
    return mLock->count > 0 && mLock->owner == std::this_thread::get_id();
}

// Drops the action when there is no undo manager or while mQuiet is set, as it is during a
// rollback or a merge, so that putting values back does not itself become undoable.
void KPManagedObjectContext::registerUndo(std::function<void()> action)
{
    if (mUndoManager && !mQuiet)
        mUndoManager->registerUndo(std::move(action));
}

// Builds an object bound to this context and entity but gives it no identifier and does not
// register it. The caller must do both before handing it out.
KPManagedObjectRef KPManagedObjectContext::makeObject(const KPEntityDescription* entity)
{
    KPManagedObjectRef object;
    const QString& cls = entity->managedObjectClassName();
    if (!cls.isEmpty())
        object = std::dynamic_pointer_cast<KPManagedObject>(
            KPClassRegistry::shared().createInstanceOfSubclass(cls, KPManagedObject::staticClassName()));
    // Reached when the entity names no class, or when the registry yields nothing that is a
    // KPManagedObject.
    if (!object)
        object = std::make_shared<KPManagedObject>();
    object->mContext = this;
    object->mEntity = entity;
    object->mModel = mCoordinator ? mCoordinator->managedObjectModel() : nullptr;
    return object;
}

// Raises an exception for an unknown or abstract entity instead of returning null. The new object
// lives under a temporary identifier until a permanent one is adopted.
KPManagedObjectRef KPManagedObjectContext::insertNewObjectForEntityForName(const QString& entityName)
{
    const KPEntityDescription* entity =
        mCoordinator && mCoordinator->managedObjectModel() ? mCoordinator->managedObjectModel()->entityNamed(entityName) : nullptr;
    if (!entity)
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("+entityForName: could not locate an entity named '%1' in this model.").arg(entityName));
    if (entity->isAbstract())
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("Cannot create objects of the abstract entity '%1'.").arg(entityName));
    KPManagedObjectRef object = makeObject(entity);
    object->mID = KPManagedObjectID::temporary(entity);
    const auto& props = entity->properties();
    // Values are addressed by property index, so there is a slot for relationships too. Those
    // slots stay null and just the attributes get their defaults.
    object->mValues.resize(props.size());
    for (const KPAttributeDescription* a : entity->attributes())
        object->mValues[size_t(a->index())] = a->defaultValue();
    object->mNewToManys = true;
    object->mInserted = true;
    // Stays set when deleteObject clears mInserted. undelete needs it to tell an object that goes
    // back among the inserted ones from one that was already stored.
    object->mWasInserted = true;
    mRegistry.insert(object->mID, object);
    mInserted.push_back(object);
    mPendingInserted.push_back(object);
    // No undo action is built without an undo manager (one allocation per insert).
    if (mUndoManager) {
        // Held weakly so that the undo stack does not keep the object alive. The action does
        // nothing once the object is gone.
        std::weak_ptr<KPManagedObject> weak = object;
        registerUndo([this, weak] {
            if (auto o = weak.lock()) {
                deleteObject(o);
                o->awakeFromSnapshotEvents(KPSnapshotEventUndoInsertion);
            }
        });
    }
    // Called last, when the object is registered and listed as inserted, so an override that sets
    // values or relationships works on a complete member of the context.
    object->awakeFromInsert();
    return object;
}

// Marks the object and queues it, while the effect on its relationships waits for
// propagateDeletes. Null, an object of another context and one already deleted are ignored. That
// last test also ends cascade cycles: if A cascades to B and B back to A, the second call for A
// returns at once.
void KPManagedObjectContext::deleteObject(const KPManagedObjectRef& object)
{
    if (!object || object->mContext != this || object->mDeleted)
        return;
    object->fire();
    object->mDeleted = true;
    // An unsaved insert leaves mInserted but still enters mDeleted, so that its delete rules run
    // and observers hear of it. hasChanges and deletedObjects leave it out by its temporary
    // identifier.
    if (object->mInserted) {
        object->mInserted = false;
        eraseContextObject(mInserted, object);
    }
    mDeleted.push_back(object);
    mPendingDeleted.push_back(object);
    mDeletesToPropagate.push_back(object);
    std::weak_ptr<KPManagedObject> weak = object;
    registerUndo([this, weak] {
        if (auto o = weak.lock()) {
            undelete(o);
            o->awakeFromSnapshotEvents(KPSnapshotEventUndoDeletion);
        }
    });
}

// Reverses the mark and the list entries of deleteObject. Relationships that the delete rules have
// already changed are not restored here.
void KPManagedObjectContext::undelete(const KPManagedObjectRef& object)
{
    if (!object->mDeleted)
        return;
    object->mDeleted = false;
    eraseContextObject(mDeleted, object);
    // Deletion and undo may both happen before the rules run. Without this the object would stay
    // queued for them.
    eraseContextObject(mDeletesToPropagate, object);
    if (object->mWasInserted && object->mID.isTemporaryID()) {
        object->mInserted = true;
        mInserted.push_back(object);
    }
    mPendingInserted.push_back(object);
}

void KPManagedObjectContext::propagateDeletes()
{
    // In the order of deletion, those the rules delete after the rest; taken a round at a time
    // rather than one from the front (which moved the whole queue at every step).
    while (!mDeletesToPropagate.empty()) {
        // The queue is swapped out because propagateDelete can call deleteObject, which appends to
        // mDeletesToPropagate and would invalidate an iteration over it. New entries form the next
        // round, and the rounds end because an object already deleted is not queued again.
        std::vector<KPManagedObjectRef> round;
        round.swap(mDeletesToPropagate);
        for (const KPManagedObjectRef& object : round)
            if (object->mDeleted)
                propagateDelete(object);
    }
}

// Nullify and cascade share the first step, which takes the object out of its relationships.
// Cascade then deletes the former partners through deleteObject, so their own rules run in a later
// round.
void KPManagedObjectContext::propagateDelete(const KPManagedObjectRef& object)
{
    object->prepareForDeletion();
    for (const KPRelationshipDescription* r : object->mEntity->relationships()) {
        if (r->deleteRule() == KPDeleteRule::NoAction || r->deleteRule() == KPDeleteRule::Deny || r->isTransient())
            continue;
        std::vector<KPManagedObjectRef> related;
        if (r->isToMany()) {
            // A copy of the members, since removeMember changes the list being walked and the
            // cascade below still needs them after they are detached.
            related = object->loadedToMany(r).members;
            for (const KPManagedObjectRef& m : related)
                object->removeMember(r, m, true);
        } else if (KPManagedObjectRef t = object->targetObject(r->index())) {
            related.push_back(t);
            object->setToOne(r, nullptr, true);
        }
        if (r->deleteRule() == KPDeleteRule::Cascade)
            for (const KPManagedObjectRef& m : related)
                deleteObject(m);
    }
}

// Lists a changed object once in mUpdated and once in mPendingUpdated, however many values change.
// The two marks differ in life: mListedPending ends with the next notification, mListedUpdated
// goes on after it. While mQuiet is set nothing is listed.
void KPManagedObjectContext::noteChanged(KPManagedObject* object)
{
    if (mQuiet)
        return;
    if (!object->mInserted && !object->mDeleted && !object->mListedUpdated) {
        object->mListedUpdated = true;
        mUpdated.push_back(std::static_pointer_cast<KPManagedObject>(object->shared_from_this()));
    }
    if (!object->mListedPending && !object->mInserted) {
        object->mListedPending = true;
        mPendingUpdated.push_back(std::static_pointer_cast<KPManagedObject>(object->shared_from_this()));
    }
}

// Turns the pending lists into one notification and empties them. An object is sorted by its state
// now, not by the list it entered: one inserted and then deleted since the last notification is in
// both lists but is reported as deleted only.
void KPManagedObjectContext::postObjectsDidChange()
{
    if (!KPNotificationCenter::defaultCenter().hasObservers(KPManagedObjectContextObjectsDidChangeNotification, this)) {
        // Nobody reads the lists: only the pending marks are cleared.
        for (auto* pending : {&mPendingInserted, &mPendingUpdated, &mPendingDeleted}) {
            for (const KPManagedObjectRef& o : *pending)
                o->mListedPending = false;
            pending->clear();
        }
        return;
    }
    QVariantMap info;
    auto list = [](std::vector<KPManagedObjectRef>& objects, bool (*keep)(const KPManagedObject&)) {
        QVariantList out;
        // The same object can enter a pending list more than once, for example when it is deleted,
        // brought back by undo and deleted again.
        QSet<const KPManagedObject*> seen;
        for (const KPManagedObjectRef& o : objects) {
            if (keep(*o) && !seen.contains(o.get())) {
                seen.insert(o.get());
                out.append(QVariant::fromValue(KPObjectRef(o)));
            }
            // Cleared for the objects left out as well. With the mark still set, noteChanged would
            // not list the object for a later notification.
            o->mListedPending = false;
        }
        objects.clear();
        return out;
    };
    const QVariantList inserted = list(mPendingInserted, [](const KPManagedObject& o) { return o.mInserted && !o.mDeleted; });
    const QVariantList updated = list(mPendingUpdated, [](const KPManagedObject& o) { return !o.mInserted && !o.mDeleted; });
    const QVariantList deleted = list(mPendingDeleted, [](const KPManagedObject& o) { return o.mDeleted; });
    kpStoreInsertChangeLists(info, inserted, updated, deleted);
    if (!info.isEmpty())
        KPNotificationCenter::defaultCenter().post(KPManagedObjectContextObjectsDidChangeNotification, this, info);
}

// The order matters. Delete rules change further objects, so they run before the notification that
// has to report them, and before the undo group closes, so that one undo takes back the deletion
// together with its consequences.
void KPManagedObjectContext::processPendingChanges()
{
    propagateDeletes();
    postObjectsDidChange();
    if (mUndoManager)
        mUndoManager->closeImplicitGroup();
}

bool KPManagedObjectContext::hasChanges() const
{
    if (!mInserted.empty())
        return true;
    // An object inserted and deleted without a save in between never reached the store, so it
    // gives a save nothing to do. Any other deleted object counts.
    for (const KPManagedObjectRef& o : mDeleted)
        if (!o->mWasInserted || !o->mID.isTemporaryID())
            return true;
    // Being listed in mUpdated is not enough, so the object itself is asked whether it still has a
    // change.
    for (const KPManagedObjectRef& o : mUpdated)
        if (o->isUpdated())
            return true;
    return false;
}

// Pairs the store's write stamp with mRegistryGeneration, which forget and reset advance. Equal
// stamps therefore mean that neither the store's stamp nor the set of detached objects has moved
// in between. There is no stamp while unsaved changes could affect a fetch, or when the store
// supplies none.
std::optional<KPManagedObjectContext::FetchStamp> KPManagedObjectContext::fetchStamp() const
{
    KPPersistentStore* store = mCoordinator ? mCoordinator->persistentStore() : nullptr;
    // The same test as a fetch's for pending changes it must take in.
    if (!store || !mInserted.empty() || !mDeleted.empty())
        return std::nullopt;
    for (const KPManagedObjectRef& o : mUpdated)
        if (o->mChangeCount > 0)
            return std::nullopt;
    const std::optional<quint64> writes = store->writeStamp();
    if (!writes)
        return std::nullopt;
    return FetchStamp{*writes, mRegistryGeneration};
}

QList<KPManagedObjectRef> KPManagedObjectContext::insertedObjects() const
{
    return QList<KPManagedObjectRef>(mInserted.begin(), mInserted.end());
}

QList<KPManagedObjectRef> KPManagedObjectContext::updatedObjects() const
{
    QList<KPManagedObjectRef> out;
    for (const KPManagedObjectRef& o : mUpdated)
        if (o->isUpdated())
            out.append(o);
    return out;
}

// Objects that still have a temporary identifier have no row to delete and are left out, so this
// list can be shorter than mDeleted.
QList<KPManagedObjectRef> KPManagedObjectContext::deletedObjects() const
{
    QList<KPManagedObjectRef> out;
    for (const KPManagedObjectRef& o : mDeleted)
        if (!o->mID.isTemporaryID())
            out.append(o);
    return out;
}

QList<KPManagedObjectRef> KPManagedObjectContext::registeredObjects() const
{
    // Rows merged in count as registered: their faults are made now.
    const_cast<KPManagedObjectContext*>(this)->registerMergedInserts();
    return mRegistry.values();
}

// Lets callers go on using a temporary identifier after its object got a permanent one. If
// temporary row 7 was noted as permanent row 42, an identifier for 7 comes back as 42 with the
// same entity. An unknown temporary identifier comes back unchanged.
KPManagedObjectID KPManagedObjectContext::resolveID(const KPManagedObjectID& id) const
{
    if (!id.isTemporaryID())
        return id;
    const auto it = mPermanentIDs.constFind(id.rowID());
    return it == mPermanentIDs.constEnd() ? id : KPManagedObjectID::permanent(mPermanentStore, id.entity(), it.value());
}

// One store identifier is kept for the whole map, so all noted identifiers must belong to the same
// store.
void KPManagedObjectContext::notePermanentID(const KPManagedObjectID& temporary, const KPManagedObjectID& permanent)
{
    mPermanentStore = permanent.storeIdentifier();
    mPermanentIDs.insert(temporary.rowID(), permanent.rowID());
}

// Unlike objectWithID, this makes no fault for an unknown identifier and returns null. The
// exception is a row waiting in mMergedInserts.
KPManagedObjectRef KPManagedObjectContext::objectRegisteredForID(const KPManagedObjectID& id) const
{
    const KPManagedObjectID key = resolveID(id);
    if (KPManagedObjectRef o = mRegistry.value(key))
        return o;
    // A row a merged save inserted counts as registered: its fault is made now.
    return mMergedInserts ? const_cast<KPManagedObjectContext*>(this)->registerMergedInsert(key) : nullptr;
}

// Puts off making a fault for a row that another context inserted, until someone asks for it. An
// identifier that the compact set does not accept gets its fault at once, so either way the row
// counts as registered.
void KPManagedObjectContext::deferMergedInsert(const KPManagedObjectID& id)
{
    if (!mMergedInserts)
        mMergedInserts = std::make_unique<KPMergedInserts>(id.storeIdentifier());
    if (mMergedInserts->accepts(id))
        mMergedInserts->add(id);
    else
        objectWithID(id);
}

KPManagedObjectRef KPManagedObjectContext::registerMergedInsert(const KPManagedObjectID& id)
{
    // take removes the identifier from the waiting set, so a row is turned into a registered fault
    // once. A null result means it was not waiting.
    const KPManagedObjectID held = mMergedInserts ? mMergedInserts->take(id) : KPManagedObjectID();
    return held ? objectWithID(held) : nullptr;
}

void KPManagedObjectContext::registerMergedInserts()
{
    if (!mMergedInserts || mMergedInserts->isEmpty())
        return;
    // The set is emptied before the faults are made, and the registry grows once for all of them.
    const std::vector<KPManagedObjectID> ids = mMergedInserts->takeAll();
    mRegistry.permanent.reserve(mRegistry.permanent.size() + qsizetype(ids.size()));
    for (const KPManagedObjectID& id : ids)
        objectWithID(id);
}

// Returns whether the row was still waiting, in which case no object had to be made for it.
bool KPManagedObjectContext::dropMergedInsert(const KPManagedObjectID& id)
{
    return mMergedInserts && !mMergedInserts->take(id).isNull();
}

// Answers without reading the store, so a permanent identifier gets a fault even if its row no
// longer exists. fulfillFault finds that out later, and existingObjectWithID is the call that
// checks first.
KPManagedObjectRef KPManagedObjectContext::objectWithID(const KPManagedObjectID& id)
{
    if (!id)
        return nullptr;
    const KPManagedObjectID key = resolveID(id);
    if (KPManagedObjectRef o = mRegistry.value(key))
        return o;
    // A fault is filled from a row, and an unresolved temporary identifier has none.
    if (key.isTemporaryID())
        return nullptr;
    KPManagedObjectRef object = makeObject(key.entity());
    object->mID = key;
    object->mFault = true;
    mRegistry.insert(key, object);
    return object;
}

// Gives the object a row's values, version and snapshot, and ends its being a fault. The row's
// values may be moved out, so the caller must not use them afterwards. keepChanges asks for a
// merge, which also needs unsaved changes and a value list of the same length as the row's;
// otherwise the row replaces the values.
void KPManagedObjectContext::fillFromRow(KPManagedObject* object, KPStoreRow& row, bool keepChanges)
{
    const bool changed = keepChanges && object->mChangeCount > 0 && object->mValues.size() == row.values.size();
    if (changed) {
        object->setSnapshot(row.values);
        // Unsaved values win and the others follow the row. With values a, b, c of which b is
        // changed, a row of x, y, z gives x, b, z, and the snapshot becomes x, y, z. mChanged may
        // be shorter than the row, and a missing entry means unchanged.
        for (size_t i = 0; i < row.values.size(); ++i)
            if (i >= object->mChanged.size() || !object->mChanged[i])
                object->mValues[i] = row.values[i];
    } else {
        // The row's values are both the values and the snapshot, without a copy until the
        // first change (as after a save).
        object->mValues = std::move(row.values);
        object->shareSnapshot();
        // A fault's only changes are members its unloaded to-manys took: they stay changes.
        if (!object->mFault || object->mChangeCount == 0) {
            object->mChanged.clear();
            object->mChangeCount = 0;
        }
    }
    object->mVersion = row.version;
    object->mHasSnapshot = true;
    object->mFault = false;
    object->moveValuesStamp();
}

// Finds or makes the object for a row. An object already loaded keeps its values, so a fetch never
// overwrites unsaved edits. A registered fault is filled if the row came with values, and a new
// object is left a fault if it did not.
KPManagedObjectRef KPManagedObjectContext::registerRow(KPStoreRow& row, bool values)
{
    const KPManagedObjectID id = KPManagedObjectID::permanent(mCoordinator->persistentStore()->identifier(), row.entity, row.rowID);
    if (KPManagedObjectRef o = mRegistry.value(id)) {
        if (o->mFault && values) {
            fillFromRow(o.get(), row, false);
            o->awakeFromFetch();
        }
        return o;
    }
    KPManagedObjectRef object = makeObject(row.entity);
    object->mID = id;
    mRegistry.insert(id, object);
    if (values) {
        fillFromRow(object.get(), row, false);
        object->awakeFromFetch();
    } else {
        object->mFault = true;
    }
    return object;
}

// Does nothing for an object already loaded or without a store. With a row, the object is
// registered state plus the row's values, and awakeFromFetch follows once they are in place.
void KPManagedObjectContext::fulfillFault(KPManagedObject* object)
{
    if (!object->mFault || !mCoordinator || !mCoordinator->persistentStore())
        return;
    KPStoreRow row;
    bool found = false;
    KPPersistentStore* store = mCoordinator->persistentStore();
    mCoordinator->performRead([&](KPStoreConnection connection) { return store->readRow(object->mID, row, found, nullptr, connection); });
    if (!found) {
        // A row deleted elsewhere: the object reads as empty rather than crashing.
        object->mValues.assign(object->mEntity->properties().size(), QVariant());
        object->mFault = false;
        object->moveValuesStamp();
        return;
    }
    fillFromRow(object, row, false);
    object->awakeFromFetch();
}

// Marks the relationship loaded even where there is nothing to read: a temporary object has no
// row, and a transient relationship is not stored. In those cases the members already held are the
// whole content.
void KPManagedObjectContext::loadToMany(KPManagedObject* object, const KPRelationshipDescription* r)
{
    KPManagedObject::ToMany& tm = object->toMany(r->index());
    tm.loaded = true;
    if (object->mID.isTemporaryID() || r->storage() == KPRelationshipStorage::Transient || !mCoordinator ||
        !mCoordinator->persistentStore())
        return;
    std::vector<KPManagedObjectID> ids;
    KPPersistentStore* store = mCoordinator->persistentStore();
    mCoordinator->performRead([&](KPStoreConnection connection) { return store->relatedIDs(object->mID, r, ids, nullptr, connection); });
    settleLoadedToMany(object, r, ids);
}

// Combines the identifiers from the store with what this context already knows, so that a first
// look at a relationship shows unsaved work. Stored members come first and members added in memory
// follow them. loadToMany and prefetchObjects both end here, so both give the same result.
void KPManagedObjectContext::settleLoadedToMany(KPManagedObject* object, const KPRelationshipDescription* r,
                                                const std::vector<KPManagedObjectID>& ids)
{
    KPManagedObject::ToMany& tm = object->toMany(r->index());
    // Members added while the relationship was unloaded (through their to-one) follow the
    // stored ones.
    std::vector<KPManagedObjectRef> added = std::move(tm.members);
    tm.assign({});
    tm.loaded = true;
    // Records all stored identifiers, including those of members skipped below. It is the state of
    // the store, whereas the member list is the state in memory.
    tm.committed = ids;
    auto self = std::static_pointer_cast<KPManagedObject>(object->shared_from_this());
    for (const KPManagedObjectID& id : ids) {
        KPManagedObjectRef member = objectWithID(id);
        if (!member || member->mDeleted)
            continue;
        // Unsaved changes of members already in the context come first.
        if (!member->mFault && !r->inverseName().isEmpty()) {
            if (const KPRelationshipDescription* inv = member->mEntity->relationshipNamed(r->inverseName())) {
                // The member's own to-one decides. If the store lists it under this object but an
                // unsaved change has moved it to another, its current target differs and it is
                // left out here.
                if (!inv->isToMany()) {
                    if (member->currentTarget(inv->index()) != object->mID)
                        continue;
                } else {
                    // With a to-many inverse, the member's side can contradict the store only if
                    // it is loaded. An unloaded one tells nothing, so the stored row stands.
                    const KPManagedObject::ToMany& back = member->toMany(inv->index());
                    if (back.loaded && !back.contains(self.get()))
                        continue;
                }
            }
        }
        tm.append(std::move(member));
    }
    if (added.empty())
        return;
    // The inverse is looked up again only when the entity changes from one member to the next,
    // which saves a search by name in long lists of one kind.
    const KPEntityDescription* entity = nullptr;
    const KPRelationshipDescription* inv = nullptr;
    for (KPManagedObjectRef& member : added) {
        if (member->mDeleted || member->mContext != this || tm.contains(member.get()))
            continue;
        // Only while it still points here (a later change of its to-one takes it out again).
        if (member->mEntity != entity) {
            entity = member->mEntity;
            inv = entity->relationshipNamed(r->inverseName());
        }
        if (inv && !inv->isToMany() && member->currentTarget(inv->index()) != object->mID)
            continue;
        tm.append(std::move(member));
    }
}

// Replaces one read per object by reads for many: first the rows of the faults, then the members
// of the named to-many relationships. It saves time and nothing depends on it succeeding, since
// whatever stays unread is still loaded when it is used. Names that are unknown or not to-many are
// skipped for the objects concerned.
void KPManagedObjectContext::prefetchObjects(const QList<KPManagedObjectRef>& objects, const QStringList& toManyRelationships)
{
    if (!mCoordinator || !mCoordinator->persistentStore())
        return;
    constexpr qsizetype kPrefetchSlice = 500;
    KPPersistentStore* store = mCoordinator->persistentStore();
    // The rows of the keyed objects of one table, a slice of "IN" at a time.
    auto rowsWhereIn = [&](const KPEntityDescription* entity, const QString& column, const std::vector<qint64>& keys,
                           const std::function<void(KPStoreRow&)>& each) {
        // Limits the number of bound values in one statement. With 1201 keys there are three
        // queries, of 500, 500 and 201.
        for (size_t first = 0; first < keys.size(); first += kPrefetchSlice) {
            KPStoreQuery query;
            query.entity = entity;
            QStringList marks;
            for (size_t i = first; i < std::min(keys.size(), first + size_t(kPrefetchSlice)); ++i) {
                marks.append(QStringLiteral("?"));
                query.bindings.append(keys[i]);
            }
            // The keys travel as bindings and only question marks enter the text, one for each
            // binding and in the same order.
            query.where = QStringLiteral("t0.%1 IN (%2)").arg(column, marks.join(QLatin1Char(',')));
            std::vector<KPStoreRow> rows;
            if (!mCoordinator->performRead(
                    [&](KPStoreConnection connection) { return store->fetchRows(query, true, rows, nullptr, {}, connection); }))
                return;
            for (KPStoreRow& row : rows)
                each(row);
        }
    };

    // Faults, by table: their rows registered as a fetch registers them.
    QHash<const KPEntityDescription*, std::vector<qint64>> faults;
    // Grouped by root entity, because the entities of one inheritance tree share a table and can
    // be read by one query. Objects that are loaded, temporary or of another store have no row to
    // read here.
    for (const KPManagedObjectRef& object : objects)
        if (object && object->mContext == this && object->mFault && !object->mID.isTemporaryID() &&
            object->mID.storeIdentifier() == store->identifier())
            faults[object->mEntity->rootEntity()].push_back(object->mID.rowID());
    for (auto it = faults.cbegin(); it != faults.cend(); ++it)
        rowsWhereIn(it.key(), QStringLiteral("Z_PK"), it.value(), [&](KPStoreRow& row) { registerRow(row, true); });

    // To-many relationships kept by a key in their destination's rows or in a join table, as
    // loadToMany reads them: their members' identifiers.
    for (const QString& name : toManyRelationships) {
        QHash<const KPRelationshipDescription*, std::vector<KPManagedObject*>> sources;
        for (const KPManagedObjectRef& object : objects) {
            if (!object || object->mContext != this || object->mID.isTemporaryID())
                continue;
            const KPRelationshipDescription* r = object->mEntity->relationshipNamed(name);
            if (!r || !r->isToMany())
                continue;
            if (!(r->storage() == KPRelationshipStorage::InverseKey && r->inverseRelationship()) &&
                r->storage() != KPRelationshipStorage::JoinTable)
                continue;
            object->fire();
            if (!object->toMany(r->index()).loaded)
                sources[r].push_back(object.get());
        }
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            const KPRelationshipDescription* r = it.key();
            std::vector<qint64> keys;
            for (KPManagedObject* source : it.value())
                keys.push_back(source->mID.rowID());
            // A read that fails leaves the relationships unloaded, to be read on demand.
            std::vector<std::pair<qint64, KPManagedObjectID>> members;
            if (!mCoordinator->performRead(
                    [&](KPStoreConnection connection) { return store->relatedIDsOfRows(r, keys, members, nullptr, connection); }))
                continue;
            // The read returns pairs of source and member for all sources together, and this
            // splits them by source.
            QHash<qint64, std::vector<KPManagedObjectID>> related;
            for (auto& [source, member] : members)
                related[source].push_back(std::move(member));
            // A source without pairs gets an empty list and is settled as loaded, so its emptiness
            // is not read again. An object given twice in the arguments is also twice among the
            // sources, and the test skips it the second time.
            for (KPManagedObject* source : it.value())
                if (!source->toMany(r->index()).loaded)
                    settleLoadedToMany(source, r, related.value(source->mID.rowID()));
        }
    }
}

// Returns an object only if it is loaded already or its row has just been read. A registered fault
// is therefore checked against the store, unlike in objectWithID. A null identifier raises an
// exception, and the other failures set the error and return null.
KPManagedObjectRef KPManagedObjectContext::existingObjectWithID(const KPManagedObjectID& id, KPError* error)
{
    if (!id)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("nil argument passed to existingObjectWithID"));
    KPManagedObjectRef o = objectRegisteredForID(id);
    if (o && o->mDeleted) {
        kpSetError(error, kpStoreError(KPManagedObjectReferentialIntegrityError,
                                       QStringLiteral("The object %1 has been deleted.").arg(id.description())));
        return nullptr;
    }
    if (o && !o->mFault)
        return o;
    if (id.isTemporaryID() || !mCoordinator || !mCoordinator->persistentStore() ||
        id.storeIdentifier() != mCoordinator->persistentStore()->identifier()) {
        kpSetError(error, kpStoreError(KPManagedObjectReferentialIntegrityError,
                                       QStringLiteral("The object %1 is not known to this context.").arg(id.description())));
        return nullptr;
    }
    KPStoreRow row;
    bool found = false;
    KPPersistentStore* store = mCoordinator->persistentStore();
    const bool ok =
        mCoordinator->performRead([&](KPStoreConnection connection) { return store->readRow(id, row, found, error, connection); });
    if (!ok)
        return nullptr;
    // A row can be found under the number and still be of the wrong kind. The comparison uses the
    // root entity, so a row of a sibling or parent entity in the same tree is accepted, and
    // registerRow uses the entity the row names.
    if (!found || !row.entity->isKindOfEntity(id.entity()->rootEntity())) {
        kpSetError(error, kpStoreError(KPManagedObjectReferentialIntegrityError,
                                       QStringLiteral("The object %1 does not exist.").arg(id.description())));
        return nullptr;
    }
    return registerRow(row, true);
}

// Reserves row numbers in the store ahead of a save. Objects of other contexts and those with a
// permanent identifier are passed over, and having nothing left to do is a success.
bool KPManagedObjectContext::obtainPermanentIDsForObjects(const QList<KPManagedObjectRef>& objects, KPError* error)
{
    if (!mCoordinator || !mCoordinator->persistentStore()) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The context has no store")));
        return false;
    }
    // Row numbers are handed out per table, so the objects are grouped by the root entity that
    // stands for it.
    QHash<const KPEntityDescription*, std::vector<KPManagedObjectRef>> byRoot;
    for (const KPManagedObjectRef& o : objects)
        if (o && o->mContext == this && o->mID.isTemporaryID())
            byRoot[o->mEntity->rootEntity()].push_back(o);
    if (byRoot.isEmpty())
        return true;
    KPPersistentStore* store = mCoordinator->persistentStore();
    QHash<KPManagedObjectID, KPManagedObjectID> assigned;
    {
        // Held from begin to commit, so that other users of the coordinator lock do not come
        // between the steps of the transaction.
        std::lock_guard guard(*mCoordinator);
        if (!store->begin(error))
            return false;
        for (auto it = byRoot.cbegin(); it != byRoot.cend(); ++it) {
            qint64 first = 0;
            if (!store->allocateRowIDs(it.key(), qint64(it.value().size()), first, error)) {
                store->rollback();
                return false;
            }
            // The allocation returns the first of a run of numbers. For three objects and a first
            // number of 10 they become 10, 11 and 12.
            for (const KPManagedObjectRef& o : it.value())
                assigned.insert(o->mID, KPManagedObjectID::permanent(store->identifier(), o->mEntity, first++));
        }
        if (!store->commit(error)) {
            store->rollback();
            return false;
        }
    }
    // Done after the commit. If a step fails before it, the objects keep their temporary
    // identifiers and match the store that was rolled back.
    adoptPermanentIDs(assigned);
    return true;
}

// The registry is keyed by identifier, so an object is taken out under the old one, changed, and
// put back under the new one. Changing mID in place would leave it under a key that no longer
// finds it.
void KPManagedObjectContext::adoptPermanentIDs(const QHash<KPManagedObjectID, KPManagedObjectID>& assigned)
{
    for (auto it = assigned.cbegin(); it != assigned.cend(); ++it) {
        KPManagedObjectRef o = mRegistry.take(it.key());
        if (o) {
            o->mID = it.value();
            mRegistry.insert(it.value(), o);
        }
        // Noted even when no object is registered, so that resolveID can still translate the
        // temporary identifier.
        notePermanentID(it.key(), it.value());
    }
}

// Like obtainPermanentIDsForObjects, but the numbers come from the caller and nothing is written.
// nextRowID is called once per object that needs a number, also when the list repeats an object,
// and must give numbers unique within each table.
bool KPManagedObjectContext::assignPermanentIDsWithoutStore(const QList<KPManagedObjectRef>& objects,
                                                            const std::function<qint64()>& nextRowID, KPError* error)
{
    if (!mCoordinator || !mCoordinator->persistentStore()) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The context has no store")));
        return false;
    }
    const QString store = mCoordinator->persistentStore()->identifier();
    QHash<KPManagedObjectID, KPManagedObjectID> assigned;
    for (const KPManagedObjectRef& o : objects)
        if (o && o->mContext == this && o->mID.isTemporaryID() && !assigned.contains(o->mID))
            assigned.insert(o->mID, KPManagedObjectID::permanent(store, o->mEntity, nextRowID()));
    adoptPermanentIDs(assigned);
    return true;
}

// Without a handler there is no edit to finish, which counts as success.
bool KPManagedObjectContext::commitEditing()
{
    return mCommitEditing ? mCommitEditing() : true;
}

// The keys a predicate reads when each is one step from the object (no key path, no SELF, no
// condition only memory judges): false when it reads anything else.
static bool kpPredicateKeys(const KPStorePredicate* predicate, QStringList& keys)
{
    switch (predicate->kind()) {
    case KPStorePredicate::Kind::True:
    case KPStorePredicate::Kind::False:
        return true;
    case KPStorePredicate::Kind::Custom:
        return false;
    case KPStorePredicate::Kind::Comparison: {
        const QString& key = predicate->keyPath();
        if (key.isEmpty() || key.contains(QLatin1Char('.')) || key.startsWith(QLatin1Char('@')) ||
            key == QLatin1String("SELF"))
            return false;
        // Each key is kept once even if several comparisons use it. When the result is false the
        // list may be partly filled and must not be used.
        if (!keys.contains(key))
            keys.append(key);
        return true;
    }
    case KPStorePredicate::Kind::And:
    case KPStorePredicate::Kind::Or:
    case KPStorePredicate::Kind::Not:
        for (const auto& child : predicate->children())
            if (!kpPredicateKeys(child.get(), keys))
                return false;
        return true;
    }
    return false;
}

// Runs in four steps: a query for rows, registration of their objects, a correction by unsaved
// changes, and sorting and limiting. The store does as much as it can express exactly, and memory
// judges or sorts the rest. Returns false with the error set when the entity, the store, the
// predicate constants or the read fail.
bool KPManagedObjectContext::fetch(const KPFetchRequest& request, std::vector<KPManagedObjectRef>& out, bool idsOnly,
                                   KPError* error)
{
    const KPManagedObjectModelRef model = mCoordinator ? mCoordinator->managedObjectModel() : nullptr;
    const KPEntityDescription* entity = model ? model->entityNamed(request.entityName()) : nullptr;
    if (!entity) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError,
                                       QStringLiteral("No entity named %1 in the context's model").arg(request.entityName())));
        return false;
    }
    KPPersistentStore* store = mCoordinator->persistentStore();
    if (!store) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The context has no store")));
        return false;
    }
    const bool pending = request.includesPendingChanges();
    // Comes before the lists are looked at, because delete rules can add to them.
    if (pending)
        processPendingChanges();
    const bool sub = request.includesSubentities();
    auto ofKind = [&](const KPManagedObject& o) { return sub ? o.mEntity->isKindOfEntity(entity) : o.mEntity == entity; };
    // Stays false when no unsaved change concerns the fetched kind. The fetch can then rely on the
    // rows alone and skip the second pass.
    bool pendingRelevant = false;
    if (pending) {
        for (const auto* list : {&mInserted, &mDeleted, &mUpdated})
            for (const KPManagedObjectRef& o : *list)
                if (ofKind(*o) && (list != &mUpdated || o->mChangeCount > 0))
                    pendingRelevant = true;
    }
    const KPStorePredicate* predicate = request.predicate().get();
    if (!kpStoreCheckPredicateConstants(predicate, error))
        return false;
    KPStoreQuery q = store->makeQuery(entity, sub, predicate, request.sortDescriptors());
    // The store may cut the result only if nothing later removes, adds or reorders objects. With a
    // limit of 10 and one of the first ten rows deleted in this context, a limited query would
    // leave 9 objects although an eleventh row matches.
    if (request.fetchLimit() > 0 && q.predicateExact && q.sortExact && !pendingRelevant)
        q.limit = request.fetchLimit();
    // Values are needed whenever memory has to evaluate the predicate or sort, even if the caller
    // wants identifiers only.
    const bool values = !q.predicateExact || (!idsOnly && request.includesPropertyValues()) || !q.sortExact;
    // Rows whose objects this context holds loaded need no values (registration keeps the
    // loaded values). A context that found most rows of the table loaded last time asks for
    // the rows alone first and reads values only for the others.
    const KPEntityDescription* root = entity->rootEntity();
    const QString& storeID = store->identifier();
    std::vector<KPStoreRow> rows;
    std::vector<KPManagedObjectRef> loaded; // by row: its object, when registered and loaded
    // Adds exactly one entry per row, null if the object is missing or a fault, so that loaded and
    // rows share their indexes. The references also keep the objects alive until the rows are
    // registered.
    auto noteLoaded = [&](const KPStoreRow& row) {
        KPManagedObjectRef o = mRegistry.value(KPManagedObjectID::permanent(storeID, row.entity, row.rowID));
        const bool isLoaded = o && !o->mFault;
        loaded.push_back(isLoaded ? std::move(o) : nullptr);
        return isLoaded;
    };
    // The SQL, on either connection; nothing in it takes the coordinator lock.
    const bool read = mCoordinator->performRead([&](KPStoreConnection connection) {
        // A fetch without values, or of a table not known to be mostly loaded, reads everything in
        // one query.
        bool whole = !values || !mWarmFetchRoots.contains(root);
        if (!whole) {
            if (!store->fetchRows(q, false, rows, error, {}, connection))
                return false;
            std::vector<size_t> missing;
            for (size_t i = 0; i < rows.size(); ++i)
                if (!noteLoaded(rows[i]))
                    missing.push_back(i);
            // Single reads pay off for up to a quarter of the rows. Of 100 rows, 25 missing are
            // read one by one, while 26 make the whole query run instead.
            if (missing.size() * 4 <= rows.size()) {
                for (size_t i : missing) {
                    bool found = false;
                    const KPManagedObjectID id = KPManagedObjectID::permanent(storeID, rows[i].entity, rows[i].rowID);
                    if (!store->readRow(id, rows[i], found, error, connection))
                        return false;
                    // The row went away between the two reads. A null entity marks it, and the
                    // registration loop passes over it.
                    if (!found)
                        rows[i].entity = nullptr;
                }
            } else {
                // Both lists are emptied together, because the second query calls noteLoaded again
                // and the indexes must start from zero in both.
                rows.clear();
                loaded.clear();
                whole = true;
            }
        }
        return !whole || store->fetchRows(q, values, rows, error,
                                          values ? std::function<bool(const KPStoreRow&)>(noteLoaded) : nullptr, connection);
    });
    if (!read)
        return false;
    size_t loadedRows = 0;
    for (const KPManagedObjectRef& o : loaded)
        loadedRows += o ? 1 : 0;
    if (!rows.empty()) {
        // Half of the rows is enough: 5 loaded of 10 set the mark, 4 remove it. An empty result
        // says nothing and leaves the mark as it was.
        if (loadedRows * 2 >= rows.size())
            mWarmFetchRoots.insert(root);
        else
            mWarmFetchRoots.remove(root);
    }
    QSet<const KPManagedObject*> seen;
    bool reorder = !q.sortExact && !request.sortDescriptors().empty();
    auto matches = [&](const KPManagedObjectRef& o) {
        return !predicate || predicate->evaluateWithObject(QVariant::fromValue(KPObjectRef(o)));
    };
    out.reserve(rows.size());
    // The registry grows once for the rows it does not hold yet, not step by step.
    if (rows.size() > loadedRows)
        mRegistry.permanent.reserve(mRegistry.permanent.size() + qsizetype(rows.size() - loadedRows));
    for (size_t i = 0; i < rows.size(); ++i) {
        KPStoreRow& row = rows[i];
        if (!row.entity)
            continue;
        // loaded is empty when the query ran without values, hence the test of its size.
        KPManagedObjectRef o = i < loaded.size() && loaded[i] ? std::move(loaded[i]) : registerRow(row, values);
        if (pending && o->mDeleted)
            continue;
        // Two reasons to evaluate in memory: the query was broader than the predicate and this row
        // needs a check, or the object has unsaved changes that its row does not show.
        const bool judge = (!q.predicateExact && row.judge) || (pending && o->mChangeCount > 0);
        if (judge && !matches(o))
            continue;
        // Remembers the objects already in the result so that the second pass does not add them
        // again.
        if (pendingRelevant)
            seen.insert(o.get());
        out.push_back(std::move(o));
    }
    if (pending && pendingRelevant) {
        // An updated object that changed none of the keys an exact predicate reads is judged by
        // its row, as an unchanged object is: the rows left it out, so memory need not judge it
        // (a large pending change would otherwise be evaluated by every fetch).
        QStringList keys;
        const bool byKeys = predicate && q.predicateExact && kpPredicateKeys(predicate, keys) && !keys.isEmpty();
        std::vector<std::pair<const KPEntityDescription*, std::vector<int>>> keyIndexes; // -1: not a stored to-one or attribute
        // Tells whether an unsaved change could alter the predicate's answer. Without a usable key
        // list the answer is yes, which costs an evaluation but misses nothing. For a predicate on
        // a key named age, an object with just its name changed is skipped.
        auto changedKeys = [&](const KPManagedObject& o) {
            if (!byKeys)
                return true;
            // The indexes are worked out once per entity, since subentities may place the same key
            // elsewhere.
            auto it = std::find_if(keyIndexes.begin(), keyIndexes.end(), [&](const auto& e) { return e.first == o.mEntity; });
            if (it == keyIndexes.end()) {
                std::vector<int> indexes;
                for (const QString& key : keys) {
                    const KPPropertyDescription* p = o.mEntity->propertyNamed(key);
                    const bool stored =
                        p && (p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany());
                    indexes.push_back(stored ? p->index() : -1);
                }
                it = keyIndexes.insert(keyIndexes.end(), {o.mEntity, std::move(indexes)});
            }
            for (int index : it->second)
                if (index < 0 || (size_t(index) < o.mChanged.size() && o.mChanged[size_t(index)]))
                    return true;
            return false;
        };
        // Adds objects whose row did not match but whose unsaved values do. The cheap tests come
        // first and the predicate is evaluated last.
        for (const KPManagedObjectRef& o : mUpdated)
            if (o->mChangeCount > 0 && !o->mDeleted && ofKind(*o) && !seen.contains(o.get()) && changedKeys(*o) && matches(o)) {
                seen.insert(o.get());
                out.push_back(o);
                // Needed even without sort descriptors, as the object belongs among the other rows
                // by its row number. Inserted objects alone do not need it, since they follow the
                // stored ones anyway.
                reorder = true;
            }
        for (const KPManagedObjectRef& o : mInserted)
            if (!o->mDeleted && ofKind(*o) && !seen.contains(o.get()) && matches(o)) {
                seen.insert(o.get());
                out.push_back(o);
                reorder = reorder || !request.sortDescriptors().empty();
            }
    }
    if (reorder) {
        QList<KPSortDescriptor> descriptors;
        for (const KPStoreSortDescriptor& d : request.sortDescriptors())
            descriptors.append(d.descriptor());
        // Orders objects that the descriptors leave equal: stored ones by row number, then unsaved
        // ones. A stored row 900 ranks (0, 900) and so comes before a temporary 3, which ranks (1,
        // 3).
        auto rank = [](const KPManagedObject& o) {
            return o.mID.isTemporaryID() ? std::pair<int, qint64>(1, o.mID.rowID()) : std::pair<int, qint64>(0, o.mID.rowID());
        };
        std::stable_sort(out.begin(), out.end(), [&](const KPManagedObjectRef& a, const KPManagedObjectRef& b) {
            for (const KPSortDescriptor& d : descriptors) {
                int c = 0;
                // A comparison that throws leaves the two equal for this descriptor, and the next
                // one or the rank decides. An exception must not leave the sort halfway.
                try {
                    c = d.compareObjects(QVariant::fromValue(KPObjectRef(a)), QVariant::fromValue(KPObjectRef(b)));
                } catch (const std::exception&) {
                }
                if (c != 0)
                    return c < 0;
            }
            return rank(*a) < rank(*b);
        });
    }
    // Applied here in any case, since the query had no limit when memory still had to judge, add
    // or sort.
    if (request.fetchLimit() > 0 && qint64(out.size()) > request.fetchLimit())
        out.resize(size_t(request.fetchLimit()));
    return true;
}

QList<KPManagedObjectRef> KPManagedObjectContext::executeFetchRequest(const KPFetchRequest& request, KPError* error)
{
    std::vector<KPManagedObjectRef> out;
    if (!fetch(request, out, false, error))
        return {};
    return QList<KPManagedObjectRef>(out.begin(), out.end());
}

// Runs the same fetch but asks for no values, so objects not loaded before can stay faults.
QList<KPManagedObjectID> KPManagedObjectContext::executeFetchRequestForIDs(const KPFetchRequest& request, KPError* error)
{
    std::vector<KPManagedObjectRef> out;
    if (!fetch(request, out, true, error))
        return {};
    QList<KPManagedObjectID> ids;
    for (const KPManagedObjectRef& o : out)
        ids.append(o->mID);
    return ids;
}

// Lets the store count when the query is exact and no unsaved change matters, and otherwise
// fetches and counts the objects. Failure is reported as KPNotFound, so callers must test for it
// before using the number.
qint64 KPManagedObjectContext::countForFetchRequest(const KPFetchRequest& request, KPError* error)
{
    const KPManagedObjectModelRef model = mCoordinator ? mCoordinator->managedObjectModel() : nullptr;
    const KPEntityDescription* entity = model ? model->entityNamed(request.entityName()) : nullptr;
    KPPersistentStore* store = mCoordinator ? mCoordinator->persistentStore() : nullptr;
    if (!entity || !store) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("Cannot count %1").arg(request.entityName())));
        return KPNotFound;
    }
    if (request.includesPendingChanges())
        processPendingChanges();
    bool pendingRelevant = false;
    if (request.includesPendingChanges()) {
        const bool sub = request.includesSubentities();
        for (const auto* list : {&mInserted, &mDeleted, &mUpdated})
            for (const KPManagedObjectRef& o : *list)
                if ((sub ? o->mEntity->isKindOfEntity(entity) : o->mEntity == entity) && (list != &mUpdated || o->mChangeCount > 0))
                    pendingRelevant = true;
    }
    if (!kpStoreCheckPredicateConstants(request.predicate().get(), error))
        return KPNotFound;
    KPStoreQuery q = store->makeQuery(entity, request.includesSubentities(), request.predicate().get(), {});
    if (q.predicateExact && !pendingRelevant) {
        q.limit = request.fetchLimit();
        // Starts negative so that a read that fails before counting is also reported as
        // KPNotFound.
        qint64 count = -1;
        mCoordinator->performRead([&](KPStoreConnection connection) {
            count = store->countRows(q, error, connection);
            return count >= 0;
        });
        return count < 0 ? KPNotFound : count;
    }
    std::vector<KPManagedObjectRef> out;
    KPFetchRequest plain = request;
    // Order has no influence on a count, and leaving it out spares the sorting and any values it
    // would need.
    plain.setSortDescriptors(std::vector<KPStoreSortDescriptor>{});
    if (!fetch(plain, out, true, error))
        return KPNotFound;
    return qint64(out.size());
}

// Goes through all three lists before it returns, so the caller gets the problems together and not
// just the first. The lists are copied because validation methods may change objects and thereby
// the lists.
bool KPManagedObjectContext::validateForSave(KPError* error)
{
    QList<KPError> errors;
    auto collect = [&](const KPError& e) {
        // An object with several problems reports them wrapped in one error. They are unpacked so
        // that the combined error is a flat list: one object with two problems and another with
        // one give three entries.
        if (e.code() == KPValidationMultipleErrorsError)
            for (const QVariant& d : e.userInfoValue(KPDetailedErrorsKey).toList())
                errors.append(d.value<KPError>());
        else
            errors.append(e);
    };
    for (const KPManagedObjectRef& o : std::vector<KPManagedObjectRef>(mInserted)) {
        KPError e;
        if (!o->mDeleted && !o->validateForInsert(&e))
            collect(e);
    }
    for (const KPManagedObjectRef& o : std::vector<KPManagedObjectRef>(mUpdated)) {
        KPError e;
        if (o->isUpdated() && o->validatesAtSave() && !o->validateForUpdate(&e))
            collect(e);
    }
    for (const KPManagedObjectRef& o : std::vector<KPManagedObjectRef>(mDeleted)) {
        KPError e;
        if (!o->mID.isTemporaryID() && !o->validateForDelete(&e))
            collect(e);
    }
    if (errors.isEmpty())
        return true;
    kpSetError(error, kpValidationError(errors));
    return false;
}

// Cuts the object loose from the context for good. The caller must hold a reference, because the
// registry's own goes first and the object is used until the end.
void KPManagedObjectContext::forget(KPManagedObject* object)
{
    mRegistry.remove(object->mID);
    // Otherwise a row still waiting from a merge would be registered again as soon as its
    // identifier is looked up.
    dropMergedInsert(object->mID);
    ++mRegistryGeneration;
    object->mTargets.reset();
    object->willTurnIntoFault();
    if (object->mToMany)
        object->mToMany->clear();
    object->mNewToManys = false;
    object->mValues.clear();
    object->setSnapshot({});
    object->mChanged.clear();
    object->mChangeCount = 0;
    object->mListedUpdated = false;
    object->mFault = true;
    object->moveValuesStamp();
    object->didTurnIntoFault();
    // Comes last, so that the object can still reach its context during willTurnIntoFault and
    // didTurnIntoFault.
    object->mContext = nullptr;
}

// Returns true without writing when there is nothing to save. Each step that can fail comes before
// apply, which runs only once prepare and write have succeeded.
bool KPManagedObjectContext::save(KPError* error)
{
    if (!mCoordinator || !mCoordinator->persistentStore()) {
        kpSetError(error, kpStoreError(KPPersistentStoreSaveError, QStringLiteral("The context has no store to save to")));
        return false;
    }
    processPendingChanges();
    if (!hasChanges())
        return true;
    KPNotificationCenter::defaultCenter().post(KPManagedObjectContextWillSaveNotification, this);
    for (const auto* list : {&mInserted, &mUpdated, &mDeleted})
        for (const KPManagedObjectRef& o : std::vector<KPManagedObjectRef>(*list))
            if (list != &mUpdated || o->isUpdated())
                o->willSave();
    // Run a second time for the changes made by willSave and by observers of the notification, so
    // that their deletions are propagated before validation.
    processPendingChanges();
    if (!validateForSave(error))
        return false;

    KPPersistentStore* store = mCoordinator->persistentStore();
    if (store->isReadOnly()) {
        kpSetError(error, kpStoreError(KPFileWriteNoPermissionError, QStringLiteral("The store %1 is read-only").arg(store->path())));
        return false;
    }
    KPContextSave saving(*this, *store);
    saving.collect();
    if (!saving.prepare(error) || !saving.write(error))
        return false;
    saving.apply();
    return true;
}

// Without unregister the object keeps its identifier, context and registry entry, and is filled
// again on its next use. Unsaved changes are dropped in both cases.
void KPManagedObjectContext::turnIntoFault(KPManagedObject* object, bool unregister)
{
    if (unregister) {
        forget(object);
        return;
    }
    object->willTurnIntoFault();
    if (object->mToMany)
        object->mToMany->clear();
    object->mNewToManys = false;
    // Must precede the clearing of the values, since the snapshot may share them.
    object->detachSnapshot(true); // a fault keeps its snapshot
    object->mValues.clear();
    object->mChanged.clear();
    object->mChangeCount = 0;
    object->mFault = true;
    object->moveValuesStamp();
    object->didTurnIntoFault();
}

// Without mergeChanges the object becomes a fault and loses its edits. With it, a changed object
// is read again at once and keeps its changed values over the new row. Inserted objects have no
// stored state to return to and are ignored.
void KPManagedObjectContext::refreshObject(const KPManagedObjectRef& object, bool mergeChanges)
{
    if (!object || object->mContext != this || object->mID.isTemporaryID() || object->mInserted)
        return;
    // A fault holds no values to refresh; members its unloaded to-manys took are kept.
    if (mergeChanges && object->mFault && object->mChangeCount > 0)
        return;
    // An unchanged object has nothing to merge, so it too becomes a fault, and the read waits
    // until it is needed.
    if (!mergeChanges || object->mFault || object->mChangeCount == 0) {
        if (object->mListedUpdated) {
            object->mListedUpdated = false;
            eraseContextObject(mUpdated, object);
        }
        turnIntoFault(object.get(), false);
        return;
    }
    KPStoreRow row;
    bool found = false;
    KPPersistentStore* store = mCoordinator->persistentStore();
    mCoordinator->performRead([&](KPStoreConnection connection) { return store->readRow(object->mID, row, found, nullptr, connection); });
    object->willTurnIntoFault();
    // If no row was found the object keeps its present values.
    if (found)
        fillFromRow(object.get(), row, true);
    object->awakeFromSnapshotEvents(KPSnapshotEventRefresh);
}

void KPManagedObjectContext::reset()
{
    // The registry is let go as a whole: every object still turns into a fault and loses its
    // context, but none is unregistered one by one (forget finds the registry empty), and the
    // objects nobody else holds are freed together when the old registry goes.
    mMergedInserts.reset();
    Registry registry;
    registry.swap(mRegistry);
    // Walks the registry that was swapped out, so whatever the fault callbacks do to mRegistry
    // cannot disturb the iteration.
    for (const auto* objects : {&registry.permanent, &registry.temporary})
        for (auto it = objects->cbegin(); it != objects->cend(); ++it)
            forget(it.value().get());
    registry.clear();
    mRegistry.clear();
    ++mRegistryGeneration;
    mWarmFetchRoots.clear();
    mInserted.clear();
    mUpdated.clear();
    mDeleted.clear();
    mPendingInserted.clear();
    mPendingUpdated.clear();
    mPendingDeleted.clear();
    mDeletesToPropagate.clear();
    // Temporary identifiers mean nothing once their objects are gone; keeping them grows without bound.
    mPermanentIDs.clear();
    if (mUndoManager)
        mUndoManager->removeAllActions();
}

// Returns stored objects to their snapshots and detaches those that were never saved. The values
// come from memory and not from the store. Undo actions are removed first, as they describe
// changes that no longer exist.
void KPManagedObjectContext::rollback()
{
    if (mUndoManager)
        mUndoManager->removeAllActions();
    // While this is in force noteChanged lists nothing and registerUndo records nothing, so
    // restoring values does not count as new edits.
    QuietScope quiet(mQuiet);
    for (const KPManagedObjectRef& o : std::vector<KPManagedObjectRef>(mInserted))
        forget(o.get());
    std::vector<KPManagedObjectRef> touched = mUpdated;
    for (const KPManagedObjectRef& o : mDeleted) {
        if (o->mID.isTemporaryID())
            forget(o.get());
        else
            touched.push_back(o);
    }
    for (const KPManagedObjectRef& o : touched) {
        o->mDeleted = false;
        o->mListedUpdated = false;
        // Its relationships are read from the store again, those never used too.
        o->mNewToManys = false;
        // A fault has no values, so the sizes differ and there is nothing to restore.
        if (o->mHasSnapshot && o->snapshot().size() == o->mValues.size()) {
            for (const KPPropertyDescription* p : o->mEntity->properties()) {
                const size_t i = size_t(p->index());
                if (p->isRelationship() && static_cast<const KPRelationshipDescription*>(p)->isToMany()) {
                    // (An unloaded one holds the members added to it.)
                    if (KPManagedObject::ToMany* t = o->mToMany ? o->mToMany->find(p->index()) : nullptr;
                        t && (t->loaded || !t->members.empty()))
                        o->changeValueForKey(p->name(), [&] { *t = KPManagedObject::ToMany(); });
                } else if (!(o->mValues[i] == o->snapshot()[i])) {
                    o->detachSnapshot();
                    // Goes through changeValueForKey so that observers of the key learn of the
                    // restored value. Values equal to the snapshot are skipped and announce
                    // nothing.
                    o->changeValueForKey(p->name(), [&] { o->mValues[i] = o->mSnapshot[i]; });
                }
            }
        }
        o->mChanged.clear();
        o->mChangeCount = 0;
        o->awakeFromSnapshotEvents(KPSnapshotEventRollback);
    }
    mInserted.clear();
    mUpdated.clear();
    mDeleted.clear();
    mDeletesToPropagate.clear();
    mPendingInserted.clear();
    mPendingUpdated.clear();
    mPendingDeleted.clear();
}

// The first call closes the open undo group, so that the latest edits are what gets undone. The
// second runs the delete rules for objects the undo deleted and reports the result.
void KPManagedObjectContext::undo()
{
    if (mUndoManager) {
        processPendingChanges();
        mUndoManager->undo();
        processPendingChanges();
    }
}

void KPManagedObjectContext::redo()
{
    if (mUndoManager) {
        processPendingChanges();
        mUndoManager->redo();
        processPendingChanges();
    }
}

// Brings another context's save into this one. The notification is ignored if it carries no saved
// changes, concerns another store, or comes from this context, which already has them.
void KPManagedObjectContext::mergeChangesFromContextDidSaveNotification(const KPNotification& notification)
{
    auto saved = kpObjectFromValue<KPSavedChanges>(notification.userInfo.value(KPSavedChangesKey));
    if (!saved || !mCoordinator || !mCoordinator->persistentStore() ||
        saved->storeIdentifier != mCoordinator->persistentStore()->identifier() || notification.object == this)
        return;
    KPContextMerge merge(*this, *saved);
    {
        // Covers just the merge itself: what comes from the other context is already stored and
        // must not be listed as changes here or become undoable.
        QuietScope quiet(mQuiet);
        merge.mergeDeleted();
        merge.mergeInserted();
        merge.mergeUpdated();
        merge.postObjectsDidChange();
    }
    // Outside the quiet scope, so changes that delete rules make to objects of this context are
    // listed as its own and can be saved.
    merge.applyDeleteRules();
}
