/*
 * Keeps a managed object's values in an array indexed by property, its to-many members in separate
 * slots, and relies on its context to fill faults, find objects by identifier and collect changes.
 * Reads by key fire the fault first, then go to targetObject for a to-one or loadedToMany for a
 * to-many. Setters by key end in setAttribute, setToOne, addMembers or removeMember, which
 * register undo, store and announce the change and mark the property. With upkeep on, the
 * relationship setters also mend the inverse side, calling it with upkeep off so that the two
 * sides do not call each other endlessly. The validate functions check the result against the
 * model.
 */
#include "platform/store/KPManagedObject.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/KPStoreValueMapping.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include "platform/core/KPValue.h"

KP_REGISTER_CLASS(KPManagedObject, KPObject);

std::atomic<quint64> KPManagedObject::sAnyValuesStamp{0};

KPManagedObject::KPManagedObject() = default;
KPManagedObject::~KPManagedObject() = default;

// The members' addresses in one open-addressed table (linear probing, at most half full):
// a test or a change touches one or two cache lines, where a node-based set follows a bucket
// to a node to its neighbours, which is what an insert into a relationship of a million
// members would spend its time on.
class KPManagedObject::ToMany::Index
{
public:
    // The capacity is a power of two, which the mask and the shift rely on, and at least twice the
    // members: 100 members need 200 slots, so 64 doubles to 128 and then 256.
    explicit Index(size_t members)
    {
        size_t capacity = 64;
        while (capacity < 2 * members)
            capacity *= 2;
        resize(capacity);
    }

    // The probe ends because a table at most half full has an empty slot. The member must not be
    // null, since null marks an empty slot and would be reported as found.
    bool contains(const KPManagedObject* member) const
    {
        for (size_t i = home(member);; i = (i + 1) & mMask) {
            if (mSlots[i] == member)
                return true;
            if (!mSlots[i])
                return false;
        }
    }

    void insert(const KPManagedObject* member)
    {
        // Grows before placing, so the half-full limit holds afterwards: with 64 slots, the 33rd
        // member asks for 66 and doubles the table to 128. A member already present is not counted
        // again.
        if (2 * (mCount + 1) > mSlots.size())
            resize(2 * mSlots.size());
        if (place(member))
            ++mCount;
    }

    // Does nothing for a member that is not in the table. Otherwise the hole cannot simply be
    // emptied, as later entries of the same run would be cut off from their home slot.
    void erase(const KPManagedObject* member)
    {
        size_t hole = home(member);
        while (mSlots[hole] != member) {
            if (!mSlots[hole])
                return;
            hole = (hole + 1) & mMask;
        }
        // Moves back each later entry of the run that may fill the hole (its home is not
        // cyclically within (hole, i]), so that every probe still ends at an empty slot.
        for (size_t i = (hole + 1) & mMask; mSlots[i]; i = (i + 1) & mMask) {
            const size_t h = home(mSlots[i]);
            // Compares the distance from the entry's home with its distance from the hole; the
            // mask keeps both right across the end of the table. With the hole at 5 and an entry
            // at 7, home 6 gives 1 against 2 and the entry stays, home 4 gives 3 against 2 and it
            // moves.
            if (((i - h) & mMask) >= ((i - hole) & mMask)) {
                mSlots[hole] = mSlots[i];
                hole = i;
            }
        }
        mSlots[hole] = nullptr;
        --mCount;
    }

private:
    size_t home(const KPManagedObject* member) const
    {
        // The top bits of the product choose the slot: with 64 slots the shift is 58, which leaves
        // 6 bits, 0 to 63. The low bits of the address alone would serve badly, since alignment
        // makes them equal for all objects.
        return size_t((quint64(quintptr(member)) * 0x9E3779B97F4A7C15ULL) >> mShift);
    }

    // Returns false when the member is already there. It leaves mCount alone, so that resize can
    // place the old entries again without counting them twice.
    bool place(const KPManagedObject* member)
    {
        for (size_t i = home(member);; i = (i + 1) & mMask) {
            if (mSlots[i] == member)
                return false;
            if (!mSlots[i]) {
                mSlots[i] = member;
                return true;
            }
        }
    }

    void resize(size_t capacity)
    {
        // The old slots are set aside and placed anew, because a different shift gives the members
        // different homes.
        std::vector<const KPManagedObject*> old(capacity, nullptr);
        old.swap(mSlots);
        mMask = capacity - 1;
        // Ends as 64 less the binary logarithm of the capacity: 256 slots take eight halvings and
        // give 56.
        mShift = 64;
        for (size_t c = capacity; c > 1; c /= 2)
            --mShift;
        for (const KPManagedObject* m : old)
            if (m)
                place(m);
    }

    // Plain addresses that own nothing; the references that keep the members alive are in
    // ToMany::members.
    std::vector<const KPManagedObject*> mSlots;
    size_t mCount = 0;
    size_t mMask = 0;
    int mShift = 64;
};

// Defined here, after Index, because destroying or moving the pointer to it needs the complete
// type.
KPManagedObject::ToMany::ToMany() = default;
KPManagedObject::ToMany::ToMany(ToMany&&) noexcept = default;
KPManagedObject::ToMany& KPManagedObject::ToMany::operator=(ToMany&&) noexcept = default;
KPManagedObject::ToMany::~ToMany() = default;

// A short list is scanned; from 32 members on, the first test builds the index. Once it exists it
// is used even if the list shrinks, so members must be changed through append, erase or assign,
// which keep the two in step.
bool KPManagedObject::ToMany::contains(const KPManagedObject* member) const
{
    if (!index) {
        if (members.size() < 32) {
            for (const KPManagedObjectRef& m : members)
                if (m.get() == member)
                    return true;
            return false;
        }
        index = std::make_unique<Index>(members.size());
        for (const KPManagedObjectRef& m : members)
            index->insert(m.get());
    }
    return index->contains(member);
}

void KPManagedObject::ToMany::append(KPManagedObjectRef member)
{
    // The index takes the address first, because the reference is empty once it has been moved
    // into the list.
    if (index)
        index->insert(member.get());
    members.push_back(std::move(member));
}

