/*
 * Replays a finished save on a second context, using only the identifiers and values recorded in
 * KPSavedChanges. Identifiers pass through localID first, so that the two contexts may use
 * different model objects. The deleted, inserted and updated phases share keepInverseInStep for
 * loaded to-manys, and fill the object lists that postObjectsDidChange sends at the end.
 * mergeDeleted must run before applyDeleteRules, which works from the identifiers it gathers.
 */
#include "platform/store/KPContextMerge.h"

#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/core/KPNotificationCenter.h"

#include <algorithm>

// mSaved is a reference, so the saved changes must outlive the merge. Members are initialised in
// declaration order, and mSameModel compares with mModel, so mModel must stay declared before it.
// Observers are looked for once, so that all phases agree on whether objects are made and listed
// for them.
KPContextMerge::KPContextMerge(KPManagedObjectContext& context, const KPSavedChanges& saved)
    : mContext(context), mSaved(saved), mModel(context.mCoordinator->managedObjectModel().get()),
      mSameModel(saved.model == mModel),
      mNotify(KPNotificationCenter::defaultCenter().hasObservers(KPManagedObjectContextObjectsDidChangeNotification, &context))
{
}

// With a different model, the entity is found by name and the identifier rebuilt on it with the
// same store and row. The result is null for a null identifier or an entity this model lacks, and
// the phases skip such rows.
KPManagedObjectID KPContextMerge::localID(const KPManagedObjectID& id)
{
    if (!id || mSameModel)
        return id;
    auto it = mLocalEntities.constFind(id.entity());
    // A failed lookup is cached as null too, so an unknown entity is searched for once per merge.
    if (it == mLocalEntities.constEnd())
        it = mLocalEntities.insert(id.entity(), mModel->entityNamed(id.entityName()));
    return it.value() ? KPManagedObjectID::permanent(id.storeIdentifier(), it.value(), id.rowID()) : KPManagedObjectID();
}

// The entity must already be this model's own. The result can be null when the models differ, and
// the caller has to test for it.
const KPPropertyDescription* KPContextMerge::localProperty(const KPEntityDescription* entity,
                                                           const KPPropertyDescription* saved) const
{
    return mSameModel ? saved : entity->propertyNamed(saved->name());
}

// Keeps loaded to-many inverses of registered objects in step with a to-one change made
// elsewhere; these changes are the store's, so they move the snapshot too.
void KPContextMerge::keepInverseInStep(const KPManagedObjectID& targetID, const KPEntityDescription* entity,
                                       const QString& relationship, const KPManagedObjectID& memberID, bool add)
{
    // Only objects made here can have a loaded inverse: a row held as merged has no object yet.
    KPManagedObjectRef target = mContext.mRegistry.value(mContext.resolveID(targetID));
    // The relationship comes by name because mergeInserted passes one from the saving model, whose
    // description objects may not be this model's.
    const KPRelationshipDescription* r = entity->relationshipNamed(relationship);
    if (!target || target->mFault || !r || r->inverseName().isEmpty())
        return;
    const KPRelationshipDescription* inv = target->mEntity->relationshipNamed(r->inverseName());
    if (!inv || !inv->isToMany())
        return;
    KPManagedObject::ToMany& tm = target->toMany(inv->index());
    // A to-many that is not loaded has no member list to correct.
    if (!tm.loaded)
        return;
    // Members are the registry's objects: the index answers for them. A row that another
    // context's save made or moved here is no member unless the registry holds it; only a
    // removal looks for an object the registry no longer holds by its identifier.
    KPManagedObjectRef member = mContext.mRegistry.value(mContext.resolveID(memberID));
    bool present = member && tm.contains(member.get());
    if (!member && !add) {
        auto found = std::find_if(tm.members.begin(), tm.members.end(),
                                  [&](const KPManagedObjectRef& m) { return m->mID == memberID; });
        present = found != tm.members.end();
        if (present)
            member = *found;
    }
    // Adding a present member, or removing an absent one, does nothing. So a save that reports
    // both sides of a relationship can be merged in either order without doubling a member.
    if (add && !present) {
        if (!member)
            member = mContext.objectWithID(memberID);
        if (!member)
            return;
        // While inserts merge, the member only waits here and the to-many stays as it is, so the
        // presence test above does not see waiting members. The key's bare pointer stays valid
        // because the entry's target holds a reference.
        if (mCollectMembers) {
            const auto key = std::make_pair(static_cast<const KPManagedObject*>(target.get()), inv);
            auto found = mPendingIndex.constFind(key);
            if (found == mPendingIndex.constEnd()) {
                // The index stores a position, not a pointer, since push_back may move the
                // entries. The size is read before the push and so is the new entry's position: 0
                // for the first.
                found = mPendingIndex.insert(key, mPendingMembers.size());
                mPendingMembers.push_back({target, inv, {}});
            }
            mPendingMembers[found.value()].members.push_back(std::move(member));
            return;
        }
        const QVariantList changed{QVariant::fromValue(KPObjectRef(member))};
        target->willChangeValueForKey(inv->name(), KPKeyValueSetMutation::Union, changed);
        tm.append(member);
        tm.committed.push_back(memberID);
        target->didChangeValueForKey(inv->name(), KPKeyValueSetMutation::Union, changed);
    } else if (!add && present) {
        const QVariantList changed{QVariant::fromValue(KPObjectRef(member))};
        target->willChangeValueForKey(inv->name(), KPKeyValueSetMutation::Minus, changed);
        // The search cannot end at end(): present was true, so the member is in the list.
        tm.erase(std::find(tm.members.begin(), tm.members.end(), member));
        tm.committed.erase(std::remove(tm.committed.begin(), tm.committed.end(), memberID), tm.committed.end());
        target->didChangeValueForKey(inv->name(), KPKeyValueSetMutation::Minus, changed);
    }
}

