/*
 * Lists, sorts, cleans, copies and moves folder contents, and rebuilds folder trees in another
 * place. Copying and moving share transferContentsOfDirectoryAtPath(), which reads the complete
 * source tree before it changes anything. The folder functions work in two stages: one collects
 * paths into a list, then recreate() makes them below the target. Null paths raise an exception in
 * several functions, while file system failures come back through the error argument, a plain
 * false or the log. Work finished before a failure is not undone.
 */
#include "extensions/files/KUFileManagerExtension.h"

#include "platform/core/KPFileNames.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFileInfo.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPScanner.h"
#include "platform/core/KPVolume.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "extensions/files/KUFileOperations.h"
#include "logging/KULogger.h"
#include "extensions/strings/KUStringDeletion.h"
#include "extensions/strings/KUStringPathHelper.h"
#include "extensions/KUExtensionsErrors.h"

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using KUErrorInitializers::errorWithDomain;

namespace {

// One item found in a folder, with its path built from the listed folder's path. A symbolic link
// to a folder is not marked as a directory, which keeps the tree walk from following links.
struct Entry
{
    QString path;
    bool isDirectory = false;
};

// The entries of one folder, hidden ones included; the folder flag from the entry type.
bool listFolder(const QString& path, QList<Entry>& entries, int* err)
{
    const bool listed = KUFileOperations::forEachEntry(path, [&](const char* name, unsigned char type) {
        Entry entry{kpStringByAppendingPathComponent(path, KPFileNames::decode(name)), type == DT_DIR};
        // Some file systems do not report a type. lstat is used so that a link to a folder is
        // judged here just as it is when the type is reported.
        if (type == DT_UNKNOWN) {
            struct stat st;
            entry.isDirectory = ::lstat(KPFileNames::encode(entry.path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.append(entry);
        return true;
    });
    // Read straight after the failed listing, before another call can overwrite errno.
    if (!listed)
        *err = errno;
    return listed;
}

// Depth first, each folder before its contents. The whole tree is read before anything is
// changed, so a destination inside the source is never walked into.
bool walkTree(const QString& root, const QString& skip, QList<Entry>& out, QString* failedPath, int* err)
{
    QList<Entry> entries;
    // On failure failedPath names the folder that could not be read, which may lie deep below the
    // folder the walk began with.
    if (!listFolder(root, entries, err)) {
        *failedPath = root;
        return false;
    }
    for (const Entry& entry : entries) {
        // A plain string comparison, so both paths must be spelled in the same form. With source
        // /a and destination /a/out, the entry /a/out is neither recorded nor entered.
        if (entry.path == skip)
            continue;
        out.append(entry);
        // The folder is already in the list when its contents are added, so whoever goes through
        // the list can create it before filling it.
        if (entry.isDirectory && !walkTree(entry.path, skip, out, failedPath, err))
            return false;
    }
    return true;
}

std::optional<QDateTime> modificationDate(const QString& path)
{
    struct stat st;
    if (::stat(KPFileNames::encode(path).constData(), &st) != 0)
        return std::nullopt;
    // Joins seconds and nanoseconds into milliseconds: 5 s and 250000000 ns give 5250. Finer
    // differences are cut off, so two files changed within the same millisecond compare as equal.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

bool isHidden(const QString& path)
{
    return kpLastPathComponent(path).startsWith(QLatin1Char('.'));
}

} // namespace

namespace KUFileManagerExtension {

QStringList mountedVolumePaths()
{
    return KPVolume::mountedVolumePaths();
}

void removeFilesInDirectoryAtURL(const QString& folderPath, quint64 numberOfDays, KPError* error)
{
    // Supplies the current time in UTC and the creation date lookup; the longer overload takes
    // both from its caller.
    removeFilesInDirectoryAtURL(folderPath, numberOfDays, error, QDateTime::currentDateTimeUtc(),
                                [](const QString& path) { return KPFileInfo::creationDate(path); });
}

void removeFilesInDirectoryAtURL(const QString& folderPath, quint64 numberOfDays, KPError* error,
                                 const QDateTime& now,
                                 const std::function<std::optional<QDateTime>(const QString&)>& creationDateOf)
{
    // Wrong arguments raise an exception before the folder is read, unlike file system failures,
    // which go into error.
    if (folderPath.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Directory url must not be null"));
    if (numberOfDays == 0)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Number of days must not be null"));
    QList<Entry> entries;
    int err = 0;
    if (!listFolder(folderPath, entries, &err)) {
        kpSetError(error, KUFileOperations::posixError(err, folderPath));
        return;
    }
    // Goes through the direct entries, hidden ones included. A subfolder is judged by its own
    // creation date, not by the age of what it holds.
    for (const Entry& entry : entries) {
        const std::optional<QDateTime> created = creationDateOf(entry.path);
        // Where the file system keeps no creation date the age is unknown: keep the item.
        if (!created)
            continue;
        const double seconds = double(created->msecsTo(now)) / 1000.0;
        // An item stays until its day count exceeds the limit: with a limit of 7, a count of 7 is
        // kept and 8 is removed.
        if (quint64(NSTimeIntervalNumberOfDays(seconds)) <= numberOfDays)
            continue;
        // The first failed removal ends the run, and items removed before it stay removed.
        if (!KUFileOperations::removeItem(entry.path, error))
            return;
    }
}

// Three-way comparison giving -1, 0 or 1, used as the ordering in contentsOfDirectoryAtPath().
int resourceValueSort(const QString& first, const QString& second, const QString& sortKey)
{
    if (sortKey == KUURLNameKey) {
        // Compares by character code with case counted, so "B" comes before "a". The result is
        // reduced to its sign because compare() may return any number.
        const int c = kpLastPathComponent(first).compare(kpLastPathComponent(second));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // A key that is not the creation date key falls through to the modification date, so callers
    // have to check the key first, as contentsOfDirectoryAtPath() does.
    auto value = [&sortKey](const QString& path) {
        return sortKey == KUURLCreationDateKey ? KPFileInfo::creationDate(path) : modificationDate(path);
    };
    const std::optional<QDateTime> a = value(first), b = value(second);
    // An unknown date sorts before every known one.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    // Two dates of which neither is earlier give 0, which leaves their order to the sort.
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

std::optional<QStringList> contentsOfDirectoryAtPath(const QString& path, const QString& sortKey, KPError* error)
{
    if (path.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Path must not be null"));
    // Checked before the folder is read, so a wrong key raises even when the path does not exist.
    if (sortKey != KUURLCreationDateKey && sortKey != KUURLAttributeModificationDateKey && sortKey != KUURLNameKey)
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("Sort key must be one of the following: NSURLCreationDateKey, "
                                          "NSURLAttributeModificationDateKey or NSURLNameKey"));
    QList<Entry> entries;
    int err = 0;
    if (!listFolder(path, entries, &err)) {
        kpSetError(error, KUFileOperations::posixError(err, path));
        return std::nullopt;
    }
    QStringList paths;
    for (const Entry& entry : entries)
        if (!isHidden(entry.path))
            paths.append(entry.path);
    // The stable sort keeps the listing order for entries that compare equal, for example two
    // items with unknown dates.
    std::stable_sort(paths.begin(), paths.end(), [&sortKey](const QString& a, const QString& b) {
        return resourceValueSort(a, b, sortKey) < 0;
    });
    return paths;
}

// The result is the free share of the file system, from 0 to 1: 25 free blocks out of 100 give
// 0.25. A failure gives 0 as well, so a caller needs the error to tell it from a full disk.
float fillLevelOfFileSystemAtPath(const QString& path, KPError* error)
{
    struct statvfs st;
    if (::statvfs(KPFileNames::encode(path).constData(), &st) != 0) {
        kpSetError(error, KUFileOperations::posixError(errno, path));
        return 0;
    }
    const double total = double(st.f_blocks) * double(st.f_frsize);
    // Virtual file systems such as /proc report no blocks, and this avoids dividing by zero.
    if (total <= 0)
        return 0;
    return float(double(st.f_bfree) * double(st.f_frsize) / total);
}

// Makes sure the folder exists, finds the highest number used after the prefix and builds the next
// path. The file itself is not created, so two calls in a row without creating it give the same
// path.
std::optional<QString> nextNumberedFilePathWithPrefix(const QString& prefix, const QString& suffix,
                                                      const QString& folderPath)
{
    KPError error;
    bool ok = true;
    struct stat st;
    const QByteArray native = KPFileNames::encode(folderPath);
    if (::stat(native.constData(), &st) != 0) {
        ok = KUFileOperations::createDirectory(folderPath, true, &error);
    } else if (!S_ISDIR(st.st_mode)) {
        // Anything that is not a folder at this path, such as a regular file, is removed to make
        // room for one.
        ok = KUFileOperations::removeItem(folderPath, &error) &&
             KUFileOperations::createDirectory(folderPath, true, &error);
    }
    QList<Entry> entries;
    int err = 0;
    if (ok && !listFolder(folderPath, entries, &err)) {
        error = KUFileOperations::posixError(err, folderPath);
        ok = false;
    }
    if (!ok) {
        // The function has no error argument, so the reason for a failure goes to the log.
        KU_LOG_FUNCTION(0, "error", KUExtensionsLogModule, kpFormat("ERROR: %@", error.localizedDescription()));
        return std::nullopt;
    }
    // Starting at -1 makes the first number 0 when no entry matches.
    qint64 max = -1;
    for (const Entry& entry : entries) {
        KPScanner scanner(kpLastPathComponent(entry.path));
        qint64 number = 0;
        // The suffix is not compared, so other file kinds count too. With prefix "log" and suffix
        // ".txt", the entries log3.txt and log7.dat give log8.txt; the gap after 3 is not filled.
        if (scanner.scanString(prefix) && scanner.scanLongLong(&number) && number > max)
            max = number;
    }
    return kpStringByAppendingPathComponent(folderPath, kpFormat("%@%qi%@", prefix, max + 1, suffix));
}

bool copyContentsOfDirectoryAtPath(const QString& source, const QString& destination, KPError* error)
{
    return copyContentsOfDirectoryAtPathOverwriting(source, destination, false, error);
}

bool copyContentsOfDirectoryAtPath(const QString& source, const QString& destination, bool removingDestinationContents,
                                   KPError* error)
{
    // A destination that cannot be emptied, for example because it does not exist, stops the call
    // before anything is copied.
    if (removingDestinationContents && !removeContentsOfDirectoryAtPath(destination, error))
        return false;
    return copyContentsOfDirectoryAtPath(source, destination, error);
}

bool copyContentsOfDirectoryAtPathOverwriting(const QString& source, const QString& destination,
                                              bool overwriteExistingFiles, KPError* error)
{
    return transferContentsOfDirectoryAtPath(source, destination, overwriteExistingFiles, error, true);
}

bool moveContentsOfDirectoryAtPath(const QString& source, const QString& destination, KPError* error)
{
    return moveContentsOfDirectoryAtPathOverwriting(source, destination, false, error);
}

bool moveContentsOfDirectoryAtPathOverwriting(const QString& source, const QString& destination,
                                              bool overwriteExistingFiles, KPError* error)
{
    return transferContentsOfDirectoryAtPath(source, destination, overwriteExistingFiles, error, false);
}

// The common worker for copying and moving. Files are handled one at a time, and existing
// destination folders are merged with the source's instead of being replaced.
bool transferContentsOfDirectoryAtPath(const QString& sourcePath, const QString& destinationPath,
                                       bool overwriteExistingFiles, KPError* error, bool copy)
{
    // Both paths get the same form, because walkTree() compares entries with the destination as
    // strings and the relative paths below are taken from source.
    const QString source = kpStringByStandardizingPath(sourcePath);
    const QString destination = kpStringByStandardizingPath(destinationPath);
    // Both folders must exist beforehand; the destination is not created here.
    if (!sanityCheckDirectoryPath(source, error) || !sanityCheckDirectoryPath(destination, error))
        return false;
    QList<Entry> items;
    QString failedPath;
    int err = 0;
    if (!walkTree(source, destination, items, &failedPath, &err)) {
        // The outer error names the folder that failed and carries the POSIX error as its cause.
        kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 1,
                                          kpFormat("Could not enumerate path %@",
                                                   QUrl::fromLocalFile(failedPath).toString(QUrl::FullyEncoded)),
                                          KUFileOperations::posixError(err, failedPath)));
        return false;
    }
    for (const Entry& item : items) {
        // Rebases the item: with source /s and destination /d, /s/a/b.txt becomes /d/a/b.txt.
        const QString target = kpStringByAppendingPathComponent(
            destination, KUStringPathHelper::relativePathFromBaseDirPath(item.path, source));
        KPError cause;
        if (item.isDirectory) {
            // Folders are made, not copied, and come before their contents in the list. This also
            // reproduces empty folders, and a link to a folder at the target is accepted as the
            // folder.
            if (!KUFileManagerBasics::directoryExistsAtPath(target) &&
                !KUFileOperations::createDirectory(target, true, &cause)) {
                kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 1,
                                                  kpFormat("Could not create directory at path %@", target), cause));
                return false;
            }
            continue;
        }
        // Applies to files and links; a folder standing where a file should go is not removed.
        // When overwriting is off, an existing target is left for the copy or move call to deal
        // with.
        if (overwriteExistingFiles && KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(target) &&
            !KUFileManagerBasics::directoryExistsAtPath(target) && !KUFileOperations::removeItem(target, &cause)) {
            kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 1,
                                              kpFormat("Could not delete existing directory at path %@", target),
                                              cause));
            return false;
        }
        const bool done = copy ? KUFileOperations::copyItem(item.path, target, &cause)
                               : KUFileOperations::moveItem(item.path, target, &cause);
        if (!done) {
            kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 1,
                                              kpFormat("Could not move item from path %@ to path %@", item.path,
                                                       target),
                                              cause));
            return false;
        }
    }
    // For a copy the work ends here with the source as it was. A move has shifted the files but
    // made new folders at the destination, so the source still holds its own.
    if (copy)
        return true;
    KPError cause;
    if (!removeContentsOfDirectoryAtPath(source, &cause)) {
        kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 1,
                                          kpFormat("Could not remove contents of directory %@", source), cause));
        return false;
    }
    return true;
}

