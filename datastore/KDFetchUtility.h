#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "platform/store/predicates/KPPredicate.h"

#include <optional>

// Counts and fetches of one entity in a context, each under the context's lock. Fetches answer
// no list (nullopt) on an error, and the predicate forms also when nothing matched.
namespace KDFetchUtility {
quint64 countOfObjectsForEntity(const QString& entityName, KDManagedObjectContext* context,
                                bool includingSubentities = true);
quint64 countOfObjectsForEntity(const QString& entityName, const KPPredicateRef& predicate,
                                KDManagedObjectContext* context, bool includingSubentities = true);
// Oldest first unless sortByCreationDate is false.
std::optional<QList<KPManagedObjectRef>> allObjectsForEntity(const QString& entityName, KDManagedObjectContext* context,
                                                             bool sortByCreationDate = true);
// In the store's order unless sortByCreationDate is true.
std::optional<QList<KPManagedObjectRef>> allObjectsForEntity(const QString& entityName, const KPPredicateRef& predicate,
                                                             KDManagedObjectContext* context,
                                                             bool sortByCreationDate = false);
} // namespace KDFetchUtility
