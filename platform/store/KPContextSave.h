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
// rows (values in bound form, row positions, join rows, references to check), then inside one
// transaction under the coordinator lock assign row ids, check row versions, write rows and join
// rows, check references and commit; then, with the lock released, record the saved changes,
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

    // Forgets what a rolled-back attempt of the transaction recorded.
    void resetAttempt();
    bool assignIDs(KPError* error);
    bool checkVersions(KPError* error);
    bool writeInserted(KPError* error);
    bool writeUpdated(KPError* error);
    bool writeDeleted(KPError* error);
    // The delete rules of deleted rows of one entity applied to the rows in the file that relate
    // to them but that this context never loaded (another context added them): cascade deletes
    // them (and reaches on from them), nullify clears their to-one, deny fails the save. row
    // holds the one deleted row's stored values when it was reached here (its to-ones reach on).
    bool reachStoredRows(const KPEntityDescription* entity, const std::vector<qint64>& rows, const KPStoreRow* row,
                         KPError* error);
    bool deleteReachedRow(const KPManagedObjectID& id, KPError* error);
    bool nullifyReachedRow(const KPManagedObjectID& id, const KPRelationshipDescription* toOne,
                           const KPManagedObjectID& deleted, KPError* error);
    // The changed join to-manys of an updated object, recorded in saved.
    bool writeJoins(KPManagedObject& object, KPSavedChanges::SavedObject& saved, KPError* error);
    void recordInserted();
    // Every foreign key and join row written points at a row that exists once the writes are
    // done, checked inside the transaction.
    void noteReference(const KPManagedObject& object, const KPRelationshipDescription* relationship,
                       const KPManagedObjectID& target);
    bool checkReferences(KPError* error);

    KPManagedObjectID permanentOf(const KPManagedObjectID& id) const;
    // The to-one at index as saved: its target's identifier, permanent once rows are assigned
    // (empty without a target).
    QVariant targetValue(const KPManagedObject& object, size_t index) const;
    void settle(KPManagedObject& object, qint64 version);

    KPManagedObjectContext& mContext;
    KPPersistentStore& mStore;
    std::vector<KPManagedObjectRef> mInsertedObjects, mUpdatedObjects, mDeletedObjects;
    std::shared_ptr<KPSavedChanges> mSaved;
    // The inserted objects' columns in bound form, mPrepared[i] .. mPrepared[i + 1] for the i-th;
    // mTemporaryBound lists the to-ones of inserted targets (Temporary, the target's index in
    // mInsertedObjects) that the transaction turns into row ids.
    std::vector<KPStoreBoundValue> mBound;
    std::vector<size_t> mPrepared;
    std::vector<size_t> mTemporaryBound;
    std::vector<qint64> mTemporaryTargets; // the target's index in mInsertedObjects, by mTemporaryBound's order
    KPStoreBoundBytes mBoundBytes;
    // Row ids given here: each inserted object with a temporary identifier takes the next row of
    // its root entity's range (ranges and positions chosen before the lock, the ranges' first
    // rows inside the transaction). mFreshIndex: temporary serial number -> index in
    // mInsertedObjects.
    struct AssignedRange
    {
        const KPEntityDescription* root;
        qint64 first;
        qint64 count;
    };
    struct FreshRow
    {
        qint32 range; // -1: the object already had a permanent identifier
        qint64 offset;
    };
    std::vector<AssignedRange> mRanges;
    std::vector<FreshRow> mFresh;
    QHash<qint64, qint64> mFreshIndex;
    // Or, when the serial numbers lie close together, by serial - mFreshBase (-1: none).
    bool mFreshDense = false;
    qint64 mFreshBase = 0;
    std::vector<qint64> mFreshSlots;
    bool mRowsAssigned = false;
    qint64 freshIndexOf(const KPManagedObjectID& resolved) const;
    qint64 rowOf(size_t inserted) const;
    bool assignedHere(const KPManagedObjectID& id) const;
    // One side of a join row before the lock: a row id, or (fresh) the index of an inserted
    // object whose row the transaction assigns.
    struct JoinEnd
    {
        qint64 value;
        int entity;
        bool fresh;
    };
    struct PreparedJoin
    {
        const KPRelationshipDescription* relationship;
        JoinEnd source, destination;
        qint64 position;
    };
    std::vector<PreparedJoin> mJoins; // the inserted objects' join rows
    bool prepareJoins(KPManagedObject& object);
    // The key of an object in mJoinsWritten, the same before and after row ids are assigned:
    // its row id, or for an inserted object without one -(index + 1).
    qint64 joinKey(const KPManagedObjectID& id) const;
    qint64 joinEndRow(const JoinEnd& end) const { return end.fresh ? rowOf(size_t(end.value)) : end.value; }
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
    // Rows the delete rules reached in the file (deleted, or with a to-one cleared), so that
    // objects of this context registered for them follow once the save is applied.
    std::vector<KPManagedObjectID> mReachedDeleted, mReachedUpdated;
    // The updated and deleted rows whose version the transaction read or tested (they existed
    // then), by root entity number and row id; sorted by checkReferences.
    std::vector<std::pair<int, qint64>> mExistingRows;
    // The transaction's first attempt tests the updated rows' versions in their UPDATEs
    // (mVersionsInUpdates) and stops at the first conflict (mConflictFound); what it added to
    // mReferences and mJoinsWritten is taken back before the second.
    bool mVersionsInUpdates = true;
    bool mConflictFound = false;
    std::vector<KPManagedObjectID> mReferencesAdded;
    std::vector<std::pair<QString, QPair<qint64, qint64>>> mJoinsAdded;
    // Both sides of a many-to-many report their changes; each join row is written once (keys of
    // joinKey, in the table's order).
    QHash<QString, QSet<QPair<qint64, qint64>>> mJoinsWritten;
};