// Gives each to-many its waiting members at once: 500 new rows for one target make one will/did
// pair, not 500.
void KPContextMerge::joinPendingMembers()
{
    for (PendingMembers& pending : mPendingMembers) {
        KPManagedObject& target = *pending.target;
        // Tested again, as the state was last checked when the member was collected, and observers
        // told of an earlier target in this loop can run code in between.
        if (target.mFault)
            continue;
        KPManagedObject::ToMany& tm = target.toMany(pending.relationship->index());
        if (!tm.loaded)
            continue;
        const auto join = [&] {
            for (KPManagedObjectRef& member : pending.members) {
                // The identifier must be read before the next line moves the reference away.
                tm.committed.push_back(member->mID);
                tm.append(std::move(member));
            }
        };
        if (!target.hasAnyObservers()) {
            join();
            continue;
        }
        // The list for observers is built before join() runs, because join() moves the members
        // out.
        QVariantList changed;
        changed.reserve(qsizetype(pending.members.size()));
        for (const KPManagedObjectRef& member : pending.members)
            changed.append(QVariant::fromValue(KPObjectRef(member)));
        const QString& key = pending.relationship->name();
        target.willChangeValueForKey(key, KPKeyValueSetMutation::Union, changed);
        join();
        target.didChangeValueForKey(key, KPKeyValueSetMutation::Union, changed);
    }
    // Cleared together: the index's positions mean nothing without the entries.
    mPendingMembers.clear();
    mPendingIndex.clear();
}

// Takes each deleted row out of the loaded to-manys that hold it, then takes its object, if there
// is one, out of the context and its change lists.
void KPContextMerge::mergeDeleted()
{
    for (const KPSavedChanges::SavedObject& saved : mSaved.deleted) {
        const KPManagedObjectID id = localID(saved.id);
        if (!id)
            continue;
        // Noted before any object is looked up, since an unsaved edit here can point at a row that
        // has no object in this context.
        mDeletedIDs.insert(id);
        for (const auto& [key, target] : saved.oldTargets)
            keepInverseInStep(localID(target), id.entity(), key, id, false);
        // A row held as merged leaves no object behind, unless the change is told to observers.
        KPManagedObjectRef o = mContext.mRegistry.value(id);
        if (!o && mNotify)
            o = mContext.registerMergedInsert(id);
        else if (!o)
            mContext.dropMergedInsert(id);
        if (!o)
            continue;
        // The object's own target may differ from the saved one. If the save knew the row under A
        // and an unsaved edit here moved it to B, the loop above cleared A and this one clears B.
        // Where both are the same, the second removal finds nothing to do.
        if (!o->mFault)
            for (const KPRelationshipDescription* r : o->mEntity->relationships())
                if (!r->isToMany())
                    if (const KPManagedObjectID t = o->currentTarget(r->index()))
                        keepInverseInStep(t, o->mEntity, r->name(), id, false);
        // Left in one of these lists, the object would be picked up by this context's next save,
        // for a row that is gone.
        for (auto* list : {&mContext.mInserted, &mContext.mUpdated, &mContext.mDeleted})
            list->erase(std::remove(list->begin(), list->end(), o), list->end());
        mContext.forget(o.get());
        o->mDeleted = true;
        if (mNotify)
            mDeletedObjects.append(o);
    }
}

