#pragma once

#include "platform/core/KPError.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <vector>

class KPManagedObjectContext;
class KPManagedObject;
using KPManagedObjectRef = std::shared_ptr<KPManagedObject>;

// The platform's snapshot event flags.
enum KPSnapshotEventType {
    KPSnapshotEventUndoInsertion = 1 << 1,
    KPSnapshotEventUndoDeletion = 1 << 2,
    KPSnapshotEventUndoUpdate = 1 << 3,
    KPSnapshotEventRollback = 1 << 4,
    KPSnapshotEventRefresh = 1 << 5,
    KPSnapshotEventMergePolicy = 1 << 6,
};

// An object of the graph. It holds its values by key as its entity says (so a store opened
// with an older model still reads keys that the classes no longer have); entity classes add
// behaviour and typed accessors over valueForKey/setValueForKey. To-one values read as the
// destination object (a KPObjectRef), to-many values as a QVariantList of them.
class KPManagedObject : public KPObject
{
    KP_OBJECT(KPManagedObject)
public:
    KPManagedObject();
    ~KPManagedObject() override;

    KPManagedObjectContext* managedObjectContext() const { return mContext; }
    const KPEntityDescription* entity() const { return mEntity; }
    KPManagedObjectID objectID() const { return mID; }
    bool isInserted() const { return mInserted; }
    bool isUpdated() const;
    bool isDeleted() const { return mDeleted; }
    bool isFault() const { return mFault; }
    bool hasChanges() const { return mInserted || mDeleted || isUpdated(); }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

    KPManagedObjectRef objectForKey(const QString& key) const;
    QList<KPManagedObjectRef> objectsForKey(const QString& key) const;
    void setObjectForKey(const KPManagedObjectRef& object, const QString& key);
    void setObjectsForKey(const QList<KPManagedObjectRef>& objects, const QString& key);
    void addObjectForKey(const KPManagedObjectRef& object, const QString& key);
    void removeObjectForKey(const KPManagedObjectRef& object, const QString& key);
    // Sets the to-one key of each object to target as setObjectForKey does, except that the
    // target's inverse to-many takes them all in one change, announced once to its observers
    // (in place of once per object: a bin taking thousands of versions).
    static void setObjectForKeyOfObjects(const QList<KPManagedObjectRef>& objects, const KPManagedObjectRef& target,
                                         const QString& key);

    // Reads by a property of the object's entity (or of one of its super-entities) that the
    // caller looked up once, for entity classes' hot paths: an attribute's stored value (the
    // fault fires; a null value for another kind of property) and a to-one's target.
    const QVariant& storedAttributeValue(const KPPropertyDescription* attribute) const;
    // Sets such an attribute as setValueForKey with its name does (nothing for another kind of
    // property or one of another entity).
    void setStoredAttributeValue(const KPPropertyDescription* attribute, const QVariant& value);
    KPManagedObjectRef toOneTarget(const KPRelationshipDescription* relationship) const;
    // A to-many's members, loaded when needed, without a copy: valid until the relationship or
    // the object changes (empty for another kind of property).
    const std::vector<KPManagedObjectRef>& toManyMembers(const KPRelationshipDescription* relationship) const;

    // Moves on whenever the object's stored values may have changed: a value set, merged or
    // rolled back, a fault fired, a refresh, turning into a fault (a save making a to-one's
    // identifier permanent changes no target, so not the stamp). Entity classes keep what they
    // derive from stored values (their own and their targets') while the stamps stay the same.
    quint64 valuesStamp() const { return mValuesStamp; }
    // Moves on with the values stamp of every object, in any context: while it stays the same,
    // no object's stored values changed, so what was found current then is current still.
    static quint64 anyValuesStamp() { return sAnyValuesStamp.load(std::memory_order_relaxed); }
    // The context's registry generation (0 without a context). While it stays the same, an
    // object that the context resolved (a to-one's target) is still registered, so alive and
    // the context's object for its identifier.
    quint64 registryGeneration() const;

    // The base's changeValueForKey, with the values stamp moved on as part of the change (after
    // the write, before observers hear of it): every change of the stored values goes through it.
    template <typename Change> void changeValueForKey(const QString& key, Change&& change)
    {
        KPObject::changeValueForKey(key, [&] {
            change();
            moveValuesStamp();
        });
    }

    // Without observation, undo or inverse upkeep (for entity classes' own accessors).
    QVariant primitiveValueForKey(const QString& key) const;
    void setPrimitiveValueForKey(const QVariant& value, const QString& key);

    // Keys changed since the last save or fetch, with their current values.
    QVariantMap changedValues() const;
    // The values of the last save or fetch (all keys when keys is empty).
    QVariantMap committedValuesForKeys(const QStringList& keys) const;

    // Lifecycle hooks, in the platform's order.
    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void awakeFromSnapshotEvents(int /*flags*/) {}
    virtual void willSave() {}
    virtual void didSave() {}
    virtual void prepareForDeletion() {}
    // Called whenever the object is deleted, refreshed, reset or its context goes away.
    virtual void willTurnIntoFault() {}
    virtual void didTurnIntoFault() {}

    // Validation at save: per key (validation predicates of the model by default), then the
    // whole object. Errors are in the platform's domain with its codes.
    virtual bool validateValueForKey(QVariant& value, const QString& key, KPError* error);
    virtual bool validateForInsert(KPError* error);
    virtual bool validateForUpdate(KPError* error);
    virtual bool validateForDelete(KPError* error);