// Empties the folder but keeps the folder itself. Removal stops at the first item that fails, and
// the error then names that item.
bool removeContentsOfDirectoryAtPath(const QString& path, KPError* error)
{
    if (path.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Directory path must not be nil"));
    QList<Entry> entries;
    int err = 0;
    if (!listFolder(path, entries, &err)) {
        kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 2,
                                          kpFormat("Could not query contents of directory at path %@", path),
                                          KUFileOperations::posixError(err, path)));
        return false;
    }
    for (const Entry& entry : entries) {
        KPError cause;
        if (!KUFileOperations::removeItem(entry.path, &cause)) {
            kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 2,
                                              kpFormat("Could not remove item at path %@", entry.path), cause));
            return false;
        }
    }
    return true;
}

// Tells a missing path (code 3) from one that is not a folder (code 4). stat follows links, so a
// link to a folder passes.
bool sanityCheckDirectoryPath(const QString& path, KPError* error)
{
    if (path.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("directoryPath must not be nil"));
    struct stat st;
    if (::stat(KPFileNames::encode(path).constData(), &st) != 0) {
        kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 3, kpFormat("Path %@ does not exist", path)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        kpSetError(error, errorWithDomain(KVErrorDomainKorvaneExtensions, 4, kpFormat("Path %@ is not a folder", path)));
        return false;
    }
    return true;
}

