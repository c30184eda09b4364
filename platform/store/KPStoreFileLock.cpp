/*
 * Keeps other programs out of a store by holding an exclusive flock on a lock file beside it, and
 * counts how many holders inside this process share that flock. An flock belongs to the open
 * descriptor, so a second open in the same process would be refused like a stranger's; acquire
 * therefore looks in the process-wide registry before it touches the file. The registry's mutex is
 * held through each acquire, release and removal. The last KPStoreFileLock to be destroyed for a
 * path deletes the lock file and closes the descriptor.
 */
#include "platform/store/KPStoreFileLock.h"

#include "platform/store/KPManagedObjectModel.h"

#include <QFile>
#include <QHash>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StoreFileLockHold
{
    // The descriptor carries the flock: it must stay open for as long as users is above zero.
    int fd = -1;
    int users = 0;
};

struct StoreFileLockRegistry
{
    std::mutex lock;
    QHash<QString, StoreFileLockHold> holds; // by lock file path
};

StoreFileLockRegistry& storeFileLockRegistry()
{
    // Never destroyed: a store that a static owner closes at exit still finds its hold here.
    static StoreFileLockRegistry* registry = new StoreFileLockRegistry;
    return *registry;
}

QString storeLockPath(const QString& storePath)
{
    return storePath + QStringLiteral(".lock");
}

enum class StoreLockOutcome { Locked, HeldElsewhere, NoLockFile, Failed };

// Opens and locks the lock file; a lock file removed by its last holder meanwhile is opened again.
StoreLockOutcome lockStoreFile(const QString& lockPath, int& fd)
{
    const QByteArray name = QFile::encodeName(lockPath);
    for (int attempt = 0; attempt < 20; ++attempt) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno == EROFS || errno == EACCES || errno == EPERM ? StoreLockOutcome::NoLockFile
                                                                       : StoreLockOutcome::Failed;
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        // With LOCK_NB a lock held through another descriptor fails at once instead of blocking,
        // so the registry mutex is not kept waiting for another program.
        if (rc != 0) {
            ::close(fd);
            fd = -1;
            return StoreLockOutcome::HeldElsewhere;
        }
        // The last holder may unlink the file between the open and the flock here. The lock then
        // sits on a file without a name, and a third program could create and lock a new one. Only
        // when descriptor and path show the same device and inode does the lock count; otherwise
        // the loop opens the path again, up to 20 times.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return StoreLockOutcome::Locked;
        ::close(fd);
        fd = -1;
    }
    return StoreLockOutcome::HeldElsewhere;
}

// Removes the lock file while still holding it, then lets it go.
void unlockStoreFile(const QString& lockPath, int fd)
{
    ::unlink(QFile::encodeName(lockPath).constData());
    ::close(fd);
}

QString storeLockHolder(const QString& lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An empty result, for an unreadable or still empty lock file, makes acquire choose the
    // message without a process number.
    return QString::fromLatin1(file.read(32)).trimmed();
}

} // namespace

std::unique_ptr<KPStoreFileLock> KPStoreFileLock::acquire(const QString& storePath, KPError* error)
{
    const QString lockPath = storeLockPath(storePath);
    StoreFileLockRegistry& registry = storeFileLockRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.holds.find(lockPath);
    if (it != registry.holds.end()) {
        // A further hold on the same path costs only a count: with one user already there, users
        // becomes 2 and the file is not opened again.
        ++it->users;
        return std::unique_ptr<KPStoreFileLock>(new KPStoreFileLock(lockPath));
    }
    int fd = -1;
    switch (lockStoreFile(lockPath, fd)) {
    case StoreLockOutcome::NoLockFile:
        return nullptr;
    case StoreLockOutcome::Failed:
        kpSetError(error, kpStoreError(KPPersistentStoreOpenError,
                                       QStringLiteral("Could not make the lock file %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno))),
                                       {{KPFilePathErrorKey, storePath}}));
        return nullptr;
    case StoreLockOutcome::HeldElsewhere: {
        const QString holder = storeLockHolder(lockPath);
        kpSetError(error, kpStoreError(KPPersistentStoreLockedError,
                                       holder.isEmpty()
                                           ? QStringLiteral("The library %1 is open in another program.").arg(storePath)
                                           : QStringLiteral("The library %1 is open in another program (process %2).")
                                                 .arg(storePath, holder),
                                       {{KPFilePathErrorKey, storePath}}));
        return nullptr;
    }
    case StoreLockOutcome::Locked:
        break;
    }
    // The process number only names the holder in another program's message.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // The file may hold a longer number from a program that ended uncleanly. Writing "678" and a
    // newline over "12345" without truncating first would leave a stray "5" behind.
    [[maybe_unused]] const int truncated = ::ftruncate(fd, 0);
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    registry.holds.insert(lockPath, StoreFileLockHold{fd, 1});
    return std::unique_ptr<KPStoreFileLock>(new KPStoreFileLock(lockPath));
}

KPStoreFileLock::~KPStoreFileLock()
{
    StoreFileLockRegistry& registry = storeFileLockRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.holds.find(mLockPath);
    // Of two holders the first to go takes users from 2 to 1 and returns; the second takes it to 0
    // and goes on to release the file.
    if (it == registry.holds.end() || --it->users > 0)
        return;
    // The name goes before the descriptor closes. A program that had already opened the old file
    // may then get its flock, but finds the path changed and tries again.
    unlockStoreFile(mLockPath, it->fd);
    registry.holds.erase(it);
}

bool KPStoreFileLock::isUnheld(const QString& path)
{
    // Nothing is created here: a missing path, or a symbolic link because of O_NOFOLLOW, counts as
    // not unheld. A lock gained by the test ends with the close below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return rc == 0;
}

bool KPStoreFileLock::isLeftByUncleanExit(const QString& storePath)
{
    const QString lockPath = storeLockPath(storePath);
    StoreFileLockRegistry& registry = storeFileLockRegistry();
    std::lock_guard guard(registry.lock);
    return !registry.holds.contains(lockPath) && isUnheld(lockPath);
}

bool KPStoreFileLock::removeUnheldStore(const QString& storePath)
{
    const QString lockPath = storeLockPath(storePath);
    StoreFileLockRegistry& registry = storeFileLockRegistry();
    std::lock_guard guard(registry.lock);
    if (registry.holds.contains(lockPath))
        return false;
    int fd = -1;
    const StoreLockOutcome outcome = lockStoreFile(lockPath, fd);
    if (outcome == StoreLockOutcome::HeldElsewhere || outcome == StoreLockOutcome::Failed)
        return false;
    // A lock that was taken is kept until the store and its journal are gone, so no program that
    // goes through acquire opens them halfway. The result speaks for the store file alone; a
    // missing journal does not matter.
    const bool removed = QFile::remove(storePath);
    QFile::remove(storePath + QStringLiteral("-journal"));
    if (outcome == StoreLockOutcome::Locked)
        unlockStoreFile(lockPath, fd);
    return removed;
}