    QString description() const override;

private:
    friend class KPManagedObjectContext;
    friend class KPContextSave;
    friend class KPContextMerge;
    struct ToMany
    {
        ToMany();
        ToMany(ToMany&&) noexcept;
        ToMany& operator=(ToMany&&) noexcept;
        ~ToMany();
        bool loaded = false;
        // Read freely; changed only through append, erase and assign, which keep the index in
        // step, so that a membership test costs O(1) however large the relationship and
        // whatever changed it (edits, inverse upkeep, merges).
        std::vector<KPManagedObjectRef> members;
        std::vector<KPManagedObjectID> committed;
        bool contains(const KPManagedObject* member) const;
        void append(KPManagedObjectRef member);
        void erase(std::vector<KPManagedObjectRef>::iterator position);
        void assign(std::vector<KPManagedObjectRef> newMembers);

    private:
        // Membership of large relationships, made by the first test of one (none for small
        // ones, which most relationships are) and then changed with the members.
        class Index;
        mutable std::unique_ptr<Index> index;
    };

    void fire() const;
    const KPPropertyDescription* property(const QString& key) const;
    ToMany& toMany(int index) const;
    ToMany& loadedToMany(const KPRelationshipDescription* r) const;
    KPManagedObjectID currentTarget(int index) const;
    KPManagedObjectRef targetObject(int index) const;
    void markChanged(int index);
    bool validateProperties(KPError* error);
    // Whether a save validates the updated object: not a fault whose only changes are members its
    // unloaded to-manys took without count limits (its values are the file's). A fault that is
    // validated is fired first.
    bool validatesAtSave() const;
    // Whether targetObject(index) gives an object, answered without looking it up.
    bool hasToOneTarget(int index) const;

    void setAttribute(const KPAttributeDescription* a, const QVariant& value);
    // With joining, a target's inverse to-many is left to the caller: the object is appended to
    // joining instead of joining the to-many at once.
    void setToOne(const KPRelationshipDescription* r, const KPManagedObjectRef& target, bool upkeep,
                  std::vector<KPManagedObjectRef>* joining = nullptr);
    void addMember(const KPRelationshipDescription* r, const KPManagedObjectRef& member, bool upkeep);
    // Members not in the relationship yet join it in one change.
    void addMembers(const KPRelationshipDescription* r, const KPManagedObjectRef* members, size_t count, bool upkeep);
    void removeMember(const KPRelationshipDescription* r, const KPManagedObjectRef& member, bool upkeep);
    void setMembers(const KPRelationshipDescription* r, const QList<KPManagedObjectRef>& members);

    KPManagedObjectContext* mContext = nullptr;
    const KPEntityDescription* mEntity = nullptr;
    KPManagedObjectModelRef mModel;
    KPManagedObjectID mID;
    qint64 mVersion = 0;
    quint64 mValuesStamp = 0;
    static std::atomic<quint64> sAnyValuesStamp;
    void moveValuesStamp()
    {
        ++mValuesStamp;
        sAnyValuesStamp.fetch_add(1, std::memory_order_relaxed);
    }
    bool mInserted = false;
    bool mDeleted = false;
    bool mFault = false;
    bool mHasSnapshot = false;
    bool mListedUpdated = false;
    bool mListedPending = false;
    bool mWasInserted = false;
    int mChangeCount = 0;
    mutable std::vector<QVariant> mValues;
    // The values of the last save or fetch. Both leave them equal to mValues without a copy
    // (mSnapshotIsValues) until mValues first changes, which keeps a copy of them first: every
    // write of mValues is preceded by detachSnapshot(), every read goes through snapshot().
    std::vector<QVariant> mSnapshot;
    bool mSnapshotIsValues = false;
    const std::vector<QVariant>& snapshot() const { return mSnapshotIsValues ? mValues : mSnapshot; }
    // valuesGo: mValues is about to be cleared, so the snapshot takes them over.
    void detachSnapshot(bool valuesGo = false)
    {
        if (!mSnapshotIsValues)
            return;
        if (valuesGo)
            mSnapshot = std::move(mValues);
        else
            mSnapshot = mValues;
        mSnapshotIsValues = false;
    }
    std::vector<QVariant>& ownSnapshot()
    {
        detachSnapshot();
        return mSnapshot;
    }
    void setSnapshot(std::vector<QVariant> values)
    {
        mSnapshot = std::move(values);
        mSnapshotIsValues = false;
    }
    // After a save: the snapshot is the values as they are now.
    void shareSnapshot()
    {
        std::vector<QVariant>().swap(mSnapshot);
        mSnapshotIsValues = true;
    }
    std::vector<bool> mChanged;
    // The to-many entries by property index, reserved once for the entity's to-many count so
    // that references into it stay valid.
    struct ToManySlots
    {
        std::vector<std::pair<int, ToMany>> entries;
        ToMany* find(int index)
        {
            for (auto& s : entries)
                if (s.first == index)
                    return &s.second;
            return nullptr;
        }
        void clear() { entries.clear(); }
    };
    mutable std::unique_ptr<ToManySlots> mToMany;
    // An inserted object's to-manys are empty and loaded: each gets its entry when first used.
    bool mNewToManys = false;
    // Resolved to-one targets by property index, so that a read skips the registry. An entry
    // counts only while its target still carries the identifier stored in mValues and the
    // context's registry has lost no object since it was made (see targetObject).
    struct ToOneTargets
    {
        quint64 generation = 0;
        std::vector<std::pair<int, std::weak_ptr<KPManagedObject>>> entries;
    };
    mutable std::unique_ptr<ToOneTargets> mTargets;
};
