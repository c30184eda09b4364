/*
 * Puts a layer over SQLite's default VFS that can kill the process at a chosen file change, skip
 * syncs, report a full disk or force databases open as read-only. Once install has registered it
 * as the default, testVFSOpen wraps each real file in a TestVFSFile and the I/O methods forward to
 * the real one behind it. The crash and sync switches are atomics read at each call. The path
 * prefixes sit behind a mutex and are read when a file is opened or its access is queried, so a
 * new prefix does not change files already open.
 */
#include "platform/store/tests/KPStoreTestVFS.h"

#include <QByteArray>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Byte arrays cannot be swapped atomically, so both prefixes are read and written under the lock.
// An empty prefix switches its effect off.
struct TestVFSState
{
    std::mutex lock;
    QByteArray fullDiskPrefix;
    QByteArray readOnlyPrefix;
};
TestVFSState& testVFSState()
{
    static TestVFSState state;
    return state;
}
// Zero or less means no crash is armed, and changes are not counted then.
std::atomic<int> testVFSCrashAt{0};
std::atomic<int> testVFSChanges{0};
std::atomic<bool> testVFSSkipSyncs{false};
sqlite3_vfs* testVFSReal = nullptr;
// SQLite keeps the pointer it is given at registration, so this has to have static storage.
sqlite3_vfs testVFS;

// Compares plain bytes, not path components: a prefix /tmp/a also covers /tmp/a-wal and /tmp/ab/x.
// SQLite passes a null name for temporary files, which match nothing.
bool testVFSMatches(const char* name, const QByteArray& prefix)
{
    return name && !prefix.isEmpty() && std::strncmp(name, prefix.constData(), size_t(prefix.size())) == 0;
}

// Counts one file change; true while a crash is armed (the change then skips real syncs).
bool testVFSCountChange()
{
    if (testVFSCrashAt.load() <= 0)
        return false;
    ++testVFSChanges;
    return true;
}
// SIGKILL cannot be caught, so no destructor or SQLite cleanup runs. The test is >= because
// another thread may push the count past the mark between counting and checking.
void testVFSCrashIfDue()
{
    const int at = testVFSCrashAt.load();
    if (at > 0 && testVFSChanges.load() >= at)
        ::kill(::getpid(), SIGKILL);
}

// base has to stay the first member: SQLite only knows the sqlite3_file pointer, and the casts
// rely on both having the same address. fullDisk is fixed when the file is opened.
struct TestVFSFile
{
    sqlite3_file base;
    sqlite3_file* real;
    bool fullDisk;
};
sqlite3_file* realFile(sqlite3_file* f)
{
    return reinterpret_cast<TestVFSFile*>(f)->real;
}