void KPManagedObject::ToMany::erase(std::vector<KPManagedObjectRef>::iterator position)
{
    // Taken out of the index while the position still refers to the member; erasing from the
    // vector invalidates it.
    if (index)
        index->erase(position->get());
    members.erase(position);
}

void KPManagedObject::ToMany::assign(std::vector<KPManagedObjectRef> newMembers)
{
    members = std::move(newMembers);
    // The index described the old list. The next contains on a long list builds a new one.
    index.reset();
}

// The three states exclude each other: an inserted object with changed values still counts as
// inserted, and a deleted one as deleted.
bool KPManagedObject::isUpdated() const
{
    return !mInserted && !mDeleted && mChangeCount > 0;
}

const KPPropertyDescription* KPManagedObject::property(const QString& key) const
{
    return mEntity ? mEntity->propertyNamed(key) : nullptr;
}

// Constant because reads trigger it, though it fills the object. A fault without a context stays a
// fault, which is one reason why readers still test their index against mValues.
void KPManagedObject::fire() const
{
    if (mFault && mContext)
        mContext->fulfillFault(const_cast<KPManagedObject*>(this));
}

KPManagedObject::ToMany& KPManagedObject::toMany(int index) const
{
    if (!mToMany) {
        mToMany = std::make_unique<ToManySlots>();
        size_t count = 0;
        // Reserves one entry for each to-many of the entity, so that later entries do not move the
        // vector. Callers hold a ToMany reference while other slots may be made, and a
        // reallocation would leave it dangling.
        for (const KPRelationshipDescription* r : mEntity->relationships())
            count += r->isToMany() ? 1 : 0;
        mToMany->entries.reserve(count);
    }
    if (ToMany* existing = mToMany->find(index))
        return *existing;
    mToMany->entries.emplace_back(index, ToMany());
    ToMany& made = mToMany->entries.back().second;
    // While mNewToManys is set, a fresh slot counts as loaded and empty, so loadedToMany does not
    // ask the context for its members.
    made.loaded = mNewToManys;
    return made;
}

// Loads the members at the first use and marks the slot, so that later calls return at once.
// Without a context there is nothing to load from, and the slot counts as loaded with what it
// holds.
KPManagedObject::ToMany& KPManagedObject::loadedToMany(const KPRelationshipDescription* r) const
{
    fire();
    ToMany& tm = toMany(r->index());
    if (!tm.loaded) {
        if (mContext)
            mContext->loadToMany(const_cast<KPManagedObject*>(this), r);
        tm.loaded = true;
    }
    return tm;
}

KPManagedObjectID KPManagedObject::currentTarget(int index) const
{
    if (size_t(index) >= mValues.size())
        return {};
    const KPManagedObjectID* id = kpStoreHeldID(mValues[size_t(index)]);
    if (!id)
        return {};
    // A temporary identifier is passed through the context, so that setToOne and removeMember
    // compare current identifiers and do not take one object under an older identifier for
    // another.
    return id->isTemporaryID() && mContext ? mContext->resolveID(*id) : *id;
}

// Works on the values as they are and does not fire; callers that may hold a fault fire first.
// Resolved targets are remembered by property index as weak references, so the cache does not keep
// them alive.
KPManagedObjectRef KPManagedObject::targetObject(int index) const
{
    if (!mContext || size_t(index) >= mValues.size())
        return nullptr;
    // The target resolved before, while it still carries the stored identifier and is still the
    // registry's object for it (nothing left the registry since).
    const KPManagedObjectID* storedID = kpStoreHeldID(mValues[size_t(index)]);
    if (!storedID || !*storedID)
        return nullptr;
    if (!mTargets)
        mTargets = std::make_unique<ToOneTargets>();
    // One generation covers all entries, so a moved registry generation empties the whole cache
    // rather than testing each entry.
    if (mTargets->generation != mContext->mRegistryGeneration) {
        mTargets->entries.clear();
        mTargets->generation = mContext->mRegistryGeneration;
    }
    std::weak_ptr<KPManagedObject>* slot = nullptr;
    for (auto& entry : mTargets->entries)
        if (entry.first == index) {
            slot = &entry.second;
            break;
        }
    if (slot) {
        // The identifier test also catches a changed relationship: after the stored identifier
        // goes from one object to another, the cached target still carries the first one and is
        // looked up anew.
        if (KPManagedObjectRef cached = slot->lock(); cached && cached->mContext == mContext && cached->mID == *storedID)
            return cached;
    }
    KPManagedObjectRef target = mContext->objectWithID(*storedID);
    // objectWithID may have made a fault, which changes nothing the entries rely on.
    if (!slot) {
        mTargets->entries.emplace_back(index, std::weak_ptr<KPManagedObject>());
        slot = &mTargets->entries.back().second;
    }
    *slot = target;
    return target;
}

void KPManagedObject::markChanged(int index)
{
    // While the context is quiet, nothing is recorded, neither on the object nor with the context.
    if (mContext && mContext->mQuiet)
        return;
    // A fault has no values yet, only a to-many that took members while unloaded.
    const size_t count = mFault && mEntity ? mEntity->properties().size() : mValues.size();
    if (mChanged.size() < count)
        mChanged.resize(count, false);
    // Counts properties, not writes: setting one attribute twice leaves the count at 1. The
    // context is told both times.
    if (!mChanged[size_t(index)]) {
        mChanged[size_t(index)] = true;
        ++mChangeCount;
    }
    if (mContext)
        mContext->noteChanged(this);
}

// The entity's properties go first, then "objectID", then the keys of KPObject. A to-many comes
// back as a new list, so changing that list does not change the relationship.
QVariant KPManagedObject::valueForKey(const QString& key) const
{
    const KPPropertyDescription* p = property(key);
    if (!p) {
        if (key == QLatin1String("objectID"))
            return QVariant::fromValue(mID);
        return KPObject::valueForKey(key);
    }
    fire();
    const int i = p->index();
    // The values can be short or absent when the fault could not be filled; the answer is then an
    // invalid value.
    if (size_t(i) >= mValues.size())
        return {};
    if (p->isAttribute())
        return mValues[size_t(i)];
    auto* r = static_cast<const KPRelationshipDescription*>(p);
    if (!r->isToMany())
        return kpObjectValue(targetObject(i));
    QVariantList out;
    for (const KPManagedObjectRef& m : loadedToMany(r).members)
        out.append(QVariant::fromValue(KPObjectRef(m)));
    return out;
}

