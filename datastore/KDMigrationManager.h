#pragma once

#include "datastore/KDMappingModelManager.h"
#include "datastore/KDObjectModelManager.h"

#include <QStringList>
#include <QUrl>
#include <memory>

// Brings a library database up to the latest model version one step at a time: each step goes
// to the furthest version a shipped mapping reaches, or by an inferred mapping to the next
// version at which a shipped mapping starts (or to the latest version), with the program's
// pre-migration steps on the store before it and post-migration steps on the store after it.
//
// The chain works on a consistent copy of the database in the migration folder, never on the
// database itself; every step writes a new store there. Only when the latest version is reached
// does the last store replace the database, by one rename, so a complete database is always
// there under its name and a failure anywhere leaves it untouched.
class KDMigrationManager : public KPObject
{
    KP_OBJECT(KDMigrationManager)
public:
    // Mappings lie in the folder holding the model path; without one, beside the installed
    // model folders.
    KDMigrationManager(const QString& migrationFolderPath, const QString& dataBaseFilePath, const QString& modelFilePath = {});
    KDMigrationManager(const QString& migrationFolderPath, const QString& dataBaseFilePath, const QString& modelFilePath,
                       const QString& mappingModelFolderPath);

    bool canUpdateModelWithMetadata(const QVariantMap& metadata);
    // True when the database now holds a store of the latest model version. The error is set
    // (KDErrorDomain, KDErrorCodeOutdatedModelVersion) only when no model matches the store.
    bool progressivelyMigrateURL(const QUrl& url, KPError* error = nullptr);
    void createMigrationFolder();
    bool migrateSourceModel(const KPManagedObjectModelRef& sourceModel, const KPManagedObjectModelRef& targetModel,
                            const QString& sourceStorePath, const QString& targetStorePath,
                            const std::shared_ptr<KPMappingModel>& mappingModel, KPError* error = nullptr);
    // The passes open the store with a migration-pass model manager; false when it cannot be
    // opened or its changes cannot be saved.
    bool performPreMigrationsForSourceModel(const KDManagedObjectModelWrapper& sourceModel,
                                            const KDManagedObjectModelWrapper& targetModel, const QString& databasePath);
    bool performPostMigrationsForSourceModel(const KDManagedObjectModelWrapper& sourceModel,
                                             const KDManagedObjectModelWrapper& targetModel, const QString& databasePath);

    // The file name of the store a step writes.
    QString intermediateStorePath(bool mapped, qint64 sourceVersion, qint64 targetVersion) const;
    // The copy of the database the chain starts from.
    QString workingCopyPath() const;

    KDMappingModelManager& mappingModelManager() { return *mMappingModelManager; }
    KDObjectModelManager& objectModelManager() { return *mObjectModelManager; }
    const QString& modelFilePath() const { return mModelFilePath; }
    void setModelFilePath(const QString& path) { mModelFilePath = path; }
    const QString& migrationFolderPath() const { return mMigrationFolderPath; }
    void setMigrationFolderPath(const QString& path) { mMigrationFolderPath = path; }
    const QString& dataBaseFilePath() const { return mDataBaseFilePath; }
    void setDataBaseFilePath(const QString& path) { mDataBaseFilePath = path; }
    const QStringList& executedPostMigrationClassNames() const { return mExecutedPostMigrationClassNames; }
    void setExecutedPostMigrationClassNames(const QStringList& names) { mExecutedPostMigrationClassNames = names; }

private:
    bool migrateStoreAtPath(const QString& path, KPError* error);
    bool makeWorkingCopy(const KDManagedObjectModelWrapper& sourceModel, const QString& path, QString* copyPath);
    bool replaceDataBaseWithStoreAtPath(const QString& path);
    bool moveAsideFileAtPath(const QString& path, KPError* error);
    bool performPass(bool pre, const KDManagedObjectModelWrapper& sourceModel, const KDManagedObjectModelWrapper& targetModel,
                     const QString& databasePath);

    std::unique_ptr<KDMappingModelManager> mMappingModelManager;
    std::unique_ptr<KDObjectModelManager> mObjectModelManager;
    QString mModelFilePath;
    QString mMigrationFolderPath;
    QString mDataBaseFilePath;
    QStringList mExecutedPostMigrationClassNames;
};
