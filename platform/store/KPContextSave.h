#pragma once

#include "platform/store/KPManagedObject.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/KPSavedChanges.h"
#include "platform/store/KPStoreValueMapping.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <memory>
#include <vector>

class KPManagedObjectContext;

// One save of a context, in its phases: collect the changed objects and prepare the inserted
// rows' values in bound form, then inside one transaction under the coordinator lock assign row
// ids, check row versions, write rows and join rows and commit; then, with the lock released,
// apply the result to the context's objects and post the did-save notification.
class KPContextSave
{
public:
    KPContextSave(KPManagedObjectContext& context, KPPersistentStore& store);

    void collect();
    // Before the lock; false with a validation error for a value no statement takes.
    bool prepare(KPError* error);
    // The whole transaction; on failure nothing is written and the context is unchanged.
    bool write(KPError* error);
    void apply();

private:
    // A store value taken by a conflicted object, applied (and observed) once the lock is free.
    struct StoreValue
    {
        KPManagedObjectRef object;
        size_t index;
        QVariant value;
    };

    bool assignIDs(KPError* error);
    bool checkVersions(KPError* error);
    bool writeInserted(KPError* error);
    bool writeUpdated(KPError* error);
    bool writeDeleted(KPError* error);
    // Updated objects record their join lists in saved (null for inserted objects).
    bool writeJoins(KPManagedObject& object, bool fresh, KPSavedChanges::SavedObject* saved, KPError* error);
    void recordInserted();
    // Every foreign key and join row written points at a row that exists once the writes are
    // done, checked inside the transaction.
    void noteReference(const KPManagedObject& object, const KPRelationshipDescription* relationship,
                       const KPManagedObjectID& target);
    bool checkReferences(KPError* error);

    KPManagedObjectID permanentOf(const KPManagedObjectID& id) const;
    std::vector<QVariant> sqlValues(const KPManagedObject& object) const;
    std::vector<KPManagedObjectID> joinIDs(const std::vector<KPManagedObjectRef>& members) const;
    void settle(KPManagedObject& object, qint64 version);

    KPManagedObjectContext& mContext;
    KPPersistentStore& mStore;
    std::vector<KPManagedObjectRef> mInsertedObjects, mUpdatedObjects, mDeletedObjects;
    std::shared_ptr<KPSavedChanges> mSaved;
    // The inserted objects' columns in bound form, mPrepared[i] .. mPrepared[i + 1] for the i-th.
    std::vector<KPStoreBoundValue> mBound;
    std::vector<size_t> mPrepared;
    KPStoreBoundBytes mBoundBytes;
    // Row ids given here, by temporary identifier's serial number, and the ranges they came from.
    QHash<qint64, qint64> mAssigned;
    struct AssignedRange
    {
        const KPEntityDescription* root;
        qint64 first;
        qint64 count;
    };
    std::vector<AssignedRange> mAssignedRanges;
    bool assignedHere(const KPManagedObjectID& id) const;
    // Conflicted objects: the store's row (an empty row when deleted elsewhere).
    QHash<const KPManagedObject*, KPStoreRow> mStoreRows;
    QVariantList mConflicts;
    std::vector<KPManagedObjectRef> mSkipped; // conflicted objects whose store values won
    std::vector<StoreValue> mStoreValues;
    struct Referrer
    {
        const KPManagedObject* object;
        const KPRelationshipDescription* relationship;
    };
    QHash<KPManagedObjectID, Referrer> mReferences; // first referrer of each target not inserted here
    QSet<KPManagedObjectID> mDeletedIDs;
    // Both sides of a many-to-many report their changes; each join row is written once.
    QHash<QString, QSet<QPair<qint64, qint64>>> mJoinsWritten;
};
