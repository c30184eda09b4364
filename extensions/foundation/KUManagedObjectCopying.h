#pragma once

#include "platform/store/KPManagedObject.h"

#include <QSet>
#include <utility>
#include <vector>

// Copies of managed objects inserted into the source's context: attributes only, shallow
// (attributes and the same related objects) or deep (the object and everything it owns through
// cascade relationships, with the relationships among the copies rebuilt).
namespace KUManagedObjectCopying {
// Source object -> its copy, in the order the copies were wired up.
using CopiedObjects = std::vector<std::pair<KPManagedObjectRef, KPManagedObjectRef>>;
// Source identifier -> attributes-only copy, the receiver's owned graph first, the receiver last.
using CopiesByObjectID = std::vector<std::pair<KPManagedObjectID, KPManagedObjectRef>>;

// A relationship outside the owned graph is kept only when its inverse is to-many, or when its
// inverse is to-one and inverseToOne is true. prefetched: prefetchForCopyDeep loaded what it
// reads, so it skips its own loads. The receiver's relationships named in leftOut stay unset on
// its copy, for a caller that sets them itself (a copy set to another target would first join
// and then leave the source's target).
KPManagedObjectRef copyDeep(const KPManagedObjectRef& object, bool inverseToOne, CopiedObjects* copiedObjects = nullptr,
                            bool prefetched = false, const QSet<QString>& leftOut = {});
// Loads in a few reads what copyDeep of each of the objects reads, for copying many objects in a
// row; copyDeep then reads nothing already loaded (given the same leftOut).
void prefetchForCopyDeep(const QList<KPManagedObjectRef>& objects, bool inverseToOne, const QSet<QString>& leftOut = {});
KPManagedObjectRef copyAttributes(const KPManagedObjectRef& object);
KPManagedObjectRef copyShallow(const KPManagedObjectRef& object, bool inverseToOne);
void copyRelationshipWithName(const KPManagedObjectRef& object, const QString& name, const KPManagedObjectRef& target,
                              const CopiesByObjectID& mapping, bool inverseToOne);
void setRelationshipWithName(const KPManagedObjectRef& object, const QString& name, const KPManagedObjectRef& target,
                             const QVariant& value, bool inverseToOne);
void setRelationshipsToObject(const KPManagedObjectRef& object, const KPManagedObjectRef& target, bool inverseToOne);
// Per attribute: a target value equal to the default is replaced only with replaceDefaultValues,
// an absent one always, any other only with replaceNonNilValues.
void copyAttributesToObject(const KPManagedObjectRef& object, const KPManagedObjectRef& target,
                            bool replaceNonNilValues = true, bool replaceDefaultValues = true);
CopiesByObjectID ownedRelationshipCopiesByObjectID(const KPManagedObjectRef& object);
// Every object reachable through owned relationships, each once, in the order first reached.
void ownedRelationshipValues(const KPManagedObjectRef& object, std::vector<KPManagedObjectRef>& values);
std::vector<const KPRelationshipDescription*> ownedRelationships(const KPManagedObjectRef& object);
const KPRelationshipDescription* relationshipWithName(const KPManagedObjectRef& object, const QString& name);

// The object's identifier, made permanent through its context when it is still temporary;
// null (logged) when that fails.
KPManagedObjectID permanentObjectID(const KPManagedObjectRef& object);
} // namespace KUManagedObjectCopying
