#pragma once

#include <optional>

#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObject.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class KPUndoManager;
class KPManagedObjectContextLock;
class KPMergedInserts;

// The platform's merge policies; policies compare equal by type.
class KPMergePolicy
{
public:
    enum Type { Error = 0, MergeByPropertyStoreTrump = 1, MergeByPropertyObjectTrump = 2, Overwrite = 3, Rollback = 4 };
    constexpr KPMergePolicy(Type type = Error) : mType(type) {}
    Type type() const { return mType; }
    bool operator==(const KPMergePolicy& other) const { return mType == other.mType; }
    bool operator!=(const KPMergePolicy& other) const { return mType != other.mType; }
    QString description() const;

private:
    Type mType;
};
inline constexpr KPMergePolicy KPErrorMergePolicy{KPMergePolicy::Error};
inline constexpr KPMergePolicy KPMergeByPropertyStoreTrumpMergePolicy{KPMergePolicy::MergeByPropertyStoreTrump};
inline constexpr KPMergePolicy KPMergeByPropertyObjectTrumpMergePolicy{KPMergePolicy::MergeByPropertyObjectTrump};
inline constexpr KPMergePolicy KPOverwriteMergePolicy{KPMergePolicy::Overwrite};
inline constexpr KPMergePolicy KPRollbackMergePolicy{KPMergePolicy::Rollback};

inline const QString KPManagedObjectContextObjectsDidChangeNotification =
    QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification");
inline const QString KPManagedObjectContextWillSaveNotification = QStringLiteral("NSManagedObjectContextWillSaveNotification");
inline const QString KPManagedObjectContextDidSaveNotification = QStringLiteral("NSManagedObjectContextDidSaveNotification");
inline const QString KPInsertedObjectsKey = QStringLiteral("inserted");
inline const QString KPUpdatedObjectsKey = QStringLiteral("updated");
inline const QString KPDeletedObjectsKey = QStringLiteral("deleted");
inline const QString KPRefreshedObjectsKey = QStringLiteral("refreshed");
inline const QString KPInvalidatedObjectsKey = QStringLiteral("invalidated");
// The saved identifiers and values of a did-save notification (a KPObjectRef), which a merge
// reads instead of the saving context's objects.
inline const QString KPSavedChangesKey = QStringLiteral("KPSavedChanges");

// A context of objects over a coordinator: identity map, change tracking, fetches that see
// unsaved changes, saves with optimistic locking, merges of other contexts' saves. A context
// is used by one thread at a time, the holder of its lock.
class KPManagedObjectContext : public KPObject
{
    KP_OBJECT(KPManagedObjectContext)
public:
    KPManagedObjectContext();
    ~KPManagedObjectContext() override;

    void setPersistentStoreCoordinator(KPPersistentStoreCoordinatorRef coordinator);
    const KPPersistentStoreCoordinatorRef& persistentStoreCoordinator() const { return mCoordinator; }
    KPMergePolicy mergePolicy() const { return mMergePolicy; }
    void setMergePolicy(KPMergePolicy policy) { mMergePolicy = policy; }
    const std::shared_ptr<KPUndoManager>& undoManager() const { return mUndoManager; }
    void setUndoManager(std::shared_ptr<KPUndoManager> manager) { mUndoManager = std::move(manager); }

    // The context lock: recursive, and it knows its holder; a thread that does not hold it
    // releases nothing (unlock answers false).
    void lock();
    bool tryLock();
    bool unlock();
    bool isLockedByCurrentThread() const;

    // Inserts a new object of the entity (its registered class, else the generic object).
    KPManagedObjectRef insertNewObjectForEntityForName(const QString& entityName);
    void deleteObject(const KPManagedObjectRef& object);
    // Applies delete rules and posts the objects-did-change notification.
    void processPendingChanges();
    bool hasChanges() const;
    // Equal stamps of a context mean that a fetch of it answers as before: no store of the
    // program was written and no object left its registry in between. None while the context
    // holds unsaved changes (fetches take them in) or its store is inside a write.
    struct FetchStamp
    {
        quint64 writes = 0;
        quint64 registry = 0;
        bool operator==(const FetchStamp&) const = default;
    };
    std::optional<FetchStamp> fetchStamp() const;
    QList<KPManagedObjectRef> insertedObjects() const;
    QList<KPManagedObjectRef> updatedObjects() const;
    QList<KPManagedObjectRef> deletedObjects() const;
    QList<KPManagedObjectRef> registeredObjects() const;

