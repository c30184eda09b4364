/*
 * Lists folders by readdir and tells folders from files with as few status calls as the entry
 * types allow. Both listings go through readFolder, which hands each usable name to a callback
 * together with a function that answers whether the entry is a folder. That answer is worked out
 * only when the callback asks for it. Names that are not valid UTF-8 are skipped, so a listing can
 * be shorter than the folder.
 */
#include "extensions/files/KUFileManagerVDF.h"

#include "platform/core/KPFileInfo.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "extensions/files/KUFileOperations.h"
#include "logging/KULogger.h"
#include "extensions/KUExtensionsErrors.h"

#include <QFile>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Strict check: stray continuation bytes, cut-off sequences, overlong forms, surrogates and values
// above 0x10FFFF are refused. The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9, which reaches the
// two-byte minimum of 0x80; C0 80 gives 0 and fails.
bool isValidUtf8(const char* s, size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned min = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        unsigned code = c & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Calls visit(name, isDirectory) for each usable entry; false when the folder cannot be opened.
template <typename Visit> bool readFolder(const QString& path, Visit&& visit)
{
    const bool listed = KUFileOperations::forEachEntry(path, [&](const char* entry, unsigned char type) {
        const size_t length = std::strlen(entry);
        // fromUtf8 would put replacement characters in place of bad bytes, and the resulting path
        // would no longer name the entry.
        if (length == 0 || !isValidUtf8(entry, length))
            return true;
        const QString name = QString::fromUtf8(entry, qsizetype(length));
        // Some file systems report no type, so the path is looked up with stat, and only if the
        // visitor asks.
        if (type == DT_UNKNOWN) {
            visit(name, [&] { return KUFileManagerVDF::isDirectoryVDF(kpStringByAppendingPathComponent(path, name)); });
        } else {
            const bool folder = type == DT_DIR;
            visit(name, [folder] { return folder; });
        }
        return true;
    });
    if (!listed)
        KU_LOG_FUNCTION(0, "error", KUExtensionsLogModule, kpFormat("Couldn't open directory %@", path));
    return listed;
}

} // namespace

QString VDFFile::description() const
{
    return kpFormat("%@ - path: %@ is Directory: %d", KPObject::description(), mPath, int(mIsDirectory));
}

namespace KUFileManagerVDF {

bool isDirectoryVDF(const QString& path)
{
    struct stat st;
    if (::stat(path.toUtf8().constData(), &st) != 0) {
        KU_LOG_FUNCTION(0, "error", KUExtensionsLogModule, kpFormat("IsDirectoryVDF failed on %@", path));
        return false;
    }
    return S_ISDIR(st.st_mode);
}

quint64 filesizeVDF(const QString& path)
{
    return KPFileInfo::fileSize(path).value_or(0);
}

std::optional<QList<VDFFile>> directoryFilesAtPathVDF(const QString& path)
{
    QList<VDFFile> files;
    const bool opened = readFolder(path, [&](const QString& name, auto isFolder) {
        files.append(VDFFile(kpStringByAppendingPathComponent(path, name), isFolder()));
    });
    if (!opened)
        return std::nullopt;
    return files;
}

QStringList directoryContentsAtPathVDF(const QString& path, bool omitFolders)
{
    QStringList names;
    readFolder(path, [&](const QString& name, auto isFolder) {
        // With omitFolders false the flag is never asked for, so even untyped entries cost no stat
        // call.
        if (!omitFolders || !isFolder())
            names.append(name);
    });
    return names;
}

} // namespace KUFileManagerVDF
