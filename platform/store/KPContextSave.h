#pragma once

#include "platform/store/KPManagedObject.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/KPSavedChanges.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <memory>
#include <vector>

class KPManagedObjectContext;

// One save of a context, in its phases: collect the changed objects, then inside one
// transaction under the coordinator lock assign row ids, check row versions, write rows and
// join rows and commit; then, with the lock released, apply the result to the context's
// objects and post the did-save notification.
class KPContextSave
{
public:
    KPContextSave(KPManagedObjectContext& context, KPPersistentStore& store);

    void collect();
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
    bool writeJoins(KPManagedObject& object, bool fresh, KPSavedChanges::SavedObject& saved, KPError* error);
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
    QHash<KPManagedObjectID, KPManagedObjectID> mAssigned;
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
    QSet<KPManagedObjectID> mInsertedTargets; // rows whose identifiers this save assigned
    // Both sides of a many-to-many report their changes; each join row is written once.
    QHash<QString, QSet<QPair<qint64, qint64>>> mJoinsWritten;
};
