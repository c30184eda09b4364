/*
 * Stores key-value settings in memory and merges changes into a property list file. setObject()
 * updates the in-memory values and a map of pending changes under one mutex; writePending() later
 * takes that map, re-reads the file under a file lock, applies the changes and replaces the file.
 * A process-wide set of waiting objects lets a single queued call, or an exit hook, write them
 * all. Locks are taken in the order set mutex, write mutex, member mutex, and a failed write puts
 * its changes back for the next one.
 */
#include "platform/core/KPUserDefaults.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPValue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <set>
#include <unistd.h>

namespace {

// Holds an exclusive lock on the defaults file's lock file.
class FileLock
{
public:
    // Locks a separate file because writeFile() replaces the defaults file by rename, and flock()
    // holds the opened file, not its path: a lock on the old file would not stop a process that
    // opens the new one. Waits until the lock is free; a failure shows in isLocked().
    explicit FileLock(const QString& path)
    {
        const QByteArray p = QFile::encodeName(path + QStringLiteral(".lock"));
        mFd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (mFd < 0)
            return;
        int rc;
        while ((rc = flock(mFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        mLocked = rc == 0;
    }
    // Closing the descriptor releases the lock. The lock file itself stays on disk.
    ~FileLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool isLocked() const { return mLocked; }

private:
    int mFd = -1;
    bool mLocked = false;
};

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying without progress could loop forever. A short
        // write just continues at the new offset.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Applies changed keys, an invalid value removing its key.
void applyChanges(QVariantMap& contents, const QVariantMap& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isValid())
            contents.insert(it.key(), it.value());
        else
            contents.remove(it.key());
    }
}

// The defaults whose pending changes wait for the end of the event-loop turn.
struct PendingDefaults
{
    std::mutex mutex;
    std::set<KPUserDefaults*> waiting; // guarded by mutex
    bool exitHooked = false;           // guarded by mutex
};

// Allocated once and not destroyed, so that the exit hooks can still use it while static objects
// are being torn down.
PendingDefaults& pendingDefaults()
{
    static PendingDefaults* pending = new PendingDefaults;
    return *pending;
}

} // namespace

// Writes every defaults' pending changes: at the end of the turn, and at the application's exit.
void kpWritePendingDefaults()
{
    PendingDefaults& pending = pendingDefaults();
    // Held during the writes as well: a destructor on another thread waits here for its turn to
    // erase itself, so the pointers in the set stay valid until the loop is done.
    std::lock_guard<std::mutex> lock(pending.mutex);
    const std::set<KPUserDefaults*> waiting = std::move(pending.waiting);
    pending.waiting.clear();
    for (KPUserDefaults* defaults : waiting)
        defaults->writePending();
}

void KPUserDefaults::writeAllPendingChanges()
{
    kpWritePendingDefaults();
}

KPUserDefaults& KPUserDefaults::standardUserDefaults()
{
    static KPUserDefaults* defaults = new KPUserDefaults(
        KPFolders::preferencesDirectory() + QLatin1Char('/') + KPBundle::mainBundle().bundleIdentifier() +
        QStringLiteral(".plist"));
    return *defaults;
}

KPUserDefaults::KPUserDefaults(const QString& filePath) : mPath(filePath)
{
    // The state is ignored: with a missing, unreadable or damaged file the object starts with no
    // persistent values, and writePending() judges the file again before it writes.
    readFile(mPersistent);
}

KPUserDefaults::~KPUserDefaults()
{
    {
        // Leaves the set before the last write, so that no queued or exit-time call can reach this
        // object afterwards.
        PendingDefaults& pending = pendingDefaults();
        std::lock_guard<std::mutex> lock(pending.mutex);
        pending.waiting.erase(this);
    }
    writePending();
}

// Fills contents only for Read and leaves it empty otherwise. The caller needs the distinction:
// Missing may be written anew, Damaged is moved aside first, and Unreadable must not be
// overwritten. An existing file of zero bytes counts as Damaged, not Missing.
KPUserDefaults::FileState KPUserDefaults::readFile(QVariantMap& contents) const
{
    contents.clear();
    QFile file(mPath);
    if (!file.exists())
        return FileState::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return FileState::Unreadable;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return FileState::Unreadable;
    if (data.isEmpty())
        return FileState::Damaged;
    const QVariant value = kpPropertyListFromData(data);
    if (value.typeId() != QMetaType::QVariantMap)
        return FileState::Damaged;
    contents = value.toMap();
    return FileState::Read;
}

bool KPUserDefaults::writeFile(const QVariantMap& contents)
{
    const QByteArray data = kpPropertyListData(contents, KPPropertyListFormat::XML);
    if (data.isEmpty())
        return false;
    const QString folder = QFileInfo(mPath).absolutePath();
    KPFolders::createDirectory(folder, 0700);
    // The temporary file lies in the target's own folder, because rename() is atomic only within
    // one file system. mkstemp() replaces the X characters in this buffer, so the buffer then
    // holds the real name.
    QByteArray tmpl = QFile::encodeName(mPath + QStringLiteral(".XXXXXX"));
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    // Synced before the rename, so that after a crash the final name does not refer to data that
    // had not reached the disk.
    const bool ok = writeAll(fd, data) && fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmpl.constData(), QFile::encodeName(mPath).constData()) != 0) {
        ::unlink(tmpl.constData());
        return false;
    }
    // Syncs the folder to make the rename itself durable. A failure here is not reported, as the
    // new file is already in place.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

void KPUserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Merges into earlier registrations: a repeated key takes the new value, other keys stay.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        mRegistered.insert(it.key(), it.value());
}

QVariantMap KPUserDefaults::registeredDefaults() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRegistered;
}

QVariant KPUserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mPersistent.constFind(key);
    if (it != mPersistent.constEnd())
        return *it;
    return mRegistered.value(key);
}

QString KPUserDefaults::stringForKey(const QString& key) const
{
    // A stored number is given as text, so true reads as "1"; values of other types give a null
    // string.
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return kpIsNumber(v) ? kpNumberText(v) : QString();
}

qint64 KPUserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).toLongLong();
}

double KPUserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

bool KPUserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) {
        // "YES" and "2" are true; "no", "1.5" and the empty string are false, because toLongLong()
        // gives 0 for text that is not a whole number.
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("yes") || s == QLatin1String("true") || s.toLongLong() != 0;
    }
    return v.toBool();
}

QByteArray KPUserDefaults::dataForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QDateTime KPUserDefaults::dateForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

QVariantList KPUserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList ? v.toList()
                                                                                          : QVariantList();
}

QStringList KPUserDefaults::stringArrayForKey(const QString& key) const
{
    QStringList out;
    // One member that is not a string makes the whole result empty rather than shortening the
    // list.
    for (const QVariant& v : arrayForKey(key)) {
        if (v.typeId() != QMetaType::QString)
            return {};
        out.append(v.toString());
    }
    return out;
}

QVariantMap KPUserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

bool KPUserDefaults::setObject(const QVariant& value, const QString& key)
{
    const bool remove = kpIsNullOrMissing(value);
    if (!remove && !kpIsPropertyListValue(value))
        return false;
    // On the main thread of an application the change waits for the end of the turn.
    const bool deferred = QCoreApplication::instance() && KPMainThread::isMainThread();
    bool queue = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending.insert(key, remove ? QVariant() : value);
        // The in-memory value changes now, before the write, which is why readers see it at once.
        if (remove)
            mPersistent.remove(key);
        else
            mPersistent.insert(key, value);
        // Only the first change of a turn queues a write. With three changes in a row the second
        // and third find the flag set and just join mPending; writePending() clears the flag.
        queue = deferred && !mWriteQueued;
        if (queue)
            mWriteQueued = true;
    }
    bool written = true;
    // Called after mMutex is released: kpWritePendingDefaults() takes the set's mutex before
    // mMutex, and the reverse order here could deadlock.
    if (queue)
        schedulePendingWrite();
    else if (!deferred)
        written = writePending();
    // Posted with no lock of this object held, so observers may read or change the defaults.
    KPNotificationCenter::defaultCenter().post(KPUserDefaultsDidChangeNotification, this);
    return written;
}

