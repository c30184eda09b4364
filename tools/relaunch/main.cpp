// korvane-relaunch <program> <process id> [arguments...]: waits until the process has ended,
// then starts the program (with the arguments) detached in a session of its own and exits.
// The application starts it with its own path and process id right before it quits, so that the
// new instance never opens the library while the old one still holds it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace {

int relaunchPidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Returns once the process has ended; false when that cannot be told.
bool relaunchWaitForExit(pid_t pid)
{
    const int fd = relaunchPidfdOpen(pid);
    if (fd < 0) {
        if (errno == ESRCH)
            return true;
        if (errno != ENOSYS)
            return false;
        // Without pidfd: poll the process's existence.
        while (::kill(pid, 0) == 0 || errno == EPERM)
            ::usleep(50000);
        return true;
    }
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, -1);
        if (rc > 0)
            break;
        if (rc < 0 && errno != EINTR) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvane-relaunch <program> <process id> [arguments...]\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(argv[2], &end, 10);
    if (errno != 0 || !end || *end != '\0' || pid <= 0) {
        std::fprintf(stderr, "korvane-relaunch: not a process id: %s\n", argv[2]);
        return 2;
    }
    if (!relaunchWaitForExit(pid_t(pid))) {
        std::fprintf(stderr, "korvane-relaunch: cannot wait for process %ld: %s\n", pid, std::strerror(errno));
        return 1;
    }
    // argv[1], then the given arguments; never through a shell.
    char** programArgs = static_cast<char**>(std::calloc(size_t(argc), sizeof(char*)));
    if (!programArgs)
        return 1;
    programArgs[0] = argv[1];
    for (int i = 3; i < argc; ++i)
        programArgs[i - 2] = argv[i];
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int rc = ::posix_spawn(&child, argv[1], nullptr, &attributes, programArgs, environ);
    posix_spawnattr_destroy(&attributes);
    std::free(programArgs);
    if (rc != 0) {
        std::fprintf(stderr, "korvane-relaunch: cannot start %s: %s\n", argv[1], std::strerror(rc));
        return 1;
    }
    return 0;
}
