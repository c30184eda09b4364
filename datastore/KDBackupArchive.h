#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <QStringList>
#include <functional>

// The file work of the backups, private to the data store: snapshots of a database file, the
// one-member backup zip, the extraction of that member, the integrity check and the durable
// rename that every written file goes through.
namespace KDBackupArchive {

// A consistent copy of the database file at snapshotPath, made through a read-only SQLite
// connection and the backup API; a file that does not open as a database is copied as its bytes.
bool snapshotDatabaseFile(const QString& dataBasePath, const QString& snapshotPath, KPError* error);
// A private folder (mode 0700, hidden name ".korvane-backup-XXXXXX") that this program holds
// (an flock on the folder) while it exists; removed with what it holds on destruction.
struct HeldFolder
{
    QString path; // empty until made
    int fd = -1;
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();
    // Makes the folder inside parentFolder; false when it cannot be made.
    bool make(const QString& parentFolder);
};
// Removes from the folder what killed backups left and no program holds: private snapshot
// folders and partial zips (".<name>.zip.partial-…"); the number removed.
int removeUnheldTemporaries(const QString& folderPath);

// Writes a zip whose only member is the snapshot under memberName (deflated, Zip64 from 4 GiB,
// traditional encryption with a non-empty password) under a temporary name beside zipPath, then
// syncs it and renames it into place once beforeRename (when given) agrees. Nothing is left at
// zipPath on failure. The partial file is held (flock) while it exists.
bool writeBackupZip(const QString& snapshotPath, const QString& memberName, const QString& zipPath,
                    const QString& password, KPError* error, const std::function<bool(KPError*)>& beforeRename = {});
// The names of the members of a zip; empty when it cannot be read.
QStringList memberNames(const QString& zipPath);
// Extracts the member named exactly memberName (no folder) to targetPath, synced; another name,
// a member path, a damaged member or a wrong password fail and leave no file at targetPath.
bool extractMember(const QString& zipPath, const QString& memberName, const QString& targetPath,
                   const QString& password, KPError* error);

enum class IntegrityCheck { Quick, Full };
// PRAGMA integrity_check (or quick_check, which leaves out the comparison of indexes with their
// tables) on a read-only connection: the result rows joined by "\n" ("ok" for a sound file), or
// the SQLite text of a failed open or statement. busy tells a file that another connection kept
// locked past the busy timeout (nothing wrong with it).
QString integrityCheck(const QString& dataBasePath, bool* busy = nullptr, IntegrityCheck check = IntegrityCheck::Full);

// Copies the file under a temporary name beside the target, keeps its modification time, syncs
// it and renames it over the target.
bool copyFileDurably(const QString& source, const QString& target, KPError* error);

// fsync of a file and of its folder; false when the file could not be synced.
bool syncFile(const QString& path);
bool syncFolder(const QString& folderPath);
// Syncs the temporary file, renames it over the target and syncs the folder.
bool syncAndRename(const QString& temporaryPath, const QString& targetPath, KPError* error);

} // namespace KDBackupArchive
