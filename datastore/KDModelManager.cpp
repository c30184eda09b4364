/*
 * Opens one library's store and hands out the contexts that work on it. Setup holds mSetupLock
 * while it checks integrity, loads the model, reads the metadata, migrates an older store and adds
 * it to a coordinator; without a coordinator no context can be registered. Saves of observed
 * contexts are queued and merged into the other registered contexts, normally on the main thread,
 * while a saving background thread waits for its own merge. A manager made for a migration pass
 * takes the same way through setup, but without backups or windows, and it refuses to migrate
 * again.
 */
#include "datastore/KDModelManager.h"

#include "datastore/KDBackupDestinationsManager.h"
#include "datastore/KDBackupManager.h"
#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDMigrationManager.h"
#include "datastore/KDMigrationPanelController.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "logging/KULogger.h"
#include "platform/core/KPValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <chrono>

KP_REGISTER_ABSTRACT_CLASS(KDModelManager, KPObject);

#ifndef KORVANE_PRODUCT_DOWNLOAD_URL
#define KORVANE_PRODUCT_DOWNLOAD_URL ""
#endif

// The last words of the incompatible-version message: the product's download page, a setting.
static QString kdProductDownloadURL()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("productDownloadURL"), QStringLiteral(KORVANE_PRODUCT_DOWNLOAD_URL)}});
    return defaults.stringForKey(QStringLiteral("productDownloadURL"));
}

// One save on its way to the other contexts. started claims it for one merge pass, merged releases
// the thread that waits for it; both are read and written under mMergeLock.
struct KDPendingMerge
{
    KPNotification notification;
    bool started = false;
    bool merged = false;
};

KDModelManager::KDModelManager(const QString& dataBasePath, const QString& modelPath, bool setUp)
    : mDataBasePath(dataBasePath), mModelPath(modelPath)
{
    // Made before setup, which needs the backup manager for the integrity check and for the
    // migration backup and hands it the opened coordinator.
    mBackupManager = std::make_unique<KDBackupManager>(dataBasePath, backupFolderPath(), modelPath);
    mBackupDestinationsManager = std::make_unique<KDBackupDestinationsManager>(backupFolderPath());
    if (setUp)
        setupPersistentStoreCoordinator();
}

// No backups and no destinations inside a migration: the migration's own store is a step file.
KDModelManager::KDModelManager(MigrationPassTag, const QString& storePath, const QString& modelPath)
    : mDataBasePath(storePath), mModelPath(modelPath), mMigrationPass(true)
{
}

KDModelManager::~KDModelManager()
{
    // The observers capture this, so they have to go before the object does. They are taken out
    // under the lock but removed outside it, because removing can wait for an observer that needs
    // the registry.
    std::map<const KDManagedObjectContext*, KPNotificationCenter::Token> observers;
    {
        std::lock_guard guard(mRegistryLock);
        observers.swap(mSaveObservers);
    }
    for (const auto& [context, token] : observers)
        KPNotificationCenter::defaultCenter().removeObserver(token);
}

// Returns a manager even when the store could not be opened; the caller learns of that when
// registering a context throws.
std::unique_ptr<KDModelManager> KDModelManager::migrationPassManager(const QString& storePath, const QString& modelPath)
{
    std::unique_ptr<KDModelManager> manager(new KDModelManager(MigrationPassTag{}, storePath, modelPath));
    manager->setupPersistentStoreCoordinator();
    return manager;
}

// Beside the database: "/data/Library.db" gives "/data/Backup".
QString KDModelManager::backupFolderPath() const
{
    return QFileInfo(mDataBasePath).dir().filePath(QStringLiteral("Backup"));
}

// Without a backup manager, as in a migration pass, nothing is checked and the null error lets
// setup go on.
KPError KDModelManager::verifyDatabaseIntegrity()
{
    return mBackupManager ? mBackupManager->verifyDatabaseIntegrity(mBackupManager->integrityCheckAtOpen()) : KPError();
}

void KDModelManager::persistentStoreCoordinatorDidOpen(const KPPersistentStoreCoordinatorRef& coordinator)
{
    if (mBackupManager)
        mBackupManager->setPersistentStoreCoordinator(coordinator);
}

// Beside the database and so normally on its volume, which KDMigrationManager needs to rename the
// finished store over the database.
QString KDModelManager::migrationFolderPath() const
{
    return QFileInfo(mDataBasePath).dir().filePath(QStringLiteral("Migrations"));
}