void KPManagedObject::setValueForKey(const QVariant& value, const QString& key)
{
    const KPPropertyDescription* p = property(key);
    if (!p) {
        KPObject::setValueForKey(value, key);
        return;
    }
    fire();
    if (p->isAttribute()) {
        setAttribute(static_cast<const KPAttributeDescription*>(p), value);
        return;
    }
    auto* r = static_cast<const KPRelationshipDescription*>(p);
    if (!r->isToMany()) {
        setToOne(r, kpObjectFromValue<KPManagedObject>(value), true);
        return;
    }
    QList<KPManagedObjectRef> members;
    // Entries that are not managed objects are dropped. A value that converts to an empty list
    // therefore removes all members.
    for (const QVariant& v : value.toList())
        if (auto m = kpObjectFromValue<KPManagedObject>(v))
            members.append(m);
    setMembers(r, members);
}

KPManagedObjectRef KPManagedObject::objectForKey(const QString& key) const
{
    // A to-one of the entity: its target, without the round trip through a value.
    const KPPropertyDescription* p = property(key);
    if (p && !p->isAttribute() && !static_cast<const KPRelationshipDescription*>(p)->isToMany()) {
        fire();
        return size_t(p->index()) < mValues.size() ? targetObject(p->index()) : nullptr;
    }
    return kpObjectFromValue<KPManagedObject>(valueForKey(key));
}

// Returns a copy, so the caller may add or remove members while going through it. A key that is
// not a to-many gives an empty list here, whereas the setters raise.
QList<KPManagedObjectRef> KPManagedObject::objectsForKey(const QString& key) const
{
    const KPPropertyDescription* p = property(key);
    if (!p || p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany())
        return {};
    const auto& members = loadedToMany(static_cast<const KPRelationshipDescription*>(p)).members;
    return QList<KPManagedObjectRef>(members.begin(), members.end());
}

void KPManagedObject::setObjectForKey(const KPManagedObjectRef& object, const QString& key)
{
    setValueForKey(kpObjectValue(object), key);
}

void KPManagedObject::setObjectsForKey(const QList<KPManagedObjectRef>& objects, const QString& key)
{
    const KPPropertyDescription* p = property(key);
    if (!p || p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("%1 is not a to-many relationship").arg(key));
    fire();
    setMembers(static_cast<const KPRelationshipDescription*>(p), objects);
}

void KPManagedObject::addObjectForKey(const KPManagedObjectRef& object, const QString& key)
{
    const KPPropertyDescription* p = property(key);
    if (!p || p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("%1 is not a to-many relationship").arg(key));
    // A null object is ignored, but only after the key has been checked, so a wrong key raises
    // either way.
    if (object)
        addMember(static_cast<const KPRelationshipDescription*>(p), object, true);
}

void KPManagedObject::removeObjectForKey(const KPManagedObjectRef& object, const QString& key)
{
    const KPPropertyDescription* p = property(key);
    if (!p || p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("%1 is not a to-many relationship").arg(key));
    if (object)
        removeMember(static_cast<const KPRelationshipDescription*>(p), object, true);
}

quint64 KPManagedObject::registryGeneration() const
{
    return mContext ? mContext->mRegistryGeneration : 0;
}

// Gives a reference into the object's own values, to be read before they are changed. A missing or
// non-attribute description and an index out of range share one static invalid value. The
// description must belong to this object's entity, as only its kind and index are tested.
const QVariant& KPManagedObject::storedAttributeValue(const KPPropertyDescription* attribute) const
{
    static const QVariant kpStoredNoValue;
    if (!attribute || !attribute->isAttribute())
        return kpStoredNoValue;
    fire();
    const size_t i = size_t(attribute->index());
    return i < mValues.size() ? mValues[i] : kpStoredNoValue;
}

void KPManagedObject::setStoredAttributeValue(const KPPropertyDescription* attribute, const QVariant& value)
{
    if (!attribute || !attribute->isAttribute() || !mEntity)
        return;
    // The very same description must sit at its index in this entity. Without the test, a
    // description from another entity would write to whichever property has that number here.
    const size_t i = size_t(attribute->index());
    if (i >= mEntity->properties().size() || mEntity->properties()[i] != attribute)
        return;
    fire();
    setAttribute(static_cast<const KPAttributeDescription*>(attribute), value);
}

KPManagedObjectRef KPManagedObject::toOneTarget(const KPRelationshipDescription* relationship) const
{
    if (!relationship || relationship->isToMany())
        return nullptr;
    fire();
    return targetObject(relationship->index());
}

// Returns the live list without copying. Adding or removing members can invalidate iterators into
// it, so a caller that changes the relationship on the way needs a copy.
const std::vector<KPManagedObjectRef>& KPManagedObject::toManyMembers(const KPRelationshipDescription* relationship) const
{
    static const std::vector<KPManagedObjectRef> kpNoMembers;
    if (!relationship || !relationship->isToMany())
        return kpNoMembers;
    return loadedToMany(relationship).members;
}

QVariant KPManagedObject::primitiveValueForKey(const QString& key) const
{
    const KPPropertyDescription* p = property(key);
    // A relationship is read as in valueForKey, while an unknown key gives an invalid value
    // instead of being passed on to KPObject.
    if (!p || !p->isAttribute())
        return p ? valueForKey(key) : QVariant();
    fire();
    return size_t(p->index()) < mValues.size() ? mValues[size_t(p->index())] : QVariant();
}

// Writes the attribute as given: no coercion, no undo entry and no comparison with the old value.
// The property is still marked as changed. Relationships and unknown keys are ignored.
void KPManagedObject::setPrimitiveValueForKey(const QVariant& value, const QString& key)
{
    const KPPropertyDescription* p = property(key);
    if (!p || !p->isAttribute())
        return;
    fire();
    if (size_t(p->index()) < mValues.size()) {
        // Comes before the write, as in setAttribute and setToOne; committedValuesForKeys takes
        // the committed values from snapshot().
        detachSnapshot();
        mValues[size_t(p->index())] = value;
        moveValuesStamp();
        markChanged(p->index());
    }
}

