#include "platform/store/KPContextSave.h"

#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPPersistentStore.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

KPContextSave::KPContextSave(KPManagedObjectContext& context, KPPersistentStore& store)
    : mContext(context), mStore(store), mSaved(std::make_shared<KPSavedChanges>())
{
    mSaved->storeIdentifier = store.identifier();
    mSaved->model = store.model().get();
}

void KPContextSave::collect()
{
    mInsertedObjects.reserve(mContext.mInserted.size());
    for (const KPManagedObjectRef& o : mContext.mInserted)
        if (!o->mDeleted)
            mInsertedObjects.push_back(o);
    for (const KPManagedObjectRef& o : mContext.mUpdated)
        if (o->isUpdated())
            mUpdatedObjects.push_back(o);
    for (const KPManagedObjectRef& o : mContext.mDeleted)
        if (!o->mID.isTemporaryID())
            mDeletedObjects.push_back(o);
}

qint64 KPContextSave::freshIndexOf(const KPManagedObjectID& resolved) const
{
    if (!resolved.isTemporaryID())
        return -1;
    if (mFreshDense) {
        const qint64 at = resolved.rowID() - mFreshBase;
        return at >= 0 && at < qint64(mFreshSlots.size()) ? mFreshSlots[size_t(at)] : -1;
    }
    const auto it = mFreshIndex.constFind(resolved.rowID());
    return it == mFreshIndex.constEnd() ? -1 : it.value();
}

qint64 KPContextSave::rowOf(size_t inserted) const
{
    const FreshRow& f = mFresh[inserted];
    return f.range < 0 ? mInsertedObjects[inserted]->mID.rowID() : mRanges[size_t(f.range)].first + f.offset;
}

KPManagedObjectID KPContextSave::permanentOf(const KPManagedObjectID& id) const
{
    // An object inserted here takes the row this save assigned it (found without the context's
    // lookup); any other identifier is what the context resolves it to.
    if (mRowsAssigned)
        if (const qint64 n = freshIndexOf(id); n >= 0)
            return KPManagedObjectID::permanent(mStore.identifier(), id.entity(), rowOf(size_t(n)));
    return mContext.resolveID(id);
}

QVariant KPContextSave::targetValue(const KPManagedObject& o, size_t index) const
{
    if (index >= o.mValues.size())
        return {};
    const QVariant& held = o.mValues[index];
    const KPManagedObjectID* id = kpStoreHeldID(held);
    if (!id || !*id)
        return {};
    // A permanent target is shared as held; a temporary one takes its row's identifier.
    return id->isTemporaryID() ? QVariant::fromValue(permanentOf(*id)) : held;
}

bool KPContextSave::assignedHere(const KPManagedObjectID& id) const
{
    if (!mRowsAssigned || id.isTemporaryID() || !id.entity())
        return false;
    const KPEntityDescription* root = id.entity()->rootEntity();
    for (const AssignedRange& range : mRanges)
        if (range.root == root && id.rowID() >= range.first && id.rowID() < range.first + range.count)
            return true;
    return false;
}

qint64 KPContextSave::joinKey(const KPManagedObjectID& id) const
{
    const KPManagedObjectID r = mContext.resolveID(id);
    const qint64 n = freshIndexOf(r);
    return n >= 0 ? -(n + 1) : r.rowID();
}