    KPManagedObjectRef objectRegisteredForID(const KPManagedObjectID& id) const;
    // The registered object, or a fault for it (no store access).
    KPManagedObjectRef objectWithID(const KPManagedObjectID& id);
    // Loads the object; an error for a deleted or unknown object.
    KPManagedObjectRef existingObjectWithID(const KPManagedObjectID& id, KPError* error = nullptr);
    // Virtual, so that a context that never saves can name its objects without writing the store.
    virtual bool obtainPermanentIDsForObjects(const QList<KPManagedObjectRef>& objects, KPError* error = nullptr);

    QList<KPManagedObjectRef> executeFetchRequest(const KPFetchRequest& request, KPError* error = nullptr);
    // Reads in a few queries what the objects are about to be asked for, in place of one read
    // per object: fires those that are faults, and loads the named to-many relationships (those
    // kept by a key in their destination's rows or in a join table) of the objects that have them
    // unloaded, their members as a load on demand gives them. What cannot be read in bulk, or
    // fails to be read, is left to the reads on demand.
    void prefetchObjects(const QList<KPManagedObjectRef>& objects, const QStringList& toManyRelationships = {});
    QList<KPManagedObjectID> executeFetchRequestForIDs(const KPFetchRequest& request, KPError* error = nullptr);
    // KPNotFound on failure.
    qint64 countForFetchRequest(const KPFetchRequest& request, KPError* error = nullptr);

    // Virtual, so that a context that must never be saved refuses through any handle.
    virtual bool save(KPError* error = nullptr);
    void reset();
    void rollback();
    void refreshObject(const KPManagedObjectRef& object, bool mergeChanges);
    void undo();
    void redo();

    // YES until the user interface registers editors through the handler.
    bool commitEditing();
    void setCommitEditingHandler(std::function<bool()> handler) { mCommitEditing = std::move(handler); }

    // Works from the saved identifiers and values, never from the saving context's objects.
    void mergeChangesFromContextDidSaveNotification(const KPNotification& notification);

protected:
    // Gives this context's temporary objects permanent identifiers of this store with the row
    // numbers the callback hands out, without touching the store: for a context that never
    // saves, whose rows the store must never hand out itself.
    bool assignPermanentIDsWithoutStore(const QList<KPManagedObjectRef>& objects, const std::function<qint64()>& nextRowID,
                                        KPError* error);

private:
    void adoptPermanentIDs(const QHash<KPManagedObjectID, KPManagedObjectID>& assigned);
    friend class KPManagedObject;
    friend class KPContextSave;
    friend class KPContextMerge;
    // Merging, loading: no undo, no change marks.
    struct QuietScope
    {
        explicit QuietScope(int& counter) : count(counter) { ++count; }
        ~QuietScope() { --count; }
        int& count;
    };
    KPManagedObjectRef makeObject(const KPEntityDescription* entity);
    KPManagedObjectRef registerRow(struct KPStoreRow& row, bool refreshValues);
    void fillFromRow(KPManagedObject* object, struct KPStoreRow& row, bool keepChanges);
    void fulfillFault(KPManagedObject* object);
    void loadToMany(KPManagedObject* object, const KPRelationshipDescription* r);
    void settleLoadedToMany(KPManagedObject* object, const KPRelationshipDescription* r, const std::vector<KPManagedObjectID>& ids);
    KPManagedObjectID resolveID(const KPManagedObjectID& id) const;
    void notePermanentID(const KPManagedObjectID& temporary, const KPManagedObjectID& permanent);
    void noteChanged(KPManagedObject* object);
    void turnIntoFault(KPManagedObject* object, bool unregister);
    void undelete(const KPManagedObjectRef& object);
    void registerUndo(std::function<void()> action);
    void propagateDeletes();
    void propagateDelete(const KPManagedObjectRef& object);
    bool fetch(const KPFetchRequest& request, std::vector<KPManagedObjectRef>& out, bool idsOnly, KPError* error);
    bool validateForSave(KPError* error);
    void postObjectsDidChange();
    void forget(KPManagedObject* object);
    // Rows merged saves inserted without making objects for them (see KPMergedInserts): held
    // until something here names one, then registered as a fault.
    void deferMergedInsert(const KPManagedObjectID& id);
    KPManagedObjectRef registerMergedInsert(const KPManagedObjectID& id);
    void registerMergedInserts();
    bool dropMergedInsert(const KPManagedObjectID& id);

