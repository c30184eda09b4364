#pragma once

#include "platform/store/KPManagedObject.h"
#include "platform/store/KPSavedChanges.h"

#include <QHash>
#include <QList>
#include <QSet>

class KPManagedObjectContext;

// The merge of another context's save into a context, in its phases: deleted objects leave,
// inserted objects are registered as faults, updated objects take the saved values under
// their own unsaved edits; loaded inverse to-manys follow; then the objects-did-change
// notification. Reads only the saved identifiers and values.
class KPContextMerge
{
public:
    KPContextMerge(KPManagedObjectContext& context, const KPSavedChanges& saved);

    void mergeDeleted();
    void mergeInserted();
    void mergeUpdated();
    // Outside the merge's quiet scope, since these are the context's own changes to save:
    // its objects that still point at a deleted object follow that object's delete rules.
    void applyDeleteRules();
    void postObjectsDidChange();

private:
    KPManagedObjectID localID(const KPManagedObjectID& id);
    const KPPropertyDescription* localProperty(const KPEntityDescription* entity, const KPPropertyDescription* saved) const;
    void mergeUpdatedObject(const KPSavedChanges::SavedObject& saved);
    void keepInverseInStep(const KPManagedObjectID& targetID, const KPEntityDescription* entity, const QString& relationship,
                           const KPManagedObjectID& memberID, bool add);
    void joinPendingMembers();

    // The new rows that loaded to-manys take, by target and relationship while inserts merge:
    // each to-many takes its new members in one change.
    struct PendingMembers
    {
        KPManagedObjectRef target;
        const KPRelationshipDescription* relationship;
        std::vector<KPManagedObjectRef> members;
    };
    std::vector<PendingMembers> mPendingMembers;
    QHash<std::pair<const KPManagedObject*, const KPRelationshipDescription*>, size_t> mPendingIndex;
    bool mCollectMembers = false;

    KPManagedObjectContext& mContext;
    const KPSavedChanges& mSaved;
    const KPManagedObjectModel* mModel;
    QList<KPManagedObjectRef> mInsertedObjects, mUpdatedObjects, mDeletedObjects;
    QSet<KPManagedObjectID> mDeletedIDs;
    bool mSameModel;
    bool mNotify; // someone observes the context's objects-did-change
    // The saving model's entities as this model's (null: unknown here).
    QHash<const KPEntityDescription*, const KPEntityDescription*> mLocalEntities;
};
