#pragma once

#include "platform/store/KPMigrationManager.h"

// The library model's entity migration policies, named by the mapping files. Each handles only
// its own entity mappings and passes every other mapping to the standard stages.

// "VideoClipToVideoClip": every clip gets a camera info and a production info.
class KXVideoClipMigrations : public KPEntityMigrationPolicy
{
    KP_OBJECT(KXVideoClipMigrations)
public:
    bool createRelationshipsForDestinationInstance(const KPManagedObjectRef& destination, const KPEntityMapping& mapping,
                                                   KPMigrationManager& manager, KPError* error) override;
};

// The attributes both entities have, copied from the source (empty values included).
void kxTransferCommonAttributes(const KPManagedObjectRef& source, const KPManagedObjectRef& destination);

// "ActivityJobToActivityJob": jobs without tasks are dropped, a job of copy tasks becomes an
// offload job with one placeholder destination path as source and destination.
class KXActivityJobWorkStateMigration : public KPEntityMigrationPolicy
{
    KP_OBJECT(KXActivityJobWorkStateMigration)
public:
    bool createDestinationInstancesForSourceInstance(const KPManagedObjectRef& source, const KPEntityMapping& mapping,
                                                     KPMigrationManager& manager, KPError* error) override;
    void transferCommonAttributesFromSourceInstance(const KPManagedObjectRef& source, const KPManagedObjectRef& destination)
    {
        kxTransferCommonAttributes(source, destination);
    }
};

// The task mappings: the old finished and failed flags become a work state with dates, the old
// object name the task's name.
class KXActivityTaskWorkStateMigration : public KPEntityMigrationPolicy
{
    KP_OBJECT(KXActivityTaskWorkStateMigration)
public:
    bool createDestinationInstancesForSourceInstance(const KPManagedObjectRef& source, const KPEntityMapping& mapping,
                                                     KPMigrationManager& manager, KPError* error) override;
    void transferCommonAttributesFromSourceInstance(const KPManagedObjectRef& source, const KPManagedObjectRef& destination)
    {
        kxTransferCommonAttributes(source, destination);
    }
    void transferWorkStateInformationFromSourceInstance(const KPManagedObjectRef& source, const KPManagedObjectRef& destination);
    void transferObjectNameFromSourceInstance(const KPManagedObjectRef& source, const KPManagedObjectRef& destination);
};
