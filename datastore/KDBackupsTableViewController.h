#pragma once

#include "datastore/KDBackupItem.h"
#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class KDModelManager;
class KPPersistentStoreCoordinator;

// The backups list (the model of the backups table; its view comes with the user-interface kit):
// the backups of "Today", "Last Month" and "Last Year", newest first, the selection, and the
// restore, manual backup, delete and new-library actions.
class KDBackupsTableViewController : public KPObject
{
    KP_OBJECT(KDBackupsTableViewController)
public:
    // The return code of an alert's default (first) button.
    static constexpr int AlertFirstButtonReturn = 1000;

    explicit KDBackupsTableViewController(KDModelManager* modelManager);
    ~KDBackupsTableViewController() override;

    KDModelManager* modelManager() const { return mModelManager; }
    QString backupFolderPath() const;
    void loadBackups();
    static QList<KDBackupItemRef> indexContentsOfDirectoryAtPath(const QString& path);
    void refreshContents() { loadBackups(); }

    // As the table arranges them: newest first, undated ones last.
    const QList<KDBackupItemRef>& backups() const { return mBackups; }
    const QList<qsizetype>& selectionIndexes() const { return mSelectionIndexes; }
    void setSelectionIndexes(const QList<qsizetype>& indexes);
    QList<KDBackupItemRef> selectedBackups() const;
    bool canRestoreSelectedBackup() const { return mCanRestoreSelectedBackup; }
    bool backupsSelected() const { return mBackupsSelected; }
    void selectedBackupVersionIsRestorable();

    // A "manual" backup, then the list again.
    bool createNewBackup(KPError* error = nullptr);
    static QString restoreAlertMessage();
    static QString deleteAlertMessage(qsizetype selectedCount);
    // On the default button: the restore and, when it replaced the database, the relaunch;
    // true when the relaunch was asked for.
    bool restoreAlertDidEnd(int returnCode);
    void deleteAlertDidEnd(int returnCode);
    // Flushes, makes the "pre restore" backup and replaces the database with the selected
    // backup's member, checked first; true when the application is to restart. A failure leaves
    // the database as it was, releases the lock, is presented and is told in the error.
    bool performRestoreFromBackup(KPError* error = nullptr);
    void deleteSelectedBackups();
    // A "pre restore" backup, then the database file goes and the application restarts; nothing
    // is deleted when the backup fails.
    bool createNewLibrary(KPError* error = nullptr);

    // The restart after a restore or a new library; relaunchApplication by default. Tests record it.
    static void setRelaunchHook(std::function<bool()> hook);
    static bool relaunch();

private:
    bool replaceDataBaseWithBackup(const KDBackupItem& item, KPError* error);
    bool makePreRestoreBackup(const QString& refusal, KPError* error);
    void holdCoordinator(const std::shared_ptr<KPPersistentStoreCoordinator>& coordinator);
    void reportFailure(const QString& message, const KPError& failure, KPError* error);

    KDModelManager* mModelManager = nullptr;
    QList<KDBackupItemRef> mBackups;
    QList<qsizetype> mSelectionIndexes;
    bool mCanRestoreSelectedBackup = false;
    bool mBackupsSelected = false;
    // Held from a restore until the process ends, so that no context saves over the new file.
    std::shared_ptr<KPPersistentStoreCoordinator> mHeldCoordinator;
};