// Everything of the inserted objects that needs no SQL, before the lock: row positions, the
// rows' columns in bound form (text as UTF-8 in a few large blocks; to-ones of targets without
// a row by the target's index), join rows, and the references the transaction checks.
bool KPContextSave::prepare(KPError* error)
{
    mFresh.resize(mInsertedObjects.size());
    // Serial numbers of one context's inserts are mostly one run: a table by serial, unless
    // they are spread too wide for one.
    qint64 lowest = std::numeric_limits<qint64>::max(), highest = std::numeric_limits<qint64>::min();
    for (const KPManagedObjectRef& o : mInsertedObjects)
        if (o->mID.isTemporaryID()) {
            lowest = std::min(lowest, o->mID.rowID());
            highest = std::max(highest, o->mID.rowID());
        }
    mFreshDense = lowest <= highest && quint64(highest - lowest) < quint64(4 * mInsertedObjects.size() + 1024);
    if (mFreshDense) {
        mFreshBase = lowest;
        mFreshSlots.assign(size_t(highest - lowest + 1), -1);
    } else {
        mFreshIndex.reserve(qsizetype(mInsertedObjects.size()));
    }
    for (size_t n = 0; n < mInsertedObjects.size(); ++n) {
        const KPManagedObject& o = *mInsertedObjects[n];
        if (!o.mID.isTemporaryID()) {
            mFresh[n] = {-1, 0};
            continue;
        }
        const KPEntityDescription* root = o.mEntity->rootEntity();
        size_t range = 0;
        while (range < mRanges.size() && mRanges[range].root != root)
            ++range;
        if (range == mRanges.size())
            mRanges.push_back({root, 0, 0});
        mFresh[n] = {qint32(range), mRanges[range].count++};
        if (mFreshDense)
            mFreshSlots[size_t(o.mID.rowID() - mFreshBase)] = qint64(n);
        else
            mFreshIndex.insert(o.mID.rowID(), qint64(n));
    }
    mPrepared.reserve(mInsertedObjects.size() + 1);
    mPrepared.push_back(0);
    {
        // Every row's bound columns in one allocation (the entity's column count, counted once).
        size_t columns = 0;
        const KPEntityDescription* counted = nullptr;
        size_t perRow = 0;
        for (const KPManagedObjectRef& o : mInsertedObjects) {
            if (o->mEntity != counted) {
                counted = o->mEntity;
                perRow = 0;
                for (const KPPropertyDescription* p : counted->properties())
                    if (!p->columnName().isEmpty())
                        perRow += p->isAttribute() || static_cast<const KPRelationshipDescription*>(p)->entityColumnName().isEmpty() ? 1 : 2;
            }
            columns += perRow;
        }
        mBound.reserve(columns);
    }
    for (const KPManagedObjectRef& o : mInsertedObjects) {
        for (const KPPropertyDescription* p : o->mEntity->properties()) {
            if (p->columnName().isEmpty())
                continue;
            KPStoreBoundValue v;
            if (p->isAttribute()) {
                if (!kpStorePrepareBoundValue(static_cast<const KPAttributeDescription*>(p), o->mValues[size_t(p->index())],
                                              mBoundBytes, v)) {
                    kpSetError(error, kpStoreError(KPManagedObjectValidationError,
                                                   QStringLiteral("The value of %1 cannot be stored: it is too long.").arg(p->name()),
                                                   {{KPValidationKeyErrorKey, p->name()},
                                                    {KPValidationObjectErrorKey, o->mID.description()}}));
                    return false;
                }
                mBound.push_back(v);
                continue;
            }
            const auto* r = static_cast<const KPRelationshipDescription*>(p);
            const KPManagedObjectID target = mContext.resolveID(o->currentTarget(r->index()));
            if (target) {
                const qint64 n = freshIndexOf(target);
                if (n >= 0) {
                    v.kind = KPStoreBoundValue::Temporary;
                    v.integer = n;
                    mTemporaryBound.push_back(mBound.size());
                    mTemporaryTargets.push_back(n);
                } else {
                    // A row that exists already (checked in the transaction), or a target
                    // without one that this save does not insert (a reference error).
                    v.kind = target.isTemporaryID() ? KPStoreBoundValue::Temporary : KPStoreBoundValue::Integer;
                    v.integer = target.isTemporaryID() ? -1 : target.rowID();
                    noteReference(*o, r, target);
                }
            }
            mBound.push_back(v);
            if (!r->entityColumnName().isEmpty()) {
                KPStoreBoundValue entity;
                if (target) {
                    entity.kind = KPStoreBoundValue::Integer;
                    entity.integer = target.entity()->entityNumber();
                }
                mBound.push_back(entity);
            }
        }
        mPrepared.push_back(mBound.size());
        if (!prepareJoins(*o))
            return false;
    }
    return true;
}

// The join rows of an inserted object: a new row has no join rows yet, so every member is
// written (once per row of a many-to-many that both sides report).
bool KPContextSave::prepareJoins(KPManagedObject& o)
{
    if (!o.mToMany)
        return true;
    const qint64 self = freshIndexOf(o.mID);
    const JoinEnd source = self >= 0 ? JoinEnd{self, o.mEntity->entityNumber(), true}
                                     : JoinEnd{o.mID.rowID(), o.mEntity->entityNumber(), false};
    const qint64 sourceKey = self >= 0 ? -(self + 1) : o.mID.rowID();
    for (const KPRelationshipDescription* r : o.mEntity->relationships()) {
        if (!r->isToMany() || r->storage() != KPRelationshipStorage::JoinTable)
            continue;
        KPManagedObject::ToMany* it = o.mToMany->find(r->index());
        if (!it || !it->loaded)
            continue;
        QSet<QPair<qint64, qint64>>* written = r->isOrdered() ? nullptr : &mJoinsWritten[r->joinTable()];
        qint64 position = 0;
        for (const KPManagedObjectRef& m : it->members) {
            if (m->mDeleted)
                continue;
            const KPManagedObjectID id = mContext.resolveID(m->mID);
            const qint64 n = freshIndexOf(id);
            const qint64 p = position++;
            if (written) {
                const qint64 key = n >= 0 ? -(n + 1) : id.rowID();
                const QPair<qint64, qint64> pair = r->joinReversed() ? qMakePair(key, sourceKey) : qMakePair(sourceKey, key);
                if (written->contains(pair))
                    continue;
                written->insert(pair);
            }
            if (n < 0) {
                noteReference(o, r, id);
                if (id.isTemporaryID())
                    continue; // no row to refer to: the reference check fails the save
            }
            mJoins.push_back({r, source, n >= 0 ? JoinEnd{n, id.entity()->entityNumber(), true}
                                                : JoinEnd{id.rowID(), id.entity()->entityNumber(), false},
                              written ? 0 : p});
        }
    }
    return true;
}