std::shared_ptr<KDMigrationPanelController> KDModelManager::migrationPanelController() const
{
    std::lock_guard guard(mSetupLock);
    return mMigrationPanelController;
}

KPManagedObjectModelRef KDModelManager::managedObjectModel()
{
    // setupPersistentStoreCoordinator calls this with mSetupLock held, so the lock must be one
    // that a thread can take again.
    std::lock_guard guard(mSetupLock);
    // Only a loaded model is kept; after a failure the next call tries again.
    if (mModel)
        return mModel;
    if (!mModelPath.isEmpty()) {
        try {
            // A model folder stands for its latest version.
            if (QFileInfo(mModelPath).isDir()) {
                if (const KDManagedObjectModelWrapperRef latest = KDObjectModelManager(mModelPath).latestModel())
                    mModel = latest->objectModel();
            } else {
                mModel = KPManagedObjectModel::modelWithContentsOfFile(mModelPath);
            }
        } catch (const KPException&) {
            mModel = nullptr;
        }
        if (!mModel)
            KU_LOG_ERROR(KDLogModule, kpFormat("Could'nt load model at path %@", mModelPath));
    }
    // Reached without a model path and also when the model at the path did not load, so a bad path
    // is logged but need not stop setup.
    if (!mModel) {
        try {
            mModel = KPManagedObjectModel::latestInstalledModel();
        } catch (const KPException& exception) {
            KU_LOG_ERROR(KDLogModule, kpFormat("Exception raised: %@", exception.reason()));
        }
    }
    return mModel;
}

// False means that the delegate refused the library without a window; mSetupError then holds the
// reason for whoever asked for the library. mSetupLock guards that field and is held by setup
// whenever this runs.
bool KDModelManager::runLoadFailedWindow(const QString& title, const QString& message, const QString& reason)
{
    // A pass's store is the migration's own file: the migration's panel tells the user.
    if (mMigrationPass)
        return true;
    if (KDUserInterfaceDelegate::shared()->runDatabaseLoadFailedWindow(title, message, this) !=
        KDUserInterfaceDelegate::LibraryRefusedWithoutWindow)
        return true;
    const QString text = kpFormat("The library \"%@\" (%@) was not opened and nothing in it was changed: %@",
                                  kdLibraryName(mDataBasePath), mDataBasePath, reason);
    KU_LOG_ERROR(KDLogModule, text);
    mSetupError = KPError(KDErrorDomain, KDErrorCodeCorruptDatabase,
                          {{KPLocalizedDescriptionKey, text}, {KPLocalizedFailureReasonErrorKey, reason}, {KPFilePathErrorKey, mDataBasePath}});
    return false;
}

KPError KDModelManager::setupError() const
{
    std::lock_guard guard(mSetupLock);
    return mSetupError;
}

QVariantMap KDModelManager::readStoreMetadata(KPError* error)
{
    return KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, mDataBasePath, error);
}

bool KDModelManager::addPersistentStore(KPPersistentStoreCoordinator& coordinator, KPError* error)
{
    return coordinator.addPersistentStoreWithType(KPSQLiteStoreType, QString(), mDataBasePath, {}, error) != nullptr;
}

// True means that the store is only unavailable and that this has been reported, so setup stops.
// Setup asks this before it calls a store corrupt, so that a library that is merely locked does
// not bring up the offer to restore a backup.
bool KDModelManager::reportUnavailableLibrary(const KPError& error)
{
    if (!kdIsStoreUnavailableAtOpen(error))
        return false;
    KU_LOG_ERROR(KDLogModule, kpFormat("Could not open the library at %@: %@", mDataBasePath, error.description()));
    const QString library = kdLibraryName(mDataBasePath);
    if (mMigrationPass)
        return true;
    if (kdIsBusyStoreError(error)) {
        KDUserInterfaceDelegate::shared()->runLibraryUnavailableAlert(
            QStringLiteral("Library busy"),
            kpFormat("The library \"%@\" (%@) is busy: another connection is writing to it. Nothing was changed; please "
                     "open it again in a moment.",
                     library, mDataBasePath));
    } else {
        KDUserInterfaceDelegate::shared()->runLibraryUnavailableAlert(
            QStringLiteral("Library in use"),
            kpFormat("The library \"%@\" (%@) is in use by another program. Quit that program, or open another library.",
                     library, mDataBasePath));
    }
    return true;
}

