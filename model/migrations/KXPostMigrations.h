#pragma once

#include "datastore/KDMigrationSteps.h"

#include <QDateTime>
#include <QVariant>
#include <memory>

class KPManagedObject;
using KPManagedObjectRef = std::shared_ptr<KPManagedObject>;

// The library model's repairs after a migration step, found by the progressive migration by
// their class names. Each works in the step's target model and keeps no state.

// Version 69: offload jobs get their state, dates, progress, name, source and destination paths.
class KDJobAndTaskRefactoringPostMigration : public KDPostMigration
{
    KP_OBJECT(KDJobAndTaskRefactoringPostMigration)
public:
    qint64 sourceVersion() const override { return 69; }
    void migrateWithContext(KDManagedObjectContext& context) override;
    void migrateJob(const KPManagedObjectRef& job);
    void migrateOffloadJob(const KPManagedObjectRef& job);
    QDateTime earliestStartDateOfJob(const KPManagedObjectRef& job) const;
    QDateTime latestFinishDateOfJob(const KPManagedObjectRef& job) const;
};

// Version 69: every project info gets a production info.
class KDProductionInfoPostMigration : public KDPostMigration
{
    KP_OBJECT(KDProductionInfoPostMigration)
public:
    qint64 sourceVersion() const override { return 69; }
    void migrateWithContext(KDManagedObjectContext& context) override;
};

// Version 69: every object of the entities served by library classes gets a uid and a creation date.
class KDAddMantadoryPropertiesPostMigration : public KDPostMigration
{
    KP_OBJECT(KDAddMantadoryPropertiesPostMigration)
public:
    qint64 sourceVersion() const override { return 69; }
    void migrateWithContext(KDManagedObjectContext& context) override;
};

// Version 69: every project gets the smart folder "Registered today".
class KDAddRegisteredTodaySmartFolderPostMigration : public KDPostMigration
{
    KP_OBJECT(KDAddRegisteredTodaySmartFolderPostMigration)
public:
    qint64 sourceVersion() const override { return 69; }
    void migrateWithContext(KDManagedObjectContext& context) override;
    KPManagedObjectRef insertNewSmartFolderWithTitle(const QString& title, const QString& predicateString,
                                                     const KPManagedObjectRef& project);
    QVariant sortIndexForSmartFolder(const KPManagedObjectRef& project) const;
};

// Version 88: sidecar, raw-geometry and header-type properties from the stored header infos.
class KDExplicitHeaderInfoPropertiesPostMigration : public KDPostMigration
{
    KP_OBJECT(KDExplicitHeaderInfoPropertiesPostMigration)
public:
    qint64 sourceVersion() const override { return 88; }
    void migrateWithContext(KDManagedObjectContext& context) override;
    void setSidecarPropertiesFromHeaderInfo(KDManagedObjectContext& context);
    void setRawClipPropertyFromHeaderInfo(KDManagedObjectContext& context);
    void setHeaderTypeFromHeaderInfoToMetadata(KDManagedObjectContext& context);
};