void KPContextMerge::mergeInserted()
{
    // Observers of the context's changes are told of every new row, so each gets its fault now;
    // otherwise a row gets one only where a loaded inverse takes it as a member, and the rest
    // are held until something here names them.
    if (mNotify && !mSaved.inserted.empty())
        mContext.mRegistry.permanent.reserve(mContext.mRegistry.permanent.size() + qsizetype(mSaved.inserted.size()));
    mCollectMembers = true;
    for (const KPSavedChanges::SavedObject& saved : mSaved.inserted) {
        const KPManagedObjectID id = localID(saved.id);
        if (!id)
            continue;
        // Made before the inverses are handled, so that keepInverseInStep finds it in the registry
        // as the member.
        KPManagedObjectRef o = mNotify ? mContext.objectWithID(id) : nullptr;
        // A to-one without a target is saved as an empty value, which holds no identifier and is
        // passed over.
        for (const KPSavedChanges::SavedValue& v : saved.values)
            if (const KPManagedObjectID* target = kpStoreHeldID(v.value))
                keepInverseInStep(localID(*target), id.entity(), v.property->name(), id, true);
        if (o)
            mInsertedObjects.append(o);
        else if (!mContext.mRegistry.contains(id))
            mContext.deferMergedInsert(id);
    }
    // Switched off before the updates merge: their additions must take effect at once, as nothing
    // joins waiting members after this point.
    mCollectMembers = false;
    joinPendingMembers();
}

void KPContextMerge::mergeUpdated()
{
    for (const KPSavedChanges::SavedObject& saved : mSaved.updated)
        mergeUpdatedObject(saved);
}

