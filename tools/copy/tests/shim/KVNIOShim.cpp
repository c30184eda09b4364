// Preloaded into a tool run by the tests, it makes the files whose path holds $KVN_SHIM_MATCH
// behave like those of file systems the test machine lacks:
// - KVN_SHIM_SHORT_READS=n: reads return at most n bytes, and O_DIRECT is taken away from the open
//   but kept in the flags the tool sees; such a "direct" file refuses unaligned reads with EINVAL,
//   as a real direct file does (a network share or a FUSE file system behaves like this);
// - KVN_SHIM_READ_DELAY_MS=n: every read waits n milliseconds first;
// - KVN_SHIM_READ_STARTED=path: the first read of a matching file creates that file, so that a
//   test acts once the tool is reading instead of after a guessed time;
// - KVN_SHIM_WRITE_ENOSPC=1: every write fails with ENOSPC (a full disk);
// - KVN_SHIM_WRITE_DELAY_MS=n: every write waits n milliseconds first (a slow device);
// - KVN_SHIM_OPEN_EACCES=1: opening fails with EACCES, also for root.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kShimMaxFds = 4096;
bool gShimDirect[kShimMaxFds];

template <typename Function>
Function shimNext(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const char* shimMatch()
{
    const char* match = getenv("KVN_SHIM_MATCH");
    return match && *match ? match : nullptr;
}

long shimNumber(const char* name)
{
    const char* value = getenv(name);
    return value ? strtol(value, nullptr, 10) : 0;
}

bool shimPathMatches(const char* path)
{
    const char* match = shimMatch();
    return match && path && strstr(path, match);
}

bool shimFdMatches(int fd)
{
    if (fd <= STDERR_FILENO || !shimMatch())
        return false;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return shimPathMatches(target);
}

void shimDelay(const char* setting = "KVN_SHIM_READ_DELAY_MS")
{
    const long milliseconds = shimNumber(setting);
    if (milliseconds <= 0)
        return;
    timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

void shimMarkReadStarted()
{
    static bool marked = false;
    const char* marker = getenv("KVN_SHIM_READ_STARTED");
    if (marked || !marker || !*marker)
        return;
    marked = true;
    using Open = int (*)(const char*, int, ...);
    static Open realOpen = shimNext<Open>("open");
    const int fd = realOpen(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
}

int shimOpen(const char* name, const char* path, int flags, mode_t mode)
{
    using Open = int (*)(const char*, int, ...);
    static Open realOpen = shimNext<Open>(name);
    if (shimNumber("KVN_SHIM_OPEN_EACCES") > 0 && shimPathMatches(path)) {
        errno = EACCES;
        return -1;
    }
    const bool direct = (flags & O_DIRECT) && shimNumber("KVN_SHIM_SHORT_READS") > 0 && shimPathMatches(path);
    const int fd = realOpen(path, direct ? flags & ~O_DIRECT : flags, mode);
    if (fd >= 0 && fd < kShimMaxFds)
        gShimDirect[fd] = direct;
    return fd;
}

// -1 when the call goes through unchanged, else the length to ask for (0: refused with EINVAL).
ssize_t shimReadLength(int fd, const void* buffer, size_t size, off_t offset)
{
    if (!shimFdMatches(fd))
        return -1;
    shimMarkReadStarted();
    shimDelay();
    const long limit = shimNumber("KVN_SHIM_SHORT_READS");
    if (limit <= 0)
        return -1;
    if (fd < kShimMaxFds && gShimDirect[fd] &&
        ((reinterpret_cast<uintptr_t>(buffer) | static_cast<uintptr_t>(size) | static_cast<uintptr_t>(offset)) & 511))
        return 0;
    return static_cast<ssize_t>(size < static_cast<size_t>(limit) ? size : static_cast<size_t>(limit));
}

int shimFcntl(const char* name, int fd, int command, long argument)
{
    using Fcntl = int (*)(int, int, ...);
    static Fcntl realFcntl = shimNext<Fcntl>(name);
    const bool tracked = fd >= 0 && fd < kShimMaxFds && gShimDirect[fd];
    if (tracked && command == F_SETFL) {
        gShimDirect[fd] = (argument & O_DIRECT) != 0;
        return realFcntl(fd, command, argument & ~static_cast<long>(O_DIRECT));
    }
    const int result = realFcntl(fd, command, argument);
    if (tracked && command == F_GETFL && result >= 0)
        return result | O_DIRECT;
    return result;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    va_end(arguments);
    return shimOpen("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    va_end(arguments);
    return shimOpen("open64", path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static Read realRead = shimNext<Read>("read");
    // The copy tool reads its source without direct I/O; only the length matters here.
    const ssize_t length = shimReadLength(fd, buffer, size, 0);
    if (length == 0) {
        errno = EINVAL;
        return -1;
    }
    return realRead(fd, buffer, length < 0 ? size : static_cast<size_t>(length));
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static Pread realPread = shimNext<Pread>("pread");
    const ssize_t length = shimReadLength(fd, buffer, size, offset);
    if (length == 0) {
        errno = EINVAL;
        return -1;
    }
    return realPread(fd, buffer, length < 0 ? size : static_cast<size_t>(length), offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset)
{
    return pread(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write realWrite = shimNext<Write>("write");
    if ((shimNumber("KVN_SHIM_WRITE_ENOSPC") > 0 || shimNumber("KVN_SHIM_WRITE_DELAY_MS") > 0) && shimFdMatches(fd)) {
        shimDelay("KVN_SHIM_WRITE_DELAY_MS");
        if (shimNumber("KVN_SHIM_WRITE_ENOSPC") > 0) {
            errno = ENOSPC;
            return -1;
        }
    }
    return realWrite(fd, buffer, size);
}

int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    return shimFcntl("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    return shimFcntl("fcntl64", fd, command, argument);
}

} // extern "C"