bool KPContextSave::write(KPError* error)
{
    KPError e;
    bool written = false;
    {
        std::lock_guard guard(*mContext.mCoordinator);
        const auto attempt = [&] {
            const bool done = mStore.begin(&e, qint64(mInsertedObjects.size() + mUpdatedObjects.size() + mDeletedObjects.size())) &&
                              assignIDs(&e) && checkVersions(&e) && writeInserted(&e) && writeUpdated(&e) && writeDeleted(&e) &&
                              checkReferences(&e) && mStore.commit(&e);
            if (!done)
                mStore.rollback();
            return done;
        };
        // First with each updated row's version tested by its UPDATE; a row whose version moved
        // (a conflict) rolls that back, and the save runs again with the versions read first,
        // as the merge policy needs them.
        mVersionsInUpdates = true;
        written = attempt();
        if (!written && mConflictFound) {
            resetAttempt();
            mVersionsInUpdates = false;
            e = KPError();
            written = attempt();
        }
    }
    // The bound values are done with once the statements have run.
    std::vector<KPStoreBoundValue>().swap(mBound);
    std::vector<size_t>().swap(mPrepared);
    std::vector<size_t>().swap(mTemporaryBound);
    std::vector<qint64>().swap(mTemporaryTargets);
    std::vector<PreparedJoin>().swap(mJoins);
    mBoundBytes.clear();
    // So are the join keys (a million in a large save) and the references checked.
    mJoinsWritten.clear();
    mReferences.clear();
    std::vector<std::pair<int, qint64>>().swap(mExistingRows);
    std::vector<KPManagedObjectID>().swap(mReferencesAdded);
    mJoinsAdded.clear();
    if (!written) {
        kpSetError(error, e);
        return false;
    }
    recordInserted();
    return true;
}

void KPContextSave::resetAttempt()
{
    mRowsAssigned = false;
    mConflictFound = false;
    mSaved->updated.clear();
    mSaved->deleted.clear();
    mSkipped.clear();
    mStoreValues.clear();
    mConflicts.clear();
    mStoreRows.clear();
    mDeletedIDs.clear();
    mReachedDeleted.clear();
    mReachedUpdated.clear();
    mExistingRows.clear();
    for (const KPManagedObjectID& id : mReferencesAdded)
        mReferences.remove(id);
    mReferencesAdded.clear();
    for (const auto& [table, pair] : mJoinsAdded)
        mJoinsWritten[table].remove(pair);
    mJoinsAdded.clear();
}

bool KPContextSave::assignIDs(KPError* error)
{
    for (AssignedRange& range : mRanges)
        if (!mStore.allocateRowIDs(range.root, range.count, range.first, error))
            return false;
    mRowsAssigned = true;
    return true;
}

// Optimistic locking: every updated or deleted row must still have the version its snapshot
// was taken at.
bool KPContextSave::checkVersions(KPError* error)
{
    for (const auto* list : {&mUpdatedObjects, &mDeletedObjects})
        for (const KPManagedObjectRef& o : *list) {
            // An updated fault writes no column, so no one's change can be lost: its version is
            // moved on as the file has it (writeUpdated).
            if (!o->mHasSnapshot || (list == &mUpdatedObjects && (mVersionsInUpdates || o->mFault)))
                continue;
            qint64 version = 0;
            if (!mStore.rowVersion(o->mID, version, error))
                return false;
            if (version >= 0)
                mExistingRows.emplace_back(o->mID.entity()->rootEntity()->entityNumber(), o->mID.rowID());
            if (version == o->mVersion)
                continue;
            if (mVersionsInUpdates) {
                mConflictFound = true;
                return false;
            }
            mConflicts.append(QVariantMap{{QStringLiteral("object"), o->mID.description()},
                                          {QStringLiteral("snapshotVersion"), o->mVersion},
                                          {QStringLiteral("databaseVersion"), version}});
            KPStoreRow row;
            bool found = false;
            if (version >= 0 && !mStore.readRow(o->mID, row, found, error))
                return false;
            mStoreRows.insert(o.get(), found ? row : KPStoreRow());
        }
    if (!mConflicts.isEmpty() && mContext.mMergePolicy == KPErrorMergePolicy) {
        kpSetError(error, kpStoreError(KPManagedObjectMergeError, QStringLiteral("Could not merge changes."),
                                       {{KPPersistentStoreSaveConflictsErrorKey, mConflicts}}));
        return false;
    }
    return true;
}