// A relationship between objects of two contexts.
[[noreturn]] static void kpRaiseAcrossContexts(const QString& name)
{
    KPException::raise(
        KPInvalidArgumentException,
        QStringLiteral("Illegal attempt to establish a relationship '%1' between objects in different contexts").arg(name));
}

static bool sameValue(const QVariant& a, const QVariant& b)
{
    // The types are compared as well because QVariant finds an int 1 and a double 1.0 equal, and
    // such a change of type must count as a change.
    return a.metaType() == b.metaType() && a == b;
}

// The caller has fired the fault; with no value at the index, nothing happens. The steps run in a
// fixed order: coerce, compare, register undo, write, mark.
void KPManagedObject::setAttribute(const KPAttributeDescription* a, const QVariant& value)
{
    const int i = a->index();
    if (size_t(i) >= mValues.size())
        return;
    // Null values are stored as an invalid QVariant, so that an attribute has one form for "no
    // value" and the comparison below does not see two.
    QVariant stored = kpIsNull(value) ? QVariant() : value;
    // Coerced through the attribute's type, so that the object shows what the file will hold;
    // a value that cannot be stored stays as given and fails the save's validation.
    if (!a->isTransient()) {
        QVariant coerced;
        if (kpStoreCoerceValue(a, stored, &coerced, nullptr))
            stored = std::move(coerced);
    }
    const QVariant old = mValues[size_t(i)];
    // Compared after coercion, so a value that becomes the one already held leaves no undo entry,
    // no announcement and no mark.
    if (sameValue(old, stored))
        return;
    if (mContext && !mContext->mQuiet && mContext->mUndoManager) {
        // Held weakly, so the undo entry does not keep the object alive and does nothing once it
        // is gone. Undoing runs through setValueForKey and so passes the same steps as any other
        // change.
        std::weak_ptr<KPObject> weak = weak_from_this();
        const QString key = a->name();
        mContext->registerUndo([weak, old, key] {
            if (auto self = std::static_pointer_cast<KPManagedObject>(weak.lock())) {
                self->setValueForKey(old, key);
                self->awakeFromSnapshotEvents(KPSnapshotEventUndoUpdate);
            }
        });
    }
    detachSnapshot();
    changeValueForKey(a->name(), [&] { mValues[size_t(i)] = stored; });
    markChanged(i);
}

// With upkeep the inverse side is mended too; the calls made for that purpose pass false. When
// joining is given and the inverse is a to-many, this object is put there instead of into the
// target's members, and the caller must add it.
void KPManagedObject::setToOne(const KPRelationshipDescription* r, const KPManagedObjectRef& target, bool upkeep,
                               std::vector<KPManagedObjectRef>* joining)
{
    fire();
    const int i = r->index();
    if (size_t(i) >= mValues.size())
        return;
    // Raised before anything is written, so a refused call leaves both sides as they were.
    if (target && target->mContext != mContext)
        kpRaiseAcrossContexts(r->name());
    const KPManagedObjectID oldID = currentTarget(i);
    const KPManagedObjectID newID = target ? target->objectID() : KPManagedObjectID();
    // Compared by identifier, so setting the present target again does nothing, and joining then
    // stays empty.
    if (oldID == newID)
        return;
    // Only an old target that is registered with the context has its inverse mended; one that is
    // not registered is left out.
    KPManagedObjectRef oldObject = oldID && mContext ? mContext->objectRegisteredForID(oldID) : nullptr;
    if (upkeep && mContext && !mContext->mQuiet && mContext->mUndoManager) {
        std::weak_ptr<KPObject> weak = weak_from_this();
        const QString key = r->name();
        std::weak_ptr<KPManagedObject> previous = oldObject;
        mContext->registerUndo([weak, previous, key] {
            if (auto self = std::static_pointer_cast<KPManagedObject>(weak.lock())) {
                self->setObjectForKey(previous.lock(), key);
                self->awakeFromSnapshotEvents(KPSnapshotEventUndoUpdate);
            }
        });
    }
    detachSnapshot();
    // The value holds the target's identifier, not a reference to the object, so the relationship
    // does not keep its target alive.
    changeValueForKey(r->name(), [&] { mValues[size_t(i)] = newID ? QVariant::fromValue(newID) : QVariant(); });
    markChanged(i);
    if (!upkeep || r->inverseName().isEmpty())
        return;
    auto self = std::static_pointer_cast<KPManagedObject>(shared_from_this());
    if (oldObject) {
        // Targets whose entity lacks the inverse (it may sit on a sub-entity) are skipped.
        if (const KPRelationshipDescription* inv = oldObject->mEntity->relationshipNamed(r->inverseName())) {
            if (inv->isToMany())
                oldObject->removeMember(inv, self, false);
            else
                oldObject->setToOne(inv, nullptr, false);
        }
    }
    if (target) {
        if (const KPRelationshipDescription* inv = target->mEntity->relationshipNamed(r->inverseName())) {
            if (inv->isToMany() && joining) {
                joining->push_back(std::move(self));
            } else if (inv->isToMany()) {
                target->addMember(inv, self, false);
            } else {
                // One-to-one: the target may already have a partner, which must let go first. If A
                // pointed to T and B is now set to T, A's side is cleared, then T's inverse is set
                // to B. The partner is read before the last step overwrites it, and targetObject
                // needs the values loaded.
                target->fire();
                KPManagedObjectRef previous = target->targetObject(inv->index());
                if (previous && previous != self)
                    if (const KPRelationshipDescription* back = previous->mEntity->relationshipNamed(r->name()))
                        previous->setToOne(back, nullptr, false);
                target->setToOne(inv, self, false);
            }
        }
    }
}

void KPManagedObject::addMember(const KPRelationshipDescription* r, const KPManagedObjectRef& member, bool upkeep)
{
    addMembers(r, &member, 1, upkeep);
}

