/*
 * Brings a SQLite store up to the latest model by recursion: each call of migrateStoreAtPath reads
 * the store's metadata, picks a target model and a mapping, writes a new store and calls itself on
 * that file until the latest model accepts it. The first call copies the database into the
 * migration folder; later calls find their input there already, so the database is replaced only
 * by the closing rename. Around each mapping, performPass opens the store through a KDModelManager
 * of its own and runs the registered step classes. The names of finished post-migration steps stay
 * in the object across the recursion, so one object serves one migration.
 */
#include "datastore/KDMigrationManager.h"

#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDMigrationSteps.h"
#include "datastore/KDModelManager.h"
#include "extensions/strings/KUStringDuration.h"
#include "extensions/strings/KUStringUnique.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/store/KPMigrationManager.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "platform/store/KPStoreFileLock.h"
#include "logging/KULogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

KP_REGISTER_ABSTRACT_CLASS(KDMigrationManager, KPObject);

namespace {
// Seconds since a start, for the stage durations in the log.
struct KDMigrationStageClock
{
    // Runs from construction, and on the steady clock, so a change of the system time during a
    // long stage does not distort the duration.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    QString elapsed() const
    {
        return KUStringDuration::humanReadableStringForTimeInterval(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
};

// Reads the calling thread's current errno; strerror answers in the locale's 8-bit encoding, hence
// the conversion.
QString kdSystemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Flushes a file or a folder to the disk; false with errno set.
bool kdSyncPath(const QString& path, bool folder)
{
    // O_DIRECTORY makes the open fail when the path is no folder. Syncing a folder puts its
    // entries on the disk, which is what makes a rename in it last.
    const int fd = ::open(QFile::encodeName(path).constData(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close may set errno itself; the value kept here lets the caller report why fsync failed.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

// Removes a store file and its journal unless a program holds it; true when neither is left.
bool kdRemoveMigrationStore(const QString& path, QString* reason)
{
    // SQLite names a rollback journal after its database: for "Library.db" it is
    // "Library.db-journal".
    const QString journal = path + QStringLiteral("-journal");
    // The store goes first: while a program holds it, the function returns before it touches the
    // journal, which that program may need to roll back. A missing file counts as removed, and
    // reason is written only on failure.
    if (QFileInfo::exists(path) && !KPStoreFileLock::removeUnheldStore(path)) {
        *reason = QStringLiteral("the store is in use or cannot be removed");
        return false;
    }
    if (QFileInfo::exists(journal) && !QFile::remove(journal)) {
        *reason = kpFormat("its journal %@ cannot be removed", journal);
        return false;
    }
    return true;
}
} // namespace

// Takes the folder of the model path as the mapping folder: "/m/Library" gives "/m". An empty
// model path is passed on as an empty folder, so that the mapping manager looks in its default
// place and not in one derived from nothing.
KDMigrationManager::KDMigrationManager(const QString& migrationFolderPath, const QString& dataBaseFilePath,
                                       const QString& modelFilePath)
    : KDMigrationManager(migrationFolderPath, dataBaseFilePath, modelFilePath,
                         modelFilePath.isEmpty() ? QString() : QFileInfo(modelFilePath).absolutePath())
{
}

// Both model managers get their paths here; the path setters later change only the stored strings.
KDMigrationManager::KDMigrationManager(const QString& migrationFolderPath, const QString& dataBaseFilePath,
                                       const QString& modelFilePath, const QString& mappingModelFolderPath)
    : mMappingModelManager(std::make_unique<KDMappingModelManager>(mappingModelFolderPath)),
      mObjectModelManager(std::make_unique<KDObjectModelManager>(modelFilePath)), mModelFilePath(modelFilePath),
      mMigrationFolderPath(migrationFolderPath), mDataBaseFilePath(dataBaseFilePath)
{
}

// True means only that a known model fits the store, not that each step up from it has a mapping;
// migrateStoreAtPath finds that out on its way.
bool KDMigrationManager::canUpdateModelWithMetadata(const QVariantMap& metadata)
{
    return mObjectModelManager->latestModelMatchingMetadata(metadata) != nullptr;
}

void KDMigrationManager::createMigrationFolder()
{
    if (!QFileInfo(mMigrationFolderPath).isDir())
        QDir().mkpath(mMigrationFolderPath);
}

// For the database "Library.db" a mapped step from 3 to 5 writes
// "Library_mapping_3_to_5_AfterMigration.db", an inferred one from 5 to 7
// "Library_inferred_5_to_7_AfterMigration.db". As versions rise along the chain, a step's output
// never has the name of its input.
QString KDMigrationManager::intermediateStorePath(bool mapped, qint64 sourceVersion, qint64 targetVersion) const
{
    const QFileInfo dataBase(mDataBaseFilePath);
    const QString name = dataBase.completeBaseName() + (mapped ? QStringLiteral("_mapping") : QStringLiteral("_inferred")) +
                         kpFormat("_%ld_to_%ld", long(sourceVersion), long(targetVersion)) +
                         QStringLiteral("_AfterMigration.") + dataBase.suffix();
    return QDir(mMigrationFolderPath).filePath(name);
}

// Keeps the database's own file name. A step's output name is that name with more text in it, so
// the two cannot be the same file.
QString KDMigrationManager::workingCopyPath() const
{
    return QDir(mMigrationFolderPath).filePath(QFileInfo(mDataBaseFilePath).fileName());
}

// The outer edge of the recursion: a KPException from anywhere in the chain ends here as a log
// line and false, with error left as it was. Other exception types pass through.
bool KDMigrationManager::progressivelyMigrateURL(const QUrl& url, KPError* error)
{
    if (url.isEmpty() || !url.isLocalFile())
        return false;
    try {
        return migrateStoreAtPath(url.toLocalFile(), error);
    } catch (const KPException& exception) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not migrate the store at %@: %@", url.toLocalFile(), exception.reason()));
        return false;
    }
}

// Copies through a coordinator instead of copying the file's bytes. The coordinator gets the
// source model because the store is still in that version; the caller has just found the latest
// model incompatible with it. copyPath is set even when the copy fails.
bool KDMigrationManager::makeWorkingCopy(const KDManagedObjectModelWrapper& sourceModel, const QString& path,
                                         QString* copyPath)
{
    *copyPath = workingCopyPath();
    QString reason;
    // A copy left by an interrupted run goes, with its journal, which must never meet the new copy.
    if (!kdRemoveMigrationStore(*copyPath, &reason)) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Can't migrate, because file at path %@ couldn't be removed: %@", *copyPath, reason));
        return false;
    }
    KPPersistentStoreCoordinator coordinator(sourceModel.objectModel());
    KPError copyError;
    // Read-only, so that making the copy does not change the database. The copy is tried only
    // after the store has opened, and copyError holds the error of whichever call failed.
    if (!coordinator.addPersistentStoreWithType(KPSQLiteStoreType, QString(), path, {{KPReadOnlyPersistentStoreOption, true}},
                                                &copyError) ||
        !coordinator.copyStoreToPath(*copyPath, &copyError)) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not copy the store at path %@ to path %@ because of error: %@", path, *copyPath,
                                           copyError.description()));
        return false;
    }
    return true;
}