int testVFSClose(sqlite3_file* f)
{
    return realFile(f)->pMethods->xClose(realFile(f));
}
int testVFSRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return realFile(f)->pMethods->xRead(realFile(f), buffer, amount, offset);
}
int testVFSWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    // Refused before counting, so writes to a full disk do not bring an armed crash nearer.
    if (reinterpret_cast<TestVFSFile*>(f)->fullDisk)
        return SQLITE_FULL;
    testVFSCountChange();
    const int rc = realFile(f)->pMethods->xWrite(realFile(f), buffer, amount, offset);
    // Runs after the real write: with armCrash(3) the third change is in the file before the
    // process dies.
    testVFSCrashIfDue();
    return rc;
}
int testVFSTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    testVFSCountChange();
    const int rc = realFile(f)->pMethods->xTruncate(realFile(f), size);
    testVFSCrashIfDue();
    return rc;
}
// While a crash is armed a sync counts as a change but is not carried out. Killing the process
// does not lose what the system has already taken, so finished writes survive without it.
int testVFSSync(sqlite3_file* f, int flags)
{
    if (testVFSCountChange()) {
        testVFSCrashIfDue();
        return SQLITE_OK;
    }
    if (testVFSSkipSyncs.load())
        return SQLITE_OK;
    return realFile(f)->pMethods->xSync(realFile(f), flags);
}
int testVFSFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return realFile(f)->pMethods->xFileSize(realFile(f), size);
}
int testVFSLock(sqlite3_file* f, int level)
{
    return realFile(f)->pMethods->xLock(realFile(f), level);
}
int testVFSUnlock(sqlite3_file* f, int level)
{
    return realFile(f)->pMethods->xUnlock(realFile(f), level);
}
int testVFSCheckReservedLock(sqlite3_file* f, int* out)
{
    return realFile(f)->pMethods->xCheckReservedLock(realFile(f), out);
}
int testVFSFileControl(sqlite3_file* f, int op, void* arg)
{
    return realFile(f)->pMethods->xFileControl(realFile(f), op, arg);
}
int testVFSSectorSize(sqlite3_file* f)
{
    return realFile(f)->pMethods->xSectorSize(realFile(f));
}
int testVFSDeviceCharacteristics(sqlite3_file* f)
{
    return realFile(f)->pMethods->xDeviceCharacteristics(realFile(f));
}
// The shared-memory calls that WAL mode uses are forwarded without counting, so they are not crash
// points.
int testVFSShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realFile(f)->pMethods->xShmMap(realFile(f), region, size, extend, out);
}
int testVFSShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realFile(f)->pMethods->xShmLock(realFile(f), offset, n, flags);
}
void testVFSShmBarrier(sqlite3_file* f)
{
    realFile(f)->pMethods->xShmBarrier(realFile(f));
}
int testVFSShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realFile(f)->pMethods->xShmUnmap(realFile(f), deleteFlag);
}
int testVFSFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return realFile(f)->pMethods->xFetch(realFile(f), offset, amount, out);
}
int testVFSUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return realFile(f)->pMethods->xUnfetch(realFile(f), offset, p);
}

// The entries are positional and must follow the order of sqlite3_io_methods. Version 3 tells
// SQLite that the table reaches as far as xFetch and xUnfetch.
const sqlite3_io_methods testVFSMethods = {
    3,
    testVFSClose,
    testVFSRead,
    testVFSWrite,
    testVFSTruncate,
    testVFSSync,
    testVFSFileSize,
    testVFSLock,
    testVFSUnlock,
    testVFSCheckReservedLock,
    testVFSFileControl,
    testVFSSectorSize,
    testVFSDeviceCharacteristics,
    testVFSShmMap,
    testVFSShmLock,
    testVFSShmBarrier,
    testVFSShmUnmap,
    testVFSFetch,
    testVFSUnfetch,
};

int testVFSOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<TestVFSFile*>(f);
    // The real file lives directly behind the wrapper, in the space that install adds to szOsFile.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // SQLite calls xClose only if pMethods is set, so it stays null until the real open has set
    // its own.
    file->base.pMethods = nullptr;
    {
        TestVFSState& state = testVFSState();
        std::lock_guard guard(state.lock);
        file->fullDisk = testVFSMatches(name, state.fullDiskPrefix);
        // Only the main database is affected: READWRITE and CREATE are removed and READONLY is
        // added, while journal and WAL files keep their flags.
        if ((flags & SQLITE_OPEN_MAIN_DB) && testVFSMatches(name, state.readOnlyPrefix))
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    const int rc = testVFSReal->xOpen(testVFSReal, name, file->real, flags, outFlags);
    // Follows the real file and not rc, because SQLite closes a file whose methods are set even
    // when opening failed.
    if (file->real->pMethods)
        file->base.pMethods = &testVFSMethods;
    return rc;
}
// Deleting a rollback journal is what commits a transaction in that mode, so it has to be a crash
// point too.
int testVFSDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    testVFSCountChange();
    const int rc = testVFSReal->xDelete(testVFSReal, name, syncDir);
    testVFSCrashIfDue();
    return rc;
}
int testVFSAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    if (flags == SQLITE_ACCESS_READWRITE) {
        TestVFSState& state = testVFSState();
        std::lock_guard guard(state.lock);
        // Answers "not writable" as a successful query. Existence checks do not come this way and
        // still see the real file.
        if (testVFSMatches(name, state.readOnlyPrefix)) {
            *out = 0;
            return SQLITE_OK;
        }
    }
    return testVFSReal->xAccess(testVFSReal, name, flags, out);
}
// From here on the calls ignore the VFS they are given and pass testVFSReal instead, since the
// real functions expect their own structure.
int testVFSFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return testVFSReal->xFullPathname(testVFSReal, name, size, out);
}
void* testVFSDlOpen(sqlite3_vfs*, const char* name)
{
    return testVFSReal->xDlOpen(testVFSReal, name);
}
void testVFSDlError(sqlite3_vfs*, int size, char* out)
{
    testVFSReal->xDlError(testVFSReal, size, out);
}
void (*testVFSDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return testVFSReal->xDlSym(testVFSReal, handle, symbol);
}
void testVFSDlClose(sqlite3_vfs*, void* handle)
{
    testVFSReal->xDlClose(testVFSReal, handle);
}
int testVFSRandomness(sqlite3_vfs*, int size, char* out)
{
    return testVFSReal->xRandomness(testVFSReal, size, out);
}
int testVFSSleep(sqlite3_vfs*, int microseconds)
{
    return testVFSReal->xSleep(testVFSReal, microseconds);
}
int testVFSCurrentTime(sqlite3_vfs*, double* out)
{
    return testVFSReal->xCurrentTime(testVFSReal, out);
}
int testVFSGetLastError(sqlite3_vfs*, int size, char* out)
{
    return testVFSReal->xGetLastError(testVFSReal, size, out);
}
int testVFSCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return testVFSReal->xCurrentTimeInt64(testVFSReal, out);
}

} // namespace