bool copyItemAtPath(const QString& source, const QString& destination, bool shouldOverride)
{
    if (shouldOverride) {
        // The source is tested first, so a missing source cannot cost the caller the existing
        // destination.
        if (!KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(source))
            return false;
        // Overriding replaces files and links. An existing folder, or a link to one, is refused
        // instead of being deleted.
        if (KUFileManagerBasics::directoryExistsAtPath(destination))
            return false;
        if (KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(destination) &&
            !KUFileOperations::removeItem(destination, nullptr))
            return false;
    }
    // No error object is passed on, so callers learn of a failure from the result alone.
    return KUFileOperations::copyItem(source, destination, nullptr);
}

// Appends to the caller's list without clearing it, and puts a folder before its subfolders. A
// path that cannot be listed adds nothing.
void addFoldersAtPath(const QString& path, QStringList& folders, bool recursive)
{
    const auto files = KUFileManagerVDF::directoryFilesAtPathVDF(path);
    if (!files)
        return;
    for (const VDFFile& file : *files) {
        if (!file.isDirectory())
            continue;
        folders.append(file.path());
        if (recursive)
            addFoldersAtPath(file.path(), folders, true);
    }
}

// Collects folders in which nothing is left once the ignored entries are dropped. Without
// recursion the outcome is either path itself or nothing.
void addEmptyFoldersAtPath(const QString& path, const KUPathIgnorePredicate& ignore, QStringList& folders,
                           bool recursive)
{
    if (path.isNull())
        return;
    const auto files = KUFileManagerVDF::directoryFilesAtPathVDF(path);
    QList<VDFFile> kept;
    for (const VDFFile& file : files.value_or(QList<VDFFile>())) {
        // The predicate sees folders as a full path with a slash at the end and files as a bare
        // name: the folder /s/tmp is tested as "/s/tmp/", the file /s/a/x.log as "x.log".
        const QString tested = file.isDirectory() ? file.path() + QLatin1Char('/') : kpLastPathComponent(file.path());
        if (!ignore || !ignore(tested))
            kept.append(file);
    }
    // A folder holding nothing but ignored entries counts as empty. One that holds an empty
    // subfolder does not; there the subfolder is reported instead.
    if (kept.isEmpty()) {
        folders.append(path);
        return;
    }
    if (!recursive)
        return;
    // Ignored folders were dropped above, so the search does not enter them.
    for (const VDFFile& file : kept)
        if (file.isDirectory())
            addEmptyFoldersAtPath(file.path(), ignore, folders, true);
}