// Runs inside setup with mSetupLock held, so other threads asking for the model, the coordinator
// or the panel wait until the migration is over.
bool KDModelManager::migratePersistentStore(const QVariantMap& metadata)
{
    const QString url = QUrl::fromLocalFile(mDataBasePath).toString();
    const QString app = kdApplicationName();
    KU_LOG_INFO(KDLogModule, QStringLiteral("Model instance version not up to date, requiring migration"));
    if (mMigrationPass) {
        // A pass opens a store of its own model's version; another migration inside the
        // migration would have no end. The migration that opened it reports the failure.
        KU_LOG_ERROR(KDLogModule, kpFormat("The store at %@ does not match the model %@ of its migration step", url, mModelPath));
        return false;
    }
    // A new object for each migration, so its list of finished post-migration steps starts empty.
    KDMigrationManager migration(migrationFolderPath(), mDataBasePath, mModelPath);
    mMigrationPanelController = std::make_shared<KDMigrationPanelController>();
    if (!migration.canUpdateModelWithMetadata(metadata)) {
        KU_LOG_ERROR(KDLogModule,
                     kpFormat("Could not update model instance at path %@ with metadata %@", url, kpDescription(metadata)));
        if (!runLoadFailedWindow(kpFormat("Incompatible %@ Library Version", app),
                                 kpFormat("It seems your %@ Library was created with a newer version of %@.\nPlease make sure you "
                                          "delete all older versions of %@ and download the latest version from ",
                                          app, app, app) +
                                     kdProductDownloadURL(),
                                 QStringLiteral("it was written by a newer version of %1").arg(app)))
            return false;
    }
    // Shown before the backup, so that it covers the backup's time as well. At exactly 2000000
    // bytes the panel stays hidden, and the later page changes are then only recorded in the
    // controller.
    if (QFileInfo(mDataBasePath).size() > 2000000)
        mMigrationPanelController->showPanel();
    // No migration without the "migration" backup: the store stays closed and as it was.
    KPError backupError;
    if (mBackupManager && !mBackupManager->backupDataModelWithBackupType(KDBackupTypeMigration, &backupError)) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not migrate persistent store with url %@: the migration backup failed: %@", url,
                                           backupError.localizedDescription()));
        mMigrationPanelController->showFailure();
        return false;
    }
    KPError migrationError;
    // The delegate decides how the work is run and passes its result back. The work refers to
    // local variables here, so it must have ended when runMigration returns.
    const bool migrated = KDUserInterfaceDelegate::shared()->runMigration(mMigrationPanelController.get(), [&] {
        return migration.progressivelyMigrateURL(QUrl::fromLocalFile(mDataBasePath), &migrationError);
    });
    if (!migrated) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could migrate persistent store with url %@ because of error: %@, %@", url,
                                           migrationError.description(), kpDescription(migrationError.userInfo())));
        mMigrationPanelController->showFailure();
        return false;
    }
    KU_LOG_INFO(KDLogModule, QStringLiteral("Migration successful"));
    const QString folder = migration.migrationFolderPath();
    // The folder holds the working copy and the stores of the steps. The database has been
    // replaced by now, so a failure to clean up is only logged; a later migration removes old
    // files of the names it needs.
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
        KU_LOG_ERROR(KDLogModule, kpFormat("Failed to remove migrations folder: %@ because of error: %@", folder,
                                           QStringLiteral("the folder could not be removed completely")));
    mMigrationPanelController->showSuccess();
    return true;
}

