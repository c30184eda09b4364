/*
 * Tests what exists at a path and creates folders, building on KUFileOperations for removal and
 * creation. The existence test that does not follow links decides whether creation has anything to
 * replace and where an existing prefix ends.
 */
#include "extensions/files/KUFileManagerBasics.h"

#include "platform/core/KPFileNames.h"

#include "platform/core/KPException.h"
#include "platform/core/KPPathString.h"
#include "extensions/files/KUFileOperations.h"

#include <QFile>
#include <sys/stat.h>

namespace KUFileManagerBasics {

bool createDirectoryAtPath(const QString& path, bool withIntermediateDirectories, bool overwriteExistingDirectories,
                           const QVariantMap& attributes, KPError* error)
{
    // A dangling link counts as an existing item here. When overwriting is off, the attributes are
    // not applied to what is already there.
    if (fileOrSymbolicLinkExistsAtPath(path)) {
        if (!overwriteExistingDirectories)
            return true;
        if (!KUFileOperations::removeItem(path, error))
            return false;
    }
    if (!KUFileOperations::createDirectory(path, withIntermediateDirectories, error))
        return false;
    // The one attribute that matters here: the POSIX permissions.
    const QVariant permissions = attributes.value(QStringLiteral("NSFilePosixPermissions"));
    // The mask keeps the permission bits and the set-id and sticky bits. A separate chmod is not
    // narrowed by the process's umask, unlike the mode given when a folder is created.
    if (permissions.isValid())
        ::chmod(KPFileNames::encode(path).constData(), mode_t(permissions.toUInt() & 07777));
    return true;
}

QString existingPathPrefixOfPath(const QString& path)
{
    if (path.isNull())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("path must not be nil"));
    QString joined;
    // Grows the path one component at a time. If /a exists and /a/b does not, then /a/b/c stops at
    // /a/b and gives /a.
    for (const QString& component : kpPathComponents(path)) {
        joined = kpStringByAppendingPathComponent(joined, component);
        if (!fileOrSymbolicLinkExistsAtPath(joined))
            return kpStringByDeletingLastPathComponent(joined);
    }
    // Reached when every component exists; a path without components comes back as it was given.
    return joined.isEmpty() ? path : joined;
}

bool directoryExistsAtPath(const QString& path)
{
    struct stat st;
    return ::stat(KPFileNames::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileOrSymbolicLinkExistsAtPath(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(KPFileNames::encode(path).constData(), &st) == 0;
}

} // namespace KUFileManagerBasics
