#pragma once

#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QString>

// A model of eleven entities: a self-referencing folder tree, an owner hierarchy two levels
// deep, a many-to-many, an ordered to-many without inverse, an inverse declared on a
// sub-entity of the target, siblings declaring one relationship name with different
// inverses, and every delete rule. version 2 and 3 change it for the migration tests.
QByteArray kpStoreTestModelJSON(int version = 1);
KPManagedObjectModelRef kpStoreTestModel(int version = 1);

struct KPStoreFixture
{
    explicit KPStoreFixture(int version = 1);
    QString folder;
    QString path;
    KPManagedObjectModelRef model;
    KPPersistentStoreCoordinatorRef coordinator;
    KPManagedObjectContextRef newContext() const;
    // A second coordinator on the same file.
    KPPersistentStoreCoordinatorRef reopen() const;
};
