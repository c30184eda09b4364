#pragma once

#include "platform/core/KPError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

inline const QString KUURLCreationDateKey = QStringLiteral("NSURLCreationDateKey");
inline const QString KUURLAttributeModificationDateKey = QStringLiteral("NSURLAttributeModificationDateKey");
inline const QString KUURLNameKey = QStringLiteral("NSURLNameKey");

// A test on a string (a folder path with a trailing "/", or a file name); true means ignore it.
using KUPathIgnorePredicate = std::function<bool(const QString&)>;

// NSFileManager(NSFileManager_KUExtension). Errors are in KVErrorDomainKorvaneExtensions:
// 1 folder-contents transfer, 2 emptying a folder, 3 and 4 the folder check; codes 1 and 2
// carry the system's error underneath.
namespace KUFileManagerExtension {

// The mount paths of the mounted volumes, "/" first.
QStringList mountedVolumePaths();

// Removes the top-level items of the folder whose creation date lies more than the given whole
// number of days back. Items without a known creation date are kept. The first failure ends the
// walk; what was removed stays removed.
void removeFilesInDirectoryAtURL(const QString& folderPath, quint64 numberOfDays, KPError* error);
// The same with the present moment and the creation-date source given.
void removeFilesInDirectoryAtURL(const QString& folderPath, quint64 numberOfDays, KPError* error,
                                 const QDateTime& now,
                                 const std::function<std::optional<QDateTime>(const QString&)>& creationDateOf);

// The folder's non-hidden items (full paths) in ascending order of the key's value.
std::optional<QStringList> contentsOfDirectoryAtPath(const QString& path, const QString& sortKey, KPError* error);
// Compares the key's values of two items, as the sorted listing does.
int resourceValueSort(const QString& first, const QString& second, const QString& sortKey);

// Free size over total size of the file system holding the path; 0 when unknown.
float fillLevelOfFileSystemAtPath(const QString& path, KPError* error);

// folder/<prefix><highest number after the prefix + 1><suffix>; the folder is made when missing.
std::optional<QString> nextNumberedFilePathWithPrefix(const QString& prefix, const QString& suffix,
                                                      const QString& folderPath);

bool copyContentsOfDirectoryAtPath(const QString& source, const QString& destination, KPError* error);
bool copyContentsOfDirectoryAtPath(const QString& source, const QString& destination, bool removingDestinationContents,
                                   KPError* error);
bool copyContentsOfDirectoryAtPathOverwriting(const QString& source, const QString& destination,
                                              bool overwriteExistingFiles, KPError* error);
// Walks the source (folders before their contents, hidden items included), recreating folders
// and copying or moving files; a move then empties the source folder, which stays. Work done
// before a failure stays done.
bool transferContentsOfDirectoryAtPath(const QString& source, const QString& destination,
                                       bool overwriteExistingFiles, KPError* error, bool copy);
bool moveContentsOfDirectoryAtPath(const QString& source, const QString& destination, KPError* error);
bool moveContentsOfDirectoryAtPathOverwriting(const QString& source, const QString& destination,
                                              bool overwriteExistingFiles, KPError* error);

// Removes every entry of the folder; the folder stays.
bool removeContentsOfDirectoryAtPath(const QString& path, KPError* error);
// True for an existing folder (links followed); code 3 missing, 4 not a folder.
bool sanityCheckDirectoryPath(const QString& path, KPError* error);
// With override an existing file at the destination is replaced, an existing folder is not.
bool copyItemAtPath(const QString& source, const QString& destination, bool shouldOverride);

// Recreates the folders (or the empty ones) found under source below target.
bool recreateFoldersFromPath(const QString& source, const QString& target, bool recursive, KPError* error);
bool recreateEmptyFoldersFromPath(const QString& source, const KUPathIgnorePredicate& ignore, const QString& target,
                                  bool recursive, KPError* error);
void addFoldersAtPath(const QString& path, QStringList& folders, bool recursive);
void addEmptyFoldersAtPath(const QString& path, const KUPathIgnorePredicate& ignore, QStringList& folders,
                           bool recursive);

} // namespace KUFileManagerExtension
