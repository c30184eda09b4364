#pragma once

#include "platform/store/predicates/KPPredicate.h"

#include <QList>
#include <QString>
#include <memory>

class KDManagedObjectContext;
class KPEntityDescription;
class KPManagedObject;
using KPManagedObjectRef = std::shared_ptr<KPManagedObject>;

// The fetches of the post-migrations: all objects of an entity (with sub-entities), matching the
// predicate when one is given, in the store's order or oldest first; empty on an error.
QList<KPManagedObjectRef> kxMigrationFetch(KDManagedObjectContext& context, const QString& entityName,
                                           const KPPredicateRef& predicate = {}, bool byCreationDate = false);
// Every project folder.
QList<KPManagedObjectRef> kxMigrationProjects(KDManagedObjectContext& context);
// Whether the store may hold objects of the entity that match the predicate on the named
// attribute, asked of the entity's whole table where the table's root entity has the attribute:
// that count needs no test of the entity column, so SQLite answers it from the attribute's
// index. False only when the count found none; true on an error, or where only the entity's own
// fetch can tell.
bool kxMigrationTableMayMatch(KDManagedObjectContext& context, const KPEntityDescription* entity, const QString& attribute,
                              const KPPredicateRef& predicate);