// The snapshot takes each saved column value, but the current value changes only where there is no
// unsaved edit. With a snapshot of 1, an edit to 5 and a saved 3, the snapshot becomes 3 and the
// value stays 5; without the edit both become 3.
void KPContextMerge::mergeUpdatedObject(const KPSavedChanges::SavedObject& saved)
{
    const KPManagedObjectID id = localID(saved.id);
    if (!id)
        return;
    // A row held as merged has no values here to update; observers are told of it as of a fault.
    KPManagedObjectRef o = mContext.mRegistry.value(id);
    if (!o && mNotify)
        o = mContext.registerMergedInsert(id);
    const bool live = o && !o->mFault;
    if (live)
        o->willTurnIntoFault();
    for (const KPSavedChanges::SavedValue& v : saved.values) {
        const QVariant& value = v.value;
        const KPPropertyDescription* p = localProperty(id.entity(), v.property);
        if (!p)
            continue;
        const QString& key = p->name();
        const size_t i = size_t(p->index());
        // mChanged is emptied once an object is saved, so an index beyond its end means unchanged.
        const bool localChange = live && i < o->mChanged.size() && o->mChanged[i];
        if (p->isAttribute()) {
            if (live) {
                if (i < o->snapshot().size())
                    o->ownSnapshot()[i] = value;
                if (!localChange && !(o->mValues[i] == value)) {
                    o->detachSnapshot();
                    o->changeValueForKey(p->name(), [&] { o->mValues[i] = value; });
                }
            }
            continue;
        }
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        if (!r->isToMany()) {
            const KPManagedObjectID newID = localID(value.value<KPManagedObjectID>());
            KPManagedObjectID oldID = localID(saved.oldTarget(key));
            // For a loaded object, the target it holds is the one whose inverse must let go of it;
            // the saved old target serves rows without loaded values.
            if (live && !localChange) {
                oldID = o->currentTarget(int(i));
                if (oldID != newID) {
                    o->detachSnapshot();
                    o->changeValueForKey(p->name(), [&] { o->mValues[i] = newID ? QVariant::fromValue(newID) : QVariant(); });
                }
            }
            if (live && i < o->snapshot().size())
                o->ownSnapshot()[i] = newID ? QVariant::fromValue(newID) : QVariant();
            // An unsaved edit keeps its inverses. If the save moved the row from A to B while this
            // context had moved it to C, it stays a member of C, and neither A nor B is touched.
            if (!localChange && oldID != newID) {
                if (oldID)
                    keepInverseInStep(oldID, id.entity(), key, id, false);
                if (newID)
                    keepInverseInStep(newID, id.entity(), key, id, true);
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
            ids.push_back(localID(v.value<KPManagedObjectID>()));
        // The stored members are recorded even under an unsaved edit, because writeJoins works out
        // the join rows to add and remove against this list.
        tm.committed = ids;
        if (!localChange) {
            std::vector<KPManagedObjectRef> members;
            for (const KPManagedObjectID& m : ids)
                if (KPManagedObjectRef mo = mContext.objectWithID(m))
                    members.push_back(mo);
            o->changeValueForKey(p->name(), [&] { tm.assign(std::move(members)); });
        }
    }
    if (live) {
        // The next save tests the row against this version; with the old one, it would meet this
        // already merged change as a conflict.
        o->mVersion = saved.version;
        o->awakeFromSnapshotEvents(KPSnapshotEventRefresh);
    }
    if (o && mNotify)
        mUpdatedObjects.append(o);
}

void KPContextMerge::applyDeleteRules()
{
    if (mDeletedIDs.isEmpty())
        return;
    // Only the context's own changes can still point at the deleted rows: the deleting save
    // applied the rules to every stored reference.
    std::vector<KPManagedObjectRef> changed = mContext.mInserted;
    // The loop walks a copy, so clearing references and deleting objects may change the context's
    // own lists meanwhile.
    changed.insert(changed.end(), mContext.mUpdated.begin(), mContext.mUpdated.end());
    for (const KPManagedObjectRef& o : changed) {
        // An earlier turn of this loop may have deleted the object by cascade.
        if (o->mDeleted || o->mFault || !o->mContext)
            continue;
        for (const KPRelationshipDescription* r : o->mEntity->relationships()) {
            const size_t i = size_t(r->index());
            // For an inserted object every to-one counts; for an updated one, just those with an
            // unsaved edit.
            if (r->isToMany() || (!o->mInserted && (i >= o->mChanged.size() || !o->mChanged[i])))
                continue;
            if (!mDeletedIDs.contains(o->currentTarget(r->index())))
                continue;
            const KPRelationshipDescription* inverse = r->inverseRelationship();
            // Cleared first, without inverse upkeep: the deleted object has left the context.
            o->setToOne(r, nullptr, false);
            // The rule is that of the deleted object's side. Any rule but Cascade, Deny included,
            // ends with the cleared reference, since the deletion is already stored.
            if (inverse && inverse->deleteRule() == KPDeleteRule::Cascade) {
                mContext.deleteObject(o);
                break;
            }
        }
    }
}

void KPContextMerge::postObjectsDidChange()
{
    if (!mNotify)
        return;
    auto toList = [](const QList<KPManagedObjectRef>& objects) {
        QVariantList out;
        for (const KPManagedObjectRef& o : objects)
            out.append(QVariant::fromValue(KPObjectRef(o)));
        return out;
    };
    QVariantMap info;
    kpStoreInsertChangeLists(info, toList(mInsertedObjects), toList(mUpdatedObjects), toList(mDeletedObjects));
    if (!info.isEmpty())
        KPNotificationCenter::defaultCenter().post(KPManagedObjectContextObjectsDidChangeNotification, &mContext, info);
}