void KPStoreTestVFS::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        // Looked up after SQLite is initialised and before the registration below; afterwards the
        // default would be this VFS, and forwarding would call itself without end.
        testVFSReal = sqlite3_vfs_find(nullptr);
        std::memset(&testVFS, 0, sizeof testVFS);
        testVFS.iVersion = 2;
        // SQLite allocates this many bytes per file, so it has to hold the wrapper and the real
        // file together.
        testVFS.szOsFile = int(sizeof(TestVFSFile)) + testVFSReal->szOsFile;
        testVFS.mxPathname = testVFSReal->mxPathname;
        testVFS.zName = "korvane-test";
        testVFS.xOpen = testVFSOpen;
        testVFS.xDelete = testVFSDelete;
        testVFS.xAccess = testVFSAccess;
        testVFS.xFullPathname = testVFSFullPathname;
        testVFS.xDlOpen = testVFSDlOpen;
        testVFS.xDlError = testVFSDlError;
        testVFS.xDlSym = testVFSDlSym;
        testVFS.xDlClose = testVFSDlClose;
        testVFS.xRandomness = testVFSRandomness;
        testVFS.xSleep = testVFSSleep;
        testVFS.xCurrentTime = testVFSCurrentTime;
        testVFS.xGetLastError = testVFSGetLastError;
        testVFS.xCurrentTimeInt64 = testVFSCurrentTimeInt64;
        // The 1 makes this the default VFS, so databases opened without naming one go through it.
        sqlite3_vfs_register(&testVFS, 1);
    });
}

// The count is cleared before the mark is set; the other way round, an old count could reach the
// new mark at once.
void KPStoreTestVFS::armCrash(int n)
{
    testVFSChanges = 0;
    testVFSCrashAt = n;
}

// Has no effect while a crash is armed, because testVFSSync returns before it looks at this
// switch.
void KPStoreTestVFS::skipSyncs(bool skip)
{
    testVFSSkipSyncs = skip;
}

void KPStoreTestVFS::setFullDisk(const QString& pathPrefix)
{
    TestVFSState& state = testVFSState();
    std::lock_guard guard(state.lock);
    state.fullDiskPrefix = pathPrefix.toUtf8();
}

void KPStoreTestVFS::setReadOnly(const QString& pathPrefix)
{
    TestVFSState& state = testVFSState();
    std::lock_guard guard(state.lock);
    state.readOnlyPrefix = pathPrefix.toUtf8();
}

// A file opened under the full-disk prefix keeps refusing writes until it is closed and opened
// again.
void KPStoreTestVFS::reset()
{
    armCrash(0);
    skipSyncs(false);
    setFullDisk({});
    setReadOnly({});
}
