#include "platform/store/KPManagedObjectContext.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/core/KPUndoManager.h"

#include <QSet>
#include <algorithm>

KP_REGISTER_CLASS(KPManagedObjectContext, KPObject);

QString KPMergePolicy::description() const
{
    static const char* names[] = {"NSErrorMergePolicy", "NSMergeByPropertyStoreTrumpMergePolicy",
                                  "NSMergeByPropertyObjectTrumpMergePolicy", "NSOverwriteMergePolicy",
                                  "NSRollbackMergePolicy"};
    return QString::fromLatin1(names[int(mType)]);
}

// What a save wrote, by identifier and property name, for merges into other contexts.
class KPSavedChanges : public KPObject
{
    KP_OBJECT(KPSavedChanges)
public:
    struct Entry
    {
        KPManagedObjectID id;
        qint64 version = 0;
        std::vector<std::pair<QString, QVariant>> values; // to-ones: identifiers; join to-manys: lists of them
        QHash<QString, KPManagedObjectID> oldTargets; // to-ones before the save
    };
    std::vector<Entry> inserted, updated, deleted;
    QString storeIdentifier;
};
KP_REGISTER_CLASS(KPSavedChanges, KPObject);

namespace {
struct QuietScope
{
    explicit QuietScope(int& counter) : c(counter) { ++c; }
    ~QuietScope() { --c; }
    int& c;
};

template <typename T> void eraseValue(std::vector<T>& v, const T& value)
{
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
}

KPManagedObjectContext::KPManagedObjectContext() = default;

KPManagedObjectContext::~KPManagedObjectContext()
{
    reset();
}

void KPManagedObjectContext::setPersistentStoreCoordinator(KPPersistentStoreCoordinatorRef coordinator)
{
    mCoordinator = std::move(coordinator);
}

void KPManagedObjectContext::lock()
{
    std::unique_lock guard(mLockMutex);
    const auto me = std::this_thread::get_id();
    if (mLockCount > 0 && mOwner == me) {
        ++mLockCount;
        return;
    }
    mLockCondition.wait(guard, [&] { return mLockCount == 0; });
    mOwner = me;
    mLockCount = 1;
}

bool KPManagedObjectContext::tryLock()
{
    std::lock_guard guard(mLockMutex);
    const auto me = std::this_thread::get_id();
    if (mLockCount > 0 && mOwner != me)
        return false;
    mOwner = me;
    ++mLockCount;
    return true;
}

bool KPManagedObjectContext::unlock()
{
    std::lock_guard guard(mLockMutex);
    if (mLockCount == 0 || mOwner != std::this_thread::get_id())
        return false;
    if (--mLockCount == 0) {
        mOwner = {};
        mLockCondition.notify_one();
    }
    return true;
}

bool KPManagedObjectContext::isLockedByCurrentThread() const
{
    std::lock_guard guard(mLockMutex);
    return mLockCount > 0 && mOwner == std::this_thread::get_id();
}

void KPManagedObjectContext::registerUndo(std::function<void()> action)
{
    if (mUndoManager && !mQuiet)
        mUndoManager->registerUndo(std::move(action));
}

KPManagedObjectRef KPManagedObjectContext::makeObject(const KPEntityDescription* entity)
{
    KPManagedObjectRef object;
    const QString& cls = entity->managedObjectClassName();
    if (!cls.isEmpty() && KPClassRegistry::shared().isSubclassOfClass(cls, KPManagedObject::staticClassName()))
        object = KPClassRegistry::shared().create<KPManagedObject>(cls);
    if (!object)
        object = std::make_shared<KPManagedObject>();
    object->mContext = this;
    object->mEntity = entity;
    object->mModel = mCoordinator ? mCoordinator->managedObjectModel() : nullptr;
    return object;
}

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
    object->mValues.resize(props.size());
    for (const KPAttributeDescription* a : entity->attributes())
        object->mValues[size_t(a->index())] = a->defaultValue();
    for (const KPRelationshipDescription* r : entity->relationships())
        if (r->isToMany())
            object->toMany(r->index()).loaded = true;
    object->mInserted = true;
    object->mWasInserted = true;
    mRegistry.insert(object->mID, object);
    mInserted.push_back(object);
    mPendingInserted.push_back(object);
    std::weak_ptr<KPManagedObject> weak = object;
    registerUndo([this, weak] {
        if (auto o = weak.lock()) {
            deleteObject(o);
            o->awakeFromSnapshotEvents(KPSnapshotEventUndoInsertion);
        }
    });
    object->awakeFromInsert();
    return object;
}

