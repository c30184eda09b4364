#pragma once

#include "datastore/KDBackupArchive.h"
#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class KPPersistentStoreCoordinator;
class KPTimer;

// The kinds of backup and their words in file names.
enum KDBackupType : qint64 {
    KDBackupTypeRegular = 14,    // "regular": the automatic timers
    KDBackupTypeMigration = 15,  // "migration": before a store migration
    KDBackupTypeManual = 16,     // "manual": the backups list's create action
    KDBackupTypePreRestore = 17, // "pre restore": before a restore replaces the database
};

// Rotating zip copies of the library database beside it: "Today", "Last Month" and "Last Year"
// below the backup folder. A backup is a consistent snapshot of the database (taken under the
// store coordinator's lock when a coordinator is set, the lock held for the snapshot only),
// zipped under a temporary name and renamed into place once synced, so that a name ending in
// ".kxdb.zip" always holds a complete backup. What killed backups left and no program holds is
// removed before the next backup. Everything runs on the caller's thread but the integrity check
// of each snapshot, which runs beside its compression.
class KDBackupManager : public KPObject
{
    KP_OBJECT(KDBackupManager)
public:
    using Clock = std::function<QDateTime()>;

    KDBackupManager(const QString& dataBaseFilePath, const QString& backupFolderPath, const QString& modelFilePath = {});
    ~KDBackupManager() override;

    // Registers "initialBackupInterval" (300 s), "backupInterval" (1800 s) and
    // "backupEncryptionPassword" (the build setting KORVANE_BACKUP_PASSWORD).
    static void registerDefaults();
    // The password of encrypted copies, read by writer and reader alike; empty when not set.
    static QString backupEncryptionPassword();
    // While held (a migration runs behind a local event loop), the timers' backups and the
    // destinations' mirror passes wait; what waited runs once, when the last hold ends. Main thread.
    static void holdBackups();
    static void releaseBackups();
    static bool backupsHeld();
    // The work now, or when the hold ends; one waiting work per owner, dropped by forget().
    static void performWhenBackupsReleased(const void* owner, std::function<void()> work);
    static void forgetWaitingBackups(const void* owner);

    void startAutomaticBackup();
    void stopAutomaticBackup();
    void createBasicFolderStructure();
    void backupDataModelRegular(KPTimer& timer);
    // Rotates, then writes a new backup of the type into "Today".
    bool backupDataModelWithBackupType(qint64 type, KPError* error = nullptr);
    // Writes the backup zip at exactly that path (its folder must exist).
    bool backupDataModelToPath(const QString& path, bool encryptZip, KPError* error = nullptr);
    // No error for a missing or sound file; else KDErrorDomain, KDErrorCodeCorruptDatabase with
    // the check's text as its reason. The full check by default; the quick one leaves out the
    // comparison of indexes with their tables.
    KPError verifyDatabaseIntegrity(KDBackupArchive::IntegrityCheck check = KDBackupArchive::IntegrityCheck::Full);
    // The check of the store's set-up: the full one where a journal lies beside the file (a
    // crashed save's, rolled back by the check) or the last program that opened the library did
    // not close it; else the quick one.
    KDBackupArchive::IntegrityCheck integrityCheckAtOpen() const;
    static std::optional<QString> stringForBackupType(qint64 type);
    // The version of the newest model that opens the stored database; 0 when none does.
    quint64 currentModelVersion();
    // "2013-05-17_143005-type:regular-mv:12.kxdb.zip" for the clock's present moment.
    QString backupFileNameForType(qint64 type);

    void cleanupDataModelBackups();
    void cleanupHourlyBackups();
    void cleanupDailyBackups();
    void cleanupMonthlyBackups();
    void cleanupBackupsWithSourcePath(const QString& sourcePath, const QString& destinationPath,
                                      const QDateTime& comparisonDate, const QString& dateFormat);
    // The backups of the names dated not later than the comparison date, grouped by their date in
    // the format. Names whose date cannot be read are left out (they stay where they are).
    static QMap<QString, QStringList> gatherAllOldBackupsFromContents(const QStringList& contents,
                                                                      const QDateTime& comparisonDate,
                                                                      const QString& dateFormat);
    void processDeletableBackups(const QStringList& names, const QString& from, const QString& to);
    void processNonDeletableBackups(const QStringList& names, const QString& from, const QString& to);

    const QString& backupFolderPath() const { return mBackupFolderPath; }
    const QString& dataBaseFilePath() const { return mDataBaseFilePath; }
    const QString& modelFilePath() const { return mModelFilePath; }
    const QString& monthlyBackupFolderPath() const { return mMonthlyBackupFolderPath; }
    const QString& dailyBackupFolderPath() const { return mDailyBackupFolderPath; }
    const QString& hourlyBackupFolderPath() const { return mHourlyBackupFolderPath; }
    const std::shared_ptr<KPTimer>& periodicBackupTimer() const { return mPeriodicBackupTimer; }
    const std::shared_ptr<KPTimer>& initialBackupTimer() const { return mInitialBackupTimer; }
    std::shared_ptr<KPPersistentStoreCoordinator> persistentStoreCoordinator() const { return mCoordinator.lock(); }
    // Held weakly: the model manager owns the coordinator.
    void setPersistentStoreCoordinator(const std::shared_ptr<KPPersistentStoreCoordinator>& coordinator) { mCoordinator = coordinator; }

    // The present moment of the backup names and the rotation; the system clock by default.
    void setClock(Clock clock) { mClock = std::move(clock); }
    QDateTime now() const;

private:
    // Writes the backup; its snapshot gets the full integrity check meanwhile, and a snapshot that
    // fails it is not kept where refuseDamaged is set (logged either way).
    bool writeBackup(const QString& path, bool encryptZip, bool refuseDamaged, KPError* error);

    QString mBackupFolderPath;
    QString mDataBaseFilePath;
    QString mModelFilePath;
    QString mMonthlyBackupFolderPath;
    QString mDailyBackupFolderPath;
    QString mHourlyBackupFolderPath;
    std::shared_ptr<KPTimer> mPeriodicBackupTimer;
    std::shared_ptr<KPTimer> mInitialBackupTimer;
    std::weak_ptr<KPPersistentStoreCoordinator> mCoordinator;
    Clock mClock;
};