// The commit point of the chain. The rename swaps the file in one step only within one file
// system, so the migration folder must be on the database's volume; across volumes rename fails
// and the database file stays as it was.
bool KDMigrationManager::replaceDataBaseWithStoreAtPath(const QString& path)
{
    // SQLite would play a journal left beside the database back into the new file.
    const QString journal = mDataBaseFilePath + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !QFile::remove(journal)) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not remove source model at path %@", mDataBaseFilePath));
        KU_LOG_ERROR(KDLogModule, kpFormat("The journal %@ beside the database cannot be removed", journal));
        return false;
    }
    // The new store is on the disk before its name is, so that a crash leaves one whole database.
    if (!kdSyncPath(path, false) ||
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(mDataBaseFilePath).constData()) != 0) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not copy migrated model to path %@", mDataBaseFilePath));
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not move the store at path %@ over the database: %@", path, kdSystemErrorText()));
        return false;
    }
    // A failure here is logged but does not change the result: the rename has been done and the
    // new store is in place. Only its surviving a power loss is less certain.
    if (!kdSyncPath(QFileInfo(mDataBaseFilePath).absolutePath(), true))
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not sync the folder of %@: %@", mDataBaseFilePath, kdSystemErrorText()));
    return true;
}

// Does one step and then calls itself on the result. The recursion ends when the latest model
// accepts the store, or at the first failure.
bool KDMigrationManager::migrateStoreAtPath(const QString& path, KPError* error)
{
    KPError metadataError;
    const QVariantMap metadata = KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, path,
                                                                                                &metadataError);
    if (!metadataError.isNull())
        return false;
    // Comes before anything is written, because the working copy and the steps' stores all go into
    // this folder.
    createMigrationFolder();
    const KDManagedObjectModelWrapperRef latest = mObjectModelManager->latestModel();
    if (!latest) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not load the latest model at path %@", mObjectModelManager->objectModelFilePaths().last()));
        return false;
    }
    // Compared as absolute paths, so that a relative and an absolute spelling of the database
    // count as the same file.
    const bool isDataBase = QFileInfo(path).absoluteFilePath() == QFileInfo(mDataBaseFilePath).absoluteFilePath();
    // The end of the chain. A database that is already at the latest version needs nothing done;
    // any other store that has reached it is moved over the database.
    if (latest->objectModel()->isConfigurationCompatibleWithStoreMetadata(QString(), metadata))
        return isDataBase || replaceDataBaseWithStoreAtPath(path);

    const KDManagedObjectModelWrapperRef source = mObjectModelManager->latestModelMatchingMetadata(metadata);
    // The one failure that sets the caller's error, which lets the caller tell an unknown model
    // version from a failed step.
    if (!source) {
        KU_LOG_ERROR(KDLogModule, QStringLiteral("Could not find source managed object model"));
        kpSetError(error, KPError(KDErrorDomain, KDErrorCodeOutdatedModelVersion, {}));
        return false;
    }
    // The chain never touches the database: it starts from a copy in the migration folder.
    QString storePath = path;
    // True on the first call, for the database. A recursive call passes a store that lies in the
    // migration folder, which is used directly instead of being copied again.
    if (QFileInfo(path).absolutePath() != QFileInfo(mMigrationFolderPath).absoluteFilePath() &&
        !makeWorkingCopy(*source, path, &storePath))
        return false;
    const qint64 sourceVersion = source->version();
    KU_LOG_INFO(KDLogModule, kpFormat("Grading up from version %ld", long(sourceVersion)));

    KDManagedObjectModelWrapperRef target;
    KPMappingModelRef mapping;
    bool mapped = false;
    // Example with shipped mappings 3 to 5 and 7 to 9 and latest version 10: a store at 3 goes to
    // 5 by the first mapping; none starts at 5, so an inferred mapping leads to 7; the second
    // mapping leads to 9, and an inferred one to 10.
    if (const KDMappingModelWrapperRef shipped =
            mMappingModelManager->furthestReachingMappingModelForVersion(quint64(sourceVersion))) {
        mapped = true;
        target = mObjectModelManager->modelWithVersion(qint64(shipped->targetVersion()));
        if (target) {
            KPError bindError;
            // Ties the shipped mapping to the two loaded models. If that fails, the migration
            // ends; an inferred mapping is not tried in its place, since it would skip whatever
            // the shipped one does with the data.
            mapping = shipped->mappingModelForModels(source->objectModel(), target->objectModel(), &bindError);
            if (!mapping) {
                KU_LOG_ERROR(KDLogModule, kpFormat("Could not migrate store from url %@ to url %@ because of error: %@",
                                                   QUrl::fromLocalFile(storePath).toString(),
                                                   QUrl::fromLocalFile(intermediateStorePath(true, sourceVersion, target->version())).toString(),
                                                   bindError.description()));
                return false;
            }
        }
    } else {
        // Stops at the version where a later shipped mapping starts, because an inferred jump
        // straight to the latest version would pass that mapping by.
        const KDMappingModelWrapperRef next = mMappingModelManager->anyMappingModelWithSourceVersionGreaterThan(quint64(sourceVersion));
        target = next ? mObjectModelManager->modelWithVersion(qint64(next->sourceVersion())) : latest;
    }
    // Catches a target model that was not found and also guards the recursion: each step must
    // raise the version, or the chain could go round without end.
    if (!target || target->version() <= sourceVersion) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not find a model to migrate to from version %ld", long(sourceVersion)));
        return false;
    }
    const qint64 targetVersion = target->version();
    if (!mapped) {
        KPError inferError;
        mapping = KPMappingModel::inferredMappingModelForSourceModel(source->objectModel(), target->objectModel(), &inferError);
        if (!mapping) {
            KU_LOG_ERROR(KDLogModule, kpFormat("Could not create inferred mapping model from version %ld to version %ld because of "
                                               "error: %@",
                                               long(sourceVersion), long(targetVersion), inferError.description()));
            return false;
        }
    }

    const QString intermediate = intermediateStorePath(mapped, sourceVersion, targetVersion);
    QString reason;
    // Clears what an interrupted run of this same step left behind, so that the step writes into a
    // fresh file.
    if (!kdRemoveMigrationStore(intermediate, &reason)) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Can't migrate, because file at path %@ couldn't be removed: %@", intermediate, reason));
        return false;
    }

    KU_LOG_INFO(KDLogModule, kpFormat("Performing pre migrations from model version %ld to version %ld", long(sourceVersion),
                                      long(targetVersion)));
    const KDMigrationStageClock preClock;
    // Changes storePath in place, which is the working copy or the previous step's output. It has
    // to run before the mapping, while the data still has the form of the source model.
    if (!performPreMigrationsForSourceModel(*source, *target, storePath))
        return false;
    KU_LOG_INFO(KDLogModule, kpFormat("Pre migration from model version %ld to version %ld took %@", long(sourceVersion),
                                      long(targetVersion), preClock.elapsed()));

    KU_LOG_INFO(KDLogModule, kpFormat("Performing migrations from model version %ld to version %ld", long(sourceVersion),
                                      long(targetVersion)));
    const KDMigrationStageClock migrationClock;
    // The caller's error is not passed on, as it is kept for the unmatched store; a failed mapping
    // shows in the log and in the false result.
    if (!migrateSourceModel(source->objectModel(), target->objectModel(), storePath, intermediate, mapping))
        return false;
    KU_LOG_INFO(KDLogModule, kpFormat("Migration from model version %ld to version %ld took %@", long(sourceVersion),
                                      long(targetVersion), migrationClock.elapsed()));

    KU_LOG_INFO(KDLogModule, kpFormat("Performing post migrations from model version %ld to version %ld", long(sourceVersion),
                                      long(targetVersion)));
    const KDMigrationStageClock postClock;
    // Works on the new store, which now has the form of the target model.
    if (!performPostMigrationsForSourceModel(*source, *target, intermediate))
        return false;
    KU_LOG_INFO(KDLogModule, kpFormat("Post migration from model version %ld to version %ld took %@", long(sourceVersion),
                                      long(targetVersion), postClock.elapsed()));
    return migrateStoreAtPath(intermediate, error);
}

