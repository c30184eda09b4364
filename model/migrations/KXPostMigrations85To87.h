#pragma once

#include "datastore/KDMigrationSteps.h"

#include <QString>
#include <memory>

class KPManagedObject;
using KPManagedObjectRef = std::shared_ptr<KPManagedObject>;

// The library model's repairs after the migration steps to versions 85, 86 and 87, found by the
// progressive migration by their class names. Each works in the step's target model and keeps no
// state.

// Version 85: project destination paths get the default naming pattern; the copy hash mode
// becomes MHL.
class KDMigrateDestinationPathsToWildcardsPostMigration : public KDPostMigration
{
    KP_OBJECT(KDMigrateDestinationPathsToWildcardsPostMigration)
public:
    qint64 sourceVersion() const override { return 85; }
    void migrateWithContext(KDManagedObjectContext& context) override;
    void migrateDestinationPath(const KPManagedObjectRef& path);
};

// Version 86: every clip gets a new processing info, one import plug-in identifier changes, the
// render presets are replaced by the configurator's defaults.
class KDAddProcessingInfoPostMigration : public KDPostMigration
{
    KP_OBJECT(KDAddProcessingInfoPostMigration)
public:
    qint64 sourceVersion() const override { return 86; }
    void migrateWithContext(KDManagedObjectContext& context) override;
    void migrateRenderPresetsWithContext(KDManagedObjectContext& context);
};

// Version 87: volume icons move to their uid names; file-share volumes get identities without
// creation date and size, and the volumes that thereby become one are merged.
class KDVolumeIdentifierOfFileSharesPostMigration : public KDPostMigration
{
    KP_OBJECT(KDVolumeIdentifierOfFileSharesPostMigration)
public:
    qint64 sourceVersion() const override { return 87; }
    void migrateWithContext(KDManagedObjectContext& context) override;
    void renameVolumeIconsWithContext(KDManagedObjectContext& context);
    void combineFileShareVolumesWithContext(KDManagedObjectContext& context);
    // An identity without "_created=" before "_fsType=" is answered unchanged; a share URL in
    // it loses its password.
    static QString diskUUIDByRemovingCreationDateAndSizeFromDiskUUID(const QString& diskUuid);
};