// Returns the open coordinator, or null when the library stays closed. A failed attempt stores no
// coordinator, so the next call goes through all the steps again.
KPPersistentStoreCoordinatorRef KDModelManager::setupPersistentStoreCoordinator()
{
    std::lock_guard guard(mSetupLock);
    if (mCoordinator)
        return mCoordinator;
    const QString url = QUrl::fromLocalFile(mDataBasePath).toString();
    // Noted before adding the store can create the file. A new library has no metadata to read and
    // nothing to migrate, so that part is left out for it.
    const bool existed = QFileInfo::exists(mDataBasePath);
    const QString app = kdApplicationName();
    const QString corruptTitle = QStringLiteral("Database corrupt");
    const QString corruptMessage = kpFormat("It seems your %@ Library is corrupt.\nYou can select a backup from the list "
                                            "below and restore the database to the selected version.",
                                            app);
    // Comes before the model and the migration, so that damage is found before anything is done to
    // the store.
    const KPError integrity = verifyDatabaseIntegrity();
    if (reportUnavailableLibrary(integrity))
        return nullptr;
    if (!integrity.isNull()) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Database corrupt: %@", integrity.description()));
        if (!runLoadFailedWindow(corruptTitle, corruptMessage,
                                 kpFormat("its integrity check failed: %@", integrity.localizedFailureReason())))
            return nullptr;
    }
    // Needed before the metadata, which is compared with it to decide on a migration.
    KPManagedObjectModelRef model = managedObjectModel();
    if (!model) {
        KU_LOG_ERROR(KDLogModule, QStringLiteral("No object model could be loaded"));
        return nullptr;
    }
    if (existed) {
        KPError metadataError;
        const QVariantMap metadata = readStoreMetadata(&metadataError);
        if (reportUnavailableLibrary(metadataError))
            return nullptr;
        if (!metadataError.isNull()) {
            KU_LOG_ERROR(KDLogModule, kpFormat("Could not load metadata for persistent store with url %@ because of error: %@, %@",
                                               url, metadataError.description(), kpDescription(metadataError.userInfo())));
            runLoadFailedWindow(corruptTitle, corruptMessage,
                                kpFormat("its metadata could not be read: %@", metadataError.localizedFailureReason()));
            // The window's ways out end the process; a store that cannot be read stays closed.
            return nullptr;
        }
        // A successful migration leaves the store at the latest version. For a model folder that
        // is the version managedObjectModel has loaded, so the same model serves below without
        // loading it again.
        if (!model->isConfigurationCompatibleWithStoreMetadata(QString(), metadata) && !migratePersistentStore(metadata))
            return nullptr;
    }
    auto coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    KPError addError;
    if (!addPersistentStore(*coordinator, &addError)) {
        if (reportUnavailableLibrary(addError))
            return nullptr;
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not add persistent store with url %@ because of error: %@, %@", url,
                                           addError.description(), kpDescription(addError.userInfo())));
        if (!mMigrationPass)
            KDUserInterfaceDelegate::shared()->presentError(addError);
        runLoadFailedWindow(corruptTitle, corruptMessage, kpFormat("it could not be opened: %@", addError.localizedDescription()));
        // Without a store nothing could be saved: keep no coordinator, so that registrations
        // fail at once instead of running storeless.
        return nullptr;
    }
    // The backup manager gets the coordinator before other threads can see it, as mSetupLock is
    // still held.
    persistentStoreCoordinatorDidOpen(coordinator);
    mCoordinator = coordinator;
    return mCoordinator;
}

KPPersistentStoreCoordinatorRef KDModelManager::persistentStoreCoordinator() const
{
    std::lock_guard guard(mSetupLock);
    return mCoordinator;
}

// Returns a copy, so that the caller can go through the contexts without holding the registry
// lock.
QMap<QString, KDManagedObjectContextRef> KDModelManager::managedObjectContexts() const
{
    std::lock_guard guard(mRegistryLock);
    return mContexts;
}

// The oldest save that is not fully merged; its merge may already be running, since an entry
// leaves the queue only at the end of its merge.
std::optional<KPNotification> KDModelManager::pendingMergeNotification() const
{
    std::lock_guard guard(mMergeLock);
    if (mPendingMerges.empty())
        return std::nullopt;
    return mPendingMerges.front()->notification;
}

// The callers hold mRegistryLock, and persistentStoreCoordinator takes mSetupLock. The order is
// therefore registry before setup: code that holds mSetupLock must never wait for the registry.
KDManagedObjectContextRef KDModelManager::makeContext(bool unsaveable, const QString& name)
{
    KDManagedObjectContextRef context = unsaveable ? std::make_shared<KDUnsaveableManagedObjectContext>(name, this)
                                                   : std::make_shared<KDManagedObjectContext>(name, this);
    context->setPersistentStoreCoordinator(persistentStoreCoordinator());
    context->setUndoManager(nullptr);
    if (unsaveable) {
        context->setMergePolicy(KPRollbackMergePolicy);
    } else {
        context->setMergePolicy(KPErrorMergePolicy);
        context->setConflictMergePolicy(KPMergeByPropertyObjectTrumpMergePolicy);
    }
    return context;
}