// Adds the given members that are not there yet, as one change for observers and with one undo
// entry for each member. The array must hold no null references. With upkeep off, the members' own
// side is taken as already dealt with.
void KPManagedObject::addMembers(const KPRelationshipDescription* r, const KPManagedObjectRef* given, size_t count, bool upkeep)
{
    // The whole array is checked before the first member is added, so a refused call adds none of
    // them.
    for (size_t n = 0; n < count; ++n)
        if (given[n]->mContext != mContext)
            kpRaiseAcrossContexts(r->name());
    // The inverse side of a to-one set on the member: a relationship kept by its members' key
    // takes the member without being loaded (its members are then only those added), and a load
    // later puts the stored members first (see settleLoadedToMany).
    // A fault takes it without its row being read: the member's own row records the change.
    ToMany* unloaded = nullptr;
    if (!upkeep && r->storage() == KPRelationshipStorage::InverseKey) {
        if (ToMany& slot = toMany(r->index()); !slot.loaded)
            unloaded = &slot;
        else
            fire();
    }
    ToMany& tm = unloaded ? *unloaded : loadedToMany(r);
    std::vector<KPManagedObjectRef> joining;
    const KPManagedObjectRef* members = given;
    if (count > 1) {
        // Each new member once, in the given order.
        std::unordered_set<const KPManagedObject*> seen;
        for (size_t n = 0; n < count; ++n)
            if (!tm.contains(given[n].get()) && seen.insert(given[n].get()).second)
                joining.push_back(given[n]);
        members = joining.data();
        count = joining.size();
    } else if (count == 1 && tm.contains(given[0].get())) {
        // The usual case of one member needs neither the set nor the second list.
        count = 0;
    }
    if (count == 0)
        return;
    const QString key = r->name();
    if (upkeep && mContext && !mContext->mQuiet && mContext->mUndoManager) {
        for (size_t n = 0; n < count; ++n) {
            // Each entry holds both objects weakly and removes its member by key, so undoing also
            // mends the inverse side. It does nothing if either object is gone.
            std::weak_ptr<KPObject> weak = weak_from_this();
            std::weak_ptr<KPManagedObject> weakMember = members[n];
            mContext->registerUndo([weak, weakMember, key] {
                auto self = std::static_pointer_cast<KPManagedObject>(weak.lock());
                if (auto m = weakMember.lock(); self && m)
                    self->removeObjectForKey(m, key);
            });
        }
    }
    if (!hasAnyObservers()) {
        // Nobody can hear the change: no announcement and no change list.
        for (size_t n = 0; n < count; ++n)
            tm.append(members[n]);
    } else if (r->isOrdered()) {
        // New members go to the end: with three members present, two more are announced at indexes
        // 3 and 4. The indexes are worked out before the list grows.
        QList<qsizetype> indexes;
        indexes.reserve(qsizetype(count));
        for (size_t n = 0; n < count; ++n)
            indexes.append(qsizetype(tm.members.size() + n));
        willChange(KPKeyValueChangeKind::Insertion, indexes, key);
        for (size_t n = 0; n < count; ++n)
            tm.append(members[n]);
        didChange(KPKeyValueChangeKind::Insertion, indexes, key);
    } else {
        QVariantList changed;
        changed.reserve(qsizetype(count));
        for (size_t n = 0; n < count; ++n)
            changed.append(QVariant::fromValue(KPObjectRef(members[n])));
        willChangeValueForKey(key, KPKeyValueSetMutation::Union, changed);
        // An observer that read an unloaded relationship loaded it meanwhile.
        for (size_t n = 0; n < count; ++n)
            if (!unloaded || !tm.contains(members[n].get()))
                tm.append(members[n]);
        didChangeValueForKey(key, KPKeyValueSetMutation::Union, changed);
    }
    markChanged(r->index());
    if (!upkeep || r->inverseName().isEmpty())
        return;
    auto self = std::static_pointer_cast<KPManagedObject>(shared_from_this());
    for (size_t n = 0; n < count; ++n) {
        const KPManagedObjectRef& member = members[n];
        // Looked up on the member's own entity, so members of different sub-entities may differ;
        // one without the inverse is skipped.
        const KPRelationshipDescription* inv = member->mEntity->relationshipNamed(r->inverseName());
        if (!inv)
            continue;
        if (inv->isToMany()) {
            member->addMember(inv, self, false);
            continue;
        }
        member->fire();
        // The member may belong to another owner, which has to drop it, or it would be listed
        // under both. That owner is read before setToOne overwrites the member's target.
        KPManagedObjectRef previous = member->targetObject(inv->index());
        if (previous && previous != self)
            if (const KPRelationshipDescription* back = previous->mEntity->relationshipNamed(r->name()))
                previous->removeMember(back, member, false);
        member->setToOne(inv, self, false);
    }
}

// Sets one to-one on many objects and adds them to the target's to-many in one go, so that
// observers of the target hear one change per group instead of one per object. Until the last loop
// runs, the objects already point to the target while its member list lacks them.
void KPManagedObject::setObjectForKeyOfObjects(const QList<KPManagedObjectRef>& objects, const KPManagedObjectRef& target,
                                               const QString& key)
{
    // Refused before anything changes: the objects set so far would not have joined the target.
    for (const KPManagedObjectRef& object : objects)
        if (object && target && object->mContext != target->mContext)
            kpRaiseAcrossContexts(key);
    // The objects by the target's inverse to-many they join (one, unless their entities differ).
    std::vector<std::pair<const KPRelationshipDescription*, std::vector<KPManagedObjectRef>>> joining;
    std::vector<KPManagedObjectRef> pending;
    for (const KPManagedObjectRef& object : objects) {
        if (!object)
            continue;
        const KPPropertyDescription* p = object->property(key);
        const auto* r = p && !p->isAttribute() ? static_cast<const KPRelationshipDescription*>(p) : nullptr;
        // Found only if the key is a to-one of the object, a target is given and the target's
        // entity has the inverse. In the other cases, and when the inverse is a to-one, there is
        // nothing to collect and the object is set singly.
        const KPRelationshipDescription* inv = r && !r->isToMany() && target && !r->inverseName().isEmpty()
                                                   ? target->mEntity->relationshipNamed(r->inverseName())
                                                   : nullptr;
        if (!inv || !inv->isToMany()) {
            object->setObjectForKey(target, key);
            continue;
        }
        pending.clear();
        object->setToOne(r, target, true, &pending);
        // Empty when setToOne returned early, for instance because the object already had this
        // target; it then must not join again.
        if (pending.empty())
            continue;
        // A plain search is enough, as there is one group for each distinct inverse and these are
        // few.
        auto group = std::find_if(joining.begin(), joining.end(), [inv](const auto& g) { return g.first == inv; });
        if (group == joining.end())
            group = joining.insert(joining.end(), {inv, {}});
        group->second.push_back(std::move(pending.front()));
    }
    // Upkeep is off because each object's own side was set above, and setToOne has already taken
    // it out of its previous owner.
    for (const auto& [inv, members] : joining)
        target->addMembers(inv, members.data(), members.size(), false);
}