namespace {

// Makes the listed folders below target, carrying on after a failure so that one bad folder does
// not hold back the rest. The result is false if any of them failed.
bool recreate(const QStringList& folders, const QString& source, const QString& target, KPError* error)
{
    bool ok = true;
    for (const QString& folder : folders) {
        // The listed paths must begin with source as it is spelled: /s/a/b without /s leaves /a/b,
        // which is then appended to target.
        const QString rest = KUStringDeletion::stringByDeletingPrefix(folder, source);
        const QString path = kpStringByAppendingPathComponent(target, rest);
        // Whatever already exists at the path, even a file, is left alone and not counted as a
        // failure.
        if (KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(path))
            continue;
        KPError cause;
        // Intermediate folders are created as well, because a list of empty folders does not
        // contain their parents.
        if (!KUFileOperations::createDirectory(path, true, &cause)) {
            kpSetError(error, cause);
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool recreateFoldersFromPath(const QString& source, const QString& target, bool recursive, KPError* error)
{
    // The list is complete before the first folder is made, so new folders do not affect what is
    // collected.
    QStringList folders;
    addFoldersAtPath(source, folders, recursive);
    return recreate(folders, source, target, error);
}

bool recreateEmptyFoldersFromPath(const QString& source, const KUPathIgnorePredicate& ignore, const QString& target,
                                  bool recursive, KPError* error)
{
    QStringList folders;
    // Only the collecting step differs from recreateFoldersFromPath(): parents of empty folders
    // are not listed and come into being along the way.
    addEmptyFoldersAtPath(source, ignore, folders, recursive);
    return recreate(folders, source, target, error);
}

} // namespace KUFileManagerExtension
