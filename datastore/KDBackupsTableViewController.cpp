/*
 * Lists the backup zips in the rotation folders beside the database, keeps the selection as
 * indexes into that list, and puts a selected backup in the place of the live database. Reloading
 * the list drops the selection, so the alert handlers act first and reload afterwards. A restore
 * flushes, stops the mirror passes, makes a "pre restore" backup, extracts and checks the member
 * under a temporary name and renames it over the old file. Restore and new library both leave an
 * open store's coordinator locked for the restart.
 */
#include "datastore/KDBackupsTableViewController.h"

#include "datastore/KDBackupArchive.h"
#include "datastore/KDBackupDestinationsManager.h"
#include "datastore/KDBackupManager.h"
#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDModelManager.h"
#include "datastore/KDObjectModelManager.h"
#include "datastore/KDUserInterfaceDelegate.h"
#include "extensions/files/KUApplicationExtensions.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>

KP_REGISTER_ABSTRACT_CLASS(KDBackupsTableViewController, KPObject);

namespace {

// One hook for the whole process, built on first use; while it is empty, relaunch() restarts the
// application itself.
std::function<bool()>& kdBackupsRelaunchHook()
{
    static std::function<bool()> hook;
    return hook;
}

KPError kdRestoreError(const QString& reason, const QString& path)
{
    return kpStoreError(KPFileWriteUnknownError, reason, {{KPFilePathErrorKey, path}});
}

} // namespace

KDBackupsTableViewController::KDBackupsTableViewController(KDModelManager* modelManager) : mModelManager(modelManager)
{
    loadBackups();
}

KDBackupsTableViewController::~KDBackupsTableViewController()
{
    // Gives back the one lock that holdCoordinator left; null when no open store was replaced or
    // removed.
    if (mHeldCoordinator)
        mHeldCoordinator->unlock();
}

void KDBackupsTableViewController::setRelaunchHook(std::function<bool()> hook)
{
    kdBackupsRelaunchHook() = std::move(hook);
}

bool KDBackupsTableViewController::relaunch()
{
    if (const auto& hook = kdBackupsRelaunchHook())
        return hook();
    return KUApplicationExtensions::relaunchApplication();
}

QString KDBackupsTableViewController::backupFolderPath() const
{
    // Derived from the database's folder, not its name: /data/a.db gives /data/Backup.
    return QFileInfo(mModelManager->dataBasePath()).dir().filePath(QStringLiteral("Backup"));
}

