#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

// A library folder for migration runs: "Models/Xandorack.momd" with the synthetic older models
// of the chosen versions (88 and 89 are the shipped models), the mapping files between consecutive
// chosen versions beside it (none from 88 to 89: that step is inferred), and the database "Shoot.kxdb".
struct KXMigrationLibrary
{
    explicit KXMigrationLibrary(const QList<int>& versions);
    ~KXMigrationLibrary();

    QString modelPath(int version) const;
    // Writes the database with the model of the version, as the store itself does: fill inserts
    // objects by entity name, then the context saves.
    void writeStore(int version, const std::function<void(KDManagedObjectContext&)>& fill) const;
    // The progressive migration of the database to the latest chosen version.
    bool migrate(QStringList* executedPostMigrations = nullptr) const;

    // The database opened with the model of the version, its context named "main".
    struct Opened
    {
        std::unique_ptr<KDModelManager> manager;
        KDManagedObjectContextRef context;
        ~Opened();
    };
    std::unique_ptr<Opened> open(int version) const;
    // Writes the database with the first chosen model, migrates it (a failure is a test failure
    // and gives a store without context) and opens it with the last.
    std::unique_ptr<Opened> migrated(const std::function<void(KDManagedObjectContext&)>& fill,
                                     QStringList* executedPostMigrations = nullptr) const;

    QList<int> versions;
    QString folder;
    QString models;
    QString momd;
    QString db;
    QString migrations;
};

// One new object of the entity with the attribute values.
KPManagedObjectRef kxMigrationInsert(KPManagedObjectContext& context, const QString& entity, const QVariantMap& values = {});
// The objects of the entity (with sub-entities), in row order.
QList<KPManagedObjectRef> kxMigrationObjects(KDManagedObjectContext& context, const QString& entity);
QList<KPManagedObjectRef> kxMigrationObjects(KDManagedObjectContext& context, const QString& entity, const QString& format,
                                             const QVariant& argument);
// A time on the shooting day (UTC).
QDateTime kxMigrationTime(int hour, int minute);
