#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/predicates/KPPredicate.h"

class KDManagedObjectContext;

// The bases of the library model's own migration steps. A step type derives from one of them,
// is named "…PreMigration" or "…PostMigration" accordingly, is registered with the class
// registry so that it can be created without arguments, and names the model version it belongs
// to. A pre-migration step changes a store in its old version before a migration step whose
// source version is at most its version and whose target version is above it; a post-migration
// step completes the store once per migration, after the first migration step whose versions
// include its version. Both work in the context "main" inside a transaction the pass began.
class KDPreMigration : public KPObject
{
    KP_OBJECT(KDPreMigration)
public:
    virtual qint64 sourceVersion() const { return 0; }
    virtual void migrateWithContext(KDManagedObjectContext& context) { (void)context; }

    // Deletes the entity's objects that match the predicate, the last fetched first, and logs
    // how many.
    void deleteObjectsForEntity(const QString& entityName, const KPPredicateRef& predicate, KDManagedObjectContext& context);
};

class KDPostMigration : public KPObject
{
    KP_OBJECT(KDPostMigration)
public:
    virtual qint64 sourceVersion() const { return 0; }
    virtual void migrateWithContext(KDManagedObjectContext& context) { (void)context; }
};