QList<KDBackupItemRef> KDBackupsTableViewController::indexContentsOfDirectoryAtPath(const QString& path)
{
    QList<KDBackupItemRef> items;
    // A missing folder lists as empty, so a library without backups simply shows no rows.
    for (const QString& name : QDir(path).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (name.endsWith(QStringLiteral(".kxdb.zip")) && !name.startsWith(QLatin1Char('.')))
            items.append(std::make_shared<KDBackupItem>(name, path));
    return items;
}

void KDBackupsTableViewController::loadBackups()
{
    const QDir root(backupFolderPath());
    QList<KDBackupItemRef> items;
    for (const char* folder : {"Today", "Last Month", "Last Year"})
        items += indexContentsOfDirectoryAtPath(root.filePath(QString::fromLatin1(folder)));
    // The table's order: backupDate descending.
    std::stable_sort(items.begin(), items.end(), [](const KDBackupItemRef& a, const KDBackupItemRef& b) {
        // A dated item goes before an undated one. Two undated items compare false both ways,
        // which makes them equal, and the stable sort leaves them in folder order.
        if (a->backupDate().has_value() != b->backupDate().has_value())
            return a->backupDate().has_value();
        return a->backupDate() && *a->backupDate() > *b->backupDate();
    });
    mBackups = items;
    // The old indexes point into the replaced list; clearing them also resets both selection
    // flags.
    setSelectionIndexes({});
}

void KDBackupsTableViewController::setSelectionIndexes(const QList<qsizetype>& wanted)
{
    // A copy: the argument may be the selection itself.
    const QList<qsizetype> indexes = wanted;
    mSelectionIndexes.clear();
    // Indexes out of range and repeats are dropped, so selectedBackups() can index without a
    // check: with three backups, 2, 5, 2, -1 leaves just 2.
    for (qsizetype index : indexes)
        if (index >= 0 && index < mBackups.size() && !mSelectionIndexes.contains(index))
            mSelectionIndexes.append(index);
    // Has to follow the rebuilding above, as it reads the new selection.
    selectedBackupVersionIsRestorable();
    mBackupsSelected = !mSelectionIndexes.isEmpty();
}

QList<KDBackupItemRef> KDBackupsTableViewController::selectedBackups() const
{
    QList<KDBackupItemRef> items;
    for (qsizetype index : mSelectionIndexes)
        items.append(mBackups[index]);
    return items;
}

void KDBackupsTableViewController::selectedBackupVersionIsRestorable()
{
    // Starts from false, so each early return (no single selection, no version in the backup)
    // leaves the restore disabled.
    mCanRestoreSelectedBackup = false;
    if (mSelectionIndexes.size() != 1)
        return;
    const std::optional<qint64> version = mBackups[mSelectionIndexes.first()]->backupVersion();
    if (!version)
        return;
    try {
        KDObjectModelManager models(mModelManager->modelPath());
        // A backup may be as new as the newest model but not newer: with newest version 12,
        // backups of 11 and 12 can be restored, one of 13 cannot.
        if (const KDManagedObjectModelWrapperRef latest = models.latestModel())
            mCanRestoreSelectedBackup = *version <= latest->version();
    } catch (const KPException&) {
        mCanRestoreSelectedBackup = false;
    }
}

bool KDBackupsTableViewController::createNewBackup(KPError* error)
{
    const bool ok = mModelManager->backupManager()->backupDataModelWithBackupType(KDBackupTypeManual, error);
    // Also after a failure: the rotation runs before the new backup is written and may already
    // have moved or removed files.
    loadBackups();
    return ok;
}

QString KDBackupsTableViewController::restoreAlertMessage()
{
    return QStringLiteral("Are you sure you want to restore the database to the selected backup?");
}

QString KDBackupsTableViewController::deleteAlertMessage(qsizetype selectedCount)
{
    return selectedCount == 1 ? QStringLiteral("Are you sure you want to permanently delete the selected backup?")
                              : QStringLiteral("Are you sure you want to permanently delete the selected backups?");
}

bool KDBackupsTableViewController::restoreAlertDidEnd(int returnCode)
{
    bool relaunched = false;
    if (returnCode == AlertFirstButtonReturn && performRestoreFromBackup()) {
        relaunch();
        relaunched = true;
    }
    // Runs after a failed restore too, as the "pre restore" backup may have been added to "Today"
    // before the failure.
    loadBackups();
    return relaunched;
}

void KDBackupsTableViewController::deleteAlertDidEnd(int returnCode)
{
    if (returnCode == AlertFirstButtonReturn)
        deleteSelectedBackups();
    loadBackups();
}

void KDBackupsTableViewController::deleteSelectedBackups()
{
    // The list goes on naming the removed files until it is reloaded, which deleteAlertDidEnd does
    // next; a file that could not be removed then shows up again.
    for (const KDBackupItemRef& item : selectedBackups())
        QFile::remove(item->filePath());
}

bool KDBackupsTableViewController::performRestoreFromBackup(KPError* error)
{
    KPError flushError;
    // Flushed first so that pending edits reach the "pre restore" backup. A failed flush is only
    // logged and the restore goes on.
    if (!mModelManager->flushAllContexts(&flushError))
        KU_LOG_ERROR(KDLogModule, kpFormat("Couldn't flush all contexts: %@", flushError.description()));
    // A mirror pass stops between files: the previous mirror stays whole for the restarted application.
    if (KDBackupDestinationsManager* destinations = mModelManager->backupDestinationsManager())
        destinations->finishMirrorPasses(true);
    const QList<KDBackupItemRef> selected = selectedBackups();
    // The state before the restore must itself be restorable: no restore without it.
    if (!makePreRestoreBackup(QStringLiteral("No restore"), error))
        return false;
    if (selected.size() != 1)
        return true;
    KPError failure;
    if (!replaceDataBaseWithBackup(*selected.first(), &failure)) {
        reportFailure(kpFormat("Could not restore the backup %@", selected.first()->filePath()), failure, error);
        return false;
    }
    return true;
}

// Takes one failure to the log, the user and the caller. The callers pass a local error, so the
// details are there even when their own caller asked for none.
void KDBackupsTableViewController::reportFailure(const QString& message, const KPError& failure, KPError* error)
{
    KU_LOG_ERROR(KDLogModule, kpFormat("%@: %@", message, failure.localizedDescription()));
    KDUserInterfaceDelegate::shared()->presentError(failure);
    kpSetError(error, failure);
}

bool KDBackupsTableViewController::makePreRestoreBackup(const QString& refusal, KPError* error)
{
    KPError failure;
    if (mModelManager->backupManager()->backupDataModelWithBackupType(KDBackupTypePreRestore, &failure))
        return true;
    reportFailure(kpFormat("%@: the pre restore backup failed", refusal), failure, error);
    return false;
}

void KDBackupsTableViewController::holdCoordinator(const std::shared_ptr<KPPersistentStoreCoordinator>& coordinator)
{
    // Kept until the application ends with its restart.
    coordinator->lock();
    if (mHeldCoordinator)
        mHeldCoordinator->unlock();
    mHeldCoordinator = coordinator;
}

bool KDBackupsTableViewController::replaceDataBaseWithBackup(const KDBackupItem& item, KPError* error)
{
    const QString dataBasePath = QFileInfo(mModelManager->dataBasePath()).absoluteFilePath();
    // The member is looked up under the database's present file name, so a zip whose member has
    // another name fails at the extraction.
    const QString memberName = QFileInfo(dataBasePath).fileName();
    const QString archive = item.filePath();
    // Extracted and checked beside the database, then renamed over it: the old file stays
    // whole until the new one is complete and sound.
    const auto replace = [&](const QString& storePath, KPError* replaceError) {
        // In the database's own folder, so that the later rename stays on one volume. The random
        // part keeps attempts apart: a.db gives a name like .a.db.restore-3f9c01d27be4.
        const QString temporary = QFileInfo(storePath).dir().filePath(
            QStringLiteral(".") + memberName + QStringLiteral(".restore-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        if (!KDBackupArchive::extractMember(archive, memberName, temporary, KDBackupManager::backupEncryptionPassword(),
                                            replaceError))
            return false;
        // Sound, and a store: a file too short for a database header reads as an empty one.
        QString check = KDBackupArchive::integrityCheck(temporary);
        KPError metadataError;
        // The metadata is read only from a file that passed the integrity check. A file without
        // any gets the reason as its check text, so the single test below refuses both kinds.
        if (check.startsWith(QStringLiteral("ok")) &&
            KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, temporary, &metadataError).isEmpty())
            check = metadataError.isNull() ? QStringLiteral("the file holds no store") : metadataError.localizedDescription();
        if (!check.startsWith(QStringLiteral("ok"))) {
            QFile::remove(temporary);
            kpSetError(replaceError, KPError(KDErrorDomain, KDErrorCodeCorruptDatabase,
                                             {{KPLocalizedDescriptionKey, kpFormat("The backup %@ holds a damaged database: %@", archive, check)},
                                              {KPLocalizedFailureReasonErrorKey, check},
                                              {KPFilePathErrorKey, archive}}));
            return false;
        }
        // A journal of the old file must never meet the new one.
        const QString journal = storePath + QStringLiteral("-journal");
        // SQLite would take a leftover journal for the new file's own and roll old pages back into
        // it. This waits until the backup has passed its checks, so a refused backup leaves the
        // old file and its journal alone.
        if (QFileInfo::exists(journal) && !QFile::remove(journal)) {
            QFile::remove(temporary);
            kpSetError(replaceError, kdRestoreError(kpFormat("Could not remove %@", journal), journal));
            return false;
        }
        // Up to here the database file itself is untouched; the rename swaps in the complete file
        // in one step.
        if (!KDBackupArchive::syncAndRename(temporary, storePath, replaceError)) {
            QFile::remove(temporary);
            return false;
        }
        return true;
    };
    const KPPersistentStoreCoordinatorRef coordinator = mModelManager->persistentStoreCoordinator();
    // Without an open store, as when the database could not be loaded, there is no connection to
    // keep out and the file is replaced directly.
    if (!coordinator || !coordinator->persistentStore())
        return replace(dataBasePath, error);
    // On failure no lasting hold is taken, so the application can go on with the old store.
    if (!coordinator->performWholeStoreOperation(replace, error, true))
        return false;
    holdCoordinator(coordinator);
    return true;
}

bool KDBackupsTableViewController::createNewLibrary(KPError* error)
{
    if (!makePreRestoreBackup(QStringLiteral("The library stays"), error))
        return false;
    const QString dataBasePath = mModelManager->dataBasePath();
    const auto remove = [&](const QString& path, KPError*) {
        // The journal goes first: if the process ended between the two steps, a journal left alone
        // could be applied to the next library at this path.
        QFile::remove(path + QStringLiteral("-journal"));
        QFile::remove(path);
        return true;
    };
    const KPPersistentStoreCoordinatorRef coordinator = mModelManager->persistentStoreCoordinator();
    if (coordinator && coordinator->persistentStore()) {
        // The file goes under the lock, which stays held: nothing writes to the open connection
        // until the restart makes the new, empty library.
        coordinator->performWholeStoreOperation(remove, nullptr, false);
        holdCoordinator(coordinator);
    } else {
        remove(dataBasePath, nullptr);
    }
    relaunch();
    return true;
}