bool KDMigrationManager::moveAsideFileAtPath(const QString& path, KPError* error)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    // Checked first because listing a missing folder gives an empty list, which would look like a
    // folder without rival names.
    if (!folder.exists()) {
        const QString reason = kpFormat("Could not get contents of directory %@ because of error %@", folder.path(),
                                        QStringLiteral("No such file or directory"));
        KU_LOG_ERROR(KDLogModule, reason);
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, reason));
        return false;
    }
    // Hidden entries count as rivals too: rename replaces an existing file without a word, so the
    // new name must avoid everything in the folder.
    const QString aside = folder.filePath(KUStringUnique::uniqueStringWithRivals(info.fileName(), folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)));
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        const QString reason =
            kpFormat("Could not move file at path %@ to path %@ because of error %@", path, aside, kdSystemErrorText());
        KU_LOG_ERROR(KDLogModule, reason);
        kpSetError(error, kpStoreError(KPFileWriteUnknownError, reason));
        return false;
    }
    return true;
}

bool KDMigrationManager::migrateSourceModel(const KPManagedObjectModelRef& sourceModel, const KPManagedObjectModelRef& targetModel,
                                            const QString& sourceStorePath, const QString& targetStorePath,
                                            const KPMappingModelRef& mappingModel, KPError* error)
{
    // The chain has removed an old target before it gets here; a direct caller's existing file is
    // renamed, not overwritten.
    if (QFileInfo::exists(targetStorePath) && !moveAsideFileAtPath(targetStorePath, error))
        return false;
    // The platform's manager and everything it loaded go when the step ends.
    KPMigrationManager manager(sourceModel, targetModel);
    KPError migrationError;
    if (!manager.migrateStoreFromPath(sourceStorePath, KPSQLiteStoreType, {}, mappingModel, targetStorePath,
                                      KPSQLiteStoreType, {}, &migrationError)) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not migrate store from url %@ to url %@ because of error: %@",
                                           QUrl::fromLocalFile(sourceStorePath).toString(),
                                           QUrl::fromLocalFile(targetStorePath).toString(), migrationError.description()));
        kpSetError(error, migrationError);
        return false;
    }
    return true;
}