void KPManagedObject::removeMember(const KPRelationshipDescription* r, const KPManagedObjectRef& member, bool upkeep)
{
    fire();
    ToMany& slot = toMany(r->index());
    // A relationship that is not loaded is not loaded just to drop a member for the inverse side's
    // sake. Only members added since can be in the slot.
    if (!slot.loaded && !upkeep) {
        // Loading later leaves out stored members that point elsewhere; a member added while
        // unloaded leaves the added ones.
        if (!slot.contains(member.get()))
            return;
        // Asked once, so that the announcements before and after the change stay paired even if an
        // observer goes away in between.
        const bool heard = hasAnyObservers();
        const QVariantList changed{QVariant::fromValue(KPObjectRef(member))};
        if (heard)
            willChangeValueForKey(r->name(), KPKeyValueSetMutation::Minus, changed);
        // Searched from the end, where a member just added and moved on again is (an observer
        // that read the relationship loaded it without the member).
        if (auto it = std::find(slot.members.rbegin(), slot.members.rend(), member); it != slot.members.rend())
            slot.erase(std::next(it).base());
        if (heard)
            didChangeValueForKey(r->name(), KPKeyValueSetMutation::Minus, changed);
        return;
    }
    ToMany& tm = loadedToMany(r);
    // Removing an object that is not a member changes nothing: no undo entry, no announcement and
    // no mark.
    if (!tm.contains(member.get()))
        return;
    auto it = std::find(tm.members.begin(), tm.members.end(), member);
    const QString key = r->name();
    if (upkeep && mContext && !mContext->mQuiet && mContext->mUndoManager) {
        std::weak_ptr<KPObject> weak = weak_from_this();
        std::weak_ptr<KPManagedObject> weakMember = member;
        mContext->registerUndo([weak, weakMember, key] {
            auto self = std::static_pointer_cast<KPManagedObject>(weak.lock());
            if (auto m = weakMember.lock(); self && m)
                self->addObjectForKey(m, key);
        });
    }
    if (!hasAnyObservers()) {
        tm.erase(it);
    } else if (r->isOrdered()) {
        // The index is taken before erase, which invalidates the iterator it is worked out from.
        const QList<qsizetype> indexes{qsizetype(it - tm.members.begin())};
        willChange(KPKeyValueChangeKind::Removal, indexes, key);
        tm.erase(it);
        didChange(KPKeyValueChangeKind::Removal, indexes, key);
    } else {
        const QVariantList changed{QVariant::fromValue(KPObjectRef(member))};
        willChangeValueForKey(key, KPKeyValueSetMutation::Minus, changed);
        tm.erase(it);
        didChangeValueForKey(key, KPKeyValueSetMutation::Minus, changed);
    }
    markChanged(r->index());
    if (!upkeep || r->inverseName().isEmpty())
        return;
    // A member whose entity lacks the inverse has no side to mend.
    const KPRelationshipDescription* inv = member->mEntity->relationshipNamed(r->inverseName());
    if (!inv)
        return;
    auto self = std::static_pointer_cast<KPManagedObject>(shared_from_this());
    if (inv->isToMany()) {
        member->removeMember(inv, self, false);
    } else {
        member->fire();
        // The member's side is cleared only while it still names this object; if it already points
        // to another owner, that link must stay.
        if (member->currentTarget(inv->index()) == mID)
            member->setToOne(inv, nullptr, false);
    }
}

// Brings the relationship to the given list by single removals and additions with upkeep, so
// members in both lists are not touched. From a, b, c to c, d, it removes a and b, then adds d.
void KPManagedObject::setMembers(const KPRelationshipDescription* r, const QList<KPManagedObjectRef>& members)
{
    // A new object's relationship not used yet is empty already (a copy sets every one).
    if (members.isEmpty() && mNewToManys && !(mToMany && mToMany->find(r->index())))
        return;
    ToMany& tm = loadedToMany(r);
    // A copy, because removeMember shortens the live list during the loop below.
    const std::vector<KPManagedObjectRef> current = tm.members;
    std::unordered_set<const KPManagedObject*> kept;
    kept.reserve(size_t(members.size()));
    for (const KPManagedObjectRef& m : members)
        kept.insert(m.get());
    for (const KPManagedObjectRef& m : current)
        if (!kept.count(m.get()))
            removeMember(r, m, true);
    for (const KPManagedObjectRef& m : members)
        addMember(r, m, true);
    // Additions go to the end, so the order can still differ: from a, b to b, a nothing is removed
    // or added, and only this step puts b first.
    if (r->isOrdered()) {
        ToMany& now = loadedToMany(r);
        std::vector<KPManagedObjectRef> ordered(members.begin(), members.end());
        if (now.members != ordered) {
            changeValueForKey(r->name(), [&] { now.assign(std::move(ordered)); });
            markChanged(r->index());
        }
    }
}

// Gives the present values of the changed properties, not the earlier ones. It reads them through
// valueForKey, so it can fill a fault or load a to-many.
QVariantMap KPManagedObject::changedValues() const
{
    QVariantMap out;
    if (!mEntity)
        return out;
    for (size_t i = 0; i < mChanged.size(); ++i)
        if (mChanged[i])
            out.insert(mEntity->properties()[i]->name(), valueForKey(mEntity->properties()[i]->name()));
    return out;
}