void KPManagedObjectContext::deleteObject(const KPManagedObjectRef& object)
{
    if (!object || object->mContext != this || object->mDeleted)
        return;
    object->fire();
    object->mDeleted = true;
    if (object->mInserted) {
        object->mInserted = false;
        eraseValue(mInserted, object);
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

void KPManagedObjectContext::undelete(const KPManagedObjectRef& object)
{
    if (!object->mDeleted)
        return;
    object->mDeleted = false;
    eraseValue(mDeleted, object);
    eraseValue(mDeletesToPropagate, object);
    if (object->mWasInserted && object->mID.isTemporaryID()) {
        object->mInserted = true;
        mInserted.push_back(object);
    }
    mPendingInserted.push_back(object);
}

void KPManagedObjectContext::propagateDeletes()
{
    while (!mDeletesToPropagate.empty()) {
        KPManagedObjectRef object = mDeletesToPropagate.front();
        mDeletesToPropagate.erase(mDeletesToPropagate.begin());
        object->prepareForDeletion();
        for (const KPRelationshipDescription* r : object->mEntity->relationships()) {
            if (r->deleteRule() == KPDeleteRule::NoAction || r->deleteRule() == KPDeleteRule::Deny || r->isTransient())
                continue;
            std::vector<KPManagedObjectRef> related;
            if (r->isToMany()) {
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
}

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

void KPManagedObjectContext::postObjectsDidChange()
{
    QVariantMap info;
    auto list = [](std::vector<KPManagedObjectRef>& objects, bool (*keep)(const KPManagedObject&)) {
        QVariantList out;
        QSet<const KPManagedObject*> seen;
        for (const KPManagedObjectRef& o : objects) {
            if (keep(*o) && !seen.contains(o.get())) {
                seen.insert(o.get());
                out.append(QVariant::fromValue(KPObjectRef(o)));
            }
            o->mListedPending = false;
        }
        objects.clear();
        return out;
    };
    const QVariantList inserted = list(mPendingInserted, [](const KPManagedObject& o) { return o.mInserted && !o.mDeleted; });
    const QVariantList updated = list(mPendingUpdated, [](const KPManagedObject& o) { return !o.mInserted && !o.mDeleted; });
    const QVariantList deleted = list(mPendingDeleted, [](const KPManagedObject& o) { return o.mDeleted; });
    if (!inserted.isEmpty())
        info.insert(KPInsertedObjectsKey, inserted);
    if (!updated.isEmpty())
        info.insert(KPUpdatedObjectsKey, updated);
    if (!deleted.isEmpty())
        info.insert(KPDeletedObjectsKey, deleted);
    if (!info.isEmpty())
        KPNotificationCenter::defaultCenter().post(KPManagedObjectContextObjectsDidChangeNotification, this, info);
}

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
    for (const KPManagedObjectRef& o : mDeleted)
        if (!o->mWasInserted || !o->mID.isTemporaryID())
            return true;
    for (const KPManagedObjectRef& o : mUpdated)
        if (o->isUpdated())
            return true;
    return false;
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
    return mRegistry.values();
}

KPManagedObjectID KPManagedObjectContext::resolveID(const KPManagedObjectID& id) const
{
    if (id.isTemporaryID())
        return mPermanentIDs.value(id, id);
    return id;
}

KPManagedObjectRef KPManagedObjectContext::objectRegisteredForID(const KPManagedObjectID& id) const
{
    return mRegistry.value(resolveID(id));
}

KPManagedObjectRef KPManagedObjectContext::objectWithID(const KPManagedObjectID& id)
{
    if (!id)
        return nullptr;
    const KPManagedObjectID key = resolveID(id);
    if (KPManagedObjectRef o = mRegistry.value(key))
        return o;
    if (key.isTemporaryID())
        return nullptr;
    KPManagedObjectRef object = makeObject(key.entity());
    object->mID = key;
    object->mFault = true;
    mRegistry.insert(key, object);
    return object;
}

void KPManagedObjectContext::fillFromRow(KPManagedObject* object, KPStoreRow& row, bool keepChanges)
{
    const bool changed = keepChanges && object->mChangeCount > 0 && object->mValues.size() == row.values.size();
    object->mSnapshot = row.values;
    if (changed) {
        for (size_t i = 0; i < row.values.size(); ++i)
            if (i >= object->mChanged.size() || !object->mChanged[i])
                object->mValues[i] = row.values[i];
    } else {
        object->mValues = std::move(row.values);
        object->mChanged.clear();
        object->mChangeCount = 0;
    }
    object->mVersion = row.version;
    object->mHasSnapshot = true;
    object->mFault = false;
}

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

void KPManagedObjectContext::fulfillFault(KPManagedObject* object)
{
    if (!object->mFault || !mCoordinator || !mCoordinator->persistentStore())
        return;
    KPStoreRow row;
    bool found = false;
    {
        std::lock_guard guard(*mCoordinator);
        mCoordinator->persistentStore()->readRow(object->mID, row, found, nullptr);
    }
    if (!found) {
        // A row deleted elsewhere: the object reads as empty rather than crashing.
        object->mValues.assign(object->mEntity->properties().size(), QVariant());
        object->mFault = false;
        return;
    }
    fillFromRow(object, row, false);
    object->awakeFromFetch();
}

void KPManagedObjectContext::loadToMany(KPManagedObject* object, const KPRelationshipDescription* r)
{
    KPManagedObject::ToMany& tm = object->toMany(r->index());
    tm.loaded = true;
    if (object->mID.isTemporaryID() || r->storage() == KPRelationshipStorage::Transient || !mCoordinator ||
        !mCoordinator->persistentStore())
        return;
    std::vector<KPManagedObjectID> ids;
    {
        std::lock_guard guard(*mCoordinator);
        mCoordinator->persistentStore()->relatedIDs(object->mID, r, ids, nullptr);
    }
    tm.committed = ids;
    auto self = std::static_pointer_cast<KPManagedObject>(object->shared_from_this());
    for (const KPManagedObjectID& id : ids) {
        KPManagedObjectRef member = objectWithID(id);
        if (!member || member->mDeleted)
            continue;
        // Unsaved changes of members already in the context come first.
        if (!member->mFault && !r->inverseName().isEmpty()) {
            if (const KPRelationshipDescription* inv = member->mEntity->relationshipNamed(r->inverseName())) {
                if (!inv->isToMany()) {
                    if (member->currentTarget(inv->index()) != object->mID)
                        continue;
                } else {
                    const KPManagedObject::ToMany& back = member->toMany(inv->index());
                    if (back.loaded && std::find(back.members.begin(), back.members.end(), self) == back.members.end())
                        continue;
                }
            }
        }
        tm.members.push_back(member);
    }
}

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
    bool ok;
    {
        std::lock_guard guard(*mCoordinator);
        ok = mCoordinator->persistentStore()->readRow(id, row, found, error);
    }
    if (!ok)
        return nullptr;
    if (!found || !row.entity->isKindOfEntity(id.entity()->rootEntity())) {
        kpSetError(error, kpStoreError(KPManagedObjectReferentialIntegrityError,
                                       QStringLiteral("The object %1 does not exist.").arg(id.description())));
        return nullptr;
    }
    return registerRow(row, true);
}

bool KPManagedObjectContext::obtainPermanentIDsForObjects(const QList<KPManagedObjectRef>& objects, KPError* error)
{
    if (!mCoordinator || !mCoordinator->persistentStore()) {
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError, QStringLiteral("The context has no store")));
        return false;
    }
    QHash<const KPEntityDescription*, std::vector<KPManagedObjectRef>> byRoot;
    for (const KPManagedObjectRef& o : objects)
        if (o && o->mContext == this && o->mID.isTemporaryID())
            byRoot[o->mEntity->rootEntity()].push_back(o);
    if (byRoot.isEmpty())
        return true;
    KPPersistentStore* store = mCoordinator->persistentStore();
    QHash<KPManagedObjectID, KPManagedObjectID> assigned;
    {
        std::lock_guard guard(*mCoordinator);
        if (!store->begin(error))
            return false;
        for (auto it = byRoot.cbegin(); it != byRoot.cend(); ++it) {
            qint64 first = 0;
            if (!store->allocateRowIDs(it.key(), qint64(it.value().size()), first, error)) {
                store->rollback();
                return false;
            }
            for (const KPManagedObjectRef& o : it.value())
                assigned.insert(o->mID, KPManagedObjectID::permanent(store->identifier(), o->mEntity, first++));
        }
        if (!store->commit(error)) {
            store->rollback();
            return false;
        }
    }
    for (auto it = assigned.cbegin(); it != assigned.cend(); ++it) {
        KPManagedObjectRef o = mRegistry.take(it.key());
        if (o) {
            o->mID = it.value();
            mRegistry.insert(it.value(), o);
        }
        mPermanentIDs.insert(it.key(), it.value());
    }
    return true;
}

bool KPManagedObjectContext::commitEditing()
{
    return mCommitEditing ? mCommitEditing() : true;
}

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
    if (pending)
        processPendingChanges();
    const bool sub = request.includesSubentities();
    auto ofKind = [&](const KPManagedObject& o) { return sub ? o.mEntity->isKindOfEntity(entity) : o.mEntity == entity; };
    bool pendingRelevant = false;
    if (pending) {
        for (const auto* list : {&mInserted, &mDeleted, &mUpdated})
            for (const KPManagedObjectRef& o : *list)
                if (ofKind(*o) && (list != &mUpdated || o->mChangeCount > 0))
                    pendingRelevant = true;
    }
    const KPStorePredicate* predicate = request.predicate().get();
    KPStoreQuery q = store->makeQuery(entity, sub, predicate, request.sortDescriptors());
    if (request.fetchLimit() > 0 && q.predicateExact && q.sortExact && !pendingRelevant)
        q.limit = request.fetchLimit();
    const bool values = !q.predicateExact || (!idsOnly && request.includesPropertyValues()) || !q.sortExact;
    std::vector<KPStoreRow> rows;
    {
        std::lock_guard guard(*mCoordinator);
        if (!store->fetchRows(q, values, rows, error))
            return false;
    }
    QSet<const KPManagedObject*> seen;
    bool reorder = !q.sortExact && !request.sortDescriptors().empty();
    auto matches = [&](const KPManagedObjectRef& o) {
        return !predicate || predicate->evaluateWithObject(QVariant::fromValue(KPObjectRef(o)));
    };
    out.reserve(rows.size());
    for (KPStoreRow& row : rows) {
        KPManagedObjectRef o = registerRow(row, values);
        if (pending && o->mDeleted)
            continue;
        const bool judge = !q.predicateExact || (pending && o->mChangeCount > 0);
        if (judge && !matches(o))
            continue;
        seen.insert(o.get());
        out.push_back(std::move(o));
    }
    if (pending && pendingRelevant) {
        for (const KPManagedObjectRef& o : mUpdated)
            if (o->mChangeCount > 0 && !o->mDeleted && ofKind(*o) && !seen.contains(o.get()) && matches(o)) {
                seen.insert(o.get());
                out.push_back(o);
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
        auto rank = [](const KPManagedObject& o) {
            return o.mID.isTemporaryID() ? std::pair<int, qint64>(1, o.mID.rowID()) : std::pair<int, qint64>(0, o.mID.rowID());
        };
        std::stable_sort(out.begin(), out.end(), [&](const KPManagedObjectRef& a, const KPManagedObjectRef& b) {
            for (const KPSortDescriptor& d : descriptors) {
                int c = 0;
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
    KPStoreQuery q = store->makeQuery(entity, request.includesSubentities(), request.predicate().get(), {});
    if (q.predicateExact && !pendingRelevant) {
        q.limit = request.fetchLimit();
        qint64 count;
        {
            std::lock_guard guard(*mCoordinator);
            count = store->countRows(q, error);
        }
        return count < 0 ? KPNotFound : count;
    }
    std::vector<KPManagedObjectRef> out;
    KPFetchRequest plain = request;
    plain.setSortDescriptors(std::vector<KPStoreSortDescriptor>{});
    if (!fetch(plain, out, true, error))
        return KPNotFound;
    return qint64(out.size());
}

bool KPManagedObjectContext::validateForSave(KPError* error)
{
    QList<KPError> errors;
    auto collect = [&](const KPError& e) {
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
        if (o->isUpdated() && !o->validateForUpdate(&e))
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

void KPManagedObjectContext::forget(KPManagedObject* object)
{
    mRegistry.remove(object->mID);
    object->willTurnIntoFault();
    if (object->mToMany)
        object->mToMany->clear();
    object->mValues.clear();
    object->mSnapshot.clear();
    object->mChanged.clear();
    object->mChangeCount = 0;
    object->mListedUpdated = false;
    object->mFault = true;
    object->didTurnIntoFault();
    object->mContext = nullptr;
}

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
    processPendingChanges();
    if (!validateForSave(error))
        return false;

    KPPersistentStore* store = mCoordinator->persistentStore();
    if (store->isReadOnly()) {
        kpSetError(error, kpStoreError(KPPersistentStoreSaveError, QStringLiteral("The store is read-only")));
        return false;
    }
    std::vector<KPManagedObjectRef> inserted;
    for (const KPManagedObjectRef& o : mInserted)
        if (!o->mDeleted)
            inserted.push_back(o);
    std::vector<KPManagedObjectRef> updated;
    for (const KPManagedObjectRef& o : mUpdated)
        if (o->isUpdated())
            updated.push_back(o);
    std::vector<KPManagedObjectRef> deleted;
    for (const KPManagedObjectRef& o : mDeleted)
        if (!o->mID.isTemporaryID())
            deleted.push_back(o);

    auto saved = std::make_shared<KPSavedChanges>();
    saved->storeIdentifier = store->identifier();
    QHash<KPManagedObjectID, KPManagedObjectID> assigned;
    std::vector<KPManagedObjectRef> skipped; // conflicted objects whose store values won
    // Store values taken by conflicted objects, applied (and observed) once the lock is free.
    struct StoreValue
    {
        KPManagedObjectRef object;
        size_t index;
        QVariant value;
    };
    std::vector<StoreValue> storeValues;
    auto permanentOf = [&](const KPManagedObjectID& id) {
        const KPManagedObjectID r = resolveID(id);
        return r.isTemporaryID() ? assigned.value(r, r) : r;
    };
    auto sqlValues = [&](const KPManagedObject& o) {
        std::vector<QVariant> values = o.mValues;
        for (const KPRelationshipDescription* r : o.mEntity->relationships())
            if (!r->isToMany()) {
                const KPManagedObjectID id = o.currentTarget(r->index());
                values[size_t(r->index())] = id ? QVariant::fromValue(permanentOf(id)) : QVariant();
            }
        return values;
    };
    auto joinIDs = [&](const std::vector<KPManagedObjectRef>& members) {
        std::vector<KPManagedObjectID> ids;
        for (const KPManagedObjectRef& m : members)
            if (!m->mDeleted)
                ids.push_back(permanentOf(m->mID));
        return ids;
    };
    // Both sides of a many-to-many report their changes; each join row is written once.
    QHash<QString, QSet<QPair<qint64, qint64>>> joinsWritten;
    auto writeJoins = [&](KPManagedObject& o, bool fresh, KPSavedChanges::Entry& entry, KPError* e) {
        if (!o.mToMany)
            return true;
        for (const KPRelationshipDescription* r : o.mEntity->relationships()) {
            if (!r->isToMany() || r->storage() != KPRelationshipStorage::JoinTable)
                continue;
            const size_t i = size_t(r->index());
            if (!fresh && (i >= o.mChanged.size() || !o.mChanged[i]))
                continue;
            KPManagedObject::ToMany* it = o.mToMany->find(r->index());
            if (!it || !it->loaded)
                continue;
            const KPManagedObjectID source = permanentOf(o.mID);
            const std::vector<KPManagedObjectID> now = joinIDs(it->members);
            if (r->isOrdered()) {
                if (!store->deleteAllJoins(r, source, e))
                    return false;
                for (size_t p = 0; p < now.size(); ++p)
                    if (!store->insertJoin(r, source, now[p], qint64(p), e))
                        return false;
            } else {
                const QSet<KPManagedObjectID> current(now.begin(), now.end());
                const QSet<KPManagedObjectID> before(it->committed.begin(), it->committed.end());
                QSet<QPair<qint64, qint64>>& written = joinsWritten[r->joinTable()];
                for (const KPManagedObjectID& id : it->committed)
                    if (!current.contains(id) && !store->deleteJoin(r, source, id, e))
                        return false;
                for (const KPManagedObjectID& id : now) {
                    if (before.contains(id))
                        continue;
                    const QPair<qint64, qint64> key = r->joinReversed() ? qMakePair(id.rowID(), source.rowID())
                                                                        : qMakePair(source.rowID(), id.rowID());
                    if (written.contains(key))
                        continue;
                    written.insert(key);
                    if (!store->insertJoin(r, source, id, 0, e))
                        return false;
                }
            }
            QVariantList list;
            for (const KPManagedObjectID& id : now)
                list.append(QVariant::fromValue(id));
            entry.values.emplace_back(r->name(), list);
        }
        return true;
    };

    {
        std::lock_guard guard(*mCoordinator);
        auto fail = [&](const KPError& e) {
            store->rollback();
            kpSetError(error, e);
            return false;
        };
        KPError e;
        if (!store->begin(&e))
            return fail(e);
        QHash<const KPEntityDescription*, std::vector<KPManagedObject*>> byRoot;
        for (const KPManagedObjectRef& o : inserted)
            if (o->mID.isTemporaryID())
                byRoot[o->mEntity->rootEntity()].push_back(o.get());
        for (auto it = byRoot.cbegin(); it != byRoot.cend(); ++it) {
            qint64 first = 0;
            if (!store->allocateRowIDs(it.key(), qint64(it.value().size()), first, &e))
                return fail(e);
            for (KPManagedObject* o : it.value())
                assigned.insert(o->mID, KPManagedObjectID::permanent(store->identifier(), o->mEntity, first++));
        }
        // Optimistic locking: every updated or deleted row must still have the version its
        // snapshot was taken at.
        QVariantList conflicts;
        QHash<const KPManagedObject*, KPStoreRow> storeRows;
        auto checkVersion = [&](const KPManagedObjectRef& o) {
            qint64 version = 0;
            if (!store->rowVersion(o->mID, version, &e))
                return false;
            if (version != o->mVersion) {
                conflicts.append(QVariantMap{{QStringLiteral("object"), o->mID.description()},
                                             {QStringLiteral("snapshotVersion"), o->mVersion},
                                             {QStringLiteral("databaseVersion"), version}});
                KPStoreRow row;
                bool found = false;
                if (version >= 0 && !store->readRow(o->mID, row, found, &e))
                    return false;
                storeRows.insert(o.get(), found ? row : KPStoreRow());
            }
            return true;
        };
        for (const auto* list : {&updated, &deleted})
            for (const KPManagedObjectRef& o : *list)
                if (o->mHasSnapshot && !checkVersion(o))
                    return fail(e);
        if (!conflicts.isEmpty() && mMergePolicy == KPErrorMergePolicy)
            return fail(kpStoreError(KPManagedObjectMergeError, QStringLiteral("Could not merge changes."),
                                     {{KPPersistentStoreSaveConflictsErrorKey, conflicts}}));
        for (const KPManagedObjectRef& o : inserted) {
            KPSavedChanges::Entry entry;
            entry.id = permanentOf(o->mID);
            entry.version = 1;
            const std::vector<QVariant> values = sqlValues(*o);
            if (!store->insertRow(o->mEntity, entry.id.rowID(), values, &e))
                return fail(e);
            for (const KPPropertyDescription* p : o->mEntity->properties())
                if (!p->columnName().isEmpty())
                    entry.values.emplace_back(p->name(), values[size_t(p->index())]);
            if (!writeJoins(*o, true, entry, &e))
                return fail(e);
            saved->inserted.push_back(std::move(entry));
        }
        for (const KPManagedObjectRef& o : updated) {
            KPSavedChanges::Entry entry;
            entry.id = o->mID;
            qint64 base = o->mVersion;
            std::vector<bool> write = o->mChanged;
            write.resize(o->mValues.size(), false);
            if (storeRows.contains(o.get())) {
                KPStoreRow row = storeRows.value(o.get());
                if (!row.entity) {
                    skipped.push_back(o); // deleted elsewhere: nothing left to update
                    continue;
                }
                base = row.version;
                const KPMergePolicy::Type policy = mMergePolicy.type();
                if (policy == KPMergePolicy::Rollback) {
                    skipped.push_back(o);
                    continue;
                }
                for (size_t i = 0; i < write.size(); ++i) {
                    const bool storeChanged = i < o->mSnapshot.size() && !(o->mSnapshot[i] == row.values[i]);
                    if (policy == KPMergePolicy::MergeByPropertyStoreTrump && write[i] && storeChanged)
                        write[i] = false;
                    if (!write[i] && storeChanged) {
                        const KPPropertyDescription* p = o->mEntity->properties()[i];
                        if (p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany())
                            storeValues.push_back({o, i, row.values[i]});
                    }
                }
                o->mSnapshot = row.values;
            }
            std::vector<int> columns;
            const std::vector<QVariant> values = sqlValues(*o);
            for (const KPPropertyDescription* p : o->mEntity->properties()) {
                const size_t i = size_t(p->index());
                if (!write[i] || p->columnName().isEmpty())
                    continue;
                columns.push_back(p->index());
                entry.values.emplace_back(p->name(), values[i]);
                if (!p->isAttribute() && i < o->mSnapshot.size())
                    entry.oldTargets.insert(p->name(), o->mSnapshot[i].value<KPManagedObjectID>());
            }
            entry.version = base + 1;
            if (!store->updateRow(o->mEntity, o->mID.rowID(), columns, values, entry.version, &e))
                return fail(e);
            if (!writeJoins(*o, false, entry, &e))
                return fail(e);
            saved->updated.push_back(std::move(entry));
        }
        for (const KPManagedObjectRef& o : deleted) {
            KPSavedChanges::Entry entry;
            entry.id = o->mID;
            for (const KPRelationshipDescription* r : o->mEntity->relationships())
                if (!r->isToMany() && size_t(r->index()) < o->mSnapshot.size())
                    if (auto id = o->mSnapshot[size_t(r->index())].value<KPManagedObjectID>())
                        entry.oldTargets.insert(r->name(), id);
            if (!store->deleteRow(o->mID, &e))
                return fail(e);
            saved->deleted.push_back(std::move(entry));
        }
        if (!store->commit(&e))
            return fail(e);
    }

    for (const StoreValue& v : storeValues) {
        QuietScope quiet(mQuiet);
        v.object->changeValueForKey(v.object->mEntity->properties()[v.index]->name(),
                                    [&] { v.object->mValues[v.index] = v.value; });
    }
    // Committed: identifiers become permanent, snapshots move to the saved values.
    for (auto it = assigned.cbegin(); it != assigned.cend(); ++it) {
        KPManagedObjectRef o = mRegistry.take(it.key());
        if (o) {
            o->mID = it.value();
            mRegistry.insert(it.value(), o);
        }
        mPermanentIDs.insert(it.key(), it.value());
    }
    auto settle = [&](KPManagedObject& o, qint64 version) {
        for (const KPRelationshipDescription* r : o.mEntity->relationships()) {
            const size_t i = size_t(r->index());
            if (!r->isToMany()) {
                if (const KPManagedObjectID id = o.currentTarget(r->index()))
                    o.mValues[i] = QVariant::fromValue(resolveID(id));
            } else if (o.mToMany) {
                KPManagedObject::ToMany* t = o.mToMany->find(r->index());
                if (t && t->loaded) {
                    t->committed.clear();
                    for (const KPManagedObjectRef& m : t->members)
                        if (!m->mDeleted)
                            t->committed.push_back(resolveID(m->mID));
                }
            }
        }
        o.mSnapshot = o.mValues;
        o.mChanged.clear();
        o.mChangeCount = 0;
        o.mVersion = version;
        o.mHasSnapshot = true;
        o.mInserted = false;
        o.mListedUpdated = false;
    };
    QVariantList insertedList, updatedList, deletedList;
    for (size_t i = 0; i < inserted.size(); ++i) {
        settle(*inserted[i], 1);
        insertedList.append(QVariant::fromValue(KPObjectRef(inserted[i])));
    }
    size_t u = 0;
    for (const KPManagedObjectRef& o : updated) {
        if (std::find(skipped.begin(), skipped.end(), o) != skipped.end())
            continue;
        settle(*o, saved->updated[u++].version);
        updatedList.append(QVariant::fromValue(KPObjectRef(o)));
    }
    for (const KPManagedObjectRef& o : skipped) {
        // The store's values won: the object is refreshed from them.
        o->mChanged.clear();
        o->mChangeCount = 0;
        o->mListedUpdated = false;
        refreshObject(o, false);
    }
    for (const KPManagedObjectRef& o : mDeleted) {
        if (!o->mID.isTemporaryID())
            deletedList.append(QVariant::fromValue(KPObjectRef(o)));
        forget(o.get());
    }
    mInserted.clear();
    mUpdated.clear();
    mDeleted.clear();
    for (const auto& list : {insertedList, updatedList})
        for (const QVariant& v : list)
            kpObjectFromValue<KPManagedObject>(v)->didSave();
    QVariantMap info{{KPSavedChangesKey, QVariant::fromValue(KPObjectRef(saved))}};
    if (!insertedList.isEmpty())
        info.insert(KPInsertedObjectsKey, insertedList);
    if (!updatedList.isEmpty())
        info.insert(KPUpdatedObjectsKey, updatedList);
    if (!deletedList.isEmpty())
        info.insert(KPDeletedObjectsKey, deletedList);
    // Posted on the saving thread after COMMIT, with the coordinator lock released.
    KPNotificationCenter::defaultCenter().post(KPManagedObjectContextDidSaveNotification, this, info);
    return true;
}

void KPManagedObjectContext::turnIntoFault(KPManagedObject* object, bool unregister)
{
    if (unregister) {
        forget(object);
        return;
    }
    object->willTurnIntoFault();
    if (object->mToMany)
        object->mToMany->clear();
    object->mValues.clear();
    object->mChanged.clear();
    object->mChangeCount = 0;
    object->mFault = true;
    object->didTurnIntoFault();
}

void KPManagedObjectContext::refreshObject(const KPManagedObjectRef& object, bool mergeChanges)
{
    if (!object || object->mContext != this || object->mID.isTemporaryID() || object->mInserted)
        return;
    if (!mergeChanges || object->mFault || object->mChangeCount == 0) {
        if (object->mListedUpdated) {
            object->mListedUpdated = false;
            eraseValue(mUpdated, object);
        }
        turnIntoFault(object.get(), false);
        return;
    }
    KPStoreRow row;
    bool found = false;
    {
        std::lock_guard guard(*mCoordinator);
        mCoordinator->persistentStore()->readRow(object->mID, row, found, nullptr);
    }
    object->willTurnIntoFault();
    if (found)
        fillFromRow(object.get(), row, true);
    object->awakeFromSnapshotEvents(KPSnapshotEventRefresh);
}

void KPManagedObjectContext::reset()
{
    const auto objects = mRegistry.values();
    for (const KPManagedObjectRef& o : objects)
        forget(o.get());
    mRegistry.clear();
    mInserted.clear();
    mUpdated.clear();
    mDeleted.clear();
    mPendingInserted.clear();
    mPendingUpdated.clear();
    mPendingDeleted.clear();
    mDeletesToPropagate.clear();
    if (mUndoManager)
        mUndoManager->removeAllActions();
}

void KPManagedObjectContext::rollback()
{
    if (mUndoManager)
        mUndoManager->removeAllActions();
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
        if (o->mHasSnapshot && o->mSnapshot.size() == o->mValues.size()) {
            for (const KPPropertyDescription* p : o->mEntity->properties()) {
                const size_t i = size_t(p->index());
                if (p->isRelationship() && static_cast<const KPRelationshipDescription*>(p)->isToMany()) {
                    if (KPManagedObject::ToMany* t = o->mToMany ? o->mToMany->find(p->index()) : nullptr; t && t->loaded)
                        o->changeValueForKey(p->name(), [&] { *t = KPManagedObject::ToMany(); });
                } else if (!(o->mValues[i] == o->mSnapshot[i])) {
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

void KPManagedObjectContext::mergeChangesFromContextDidSaveNotification(const KPNotification& notification)
{
    auto saved = kpObjectFromValue<KPSavedChanges>(notification.userInfo.value(KPSavedChangesKey));
    if (!saved || !mCoordinator || !mCoordinator->persistentStore() ||
        saved->storeIdentifier != mCoordinator->persistentStore()->identifier() || notification.object == this)
        return;
    const KPManagedObjectModelRef model = mCoordinator->managedObjectModel();
    auto local = [&](const KPManagedObjectID& id) {
        if (!id)
            return id;
        const KPEntityDescription* e = model->entityNamed(id.entityName());
        return e ? KPManagedObjectID::permanent(id.storeIdentifier(), e, id.rowID()) : KPManagedObjectID();
    };
    QuietScope quiet(mQuiet);
    QList<KPManagedObjectRef> insertedObjects, updatedObjects, deletedObjects;

    // Keeps loaded to-many inverses of registered objects in step with a to-one change made
    // elsewhere; these changes are the store's, so they move the snapshot too.
    auto inverseMember = [&](const KPManagedObjectID& targetID, const KPEntityDescription* entity, const QString& relName,
                             const KPManagedObjectID& memberID, bool add) {
        KPManagedObjectRef target = objectRegisteredForID(targetID);
        const KPRelationshipDescription* r = entity->relationshipNamed(relName);
        if (!target || target->mFault || !r || r->inverseName().isEmpty())
            return;
        const KPRelationshipDescription* inv = target->mEntity->relationshipNamed(r->inverseName());
        if (!inv || !inv->isToMany())
            return;
        KPManagedObject::ToMany& tm = target->toMany(inv->index());
        if (!tm.loaded)
            return;
        auto has = [&](const KPManagedObjectID& id) {
            return std::find_if(tm.members.begin(), tm.members.end(), [&](const KPManagedObjectRef& m) { return m->mID == id; });
        };
        auto it = has(memberID);
        if (add && it == tm.members.end()) {
            KPManagedObjectRef member = objectWithID(memberID);
            if (!member)
                return;
            const QVariantList changed{QVariant::fromValue(KPObjectRef(member))};
            target->willChangeValueForKey(inv->name(), KPKeyValueSetMutation::Union, changed);
            tm.members.push_back(member);
            tm.committed.push_back(memberID);
            target->didChangeValueForKey(inv->name(), KPKeyValueSetMutation::Union, changed);
        } else if (!add && it != tm.members.end()) {
            const QVariantList changed{QVariant::fromValue(KPObjectRef(*it))};
            target->willChangeValueForKey(inv->name(), KPKeyValueSetMutation::Minus, changed);
            tm.removed(it->get());
            tm.members.erase(it);
            eraseValue(tm.committed, memberID);
            target->didChangeValueForKey(inv->name(), KPKeyValueSetMutation::Minus, changed);
        }
    };

    for (const KPSavedChanges::Entry& entry : saved->deleted) {
        const KPManagedObjectID id = local(entry.id);
        if (!id)
            continue;
        for (auto it = entry.oldTargets.cbegin(); it != entry.oldTargets.cend(); ++it)
            inverseMember(local(it.value()), id.entity(), it.key(), id, false);
        KPManagedObjectRef o = objectRegisteredForID(id);
        if (!o)
            continue;
        if (!o->mFault)
            for (const KPRelationshipDescription* r : o->mEntity->relationships())
                if (!r->isToMany())
                    if (const KPManagedObjectID t = o->currentTarget(r->index()))
                        inverseMember(t, o->mEntity, r->name(), id, false);
        eraseValue(mInserted, o);
        eraseValue(mUpdated, o);
        eraseValue(mDeleted, o);
        forget(o.get());
        o->mDeleted = true;
        deletedObjects.append(o);
    }
    for (const KPSavedChanges::Entry& entry : saved->inserted) {
        const KPManagedObjectID id = local(entry.id);
        if (!id)
            continue;
        KPManagedObjectRef o = objectWithID(id);
        for (const auto& [key, value] : entry.values)
            if (value.metaType() == QMetaType::fromType<KPManagedObjectID>())
                inverseMember(local(value.value<KPManagedObjectID>()), id.entity(), key, id, true);
        if (o)
            insertedObjects.append(o);
    }
    for (const KPSavedChanges::Entry& entry : saved->updated) {
        const KPManagedObjectID id = local(entry.id);
        if (!id)
            continue;
        KPManagedObjectRef o = objectRegisteredForID(id);
        const bool live = o && !o->mFault;
        if (live)
            o->willTurnIntoFault();
        for (const auto& [key, value] : entry.values) {
            const KPPropertyDescription* p = id.entity()->propertyNamed(key);
            if (!p)
                continue;
            const size_t i = size_t(p->index());
            const bool localChange = live && i < o->mChanged.size() && o->mChanged[i];
            if (p->isAttribute()) {
                if (live) {
                    if (i < o->mSnapshot.size())
                        o->mSnapshot[i] = value;
                    if (!localChange && !(o->mValues[i] == value))
                        o->changeValueForKey(p->name(), [&] { o->mValues[i] = value; });
                }
                continue;
            }
            auto* r = static_cast<const KPRelationshipDescription*>(p);
            if (!r->isToMany()) {
                const KPManagedObjectID newID = local(value.value<KPManagedObjectID>());
                KPManagedObjectID oldID = local(entry.oldTargets.value(key));
                if (live && !localChange) {
                    oldID = o->currentTarget(int(i));
                    if (oldID != newID)
                        o->changeValueForKey(p->name(), [&] { o->mValues[i] = newID ? QVariant::fromValue(newID) : QVariant(); });
                }
                if (live && i < o->mSnapshot.size())
                    o->mSnapshot[i] = newID ? QVariant::fromValue(newID) : QVariant();
                if (!localChange && oldID != newID) {
                    if (oldID)
                        inverseMember(oldID, id.entity(), key, id, false);
                    if (newID)
                        inverseMember(newID, id.entity(), key, id, true);
                }
                continue;
            }
            if (!live)
                continue;
            KPManagedObject::ToMany& tm = o->toMany(r->index());
            if (!tm.loaded)
                continue;
            std::vector<KPManagedObjectID> ids;
            for (const QVariant& v : value.toList())
                ids.push_back(local(v.value<KPManagedObjectID>()));
            tm.committed = ids;
            if (!localChange) {
                std::vector<KPManagedObjectRef> members;
                for (const KPManagedObjectID& m : ids)
                    if (KPManagedObjectRef mo = objectWithID(m))
                        members.push_back(mo);
                o->changeValueForKey(p->name(), [&] {
                    tm.members = members;
                    tm.index.clear();
                });
            }
        }
        if (live) {
            o->mVersion = entry.version;
            o->awakeFromSnapshotEvents(KPSnapshotEventRefresh);
        }
        if (o)
            updatedObjects.append(o);
    }
    QVariantMap info;
    auto toList = [](const QList<KPManagedObjectRef>& objects) {
        QVariantList out;
        for (const KPManagedObjectRef& o : objects)
            out.append(QVariant::fromValue(KPObjectRef(o)));
        return out;
    };
    if (!insertedObjects.isEmpty())
        info.insert(KPInsertedObjectsKey, toList(insertedObjects));
    if (!updatedObjects.isEmpty())
        info.insert(KPUpdatedObjectsKey, toList(updatedObjects));
    if (!deletedObjects.isEmpty())
        info.insert(KPDeletedObjectsKey, toList(deletedObjects));
    if (!info.isEmpty())
        KPNotificationCenter::defaultCenter().post(KPManagedObjectContextObjectsDidChangeNotification, this, info);
}
