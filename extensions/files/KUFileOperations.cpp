/*
 * Copies, moves, removes and creates files and folders with direct system calls, reporting
 * failures as POSIX errors that carry the path concerned. A move first tries a rename; when the
 * two paths lie on different file systems it falls back to copyTree, a size comparison and removal
 * of the source. copyTree, treeSize and removeItem recurse through forEachEntry and treat a link
 * as an item of its own, without following it. The forced cross-device flag is the only state
 * shared between calls.
 */
#include "extensions/files/KUFileOperations.h"

#include "platform/core/KPFileNames.h"

#include "platform/core/KPPathString.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> gForceCrossDevice{false};

QByteArray native(const QString& path)
{
    return KPFileNames::encode(path);
}

bool fail(KPError* error, int err, const QString& path)
{
    kpSetError(error, KUFileOperations::posixError(err, path));
    return false;
}

// rename(2) without replacing what is at the target.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean that the file system or kernel lacks the flag. Other errors, EEXIST
    // and EXDEV among them, are the real outcome and go to the caller; moveItem relies on seeing
    // EXDEV.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the flag: a hard link fails on an existing target, for files.
    struct stat st;
    if (::lstat(from.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (::link(from.constData(), to.constData()) == 0)
            return ::unlink(from.constData());
        // FAT and some FUSE file systems have no hard links either.
        if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
            return -1;
    }
    // Folders, and files where hard links are refused, are left to plain rename, which would
    // replace an existing file, hence the look at the target first.
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

// Copies by copy_file_range until that proves unsupported, then by read and write for the rest. An
// early end of the source also returns true; copyFile notices it by comparing sizes.
bool writeAll(int in, int out, quint64 size)
{
    quint64 done = 0;
    bool plain = false;
    while (done < size) {
        if (!plain) {
            // At most 1 GiB is asked for per call, so a file of 2.5 GiB takes at least three: 1, 1
            // and 0.5.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min<quint64>(size - done, 1u << 30)), 0);
            if (n > 0) {
                done += quint64(n);
                continue;
            }
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return false;
            plain = true;
            if (::lseek(in, off_t(done), SEEK_SET) < 0 || ::lseek(out, off_t(done), SEEK_SET) < 0)
                return false;
        }
        char buffer[1 << 16];
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            written += w;
        }
        done += quint64(n);
    }
    return true;
}

bool copyFile(const QString& source, const QString& target, const struct stat& sourceStat, KPError* error)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error, errno, source);
    const QString folder = kpStringByDeletingLastPathComponent(target);
    // The temporary file lies in the target's own folder so that the final rename stays within one
    // file system; a target without a folder part uses the current one.
    QByteArray temp = native(kpStringByAppendingPathComponent(folder.isEmpty() ? QStringLiteral(".") : folder,
                                                              QLatin1Char('.') + kpLastPathComponent(target) +
                                                                  QStringLiteral(".kupartial-XXXXXX")));
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return fail(error, err, target);
    }
    int err = 0;
    struct stat written;
    if (!writeAll(in, out, quint64(sourceStat.st_size)))
        err = errno ? errno : EIO;
    else if (::fsync(out) != 0 || ::fstat(out, &written) != 0)
        err = errno;
    else if (written.st_size != sourceStat.st_size)
        err = EIO;
    // mkostemp creates the file for its owner only, so the source's mode is set here. The times
    // come after the last write, which would change them again.
    if (!err) {
        ::fchmod(out, sourceStat.st_mode & 07777);
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ::futimens(out, times);
    }
    ::close(in);
    if (::close(out) != 0 && !err)
        err = errno;
    // The file is closed before the rename so that an error reported by close still keeps it from
    // its final name.
    if (!err && renameNoReplace(temp, native(target)) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        return fail(error, err, err == EEXIST ? target : source);
    }
    return true;
}