    KPPersistentStoreCoordinatorRef mCoordinator;
    KPMergePolicy mMergePolicy = KPErrorMergePolicy;
    std::shared_ptr<KPUndoManager> mUndoManager;
    std::function<bool()> mCommitEditing;

    // The registered objects by identifier. New objects (temporary identifiers) are held apart
    // from the fetched ones, so that an insert into a context holding a million objects
    // touches a table the size of its unsaved inserts rather than one of a million.
    struct Registry
    {
        QHash<KPManagedObjectID, KPManagedObjectRef> permanent, temporary;
        QHash<KPManagedObjectID, KPManagedObjectRef>& of(const KPManagedObjectID& id)
        {
            return id.isTemporaryID() ? temporary : permanent;
        }
        const QHash<KPManagedObjectID, KPManagedObjectRef>& of(const KPManagedObjectID& id) const
        {
            return id.isTemporaryID() ? temporary : permanent;
        }
        KPManagedObjectRef value(const KPManagedObjectID& id) const { return of(id).value(id); }
        bool contains(const KPManagedObjectID& id) const { return of(id).contains(id); }
        void insert(const KPManagedObjectID& id, const KPManagedObjectRef& object) { of(id).insert(id, object); }
        // A save moves every new object to the permanent table; the emptied table of new objects
        // is let go, since a table keeps its size and later inserts would spread over it.
        KPManagedObjectRef take(const KPManagedObjectID& id)
        {
            KPManagedObjectRef object = of(id).take(id);
            releaseEmptyTemporary();
            return object;
        }
        void remove(const KPManagedObjectID& id)
        {
            of(id).remove(id);
            releaseEmptyTemporary();
        }
        void releaseEmptyTemporary()
        {
            if (temporary.isEmpty())
                temporary.clear();
        }
        qsizetype size() const { return permanent.size() + temporary.size(); }
        QList<KPManagedObjectRef> values() const { return permanent.values() + temporary.values(); }
        void swap(Registry& other) noexcept
        {
            permanent.swap(other.permanent);
            temporary.swap(other.temporary);
        }
        void clear()
        {
            permanent.clear();
            temporary.clear();
        }
    };
    Registry mRegistry;
    // Counts the objects that left the registry (forgotten, reset): objects' resolved to-one
    // targets made under another count are looked up again.
    quint64 mRegistryGeneration = 1;
    // Tables (by root entity) whose rows the last fetch found mostly loaded in this context.
    QSet<const KPEntityDescription*> mWarmFetchRoots;
    // Temporary identifiers' serial numbers -> the permanent row ids given to them in the store
    // mPermanentStore (the entity is the temporary identifier's own).
    QHash<qint64, qint64> mPermanentIDs;
    QString mPermanentStore;
    std::vector<KPManagedObjectRef> mInserted;
    std::vector<KPManagedObjectRef> mUpdated;
    std::vector<KPManagedObjectRef> mDeleted;
    std::vector<KPManagedObjectRef> mPendingInserted;
    std::vector<KPManagedObjectRef> mPendingUpdated;
    std::vector<KPManagedObjectRef> mPendingDeleted;
    std::vector<KPManagedObjectRef> mDeletesToPropagate;
    int mQuiet = 0; // merging, loading: no undo, no change marks

    std::unique_ptr<KPManagedObjectContextLock> mLock;
    std::unique_ptr<KPMergedInserts> mMergedInserts;
};
using KPManagedObjectContextRef = std::shared_ptr<KPManagedObjectContext>;