bool KPContextSave::writeInserted(KPError* error)
{
    // Each row's to-ones of inserted targets take their row ids just before the row is written
    // (mTemporaryBound is in row order).
    size_t temporary = 0;
    for (size_t n = 0; n < mInsertedObjects.size(); ++n) {
        const size_t end = mPrepared[n + 1];
        for (; temporary < mTemporaryBound.size() && mTemporaryBound[temporary] < end; ++temporary) {
            KPStoreBoundValue& v = mBound[mTemporaryBound[temporary]];
            v.integer = rowOf(size_t(mTemporaryTargets[temporary]));
            v.kind = KPStoreBoundValue::Integer;
        }
        if (!mStore.insertRow(mInsertedObjects[n]->mEntity, rowOf(n), mBound.data() + mPrepared[n], end - mPrepared[n], error))
            return false;
    }
    for (const PreparedJoin& j : mJoins)
        if (!mStore.insertJoinRow(j.relationship, joinEndRow(j.source), j.source.entity, joinEndRow(j.destination),
                                  j.destination.entity, j.position, error))
            return false;
    return true;
}

// After the lock: the inserted objects for merges, which register them as faults and so need
// only their to-ones.
void KPContextSave::recordInserted()
{
    mSaved->inserted.reserve(mInsertedObjects.size());
    for (size_t n = 0; n < mInsertedObjects.size(); ++n) {
        const KPManagedObject& o = *mInsertedObjects[n];
        KPSavedChanges::SavedObject saved;
        saved.id = KPManagedObjectID::permanent(mStore.identifier(), o.mID.entity(), rowOf(n));
        saved.version = 1;
        for (const KPRelationshipDescription* r : o.mEntity->relationships()) {
            if (r->isToMany() || r->columnName().isEmpty())
                continue;
            // A value of its own, not the object's shared one: the main thread's merge reads
            // these, and shared values cost it about a fifth more.
            const KPManagedObjectID target = o.currentTarget(r->index());
            saved.values.push_back({r, target ? QVariant::fromValue(permanentOf(target)) : QVariant()});
        }
        mSaved->inserted.push_back(std::move(saved));
    }
}

