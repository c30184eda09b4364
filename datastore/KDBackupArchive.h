#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <QStringList>

// The file work of the backups, private to the data store: snapshots of a database file, the
// one-member backup zip, the extraction of that member, the integrity check and the durable
// rename that every written file goes through.
namespace KDBackupArchive {

// A consistent copy of the database file at snapshotPath, made through a read-only SQLite
// connection and the backup API; a file that does not open as a database is copied as its bytes.
bool snapshotDatabaseFile(const QString& dataBasePath, const QString& snapshotPath, KPError* error);
// A new private folder (mode 0700, hidden name) inside the given folder, or an empty string.
QString makePrivateFolder(const QString& parentFolder);

// Writes a zip whose only member is the snapshot under memberName (deflated, Zip64 from 4 GiB,
// traditional encryption with a non-empty password) under a temporary name beside zipPath, then
// syncs it and renames it into place. Nothing is left at zipPath on failure.
bool writeBackupZip(const QString& snapshotPath, const QString& memberName, const QString& zipPath,
                    const QString& password, KPError* error);
// The names of the members of a zip; empty when it cannot be read.
QStringList memberNames(const QString& zipPath);
// Extracts the member named exactly memberName (no folder) to targetPath, synced; another name,
// a member path, a damaged member or a wrong password fail and leave no file at targetPath.
bool extractMember(const QString& zipPath, const QString& memberName, const QString& targetPath,
                   const QString& password, KPError* error);

// PRAGMA integrity_check on a read-only connection: the result rows joined by "\n" ("ok" for a
// sound file), or the SQLite text of a failed open or statement. busy tells a file that another
// connection kept locked past the busy timeout (nothing wrong with it).
QString integrityCheck(const QString& dataBasePath, bool* busy = nullptr);

// Copies the file under a temporary name beside the target, keeps its modification time, syncs
// it and renames it over the target.
bool copyFileDurably(const QString& source, const QString& target, KPError* error);

// fsync of a file and of its folder; false when the file could not be synced.
bool syncFile(const QString& path);
bool syncFolder(const QString& folderPath);
// Syncs the temporary file, renames it over the target and syncs the folder.
bool syncAndRename(const QString& temporaryPath, const QString& targetPath, KPError* error);

} // namespace KDBackupArchive