void KPUserDefaults::schedulePendingWrite()
{
    PendingDefaults& pending = pendingDefaults();
    std::lock_guard<std::mutex> lock(pending.mutex);
    pending.waiting.insert(this);
    // The hooks are installed once per process, as they write all waiting objects and not just
    // this one.
    if (!pending.exitHooked) {
        pending.exitHooked = true;
        // At the application object's end, and at an exit() that never reaches it.
        qAddPostRoutine(kpWritePendingDefaults);
        std::atexit(kpWritePendingDefaults);
    }
    KPMainThread::perform(kpWritePendingDefaults);
}

bool KPUserDefaults::updateObject(const QString& key,
                                  const std::function<QVariant(const QVariant& current)>& update)
{
    const bool written = writePending(key, update);
    KPNotificationCenter::defaultCenter().post(KPUserDefaultsDidChangeNotification, this);
    return written;
}

bool KPUserDefaults::writePending(const QString& key, const std::function<QVariant(const QVariant& current)>& update)
{
    std::lock_guard<std::mutex> writing(mWriteMutex);
    QVariantMap changes;
    {
        // Takes the pending changes and lets go of mMutex, so that readers do not wait for the
        // disk. Changes made from here on collect in the emptied map and queue a write of their
        // own.
        std::lock_guard<std::mutex> lock(mMutex);
        changes = std::move(mPending);
        mPending.clear();
        mWriteQueued = false;
    }
    if (changes.isEmpty() && !update)
        return true;
    // The folder must exist before the lock file in it can be taken.
    KPFolders::createDirectory(QFileInfo(mPath).absolutePath(), 0700);
    FileLock fileLock(mPath);
    QVariantMap contents;
    const FileState state = readFile(contents);
    if (state == FileState::Damaged) {
        const QString aside =
            mPath + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        ::rename(QFile::encodeName(mPath).constData(), QFile::encodeName(aside).constData());
    }
    applyChanges(contents, changes);
    if (update) {
        // The update sees the file's value overlaid with this object's own pending change. It runs
        // with mWriteMutex and the file lock held but mMutex free, so it may read these defaults
        // but must not start another write of them, which would wait for itself.
        const QVariant next = update(contents.value(key));
        if (kpIsNullOrMissing(next))
            changes.insert(key, QVariant());
        else if (kpIsPropertyListValue(next))
            changes.insert(key, next);
        applyChanges(contents, {{key, changes.value(key)}});
    }
    // Without the lock, or over a file it cannot read, a write would drop other keys.
    const bool written = fileLock.isLocked() && state != FileState::Unreadable && writeFile(contents);
    std::lock_guard<std::mutex> lock(mMutex);
    if (written) {
        // Changes made while the file was written stay over what it holds.
        applyChanges(contents, mPending);
        // Also brings in the keys that other processes wrote since the last read.
        mPersistent = contents;
    } else {
        // Kept for the next write; later changes of the same keys win.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            if (!mPending.contains(it.key()))
                mPending.insert(it.key(), it.value());
        // Memory keeps its old base, and the unwritten changes, including the result of an update,
        // are laid over it so that readers still see them.
        applyChanges(mPersistent, mPending);
    }
    return written;
}

bool KPUserDefaults::synchronize()
{
    if (!writePending())
        return false;
    // A missing file is no failure: contents stays empty and the persistent values become just the
    // pending ones. After an unreadable or damaged file the values in memory are left as they
    // were.
    QVariantMap contents;
    const FileState state = readFile(contents);
    if (state == FileState::Unreadable || state == FileState::Damaged)
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    // Changes made since the write stay over what the file holds.
    applyChanges(contents, mPending);
    mPersistent = contents;
    return true;
}

QVariantMap KPUserDefaults::persistentDomain() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPersistent;
}

QVariantMap KPUserDefaults::dictionaryRepresentation() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Persistent values go in second, so that they replace registered ones of the same key,
    // matching the order of lookup in objectForKey().
    QVariantMap out = mRegistered;
    for (auto it = mPersistent.begin(); it != mPersistent.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}