namespace {

// Whether two rows' values bind alike: plain numbers, flags, texts and bytes (a null text or
// byte array is not an empty one, nor 0.0 -0.0); values of other kinds are never taken as alike.
bool kpStoreSameBoundValues(const std::vector<QVariant>& a, const std::vector<QVariant>& b)
{
    if (a.size() != b.size())
        return false;
    const auto sameNullAware = [](const auto& t, const auto& u) { return t.isNull() == u.isNull() && t == u; };
    for (size_t i = 0; i < a.size(); ++i) {
        const QVariant& x = a[i];
        const QVariant& y = b[i];
        if (x.metaType() != y.metaType())
            return false;
        switch (x.metaType().id()) {
        case QMetaType::UnknownType:
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            if (std::memcmp(x.constData(), y.constData(), size_t(x.metaType().sizeOf())) != 0)
                return false;
            break;
        case QMetaType::QString:
            if (!sameNullAware(*static_cast<const QString*>(x.constData()), *static_cast<const QString*>(y.constData())))
                return false;
            break;
        case QMetaType::QByteArray:
            if (!sameNullAware(*static_cast<const QByteArray*>(x.constData()), *static_cast<const QByteArray*>(y.constData())))
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

bool KPContextSave::writeUpdated(KPError* error)
{
    mSaved->updated.reserve(mUpdatedObjects.size());
    // Reused from row to row: which properties are written, their indexes and SQL values.
    std::vector<bool> write;
    std::vector<int> columns;
    std::vector<QVariant> values;
    // Successive rows of one entity that write the same values to the same columns, from the
    // same version to the next, are written together (setting a flag on every volume, say).
    struct Pending
    {
        const KPEntityDescription* entity = nullptr;
        std::vector<int> columns;
        std::vector<QVariant> values;
        qint64 newVersion = 0;
        qint64 version = -1;
        std::vector<qint64> rows;
    } pending;
    const auto flush = [&] {
        if (pending.rows.empty())
            return true;
        bool matched = true;
        if (!mStore.updateRows(pending.entity, pending.rows, pending.columns, pending.values, pending.newVersion, error,
                               pending.version, &matched))
            return false;
        if (!matched) {
            mConflictFound = true;
            return false;
        }
        if (pending.version >= 0)
            for (const qint64 row : pending.rows)
                mExistingRows.emplace_back(pending.entity->rootEntity()->entityNumber(), row);
        pending.rows.clear();
        return true;
    };
    // Faults (their only changes are members of unloaded to-manys, which have no column): their
    // versions move on as the file has them, by entity, and are read back.
    std::vector<std::pair<const KPEntityDescription*, std::vector<size_t>>> unread;
    for (const KPManagedObjectRef& o : mUpdatedObjects) {
        KPSavedChanges::SavedObject saved;
        saved.id = o->mID;
        if (o->mFault) {
            auto group = std::find_if(unread.begin(), unread.end(), [&](const auto& g) { return g.first == o->mEntity; });
            if (group == unread.end())
                group = unread.insert(unread.end(), {o->mEntity, {}});
            group->second.push_back(mSaved->updated.size());
            mSaved->updated.push_back(std::move(saved));
            continue;
        }
        qint64 base = o->mVersion;
        write.assign(o->mChanged.begin(), o->mChanged.end());
        write.resize(o->mValues.size(), false);
        if (mStoreRows.contains(o.get())) {
            const KPStoreRow row = mStoreRows.value(o.get());
            if (!row.entity) {
                mSkipped.push_back(o); // deleted elsewhere: nothing left to update
                continue;
            }
            base = row.version;
            const KPMergePolicy::Type policy = mContext.mMergePolicy.type();
            if (policy == KPMergePolicy::Rollback) {
                mSkipped.push_back(o);
                continue;
            }
            const std::vector<QVariant>& snapshot = o->snapshot();
            for (size_t i = 0; i < write.size(); ++i) {
                const bool storeChanged = i < snapshot.size() && !(snapshot[i] == row.values[i]);
                if (policy == KPMergePolicy::MergeByPropertyStoreTrump && write[i] && storeChanged)
                    write[i] = false;
                if (!write[i] && storeChanged) {
                    const KPPropertyDescription* p = o->mEntity->properties()[i];
                    if (p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany())
                        mStoreValues.push_back({o, i, row.values[i]});
                }
            }
            o->setSnapshot(row.values);
        }
        // The written columns' values in property order (to-ones: the target's identifier,
        // permanent once rows are assigned; to-manys have no column).
        columns.clear();
        values.clear();
        const auto& properties = o->mEntity->properties();
        for (size_t i = 0; i < write.size(); ++i) {
            if (!write[i])
                continue;
            const KPPropertyDescription* p = properties[i];
            if (p->columnName().isEmpty())
                continue;
            columns.push_back(int(i));
            if (p->isAttribute()) {
                values.push_back(o->mValues[i]);
                saved.values.push_back({p, values.back()});
                continue;
            }
            values.push_back(targetValue(*o, i));
            saved.values.push_back({p, values.back()});
            const KPManagedObjectID* target = kpStoreHeldID(values.back());
            noteReference(*o, static_cast<const KPRelationshipDescription*>(p), target ? *target : KPManagedObjectID());
            if (i < o->snapshot().size()) {
                const KPManagedObjectID* before = kpStoreHeldID(o->snapshot()[i]);
                saved.oldTargets.emplace_back(p->name(), before ? *before : KPManagedObjectID());
            }
        }
        saved.version = base + 1;
        const qint64 version = mVersionsInUpdates && o->mHasSnapshot ? o->mVersion : -1;
        const bool joins = pending.rows.empty() || (pending.entity == o->mEntity && pending.newVersion == saved.version &&
                                                    pending.version == version && pending.columns == columns &&
                                                    kpStoreSameBoundValues(pending.values, values));
        if (!joins && !flush())
            return false;
        if (pending.rows.empty()) {
            pending.entity = o->mEntity;
            pending.columns = columns;
            pending.values = values;
            pending.newVersion = saved.version;
            pending.version = version;
        }
        pending.rows.push_back(o->mID.rowID());
        if (!writeJoins(*o, saved, error))
            return false;
        mSaved->updated.push_back(std::move(saved));
    }
    if (!flush())
        return false;
    std::vector<qint64> rows;
    std::vector<std::pair<qint64, qint64>> versions;
    for (const auto& [entity, saved] : unread) {
        rows.clear();
        versions.clear();
        for (const size_t n : saved)
            rows.push_back(mSaved->updated[n].id.rowID());
        if (!mStore.bumpRowVersions(entity, rows, versions, error))
            return false;
        std::sort(versions.begin(), versions.end());
        for (const size_t n : saved) {
            const qint64 row = mSaved->updated[n].id.rowID();
            const auto found = std::lower_bound(versions.begin(), versions.end(), std::make_pair(row, qint64(0)));
            if (found != versions.end() && found->first == row) {
                mSaved->updated[n].version = found->second;
                mExistingRows.emplace_back(entity->rootEntity()->entityNumber(), row);
            }
        }
    }
    return true;
}

bool KPContextSave::writeDeleted(KPError* error)
{
    // The rules reach the file by entity, a slice of rows per statement, before the rows go
    // (their join rows still name their members).
    std::vector<std::pair<const KPEntityDescription*, std::vector<qint64>>> byEntity;
    for (const KPManagedObjectRef& o : mDeletedObjects) {
        mDeletedIDs.insert(o->mID);
        auto group = std::find_if(byEntity.begin(), byEntity.end(), [&](const auto& g) { return g.first == o->mEntity; });
        if (group == byEntity.end())
            group = byEntity.insert(byEntity.end(), {o->mEntity, {}});
        group->second.push_back(o->mID.rowID());
    }
    for (const auto& [entity, rows] : byEntity)
        if (!reachStoredRows(entity, rows, nullptr, error))
            return false;
    for (const KPManagedObjectRef& o : mDeletedObjects) {
        KPSavedChanges::SavedObject saved;
        saved.id = o->mID;
        const std::vector<QVariant>& snapshot = o->snapshot();
        for (const KPRelationshipDescription* r : o->mEntity->relationships())
            if (!r->isToMany() && size_t(r->index()) < snapshot.size())
                if (const KPManagedObjectID* id = kpStoreHeldID(snapshot[size_t(r->index())]); id && *id)
                    saved.oldTargets.emplace_back(r->name(), *id);
        mSaved->deleted.push_back(std::move(saved));
    }
    // The rows go by entity, many per statement: one statement per row made most of the cost
    // of a large unregistration.
    for (const auto& [entity, rows] : byEntity)
        if (!mStore.deleteRows(entity, rows, error))
            return false;
    return true;
}

bool KPContextSave::reachStoredRows(const KPEntityDescription* entity, const std::vector<qint64>& rows,
                                    const KPStoreRow* row, KPError* error)
{
    for (const KPRelationshipDescription* r : entity->relationships()) {
        const KPDeleteRule rule = r->deleteRule();
        if (rule == KPDeleteRule::NoAction)
            continue;
        const KPRelationshipDescription* inverse = r->inverseRelationship();
        std::vector<std::pair<qint64, KPManagedObjectID>> related;
        if (r->isToMany()) {
            // The members as the file holds them now, after this save's own updates and deletes:
            // whatever is left the context did not handle.
            if (!mStore.relatedIDsOfRows(r, rows, related, error))
                return false;
        } else if (row && size_t(r->index()) < row->values.size()) {
            // A to-one of a row the context never loaded reaches its target; the context's own
            // objects had their to-ones handled in memory.
            if (const KPManagedObjectID* target = kpStoreHeldID(row->values[size_t(r->index())]); target && *target)
                related.emplace_back(row->rowID, *target);
        }
        for (const auto& [source, m] : related) {
            if (mDeletedIDs.contains(m))
                continue;
            const KPManagedObjectID sourceID = KPManagedObjectID::permanent(mStore.identifier(), entity, source);
            if (rule == KPDeleteRule::Deny) {
                kpSetError(error, kpStoreError(KPValidationRelationshipDeniedDeleteError,
                                               QStringLiteral("%1 of %2 still refers to %3, which this context has not loaded.")
                                                   .arg(r->name(), sourceID.description(), m.description()),
                                               {{KPValidationKeyErrorKey, r->name()},
                                                {KPValidationObjectErrorKey, sourceID.description()}}));
                return false;
            }
            if (rule == KPDeleteRule::Cascade) {
                if (!deleteReachedRow(m, error))
                    return false;
                continue;
            }
            // Nullify: a to-one pointing back is cleared; a to-many's side is a join row or the
            // deleted row's own column, gone with the row.
            if (inverse && !inverse->isToMany() && !inverse->columnName().isEmpty() &&
                !nullifyReachedRow(m, inverse, sourceID, error))
                return false;
        }
    }
    return true;
}

bool KPContextSave::deleteReachedRow(const KPManagedObjectID& id, KPError* error)
{
    KPStoreRow row;
    bool found = false;
    if (!mStore.readRow(id, row, found, error))
        return false;
    if (!found)
        return true;
    mDeletedIDs.insert(id);
    KPSavedChanges::SavedObject saved;
    saved.id = id;
    for (const KPRelationshipDescription* r : id.entity()->relationships())
        if (!r->isToMany() && size_t(r->index()) < row.values.size())
            if (const KPManagedObjectID* target = kpStoreHeldID(row.values[size_t(r->index())]); target && *target)
                saved.oldTargets.emplace_back(r->name(), *target);
    if (!reachStoredRows(id.entity(), {id.rowID()}, &row, error) || !mStore.deleteRow(id, error))
        return false;
    mSaved->deleted.push_back(std::move(saved));
    mReachedDeleted.push_back(id);
    return true;
}

bool KPContextSave::nullifyReachedRow(const KPManagedObjectID& id, const KPRelationshipDescription* toOne,
                                      const KPManagedObjectID& deleted, KPError* error)
{
    qint64 version = -1;
    if (!mStore.rowVersion(id, version, error))
        return false;
    if (version < 0)
        return true;
    KPSavedChanges::SavedObject saved;
    saved.id = id;
    saved.version = version + 1;
    saved.values.push_back({toOne, QVariant()});
    saved.oldTargets.emplace_back(toOne->name(), deleted);
    if (!mStore.updateRow(id.entity(), id.rowID(), {toOne->index()}, {QVariant()}, saved.version, error))
        return false;
    mSaved->updated.push_back(std::move(saved));
    mReachedUpdated.push_back(id);
    return true;
}

bool KPContextSave::writeJoins(KPManagedObject& o, KPSavedChanges::SavedObject& saved, KPError* error)
{
    if (!o.mToMany)
        return true;
    for (const KPRelationshipDescription* r : o.mEntity->relationships()) {
        if (!r->isToMany() || r->storage() != KPRelationshipStorage::JoinTable)
            continue;
        const size_t i = size_t(r->index());
        if (i >= o.mChanged.size() || !o.mChanged[i])
            continue;
        KPManagedObject::ToMany* it = o.mToMany->find(r->index());
        if (!it || !it->loaded)
            continue;
        const KPManagedObjectID source = permanentOf(o.mID);
        std::vector<KPManagedObjectRef> members;
        std::vector<KPManagedObjectID> now;
        for (const KPManagedObjectRef& m : it->members)
            if (!m->mDeleted) {
                members.push_back(m);
                now.push_back(permanentOf(m->mID));
            }
        if (r->isOrdered()) {
            if (!mStore.deleteAllJoins(r, source, error))
                return false;
            for (size_t p = 0; p < now.size(); ++p)
                if (!mStore.insertJoin(r, source, now[p], qint64(p), error))
                    return false;
            for (const KPManagedObjectID& id : now)
                noteReference(o, r, id);
        } else {
            const QSet<KPManagedObjectID> current(now.begin(), now.end());
            const QSet<KPManagedObjectID> before(it->committed.begin(), it->committed.end());
            QSet<QPair<qint64, qint64>>& written = mJoinsWritten[r->joinTable()];
            for (const KPManagedObjectID& id : it->committed)
                if (!current.contains(id) && !mStore.deleteJoin(r, source, id, error))
                    return false;
            const qint64 sourceKey = joinKey(o.mID);
            for (size_t m = 0; m < now.size(); ++m) {
                const KPManagedObjectID& id = now[m];
                if (before.contains(id))
                    continue;
                const qint64 key = joinKey(members[m]->mID);
                const QPair<qint64, qint64> pair = r->joinReversed() ? qMakePair(key, sourceKey) : qMakePair(sourceKey, key);
                if (written.contains(pair))
                    continue;
                written.insert(pair);
                mJoinsAdded.emplace_back(r->joinTable(), pair);
                if (!mStore.insertJoin(r, source, id, 0, error))
                    return false;
                noteReference(o, r, id);
            }
        }
        QVariantList list;
        for (const KPManagedObjectID& id : now)
            list.append(QVariant::fromValue(id));
        saved.values.push_back({r, list});
    }
    return true;
}

void KPContextSave::noteReference(const KPManagedObject& object, const KPRelationshipDescription* relationship,
                                  const KPManagedObjectID& target)
{
    if (!target)
        return;
    // Rows this save inserts exist; their identifiers were assigned by it.
    if (assignedHere(target))
        return;
    if (!mReferences.contains(target)) {
        mReferences.insert(target, Referrer{&object, relationship});
        if (mRowsAssigned)
            mReferencesAdded.push_back(target);
    }
}

bool KPContextSave::checkReferences(KPError* error)
{
    std::sort(mExistingRows.begin(), mExistingRows.end());
    for (auto it = mReferences.cbegin(); it != mReferences.cend(); ++it) {
        const KPManagedObjectID& target = it.key();
        qint64 version = -1;
        // A row whose version this transaction read exists still, unless this save deleted it.
        if (!target.isTemporaryID() && !mDeletedIDs.contains(target)) {
            if (std::binary_search(mExistingRows.begin(), mExistingRows.end(),
                                   std::make_pair(target.entity()->rootEntity()->entityNumber(), target.rowID())))
                continue;
            if (!mStore.rowVersion(target, version, error))
                return false;
        }
        if (version >= 0)
            continue;
        const Referrer& referrer = it.value();
        kpSetError(error, kpStoreError(KPManagedObjectValidationError,
                                       QStringLiteral("%1 of %2 refers to %3, which no longer exists.")
                                           .arg(referrer.relationship->name(), referrer.object->mID.description(),
                                                target.description()),
                                       {{KPValidationKeyErrorKey, referrer.relationship->name()},
                                        {KPValidationObjectErrorKey, referrer.object->mID.description()}}));
        return false;
    }
    return true;
}

// Committed: the object's identifiers become permanent and its snapshot moves to the saved values.
void KPContextSave::settle(KPManagedObject& o, qint64 version)
{
    if (o.mFault) {
        // A fault stays one: members its unloaded to-manys took are stored now, and its columns
        // are as they were, so a snapshot it kept of the row's last version moves to the new one.
        if (o.mToMany)
            for (auto& [index, t] : o.mToMany->entries)
                if (!t.loaded)
                    t.assign({});
        o.mChanged.clear();
        o.mChangeCount = 0;
        if (o.mHasSnapshot && o.mVersion == version - 1)
            o.mVersion = version;
        o.mListedUpdated = false;
        return;
    }
    for (const KPRelationshipDescription* r : o.mEntity->relationships()) {
        const size_t i = size_t(r->index());
        if (!r->isToMany()) {
            // Only a temporary target changes: a permanent one stays as it is, and a value that
            // holds no identifier has no target.
            QVariant& held = o.mValues[i];
            if (const KPManagedObjectID* id = kpStoreHeldID(held); id && id->isTemporaryID())
                held = QVariant::fromValue(permanentOf(*id));
        } else if (o.mToMany) {
            KPManagedObject::ToMany* t = o.mToMany->find(r->index());
            if (t && t->loaded) {
                // Refilled in the room it has, grown as a vector grows: a member a merge adds
                // later then rarely moves every identifier of a large relationship.
                t->committed.clear();
                for (const KPManagedObjectRef& m : t->members)
                    if (!m->mDeleted)
                        t->committed.push_back(mContext.resolveID(m->mID));
            } else if (t) {
                // Members added while unloaded are stored now: a load reads them with the rest.
                t->assign({});
            }
        }
    }
    o.shareSnapshot();
    o.mChanged.clear();
    o.mChangeCount = 0;
    o.mVersion = version;
    o.mHasSnapshot = true;
    o.mInserted = false;
    o.mListedUpdated = false;
}

void KPContextSave::apply()
{
    for (const StoreValue& v : mStoreValues) {
        KPManagedObjectContext::QuietScope quiet(mContext.mQuiet);
        v.object->detachSnapshot();
        v.object->changeValueForKey(v.object->mEntity->properties()[v.index]->name(),
                                    [&] { v.object->mValues[v.index] = v.value; });
    }
    mContext.mPermanentIDs.reserve(mContext.mPermanentIDs.size() + qsizetype(mInsertedObjects.size()));
    mContext.mRegistry.permanent.reserve(mContext.mRegistry.permanent.size() + qsizetype(mInsertedObjects.size()));
    for (size_t n = 0; n < mInsertedObjects.size(); ++n) {
        const KPManagedObjectRef& inserted = mInsertedObjects[n];
        if (!inserted->mID.isTemporaryID())
            continue;
        // The row this save wrote for it.
        const KPManagedObjectID temporary = inserted->mID;
        const KPManagedObjectID permanent = KPManagedObjectID::permanent(mStore.identifier(), temporary.entity(), rowOf(n));
        KPManagedObjectRef o = mContext.mRegistry.take(temporary);
        if (o) {
            o->mID = permanent;
            mContext.mRegistry.insert(permanent, o);
        }
        mContext.notePermanentID(temporary, permanent);
    }
    QVariantList insertedList, updatedList, deletedList;
    insertedList.reserve(qsizetype(mInsertedObjects.size()));
    updatedList.reserve(qsizetype(mUpdatedObjects.size()));
    for (const KPManagedObjectRef& o : mInsertedObjects) {
        settle(*o, 1);
        insertedList.append(QVariant::fromValue(KPObjectRef(o)));
    }
    // The updated objects that were written, in order (the skipped ones are a subsequence).
    std::vector<KPManagedObject*> updatedWritten;
    updatedWritten.reserve(mUpdatedObjects.size() - mSkipped.size());
    {
        size_t u = 0, skipped = 0;
        for (const KPManagedObjectRef& o : mUpdatedObjects) {
            if (skipped < mSkipped.size() && mSkipped[skipped] == o) {
                ++skipped;
                continue;
            }
            settle(*o, mSaved->updated[u++].version);
            updatedWritten.push_back(o.get());
            updatedList.append(QVariant::fromValue(KPObjectRef(o)));
        }
    }
    for (const KPManagedObjectRef& o : mSkipped) {
        // The store's values won: the object is refreshed from them.
        o->mChanged.clear();
        o->mChangeCount = 0;
        o->mListedUpdated = false;
        mContext.refreshObject(o, false);
    }
    for (const KPManagedObjectRef& o : mContext.mDeleted) {
        if (!o->mID.isTemporaryID())
            deletedList.append(QVariant::fromValue(KPObjectRef(o)));
        mContext.forget(o.get());
    }
    mContext.mInserted.clear();
    mContext.mUpdated.clear();
    mContext.mDeleted.clear();
    // Objects of this context for rows the delete rules reached in the file: deleted ones leave
    // the context, changed ones are read again when next used.
    for (const KPManagedObjectID& id : mReachedDeleted)
        if (KPManagedObjectRef o = mContext.objectRegisteredForID(id)) {
            mContext.forget(o.get());
            o->mDeleted = true;
            deletedList.append(QVariant::fromValue(KPObjectRef(o)));
        }
    for (const KPManagedObjectID& id : mReachedUpdated)
        if (KPManagedObjectRef o = mContext.objectRegisteredForID(id))
            mContext.refreshObject(o, false);
    for (const KPManagedObjectRef& o : mInsertedObjects)
        o->didSave();
    for (KPManagedObject* o : updatedWritten)
        o->didSave();
    QVariantMap info{{KPSavedChangesKey, QVariant::fromValue(KPObjectRef(mSaved))}};
    kpStoreInsertChangeLists(info, insertedList, updatedList, deletedList);
    // Posted on the saving thread after COMMIT, with the coordinator lock released.
    KPNotificationCenter::defaultCenter().post(KPManagedObjectContextDidSaveNotification, &mContext, info);
}
