#pragma once

#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/predicates/KPPredicate.h"

#include <optional>

// Fetches by entity name and key-value equality, and identifier arrays, the form in which
// objects cross between contexts and threads. Fetch errors are written to the standard log and
// answer no result.
namespace KUObjectGraphAccessors {
// One object whose key equals value; any object of the entity for an empty key.
KPManagedObjectRef anyObjectForEntityNamed(KPManagedObjectContext* context, const QString& entityName, const QString& key,
                                           const QVariant& value);
std::optional<QList<KPManagedObjectRef>> objectsForEntityNamedMatchingAllValues(KPManagedObjectContext* context,
                                                                                 const QString& entityName,
                                                                                 const std::optional<QVariantList>& values,
                                                                                 const std::optional<QStringList>& keys);
std::optional<QList<KPManagedObjectRef>> objectsForEntityNamedMatchingAnyValues(KPManagedObjectContext* context,
                                                                                 const QString& entityName,
                                                                                 const std::optional<QVariantList>& values,
                                                                                 const QString& key);
std::optional<QList<KPManagedObjectRef>> objectsForEntityNamedMatchingValues(KPManagedObjectContext* context,
                                                                              const QString& entityName,
                                                                              const std::optional<QVariantList>& values,
                                                                              const std::optional<QStringList>& keys,
                                                                              KPCompoundPredicateType type);

// Permanent identifiers of the objects, in order; an element that is no managed object raises.
QVariantList arrayWithObjectIDsFromManagedObjects(const QVariantList& objects);
// The context's objects for the identifiers, in order; none as soon as one has no object.
std::optional<QList<KPManagedObjectRef>> arrayWithManagedObjectsFromObjectIDs(const QVariantList& objectIDs,
                                                                               KPManagedObjectContext* context);
} // namespace KUObjectGraphAccessors
