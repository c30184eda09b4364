#pragma once

#include "datastore/KDMigrationSteps.h"

// The library model's repairs of old stores before a migration step, found by the progressive
// migration by their class names. Each works in the step's source model and keeps no state.

// Version 52: ratings of versions and clips outside 0 to 5 are brought into range.
class KXMandatoryRatingPreMigration : public KDPreMigration
{
    KP_OBJECT(KXMandatoryRatingPreMigration)
public:
    qint64 sourceVersion() const override { return 52; }
    void migrateWithContext(KDManagedObjectContext& context) override;
};

// Version 53: templates without keys, enumeration values without key and keys without template go.
class KDSearchablePropertyPreMigration : public KDPreMigration
{
    KP_OBJECT(KDSearchablePropertyPreMigration)
public:
    qint64 sourceVersion() const override { return 53; }
    void migrateWithContext(KDManagedObjectContext& context) override;
};

// Version 57: clips without any video version go.
class KDMandatoryVideoVersionPreMigration : public KDPreMigration
{
    KP_OBJECT(KDMandatoryVideoVersionPreMigration)
public:
    qint64 sourceVersion() const override { return 57; }
    void migrateWithContext(KDManagedObjectContext& context) override;
};
