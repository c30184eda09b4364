#include "extensions/foundation/KUManagedObjectCopying.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/predicates/KPStoredAttributeReads.h"
#include "logging/KULogger.h"
#include "extensions/KUExtensionsErrors.h"

#include <QHash>
#include <algorithm>
#include <unordered_set>

namespace {
// The entities of the objects a copy copies, each once.
using CopiedKinds = std::vector<const KPEntityDescription*>;
void noteCopiedKind(CopiedKinds& kinds, const KPManagedObjectRef& source)
{
    if (std::find(kinds.begin(), kinds.end(), source->entity()) == kinds.end())
        kinds.push_back(source->entity());
}

// A to-many whose inverse is a to-one is set on a copy only when one of its members is copied
// (or inverseToOne asks for it): where no copied object is of its destination's kind, none can
// be, and the relationship need not be read at all (a version's copy tasks, say).
bool leftUnread(const KPRelationshipDescription* r, bool inverseToOne, const CopiedKinds* kinds)
{
    const KPRelationshipDescription* inverse = r->inverseRelationship();
    if (!kinds || inverseToOne || !r->isToMany() || !inverse || inverse->isToMany() || !r->destinationEntity())
        return false;
    for (const KPEntityDescription* kind : *kinds)
        if (kind->isKindOfEntity(r->destinationEntity()))
            return false;
    return true;
}

QList<KPManagedObjectRef> relatedObjects(const KPManagedObjectRef& object, const KPRelationshipDescription* r)
{
    if (r->isToMany())
        return object->objectsForKey(r->name());
    QList<KPManagedObjectRef> one;
    if (KPManagedObjectRef target = object->objectForKey(r->name()))
        one.append(target);
    return one;
}

// Loads the named to-many relationships of the objects in a few reads, in place of one read per
// object and relationship when the copy walks them.
void prefetchToMany(const QList<KPManagedObjectRef>& objects, bool ownedOnly, bool inverseToOne = false,
                    const CopiedKinds* kinds = nullptr)
{
    if (objects.isEmpty() || !objects.first()->managedObjectContext())
        return;
    QStringList names;
    for (const KPManagedObjectRef& object : objects)
        for (const KPRelationshipDescription* r : object->entity()->relationships())
            if (r->isToMany() && (!ownedOnly || r->deleteRule() == KPDeleteRule::Cascade) &&
                !leftUnread(r, inverseToOne, kinds) && !names.contains(r->name()))
                names.append(r->name());
    if (!names.isEmpty())
        objects.first()->managedObjectContext()->prefetchObjects(objects, names);
}

// The owned objects below the objects loaded level by level, so that the walk reads no
// relationship one object at a time.
void prefetchOwned(const QList<KPManagedObjectRef>& objects)
{
    std::unordered_set<const KPManagedObject*> seen;
    QList<KPManagedObjectRef> level;
    for (const KPManagedObjectRef& object : objects)
        if (object && seen.insert(object.get()).second)
            level.append(object);
    while (!level.isEmpty()) {
        prefetchToMany(level, true);
        QList<KPManagedObjectRef> next;
        for (const KPManagedObjectRef& current : level)
            for (const KPRelationshipDescription* r : current->entity()->relationships())
                if (r->deleteRule() == KPDeleteRule::Cascade)
                    for (const KPManagedObjectRef& related : relatedObjects(current, r))
                        if (related && seen.insert(related.get()).second)
                            next.append(related);
        level = std::move(next);
    }
}

// The copies by source identifier; the first copy of an identifier wins, as in the mapping's order.
// Most owned graphs are a few objects: those are looked up in the list, a hash is built only for
// larger ones (a hash per copied object made much of the cost of copying thousands of versions).
class CopyIndex
{
public:
    void reserve(qsizetype n) { mList.reserve(size_t(n)); }
    void insert(const KPManagedObjectID& id, const KPManagedObjectRef& copy)
    {
        if (contains(id))
            return;
        mList.emplace_back(id, copy);
        if (!mHash.isEmpty()) {
            mHash.insert(id, mList.size() - 1);
        } else if (mList.size() > kListed) {
            mHash.reserve(qsizetype(mList.capacity()));
            for (size_t n = 0; n < mList.size(); ++n)
                mHash.insert(mList[n].first, n);
        }
    }
    bool contains(const KPManagedObjectID& id) const { return find(id) != nullptr; }
    KPManagedObjectRef value(const KPManagedObjectID& id) const
    {
        const auto* found = find(id);
        return found ? found->second : nullptr;
    }

private:
    static constexpr size_t kListed = 8;
    const std::pair<KPManagedObjectID, KPManagedObjectRef>* find(const KPManagedObjectID& id) const
    {
        if (!mHash.isEmpty()) {
            const auto it = mHash.constFind(id);
            return it == mHash.constEnd() ? nullptr : &mList[it.value()];
        }
        for (const auto& entry : mList)
            if (entry.first == id)
                return &entry;
        return nullptr;
    }
    std::vector<std::pair<KPManagedObjectID, KPManagedObjectRef>> mList;
    QHash<KPManagedObjectID, size_t> mHash;
};

CopyIndex copyIndex(const KUManagedObjectCopying::CopiesByObjectID& mapping)
{
    CopyIndex index;
    index.reserve(qsizetype(mapping.size()));
    for (const auto& [id, copy] : mapping)
        index.insert(id, copy);
    return index;
}

KPManagedObjectRef copyFor(const CopyIndex& index, const KPManagedObjectRef& object)
{
    return object ? index.value(object->objectID()) : nullptr;
}

// The objects the copies will point at without copying them, loaded with the relationships
// through which they point back: setting a copy's relationship keeps each such object's inverse
// up to date, which would otherwise read every object and its inverse one at a time.
void prefetchUncopiedTargets(const std::vector<KPManagedObjectRef>& sources, const CopyIndex& mapping, bool inverseToOne,
                             const std::unordered_set<const KPManagedObject*>& receivers, const QSet<QString>& leftOut,
                             const CopiedKinds& kinds)
{
    if (sources.empty() || !sources.front()->managedObjectContext())
        return;
    // By the inverse's name, an empty name where the objects only need their rows.
    QHash<QString, QList<KPManagedObjectRef>> targets;
    QHash<QString, std::unordered_set<const KPManagedObject*>> seen;
    for (const KPManagedObjectRef& source : sources) {
        if (!mapping.contains(source->objectID()))
            continue;
        const bool receiver = !leftOut.isEmpty() && receivers.count(source.get());
        for (const KPRelationshipDescription* r : source->entity()->relationships()) {
            const KPRelationshipDescription* inverse = r->inverseRelationship();
            if (!inverse || (receiver && leftOut.contains(r->name())) || leftUnread(r, inverseToOne, &kinds))
                continue;
            const QList<KPManagedObjectRef> related = relatedObjects(source, r);
            // As copyRelationship decides whether it sets the relationship at all.
            bool set = inverse->isToMany() || inverseToOne;
            for (const KPManagedObjectRef& object : related)
                set = set || (r->isToMany() && mapping.contains(object->objectID()));
            if (!set)
                continue;
            // A to-many kept by its members' key takes a new member without being loaded, and
            // without its owner's row being read: those owners need nothing.
            if (inverse->isToMany() && inverse->storage() == KPRelationshipStorage::InverseKey)
                continue;
            const QString name = inverse->isToMany() ? inverse->name() : QString();
            for (const KPManagedObjectRef& object : related)
                if (object && !mapping.contains(object->objectID()) && seen[name].insert(object.get()).second)
                    targets[name].append(object);
        }
    }
    KPManagedObjectContext* context = sources.front()->managedObjectContext();
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        context->prefetchObjects(it.value(), it.key().isEmpty() ? QStringList() : QStringList{it.key()});
}

bool absent(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

namespace KUManagedObjectCopying {

const KPRelationshipDescription* relationshipWithName(const KPManagedObjectRef& object, const QString& name)
{
    return dynamic_cast<const KPRelationshipDescription*>(object->entity()->propertyNamed(name));
}

std::vector<const KPRelationshipDescription*> ownedRelationships(const KPManagedObjectRef& object)
{
    std::vector<const KPRelationshipDescription*> owned;
    for (const KPRelationshipDescription* r : object->entity()->relationships())
        if (r->deleteRule() == KPDeleteRule::Cascade)
            owned.push_back(r);
    return owned;
}

// Appends to values every object reachable through owned relationships from the pending ones
// and not yet seen, each once.
static void collectOwned(std::vector<KPManagedObjectRef> pending, std::unordered_set<const KPManagedObject*>& seen,
                         std::vector<KPManagedObjectRef>& values)
{
    while (!pending.empty()) {
        KPManagedObjectRef current = pending.back();
        pending.pop_back();
        for (const KPRelationshipDescription* r : ownedRelationships(current))
            for (const KPManagedObjectRef& related : relatedObjects(current, r))
                if (seen.insert(related.get()).second) {
                    values.push_back(related);
                    pending.push_back(related);
                }
    }
}

void ownedRelationshipValues(const KPManagedObjectRef& object, std::vector<KPManagedObjectRef>& values)
{
    std::unordered_set<const KPManagedObject*> seen;
    for (const auto& v : values)
        seen.insert(v.get());
    collectOwned({object}, seen, values);
}

CopiesByObjectID ownedRelationshipCopiesByObjectID(const KPManagedObjectRef& object)
{
    std::vector<KPManagedObjectRef> owned;
    ownedRelationshipValues(object, owned);
    bool receiverOwned = false;
    for (const auto& o : owned)
        receiverOwned = receiverOwned || o == object;
    if (!receiverOwned)
        owned.push_back(object);
    CopiesByObjectID copies;
    for (const KPManagedObjectRef& source : owned)
        copies.emplace_back(source->objectID(), copyAttributes(source));
    return copies;
}

void copyAttributesToObject(const KPManagedObjectRef& object, const KPManagedObjectRef& target, bool replaceNonNilValues,
                            bool replaceDefaultValues)
{
    // Classes that answer their stored attributes as stored are read where they keep them (no
    // call chain by name, no copy); the target only as an object of the same entity.
    const bool sourceInPlace = kpReadsStoredAttributes(typeid(*object));
    const bool targetInPlace = target->entity() == object->entity() && kpReadsStoredAttributes(typeid(*target));
    for (const KPAttributeDescription* a : object->entity()->attributes()) {
        const QVariant& current = targetInPlace ? target->storedAttributeValue(a) : target->valueForKey(a->name());
        bool write;
        if (!absent(current) && current == a->defaultValue())
            write = replaceDefaultValues;
        else if (absent(current))
            write = true;
        else
            write = replaceNonNilValues;
        if (!write)
            continue;
        if (sourceInPlace)
            target->setValueForKey(QVariant(object->storedAttributeValue(a)), a->name());
        else
            target->setValueForKey(object->valueForKey(a->name()), a->name());
    }
}

KPManagedObjectRef copyAttributes(const KPManagedObjectRef& object)
{
    KPManagedObjectRef copy = object->managedObjectContext()->insertNewObjectForEntityForName(object->entity()->name());
    copyAttributesToObject(object, copy, false, true);
    return copy;
}

void setRelationshipWithName(const KPManagedObjectRef& object, const QString& name, const KPManagedObjectRef& target,
                             const QVariant& value, bool inverseToOne)
{
    const KPRelationshipDescription* r = relationshipWithName(object, name);
    if (!r)
        return;
    const KPRelationshipDescription* inverse = r->inverseRelationship();
    if (inverse && !inverse->isToMany() && !inverseToOne)
        return;
    target->setValueForKey(value, name);
}

void setRelationshipsToObject(const KPManagedObjectRef& object, const KPManagedObjectRef& target, bool inverseToOne)
{
    for (const KPRelationshipDescription* r : object->entity()->relationships())
        setRelationshipWithName(object, r->name(), target, object->valueForKey(r->name()), inverseToOne);
}

KPManagedObjectRef copyShallow(const KPManagedObjectRef& object, bool inverseToOne)
{
    KPManagedObjectRef copy = copyAttributes(object);
    copyAttributesToObject(object, copy);
    setRelationshipsToObject(object, copy, inverseToOne);
    return copy;
}

// The relationship r of object set on target, its members or target replaced by their copies.
static void copyRelationship(const KPManagedObjectRef& object, const KPRelationshipDescription* r,
                             const KPManagedObjectRef& target, const CopyIndex& mapping, bool inverseToOne,
                             const CopiedKinds* kinds = nullptr)
{
    if (leftUnread(r, inverseToOne, kinds))
        return;
    const QString& name = r->name();
    bool flag = inverseToOne;
    QVariant value;
    if (!r->isToMany()) {
        KPManagedObjectRef related = object->objectForKey(name);
        if (KPManagedObjectRef copy = copyFor(mapping, related)) {
            related = copy;
            flag = true;
        }
        if (related)
            value = kpObjectValue(related);
    } else {
        QVariantList members;
        for (const KPManagedObjectRef& member : object->objectsForKey(name)) {
            KPManagedObjectRef copy = copyFor(mapping, member);
            if (copy)
                flag = true;
            members.append(kpObjectValue(copy ? copy : member));
        }
        value = members;
    }
    // As setRelationshipWithName: a to-one inverse outside the owned graph is left alone.
    const KPRelationshipDescription* inverse = r->inverseRelationship();
    if (inverse && !inverse->isToMany() && !flag)
        return;
    target->setValueForKey(value, name);
}

void copyRelationshipWithName(const KPManagedObjectRef& object, const QString& name, const KPManagedObjectRef& target,
                              const CopiesByObjectID& mapping, bool inverseToOne)
{
    if (const KPRelationshipDescription* r = relationshipWithName(object, name))
        copyRelationship(object, r, target, copyIndex(mapping), inverseToOne);
}

void prefetchForCopyDeep(const QList<KPManagedObjectRef>& objects, bool inverseToOne, const QSet<QString>& leftOut)
{
    prefetchOwned(objects);
    std::vector<KPManagedObjectRef> sources;
    std::unordered_set<const KPManagedObject*> seen;
    for (const KPManagedObjectRef& object : objects)
        if (object && seen.insert(object.get()).second)
            sources.push_back(object);
    const std::unordered_set<const KPManagedObject*> receivers = seen;
    collectOwned(sources, seen, sources);
    CopiedKinds kinds;
    for (const KPManagedObjectRef& source : sources)
        noteCopiedKind(kinds, source);
    prefetchToMany(QList<KPManagedObjectRef>(sources.begin(), sources.end()), false, inverseToOne, &kinds);
    // Only which objects get copied matters here, not their copies.
    CopyIndex copiedIDs;
    copiedIDs.reserve(qsizetype(sources.size()));
    for (const KPManagedObjectRef& source : sources)
        copiedIDs.insert(source->objectID(), nullptr);
    prefetchUncopiedTargets(sources, copiedIDs, inverseToOne, receivers, leftOut, kinds);
}

KPManagedObjectRef copyDeep(const KPManagedObjectRef& object, bool inverseToOne, CopiedObjects* copiedObjects,
                            bool prefetched, const QSet<QString>& leftOut)
{
    if (!prefetched)
        prefetchOwned({object});
    // The owned graph walked once: the receiver last unless it owns itself through a cycle. Its
    // attributes-only copies are made in this order, then wired up in it.
    std::vector<KPManagedObjectRef> sources;
    ownedRelationshipValues(object, sources);
    if (std::find(sources.begin(), sources.end(), object) == sources.end())
        sources.push_back(object);
    CopyIndex mapping;
    mapping.reserve(qsizetype(sources.size()));
    std::vector<KPManagedObjectRef> copies;
    copies.reserve(sources.size());
    CopiedKinds kinds;
    for (const KPManagedObjectRef& source : sources) {
        copies.push_back(copyAttributes(source));
        mapping.insert(source->objectID(), copies.back());
        noteCopiedKind(kinds, source);
    }
    if (!prefetched) {
        prefetchToMany(QList<KPManagedObjectRef>(sources.begin(), sources.end()), false, inverseToOne, &kinds);
        prefetchUncopiedTargets(sources, mapping, inverseToOne, {object.get()}, leftOut, kinds);
    }
    CopiedObjects copied;
    copied.reserve(sources.size());
    for (size_t n = 0; n < sources.size(); ++n) {
        const KPManagedObjectRef& source = sources[n];
        copied.emplace_back(source, copies[n]);
        const bool receiver = source == object;
        for (const KPRelationshipDescription* r : source->entity()->relationships())
            if (!receiver || !leftOut.contains(r->name()))
                copyRelationship(source, r, copies[n], mapping, inverseToOne, &kinds);
    }
    KPManagedObjectRef result = copyFor(mapping, object);
    if (copiedObjects)
        *copiedObjects = std::move(copied);
    return result;
}

KPManagedObjectID permanentObjectID(const KPManagedObjectRef& object)
{
    if (!object)
        return {};
    if (!object->objectID().isTemporaryID())
        return object->objectID();
    KPError error;
    if (!object->managedObjectContext() || !object->managedObjectContext()->obtainPermanentIDsForObjects({object}, &error)) {
        KULogger::logMessage(kpFormat("Could not obtain permanent ID for object %@ because of error %@", object->description(),
                                      error.description()),
                             0, QStringLiteral("error"), KUExtensionsLogModule,
                             kuCallerMetaData(__PRETTY_FUNCTION__, __func__, object.get()));
        return {};
    }
    return object->objectID();
}

} // namespace KUManagedObjectCopying
