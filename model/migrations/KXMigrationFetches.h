#pragma once

#include "platform/store/predicates/KPPredicate.h"

#include <QList>
#include <QString>
#include <memory>

class KDManagedObjectContext;
class KPManagedObject;
using KPManagedObjectRef = std::shared_ptr<KPManagedObject>;

// The fetches of the post-migrations: all objects of an entity (with sub-entities), matching the
// predicate when one is given, in the store's order or oldest first; empty on an error.
QList<KPManagedObjectRef> kxMigrationFetch(KDManagedObjectContext& context, const QString& entityName,
                                           const KPPredicateRef& predicate = {}, bool byCreationDate = false);
// Every project folder.
QList<KPManagedObjectRef> kxMigrationProjects(KDManagedObjectContext& context);
