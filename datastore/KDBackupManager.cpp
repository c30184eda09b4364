/*
 * Writes zip backups of a library file and thins out old ones. A timer or a caller asks for a
 * backup; the folders are cleaned first, then a snapshot of the database is taken, and it is
 * compressed while a second thread checks its integrity. Backups move with age from "Today" to
 * "Last Month" to "Last Year", the regular ones being reduced to one a day and then one a month. A
 * hold shared by the managers postpones timed backups until its last release.
 */
#include "datastore/KDBackupManager.h"

#include "datastore/KDBackupArchive.h"
#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDObjectModelManager.h"
#include "extensions/strings/KUStringBackup.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "platform/store/KPStoreFileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <utility>
#include <vector>
#include <thread>

KP_REGISTER_ABSTRACT_CLASS(KDBackupManager, KPObject);

#ifndef KORVANE_BACKUP_PASSWORD
#define KORVANE_BACKUP_PASSWORD ""
#endif

namespace {

// Ends the names made by backupFileNameForType and picks the files that the cleanup considers.
// With another value, backups already written under this one would no longer be thinned out.
const QString kKDBackupExtension = QStringLiteral(".kxdb.zip");
const QString kKDInitialBackupIntervalKey = QStringLiteral("initialBackupInterval");
const QString kKDBackupIntervalKey = QStringLiteral("backupInterval");
const QString kKDBackupPasswordKey = QStringLiteral("backupEncryptionPassword");

// A folder that does not exist gives an empty list, so the cleanup can run before the folders are
// made.
QStringList kdBackupFolderListing(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

KDBackupManager::KDBackupManager(const QString& dataBaseFilePath, const QString& backupFolderPath, const QString& modelFilePath)
    : mBackupFolderPath(backupFolderPath), mDataBaseFilePath(dataBaseFilePath), mModelFilePath(modelFilePath)
{
    registerDefaults();
    mMonthlyBackupFolderPath = QDir(mBackupFolderPath).filePath(QStringLiteral("Last Year"));
    mDailyBackupFolderPath = QDir(mBackupFolderPath).filePath(QStringLiteral("Last Month"));
    mHourlyBackupFolderPath = QDir(mBackupFolderPath).filePath(QStringLiteral("Today"));
    // Needs the three paths set above.
    createBasicFolderStructure();
}

// The timers and the queued work both capture this object, so both have to go before it does.
KDBackupManager::~KDBackupManager()
{
    stopAutomaticBackup();
    forgetWaitingBackups(this);
}

void KDBackupManager::registerDefaults()
{
    // Reached from the constructor and from backupEncryptionPassword, so the password setting has
    // its default even when no manager was made yet.
    static std::once_flag once;
    std::call_once(once, [] {
        KPUserDefaults::standardUserDefaults().registerDefaults({{kKDInitialBackupIntervalKey, 300.0},
                                                                 {kKDBackupIntervalKey, 1800.0},
                                                                 {kKDBackupPasswordKey, QStringLiteral(KORVANE_BACKUP_PASSWORD)}});
    });
}

QString KDBackupManager::backupEncryptionPassword()
{
    registerDefaults();
    return KPUserDefaults::standardUserDefaults().stringForKey(kKDBackupPasswordKey);
}

// File names and the cleanup's age limits both take their time from here, so a replaced clock
// moves them together.
QDateTime KDBackupManager::now() const
{
    return mClock ? mClock() : QDateTime::currentDateTime();
}

void KDBackupManager::startAutomaticBackup()
{
    // Stopping first keeps a second start from leaving two pairs of timers running. The intervals
    // are read here, so a changed setting counts from the next start.
    stopAutomaticBackup();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const double interval = defaults.doubleForKey(kKDBackupIntervalKey);
    const double initial = defaults.doubleForKey(kKDInitialBackupIntervalKey);
    mInitialBackupTimer = KPTimer::scheduledTimerOnMainLoop(initial, [this](KPTimer& timer) { backupDataModelRegular(timer); });
    mPeriodicBackupTimer =
        KPTimer::scheduledTimerOnMainLoop(interval, [this](KPTimer& timer) { backupDataModelRegular(timer); }, QVariant(), true);
}

void KDBackupManager::stopAutomaticBackup()
{
    // Either timer is null when automatic backup was never started, as can be the case in the
    // destructor.
    if (mInitialBackupTimer)
        mInitialBackupTimer->invalidate();
    if (mPeriodicBackupTimer)
        mPeriodicBackupTimer->invalidate();
    mInitialBackupTimer.reset();
    mPeriodicBackupTimer.reset();
}

void KDBackupManager::createBasicFolderStructure()
{
    for (const QString& folder : {mMonthlyBackupFolderPath, mDailyBackupFolderPath, mHourlyBackupFolderPath})
        QDir().mkpath(folder);
}

namespace {
// One hold for the whole process: count is the number of holds still open, and waiting has at most
// one entry per owner. Nothing here locks, so the calls have to come from one thread.
struct KDBackupHold
{
    int count = 0;
    std::vector<std::pair<const void*, std::function<void()>>> waiting;
};
KDBackupHold& kdBackupHold()
{
    static KDBackupHold hold;
    return hold;
}
} // namespace

void KDBackupManager::holdBackups()
{
    ++kdBackupHold().count;
}

void KDBackupManager::releaseBackups()
{
    KDBackupHold& hold = kdBackupHold();
    // A release without a hold is ignored, so count cannot fall below zero. After two holds the
    // first release takes it from 2 to 1 and returns; the second reaches 0 and runs the waiting
    // work.
    if (hold.count == 0 || --hold.count > 0)
        return;
    // The list is emptied before the work runs, because that work may take a new hold and queue
    // itself again, which would change the vector during the loop.
    const auto waiting = std::exchange(hold.waiting, {});
    for (const auto& [owner, work] : waiting)
        work();
}

bool KDBackupManager::backupsHeld()
{
    return kdBackupHold().count > 0;
}

// Runs the work at once when nothing is held. During a hold the first request of an owner is kept
// and its later ones are dropped, so a timer firing three times leads to one backup after the
// release.
void KDBackupManager::performWhenBackupsReleased(const void* owner, std::function<void()> work)
{
    KDBackupHold& hold = kdBackupHold();
    if (hold.count == 0) {
        work();
        return;
    }
    for (auto& [waiting, waitingWork] : hold.waiting)
        if (waiting == owner)
            return;
    hold.waiting.emplace_back(owner, std::move(work));
}

void KDBackupManager::forgetWaitingBackups(const void* owner)
{
    std::erase_if(kdBackupHold().waiting, [owner](const auto& entry) { return entry.first == owner; });
}

void KDBackupManager::backupDataModelRegular(KPTimer&)
{
    performWhenBackupsReleased(this, [this] { backupDataModelWithBackupType(KDBackupTypeRegular); });
}

// These words become part of the file name, and the cleanup finds its deletable backups by looking
// for "regular" there. Changing that word, or using it within another type, changes what gets
// deleted.
std::optional<QString> KDBackupManager::stringForBackupType(qint64 type)
{
    switch (type) {
    case KDBackupTypeRegular:
        return QStringLiteral("regular");
    case KDBackupTypeMigration:
        return QStringLiteral("migration");
    case KDBackupTypeManual:
        return QStringLiteral("manual");
    case KDBackupTypePreRestore:
        return QStringLiteral("pre restore");
    default:
        return std::nullopt;
    }
}

// A regular backup at 14:07:09 with model version 12 has a name ending in
// "_140709-type:regular-mv:12.kxdb.zip". The date comes first, in fixed-width parts from year to
// second, so sorting by name sorts by time; processDeletableBackups relies on that. An unknown
// type leaves its place empty.
QString KDBackupManager::backupFileNameForType(qint64 type)
{
    return now().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
           kpFormat("-type:%@-mv:%lu", stringForBackupType(type).value_or(QString()), qulonglong(currentModelVersion())) +
           kKDBackupExtension;
}

bool KDBackupManager::backupDataModelWithBackupType(qint64 type, KPError* error)
{
    // Cleaning first moves earlier days' backups out of "Today" before the new one arrives. The
    // folders are made again each time, in case one was removed since the constructor ran.
    cleanupDataModelBackups();
    createBasicFolderStructure();
    const QString path = QDir(mHourlyBackupFolderPath).filePath(backupFileNameForType(type));
    // A damaged library's automatic backups would rotate the sound ones out; the others (before
    // a restore above all) are kept.
    return writeBackup(path, false, type == KDBackupTypeRegular, error);
}

bool KDBackupManager::backupDataModelToPath(const QString& path, bool encryptZip, KPError* error)
{
    return writeBackup(path, encryptZip, false, error);
}

bool KDBackupManager::writeBackup(const QString& path, bool encryptZip, bool refuseDamaged, KPError* error)
{
    const QFileInfo target(path);
    // Compares absolute paths, so a relative path to the library is recognised too.
    if (target.absoluteFilePath() == QFileInfo(mDataBaseFilePath).absoluteFilePath()) {
        KU_LOG_ERROR(KDLogModule, QStringLiteral("Backup file path must be different from database file path"));
        kpSetError(error, kpStoreError(KPFileWriteUnknownError, QStringLiteral("Backup file path must be different from database file path"),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    // Looks at the part after the last dot, so "a.kxdb.zip" passes; the comparison is
    // case-sensitive and "a.ZIP" is refused.
    if (target.suffix() != QStringLiteral("zip")) {
        KU_LOG_ERROR(KDLogModule, QStringLiteral("Backup file path must have 'zip' file extension"));
        kpSetError(error, kpStoreError(KPFileWriteUnknownError, QStringLiteral("Backup file path must have 'zip' file extension"),
                                       {{KPFilePathErrorKey, path}}));
        return false;
    }
    QString password;
    if (encryptZip) {
        password = backupEncryptionPassword();
        if (password.isEmpty()) {
            // Never an unencrypted copy where an encrypted one was asked for.
            const QString reason = kpFormat("No encrypted backup written to %@: the setting \"%@\" is empty", path, kKDBackupPasswordKey);
            KU_LOG_ERROR(KDLogModule, reason);
            kpSetError(error, kpStoreError(KPFileWriteUnknownError, reason, {{KPFilePathErrorKey, path}}));
            return false;
        }
    }
    // The snapshot lies on the target's file system, in a private folder outside the watched
    // backup folder, under a name no destination mirrors.
    const QString backupRoot = QFileInfo(mBackupFolderPath).absoluteFilePath();
    const QString targetFolder = target.absolutePath();
    // The added slash keeps a sibling out: with the root "/data/Backup", "/data/Backup/Today" is
    // inside and "/data/Backup2" is not. For a target inside, the snapshot goes to "/data";
    // otherwise it goes beside the target.
    const bool insideBackups = targetFolder == backupRoot || targetFolder.startsWith(backupRoot + QLatin1Char('/'));
    const QString snapshotParent = insideBackups ? QFileInfo(backupRoot).absolutePath() : targetFolder;
    KDBackupArchive::removeUnheldTemporaries(snapshotParent);
    if (snapshotParent != targetFolder)
        KDBackupArchive::removeUnheldTemporaries(targetFolder);
    KDBackupArchive::HeldFolder snapshotFolder;
    KPError failure;
    bool ok = snapshotFolder.make(snapshotParent);
    if (!ok)
        failure = kpStoreError(KPFileWriteUnknownError, kpFormat("Could not create a snapshot folder for %@", path),
                               {{KPFilePathErrorKey, path}});
    const QString snapshot = QDir(snapshotFolder.path).filePath(QStringLiteral("snapshot"));
    if (ok) {
        // The lock is held for the snapshot only; the compression runs after it.
        if (const auto coordinator = persistentStoreCoordinator())
            ok = coordinator->copyStoreToPath(snapshot, &failure);
        else
            ok = KDBackupArchive::snapshotDatabaseFile(mDataBaseFilePath, snapshot, &failure);
    }
    if (ok) {
        // The snapshot holds the library's pages as they are: its check judges the library.
        QString verdict;
        // The check reads the snapshot while the zip is being written, so the two overlap instead
        // of adding up. The thread writes verdict, which may be read only after the join.
        std::thread check([&] { verdict = KDBackupArchive::integrityCheck(snapshot); });
        bool checked = false;
        // Handed to writeBackupZip to wait for the verdict and decide whether the backup may
        // stand. It may be called once at most, since joining twice throws. Damage is logged in
        // either case, but only refuseDamaged turns it into a refusal.
        const auto judge = [&](KPError* refusal) {
            check.join();
            checked = true;
            if (verdict == QLatin1String("ok"))
                return true;
            KU_LOG_ERROR(KDLogModule, kpFormat("The library %@ fails its integrity check: %@", mDataBaseFilePath, verdict));
            if (!refuseDamaged)
                return true;
            kpSetError(refusal, KPError(KDErrorDomain, KDErrorCodeCorruptDatabase,
                                        {{KPLocalizedDescriptionKey,
                                          kpFormat("No automatic backup of the damaged library %@ was written: %@", mDataBaseFilePath, verdict)},
                                         {KPLocalizedFailureReasonErrorKey, verdict},
                                         {KPFilePathErrorKey, path}}));
            return false;
        };
        ok = KDBackupArchive::writeBackupZip(snapshot, QFileInfo(mDataBaseFilePath).fileName(), path, password, &failure, judge);
        // When writing failed before judge was called, the thread is still joinable, and
        // destroying it in that state would end the process.
        if (!checked)
            check.join();
    }
    // A failed folder, snapshot or zip ends up here; the refusals further up have already returned
    // with their own errors.
    if (!ok) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Could not write the backup %@: %@", path, failure.localizedDescription()));
        kpSetError(error, failure);
    }
    return ok;
}

// Chooses the full check when the last use seems to have been cut short: a journal with content
// beside the library, or the lock file's sign of an unclean exit. A missing or empty journal has
// size 0 and does not count. SQLite can roll back and clear such a journal on opening, so ask
// before that.
KDBackupArchive::IntegrityCheck KDBackupManager::integrityCheckAtOpen() const
{
    const bool journal = QFileInfo(mDataBaseFilePath + QStringLiteral("-journal")).size() > 0;
    return journal || KPStoreFileLock::isLeftByUncleanExit(mDataBaseFilePath) ? KDBackupArchive::IntegrityCheck::Full
                                                                               : KDBackupArchive::IntegrityCheck::Quick;
}

// A null error means that nothing is wrong, and a library that does not exist yet counts as such.
// With a coordinator, its lock is held throughout the check, so its other users wait that long.
KPError KDBackupManager::verifyDatabaseIntegrity(KDBackupArchive::IntegrityCheck check)
{
    if (!QFileInfo::exists(mDataBaseFilePath))
        return {};
    QString output;
    bool busy = false;
    if (const auto coordinator = persistentStoreCoordinator()) {
        std::lock_guard guard(*coordinator);
        output = KDBackupArchive::integrityCheck(mDataBaseFilePath, &busy, check);
    } else {
        output = KDBackupArchive::integrityCheck(mDataBaseFilePath, &busy, check);
    }
    if (output.startsWith(QStringLiteral("ok")))
        return {};
    // Another connection's lock says nothing about the file: told as busy, never as damage.
    if (busy)
        return kpStoreError(KPPersistentStoreTimeoutError, kpFormat("The library %@ is busy: %@", mDataBaseFilePath, output),
                            {{KPFilePathErrorKey, mDataBaseFilePath}});
    return KPError(KDErrorDomain, KDErrorCodeCorruptDatabase,
                   {{KPLocalizedFailureReasonErrorKey, output}, {KPLocalizedDescriptionKey, output}});
}

// Gives 0 when the metadata cannot be read, no model matches it or the version is not positive;
// the backup is then still written, with "mv:0" in its name.
quint64 KDBackupManager::currentModelVersion()
{
    KPError error;
    const QVariantMap metadata = KPPersistentStoreCoordinator::metadataForPersistentStoreOfType(KPSQLiteStoreType, mDataBaseFilePath, &error);
    if (!error.isNull() || metadata.isEmpty())
        return 0;
    KDObjectModelManager models(mModelFilePath);
    const KDManagedObjectModelWrapperRef model = models.latestModelMatchingMetadata(metadata);
    return model && model->version() > 0 ? quint64(model->version()) : 0;
}

// The order lets a backup travel the whole way in one call: a regular one from three months ago
// still in "Today" goes to "Last Month" and, if it is the newest of its month there, straight on
// to "Last Year".
void KDBackupManager::cleanupDataModelBackups()
{
    cleanupHourlyBackups();
    cleanupDailyBackups();
    cleanupMonthlyBackups();
}

void KDBackupManager::cleanupHourlyBackups()
{
    // The limit is today's midnight, and grouping by day leaves one regular backup for each past
    // day.
    const QDateTime comparison(now().date(), QTime(0, 0));
    cleanupBackupsWithSourcePath(mHourlyBackupFolderPath, mDailyBackupFolderPath, comparison, QStringLiteral("yyyy-MM-dd"));
}

void KDBackupManager::cleanupDailyBackups()
{
    const QDate today = now().date();
    // The limit is the first of this month, so this month's daily backups stay and each earlier
    // month is reduced to its newest regular one.
    const QDateTime comparison(QDate(today.year(), today.month(), 1), QTime(0, 0));
    cleanupBackupsWithSourcePath(mDailyBackupFolderPath, mMonthlyBackupFolderPath, comparison, QStringLiteral("yyyy-MM"));
}

void KDBackupManager::cleanupMonthlyBackups()
{
    // 29 February goes back to 28 February.
    const QDateTime comparison(now().date().addYears(-1), QTime(0, 0));
    // The empty destination means deletion: regular backups more than a year old go, the newest of
    // each group included, while other types stay in "Last Year" for good.
    cleanupBackupsWithSourcePath(mMonthlyBackupFolderPath, QString(), comparison, QStringLiteral("yyyy"));
}

void KDBackupManager::cleanupBackupsWithSourcePath(const QString& sourcePath, const QString& destinationPath,
                                                   const QDateTime& comparisonDate, const QString& dateFormat)
{
    const QMap<QString, QStringList> groups =
        gatherAllOldBackupsFromContents(kdBackupFolderListing(sourcePath), comparisonDate, dateFormat);
    for (const QStringList& group : groups) {
        processDeletableBackups(group, sourcePath, destinationPath);
        processNonDeletableBackups(group, sourcePath, destinationPath);
    }
}

// Maps each period to its backups, for example a day to the names written on it. Files with
// another ending or without a readable date are passed over and so are never moved or deleted. A
// date exactly on the limit counts as old.
QMap<QString, QStringList> KDBackupManager::gatherAllOldBackupsFromContents(const QStringList& contents,
                                                                            const QDateTime& comparisonDate,
                                                                            const QString& dateFormat)
{
    QMap<QString, QStringList> groups;
    for (const QString& name : contents) {
        if (!name.endsWith(kKDBackupExtension))
            continue;
        const std::optional<QDateTime> date = KUStringBackup::backupDate(name);
        if (!date || *date > comparisonDate)
            continue;
        groups[date->toString(dateFormat)].append(name);
    }
    return groups;
}

// Of regular backups at 09:00, 13:00 and 18:00 on one day, the first two are deleted and the last
// moves on. A manual one at 11:00 is left to processNonDeletableBackups.
void KDBackupManager::processDeletableBackups(const QStringList& names, const QString& from, const QString& to)
{
    QStringList regular;
    for (const QString& name : names)
        if (name.contains(QStringLiteral("regular")))
            regular.append(name);
    if (regular.isEmpty())
        return;
    std::sort(regular.begin(), regular.end());
    // The sort has put the newest name last; taking it out protects it from the loop below.
    const QString newest = regular.takeLast();
    for (const QString& name : regular)
        QFile::remove(QDir(from).filePath(name));
    if (to.isEmpty())
        QFile::remove(QDir(from).filePath(newest));
    else
        QFile::rename(QDir(from).filePath(newest), QDir(to).filePath(newest));
}

// Moves every backup that is not regular, without thinning. QFile::rename does not overwrite, so
// when the name is already taken in the destination the file stays and comes up again at the next
// cleanup.
void KDBackupManager::processNonDeletableBackups(const QStringList& names, const QString& from, const QString& to)
{
    if (to.isEmpty())
        return;
    for (const QString& name : names)
        if (!name.contains(QStringLiteral("regular")))
            QFile::rename(QDir(from).filePath(name), QDir(to).filePath(name));
}