// An empty list of keys asks for all properties; a key that is not a property of the entity is
// left out of the result. Relationships are given as objects, found from the committed
// identifiers.
QVariantMap KPManagedObject::committedValuesForKeys(const QStringList& keys) const
{
    QVariantMap out;
    if (!mEntity)
        return out;
    // The fault has to be filled before the snapshot is taken, since the reference below is read
    // for the whole loop.
    fire();
    const std::vector<QVariant>& committed = snapshot();
    for (const KPPropertyDescription* p : mEntity->properties()) {
        if (!keys.isEmpty() && !keys.contains(p->name()))
            continue;
        const size_t i = size_t(p->index());
        if (p->isAttribute()) {
            out.insert(p->name(), i < committed.size() ? committed[i] : QVariant());
        } else if (!static_cast<const KPRelationshipDescription*>(p)->isToMany()) {
            const KPManagedObjectID id = i < committed.size() ? committed[i].value<KPManagedObjectID>() : KPManagedObjectID();
            out.insert(p->name(), id && mContext ? kpObjectValue(mContext->objectWithID(id)) : QVariant());
        } else {
            QVariantList list;
            // Loaded before its committed identifiers are read. The result follows these and not
            // the present members, so a member added since the last commit is not in it.
            const ToMany& tm = loadedToMany(static_cast<const KPRelationshipDescription*>(p));
            for (const KPManagedObjectID& id : tm.committed)
                if (mContext)
                    list.append(kpObjectValue(mContext->objectWithID(id)));
            out.insert(p->name(), list);
        }
    }
    return out;
}


// The object goes into the error as its identifier's text, so an error that is kept does not keep
// the object alive. An invalid value is left out.
static KPError validationError(qint64 code, const QString& reason, const KPManagedObject* object, const QString& key,
                               const QVariant& value = {})
{
    QVariantMap info{{KPValidationKeyErrorKey, key}};
    if (object)
        info.insert(KPValidationObjectErrorKey, object->objectID().description());
    if (value.isValid())
        info.insert(KPValidationValueErrorKey, value);
    return kpStoreError(code, reason, info);
}

// Validation predicates of the model, parsed once per text.
static KPPredicateRef validationPredicate(const QString& text)
{
    static std::mutex mutex;
    static QHash<QString, KPPredicateRef> cache;
    // The cache is shared by all objects and threads, so the lock covers both the lookup and the
    // parsing of a new text.
    std::lock_guard guard(mutex);
    auto it = cache.find(text);
    if (it == cache.end())
        it = cache.insert(text, KPPredicate::predicateWithFormat(text));
    return it.value();
}

// The property validateProperties is judging, so that the base hook called with its very name
// (the same string) finds it without a lookup by name.
static thread_local const KPPropertyDescription* tKPValidatingProperty = nullptr;

bool KPManagedObject::validateValueForKey(QVariant& value, const QString& key, KPError* error)
{
    const KPPropertyDescription* p =
        tKPValidatingProperty && &key == &tKPValidatingProperty->name() ? tKPValidatingProperty : property(key);
    // A missing value passes here: whether it is required is checked in validateProperties, and
    // the predicates judge present values only.
    if (!p || kpIsNullOrMissing(value))
        return true;
    const QStringList& texts = p->validationPredicates();
    // Stops at the first predicate that fails. A predicate that could not be had counts as failed
    // too, so such a rule does not pass unnoticed.
    for (int i = 0; i < texts.size(); ++i) {
        const KPPredicateRef predicate = validationPredicate(texts[i]);
        if (predicate && predicate->evaluateWithObject(value))
            continue;
        // Warnings belong to predicates by position. With fewer warnings than predicates, value()
        // gives an empty text and the general message is used.
        const QString warning = p->validationWarnings().value(i);
        kpSetError(error, validationError(KPManagedObjectValidationError,
                                          warning.isEmpty() ? QStringLiteral("%1 is not valid.").arg(key) : warning, this, key, value));
        return false;
    }
    return true;
}

// Whether the object's class answers validateValueForKey with the base's own function (its
// address through the object, by GCC's extraction of a bound member function). Elsewhere the
// answer is no, and every value goes to the hook.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
static bool kpValueValidationIsTheBase(KPManagedObject* object)
{
    using Hook = bool (*)(KPManagedObject*, QVariant&, const QString&, KPError*);
    // The address is taken once from a plain object of the base class and kept; a class that
    // overrides the hook yields a different one.
    static const Hook base = [] {
        KPManagedObject plain;
        return (Hook)(plain.*(&KPManagedObject::validateValueForKey));
    }();
    return (Hook)(object->*(&KPManagedObject::validateValueForKey)) == base;
}
#pragma GCC diagnostic pop
#else
static bool kpValueValidationIsTheBase(KPManagedObject*)
{
    return false;
}
#endif

bool KPManagedObject::hasToOneTarget(int index) const
{
    // What targetObject finds, without looking the target up: any permanent identifier gives an
    // object (a fault at least); a temporary one only while its object is registered.
    if (!mContext || size_t(index) >= mValues.size())
        return false;
    const KPManagedObjectID* id = kpStoreHeldID(mValues[size_t(index)]);
    if (!id || !*id)
        return false;
    // Resolved first, because a temporary identifier may meanwhile stand for a permanent one,
    // which counts without a look into the registry.
    const KPManagedObjectID resolved = mContext->resolveID(*id);
    return !resolved.isTemporaryID() || mContext->mRegistry.contains(resolved);
}