bool KDMigrationManager::performPreMigrationsForSourceModel(const KDManagedObjectModelWrapper& sourceModel,
                                                            const KDManagedObjectModelWrapper& targetModel,
                                                            const QString& databasePath)
{
    return performPass(true, sourceModel, targetModel, databasePath);
}

bool KDMigrationManager::performPostMigrationsForSourceModel(const KDManagedObjectModelWrapper& sourceModel,
                                                             const KDManagedObjectModelWrapper& targetModel,
                                                             const QString& databasePath)
{
    return performPass(false, sourceModel, targetModel, databasePath);
}

bool KDMigrationManager::performPass(bool pre, const KDManagedObjectModelWrapper& sourceModel,
                                     const KDManagedObjectModelWrapper& targetModel, const QString& databasePath)
{
    const qint64 sourceVersion = sourceModel.version();
    const qint64 targetVersion = targetModel.version();
    const KPClassRegistry& registry = KPClassRegistry::shared();
    // Steps are found in the class registry by name ending and base class, so a new step has to be
    // registered but is listed nowhere here.
    const QStringList names = registry.classNames(
        {{}, pre ? QStringLiteral("PreMigration") : QStringLiteral("PostMigration"),
         pre ? KDPreMigration::staticClassName() : KDPostMigration::staticClassName()});
    // The model must fit the store as it is now: the source model before the mapping, the target
    // model after it. With the wrong one the manager would need a migration, which a pass manager
    // refuses. Declared outside the try, it outlives the context and the transaction even when a
    // step throws.
    std::unique_ptr<KDModelManager> manager =
        KDModelManager::migrationPassManager(databasePath, pre ? sourceModel.path() : targetModel.path());
    try {
        // Throws when the store could not be opened, since the manager then has no coordinator;
        // the catch below turns that into false.
        const KDManagedObjectContextRef context = manager->registerNewManagedObjectContextWithName(QStringLiteral("main"));
        const KDManagedObjectTransactionRef transaction =
            context->beginTransactionWithName(pre ? QStringLiteral("preMigration") : QStringLiteral("postMigration"));
        for (const QString& name : names) {
            if (pre) {
                const auto step = registry.create<KDPreMigration>(name);
                // The target version is excluded. A step of version 5 is left out from 3 to 5 and
                // runs from 5 to 7, so consecutive ranges do not overlap and no record of finished
                // pre-migration steps is needed.
                if (step && step->sourceVersion() >= sourceVersion && step->sourceVersion() < targetVersion)
                    step->migrateWithContext(*context);
                continue;
            }
            // The post-migration range includes both ends, so a step of version 5 fits both 3 to 5
            // and 5 to 7. This list keeps it from running a second time.
            if (mExecutedPostMigrationClassNames.contains(name))
                continue;
            const auto step = registry.create<KDPostMigration>(name);
            if (step && step->sourceVersion() >= sourceVersion && step->sourceVersion() <= targetVersion) {
                step->migrateWithContext(*context);
                mExecutedPostMigrationClassNames.append(name);
            }
        }
        context->endTransaction(transaction);
        // Changes still in the context after the transaction has ended mean that they were not
        // saved.
        const bool saved = !context->hasChanges();
        manager->deregisterManagedObjectContext(context);
        if (!saved) {
            KU_LOG_ERROR(KDLogModule, kpFormat("The %@ migration steps could not save the store at path %@",
                                               pre ? QStringLiteral("pre") : QStringLiteral("post"), databasePath));
            return false;
        }
    } catch (const KPException& exception) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not run the %@ migration steps on the store at path %@: %@",
                                           pre ? QStringLiteral("pre") : QStringLiteral("post"), databasePath,
                                           exception.reason()));
        return false;
    }
    return true;
}