// Called with mRegistryLock held. The map does not own the context; the pointer only serves to
// find the token again when the context is deregistered.
void KDModelManager::observeSaves(const KDManagedObjectContextRef& context)
{
    mSaveObservers[context.get()] = KPNotificationCenter::defaultCenter().addObserver(
        KPManagedObjectContextDidSaveNotification, context.get(),
        [this](const KPNotification& notification) { managedObjectContextDidSaveOnBackgroundThread(notification); });
}

KDManagedObjectContextRef KDModelManager::registerNewManagedObjectContextWithName(const QString& name)
{
    std::lock_guard guard(mRegistryLock);
    if (name.isNull())
        throw KPException(KPInvalidArgumentException, QStringLiteral("Context name must not be nil"));
    if (!persistentStoreCoordinator())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Persistent store coordinator must not be nil"));
    if (mContexts.contains(name))
        throw KPException(KPInvalidArgumentException, QStringLiteral("Name of main context must be unique"));
    KDManagedObjectContextRef context = makeContext(false, name);
    mContexts.insert(name, context);
    observeSaves(context);
    return context;
}

// The context is observed but not put in mContexts. Its saves reach the registered contexts, while
// it receives no merges itself, is left out of flushAllContexts and may share its name with
// others.
KDManagedObjectContextRef KDModelManager::registerNewBackgroundManagedObjectContextWithName(const QString& name)
{
    std::lock_guard guard(mRegistryLock);
    if (name.isNull())
        throw KPException(KPInvalidArgumentException, QStringLiteral("Context name must not be nil"));
    if (!persistentStoreCoordinator())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("Persistent store coordinator must not be nil"));
    KDManagedObjectContextRef context = makeContext(false, name);
    observeSaves(context);
    return context;
}

// Registered, so that it receives the saves of the others, but not observed. Unlike the other two
// registrations it answers a null or taken name, or a missing coordinator, with null instead of an
// exception.
KDManagedObjectContextRef KDModelManager::registerNewUnsaveableManagedObjectContextWithName(const QString& name)
{
    std::lock_guard guard(mRegistryLock);
    if (name.isNull() || !persistentStoreCoordinator() || mContexts.contains(name))
        return nullptr;
    KDManagedObjectContextRef context = makeContext(true, name);
    mContexts.insert(name, context);
    return context;
}

KDManagedObjectContextRef KDModelManager::managedObjectContextWithName(const QString& name)
{
    if (name.isNull())
        throw KPException(KPInvalidArgumentException, QStringLiteral("name must not be nil"));
    std::lock_guard guard(mRegistryLock);
    // An unknown name gives null; only a null name throws.
    return mContexts.value(name);
}

// A null context is ignored, and a second call for the same context finds no entry and changes
// nothing.
void KDModelManager::deregisterManagedObjectContext(const KDManagedObjectContextRef& context)
{
    if (!context)
        return;
    std::optional<KPNotificationCenter::Token> token;
    {
        std::lock_guard guard(mRegistryLock);
        // By identity: a background context named like a registered one leaves that one in place.
        auto it = mContexts.find(context->name());
        if (it != mContexts.end() && it.value() == context)
            mContexts.erase(it);
        auto observer = mSaveObservers.find(context.get());
        if (observer != mSaveObservers.end()) {
            token = observer->second;
            mSaveObservers.erase(observer);
        }
    }
    // Outside the registry lock: removing waits for a save observer that is running, and that
    // one may be waiting for a merge that needs the registry.
    if (token)
        KPNotificationCenter::defaultCenter().removeObserver(*token);
}

// Runs on the thread that saved. The save is queued before any merging, so that the saves are
// merged in the order in which they arrived, whichever thread does it.
void KDModelManager::managedObjectContextDidSaveOnBackgroundThread(const KPNotification& notification)
{
    auto merge = std::make_shared<KDPendingMerge>();
    merge->notification = notification;
    {
        std::lock_guard guard(mMergeLock);
        mPendingMerges.push_back(merge);
    }
    if (KPMainThread::isMainThread()) {
        // Works through the whole queue, so saves that other threads queued earlier are merged
        // before this one.
        mergeChangesBetweenAllContextsMainThread();
        return;
    }
    if (!KPMainThread::perform([this] { mergeChangesBetweenAllContextsMainThread(); })) {
        // No application object, hence no main event loop to merge: merge here rather than wait
        // for ever.
        mergePendingSaves();
        return;
    }
    // A main thread waiting for the flush lock or a context lock merges between its polls.
    KDFlushLock::wakeMain();
    // The save returns only after the other contexts have been given it. The local pointer keeps
    // the entry alive after the merging thread has taken it out of the queue.
    waitUntilMerged(*merge);
}