// Goes through all properties and gathers the errors instead of stopping at the first, so the
// caller learns of them together. Transient properties are skipped. It reads the values without
// firing, so they must be loaded; validatesAtSave sees to that for a fault it answers true for.
bool KPManagedObject::validateProperties(KPError* error)
{
    QList<KPError> errors;
    struct ValidatingScope
    {
        // Put back on any way out, exceptions included. A hook that validates another object thus
        // returns with the outer property still in place.
        const KPPropertyDescription* outer = tKPValidatingProperty;
        ~ValidatingScope() { tKPValidatingProperty = outer; }
    } validating;
    // The base hook passes every missing value and every value of a property without validation
    // predicates: for a class that keeps it, those values are not handed to it (nor a to-one's
    // target looked up for it). Every other value goes to the hook as a copy of its own.
    const bool baseHook = kpValueValidationIsTheBase(this);
    for (const KPPropertyDescription* p : mEntity->properties()) {
        if (p->isTransient())
            continue;
        const QString& key = p->name();
        const bool hookPasses = baseHook && p->validationPredicates().isEmpty();
        if (p->isAttribute()) {
            const QVariant& held = mValues[size_t(p->index())];
            const bool missing = kpIsNullOrMissing(held);
            if (!p->isOptional() && missing) {
                errors.append(validationError(KPValidationMissingMandatoryPropertyError,
                                              QStringLiteral("%1 is a required value.").arg(key), this, key));
                // One error is enough: a required value that is missing is not also given to the
                // hook. A value that cannot be stored is handled the same way below.
                continue;
            }
            // (A missing value is always storable.)
            QString reason;
            if (!missing && !kpStoreCoerceValue(static_cast<const KPAttributeDescription*>(p), held, nullptr, &reason)) {
                errors.append(validationError(KPManagedObjectValidationError,
                                              QStringLiteral("The value of %1 cannot be stored: %2").arg(key, reason), this, key, held));
                continue;
            }
            if (hookPasses || (baseHook && missing))
                continue;
            // The hook takes its argument by reference and may change it. It works on a copy, so a
            // change made there does not reach the object.
            QVariant value = held;
            tKPValidatingProperty = p;
            KPError e;
            // A hook may return false without filling in an error; a general one is made then, so
            // the failure is not lost.
            if (!validateValueForKey(value, key, &e))
                errors.append(e ? e : validationError(KPManagedObjectValidationError, QStringLiteral("%1 is not valid.").arg(key), this, key, value));
            continue;
        }
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        if (!r->isToMany()) {
            if (hookPasses) {
                // Asks whether there is a target without fetching it, since the base hook would
                // pass the value anyway.
                if (!r->isOptional() && !hasToOneTarget(r->index()))
                    errors.append(validationError(KPValidationMissingMandatoryPropertyError,
                                                  QStringLiteral("%1 is a required value.").arg(key), this, key));
                continue;
            }
            QVariant value = kpObjectValue(targetObject(r->index()));
            if (!r->isOptional() && !value.isValid()) {
                errors.append(validationError(KPValidationMissingMandatoryPropertyError,
                                              QStringLiteral("%1 is a required value.").arg(key), this, key));
                continue;
            }
            tKPValidatingProperty = p;
            KPError e;
            if (!validateValueForKey(value, key, &e))
                errors.append(e ? e : validationError(KPManagedObjectValidationError, QStringLiteral("%1 is not valid.").arg(key), this, key));
            continue;
        }
        // A to-many without bounds has nothing to check.
        if (r->minCount() == 0 && r->maxCount() == 0)
            continue;
        const ToMany& tm = loadedToMany(r);
        qint64 count = 0;
        // Members marked as deleted do not count towards the bounds, though they are still in the
        // list.
        for (const KPManagedObjectRef& m : tm.members)
            if (!m->mDeleted)
                ++count;
        // An optional relationship may be empty despite its minimum: with a minimum of 2, no
        // members pass and one fails. If it is not optional, none fails too. A maximum of 0 means
        // no upper bound.
        if (r->minCount() > 0 && count < r->minCount() && (count > 0 || !r->isOptional()))
            errors.append(validationError(KPValidationRelationshipLacksMinimumCountError,
                                          QStringLiteral("Too few items in %1.").arg(key), this, key));
        else if (r->maxCount() > 0 && count > r->maxCount())
            errors.append(validationError(KPValidationRelationshipExceedsMaximumCountError,
                                          QStringLiteral("Too many items in %1.").arg(key), this, key));
    }
    if (errors.isEmpty())
        return true;
    kpSetError(error, kpValidationError(errors));
    return false;
}

// Spares a fault from being read when its changes need no check. A fault that only took members
// into a to-many without bounds answers false and stays a fault.
bool KPManagedObject::validatesAtSave() const
{
    if (!mFault || !mEntity)
        return true;
    const auto& properties = mEntity->properties();
    for (size_t i = 0; i < mChanged.size() && i < properties.size(); ++i) {
        if (!mChanged[i])
            continue;
        const auto* r = properties[i]->isAttribute() ? nullptr : static_cast<const KPRelationshipDescription*>(properties[i]);
        // A changed attribute, to-one or bounded to-many does need checking, and
        // validateProperties reads the values directly, so the fault is filled before the answer.
        if (!r || !r->isToMany() || r->minCount() > 0 || r->maxCount() > 0) {
            fire();
            return true;
        }
    }
    return false;
}

bool KPManagedObject::validateForInsert(KPError* error)
{
    return validateProperties(error);
}

bool KPManagedObject::validateForUpdate(KPError* error)
{
    return validateProperties(error);
}

bool KPManagedObject::validateForDelete(KPError* error)
{
    // Relationships with the Deny rule alone can refuse a deletion; the first one that still has a
    // living object ends the check.
    for (const KPRelationshipDescription* r : mEntity->relationships()) {
        if (r->deleteRule() != KPDeleteRule::Deny)
            continue;
        bool related = false;
        if (r->isToMany()) {
            // Members that are themselves marked as deleted do not stand in the way, so an owner
            // and its members can be deleted together.
            for (const KPManagedObjectRef& m : loadedToMany(r).members)
                related = related || !m->mDeleted;
        } else {
            KPManagedObjectRef t = targetObject(r->index());
            related = t && !t->mDeleted;
        }
        if (related) {
            kpSetError(error, validationError(KPValidationRelationshipDeniedDeleteError,
                                              QStringLiteral("%1 still refers to other objects.").arg(r->name()), this, r->name()));
            return false;
        }
    }
    return true;
}

QString KPManagedObject::description() const
{
    const QString head = QStringLiteral("<%1: %2> (entity: %3; id: %4; ")
                             .arg(className(), QStringLiteral("0x%1").arg(quintptr(this), 0, 16),
                                  mEntity ? mEntity->name() : QString(), mID.description());
    // A fault is described as such and not filled, so that printing an object does not load it.
    if (mFault)
        return head + QStringLiteral("data: <fault>)");
    // Lists attributes only. Following relationships here could load further objects and run in
    // circles between two that refer to each other.
    QStringList parts;
    if (mEntity)
        for (const KPAttributeDescription* a : mEntity->attributes())
            if (size_t(a->index()) < mValues.size())
                parts.append(QStringLiteral("%1 = %2").arg(a->name(), kpDescription(mValues[size_t(a->index())])));
    return head + QStringLiteral("data: {%1})").arg(parts.join(QStringLiteral("; ")));
}