bool copyTree(const QString& source, const QString& target, KPError* error)
{
    struct stat st;
    const QByteArray src = native(source);
    if (::lstat(src.constData(), &st) != 0)
        return fail(error, errno, source);
    if (S_ISLNK(st.st_mode)) {
        QByteArray link(size_t(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(src.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            return fail(error, errno, source);
        link.truncate(n);
        if (::symlink(link.constData(), native(target).constData()) != 0)
            return fail(error, errno, target);
        return true;
    }
    if (S_ISREG(st.st_mode))
        return copyFile(source, target, st, error);
    if (!S_ISDIR(st.st_mode))
        return fail(error, ENOTSUP, source);
    // The owner gets full access while the folder is being filled: a source of mode 0555 starts as
    // 0755 less the umask, and the chmod at the end brings back 0555.
    if (::mkdir(native(target).constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return fail(error, errno, target);
    bool ok = true;
    const bool listed = KUFileOperations::forEachEntry(source, [&](const char* entry, unsigned char) {
        const QString name = KPFileNames::decode(entry);
        ok = copyTree(kpStringByAppendingPathComponent(source, name), kpStringByAppendingPathComponent(target, name),
                      error);
        return ok;
    });
    if (!listed)
        return fail(error, errno, source);
    if (ok)
        ::chmod(native(target).constData(), st.st_mode & 07777);
    return ok;
}

// The byte count of a tree, for the check after a copy across file systems.
bool treeSize(const QString& path, quint64* size)
{
    struct stat st;
    const QByteArray p = native(path);
    if (::lstat(p.constData(), &st) != 0)
        return false;
    // Links and special files count as 0, so the comparison in moveItem rests on the bytes of
    // regular files alone.
    if (!S_ISDIR(st.st_mode)) {
        *size += S_ISREG(st.st_mode) ? quint64(st.st_size) : 0;
        return true;
    }
    bool ok = true;
    const bool listed = KUFileOperations::forEachEntry(path, [&](const char* entry, unsigned char) {
        ok = treeSize(kpStringByAppendingPathComponent(path, KPFileNames::decode(entry)), size) && ok;
        return true;
    });
    return listed && ok;
}

} // namespace

namespace KUFileOperations {

KPError posixError(int err, const QString& path)
{
    QVariantMap info;
    info.insert(KPLocalizedDescriptionKey, QString::fromLocal8Bit(std::strerror(err)));
    if (!path.isNull())
        info.insert(KPFilePathErrorKey, path);
    return KPError(KPPOSIXErrorDomain, err, info);
}

bool removeItem(const QString& path, KPError* error)
{
    const QByteArray p = native(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0)
        return fail(error, errno, path);
    if (!S_ISDIR(st.st_mode))
        return ::unlink(p.constData()) == 0 || fail(error, errno, path);
    bool ok = true;
    if (!forEachEntry(path, [&](const char* entry, unsigned char) {
            ok = removeItem(kpStringByAppendingPathComponent(path, KPFileNames::decode(entry)), error);
            return ok;
        }))
        return fail(error, errno, path);
    // rmdir takes only an empty folder, so it comes last and is skipped once an entry could not be
    // removed; entries removed before that stay gone.
    return ok && (::rmdir(p.constData()) == 0 || fail(error, errno, path));
}

bool copyItem(const QString& source, const QString& target, KPError* error)
{
    struct stat st;
    if (::lstat(native(target).constData(), &st) == 0)
        return fail(error, EEXIST, target);
    return copyTree(source, target, error);
}

bool moveItem(const QString& source, const QString& target, KPError* error)
{
    const QByteArray from = native(source), to = native(target);
    if (!gForceCrossDevice.load()) {
        if (renameNoReplace(from, to) == 0)
            return true;
        if (errno != EXDEV)
            return fail(error, errno, errno == EEXIST ? target : source);
    }
    struct stat st;
    // Must come before the copy: the cleanup after a failed copy removes whatever is at the
    // target, so an item that was already there has to be refused first.
    if (::lstat(to.constData(), &st) == 0)
        return fail(error, EEXIST, target);
    quint64 sourceSize = 0, copiedSize = 0;
    if (!treeSize(source, &sourceSize))
        return fail(error, errno ? errno : EIO, source);
    if (!copyTree(source, target, error)) {
        removeItem(target, nullptr);
        return false;
    }
    // The source goes only once the copy is complete.
    if (!treeSize(target, &copiedSize) || copiedSize != sourceSize) {
        removeItem(target, nullptr);
        return fail(error, EIO, target);
    }
    // If this fails, the move reports failure although the complete copy stays at the target, and
    // the source may be partly removed.
    return removeItem(source, error);
}

bool createDirectory(const QString& path, bool withIntermediateDirectories, KPError* error)
{
    // Without intermediates an existing folder is an error (EEXIST); with them it counts as
    // success.
    if (!withIntermediateDirectories)
        return ::mkdir(native(path).constData(), 0777) == 0 || fail(error, errno, path);
    const QStringList components = kpPathComponents(path);
    QString current;
    for (const QString& component : components) {
        current = kpStringByAppendingPathComponent(current, component);
        struct stat st;
        if (::stat(native(current).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return fail(error, ENOTDIR, current);
            continue;
        }
        // EEXIST is accepted because another process may make the folder between stat and mkdir.
        if (::mkdir(native(current).constData(), 0777) != 0 && errno != EEXIST)
            return fail(error, errno, current);
    }
    return true;
}

// The result tells only whether the folder opened; a visitor that stops early still gives true, so
// callers keep their own flag for failures. The folder stays open during the visits, so a
// recursive walk holds one open folder per level.
bool forEachEntry(const QString& path, const std::function<bool(const char* name, unsigned char type)>& visit)
{
    DIR* dir = ::opendir(native(path).constData());
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        if (!visit(entry->d_name, entry->d_type))
            break;
    }
    ::closedir(dir);
    return true;
}

void setCrossDeviceFallbackForced(bool forced)
{
    gForceCrossDevice.store(forced);
}

} // namespace KUFileOperations