// Waits until the queue is empty, saves of other threads included. The wait merges nothing itself,
// so on the thread that is to do the merging it would not end.
void KDModelManager::waitUntilMerged()
{
    std::unique_lock guard(mMergeLock);
    while (!mPendingMerges.empty())
        mMerged.wait_for(guard, std::chrono::milliseconds(10));
}

// Looks at its own entry only, so later saves of other threads do not prolong the wait.
void KDModelManager::waitUntilMerged(const KDPendingMerge& merge)
{
    std::unique_lock guard(mMergeLock);
    while (!merge.merged)
        mMerged.wait_for(guard, std::chrono::milliseconds(10));
}

void KDModelManager::mergeChangesBetweenAllContextsMainThread()
{
    if (!KPMainThread::isMainThread())
        throw KPException(KPInternalInconsistencyException, QStringLiteral("only allowed on main thread"));
    mergePendingSaves();
}

void KDModelManager::mergePendingSaves()
{
    // Passes in order of the saves; a pass that runs again inside a merge (an observer that
    // waits for a lock) goes on with the next save.
    std::lock_guard run(mMergeRunLock);
    for (;;) {
        std::shared_ptr<KDPendingMerge> merge;
        {
            std::lock_guard guard(mMergeLock);
            // Example: saves A and B are queued, and an observer in A's merge starts a second
            // pass. That pass skips A, which is started, merges B and returns; the outer pass then
            // finds nothing left. The run lock must let its own thread in again for this.
            for (const auto& pending : mPendingMerges)
                if (!pending->started) {
                    merge = pending;
                    break;
                }
            if (!merge)
                return;
            merge->started = true;
        }
        // Done in a destructor so that the waiting thread is released even when the merge throws;
        // otherwise it would wait for ever.
        struct Finish
        {
            KDModelManager& manager;
            const std::shared_ptr<KDPendingMerge>& merge;
            ~Finish()
            {
                {
                    std::lock_guard guard(manager.mMergeLock);
                    merge->merged = true;
                    // In the same locked section as the flag, so both forms of waitUntilMerged see
                    // the save as finished at the same moment.
                    std::erase(manager.mPendingMerges, merge);
                }
                // All are woken, because several threads may be waiting, each for a different
                // save.
                manager.mMerged.notify_all();
            }
        } finish{*this, merge};
        mergeChangesBetweenAllContexts(merge->notification);
    }
}

void KDModelManager::mergeChangesBetweenAllContexts(const KPNotification& notification)
{
    // Collected under the registry lock but merged without it, since a merge may wait for code
    // that needs the registry. The references keep the contexts alive if they are deregistered
    // meanwhile. The context that saved is left out, as it has its own changes.
    QList<KDManagedObjectContextRef> receivers;
    {
        std::lock_guard guard(mRegistryLock);
        for (const KDManagedObjectContextRef& context : mContexts)
            if (context.get() != notification.object)
                receivers.append(context);
    }
    // Queued everywhere first, so that each context receives the saves in their order even when
    // its holder merges them; merged now wherever no other thread holds the lock.
    for (const KDManagedObjectContextRef& context : receivers)
        context->enqueueMerge(notification);
    for (const KDManagedObjectContextRef& context : receivers)
        context->mergeQueuedChangesIfFree();
}

// Flushes the registered contexts in the order of their names, as QMap sorts by key, and stops at
// the first failure; contexts flushed before it stay flushed.
bool KDModelManager::flushAllContexts(KPError* error)
{
    // A copy: a flush may wait for the flush lock, whose holder waits for a merge that reads the
    // registry.
    const QMap<QString, KDManagedObjectContextRef> contexts = managedObjectContexts();
    for (const KDManagedObjectContextRef& context : contexts) {
        if (dynamic_cast<KDUnsaveableManagedObjectContext*>(context.get()))
            continue;
        KPError failure;
        {
            context->lock();
            // Gives the lock back on leaving the block, also when flush throws, so the failure
            // below is handled with the context free again.
            KDContextUnlockOnExit release{*context};
            failure = context->flush();
        }
        if (!failure.isNull()) {
            kpSetError(error, failure);
            return false;
        }
    }
    return true;
}
