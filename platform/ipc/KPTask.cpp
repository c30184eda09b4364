/*
 * Starts child processes with posix_spawn, reads their output through pipes and collects their
 * exit status. A launch fills in the pid and the descriptors; the readers then drain the pipes and
 * set each descriptor to -1 at its end, which is how the rest of the code knows a stream is over.
 * The status can be collected from the kernel just once, so the waiting methods share a flag that
 * says it has been. Detached and abandoned children are waited for on threads of their own.
 */
#include "platform/ipc/KPTask.h"

#include "platform/core/KPUserDefaults.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

KPError spawnError(const QString& program, int code)
{
    return KPError(KPPOSIXErrorDomain, code,
                   {{KPLocalizedFailureReasonErrorKey,
                     QStringLiteral("Could not start %1: %2").arg(program, QString::fromLocal8Bit(strerror(code)))}});
}

// The pointers refer to the bytes in storage, so storage must stay alive and unchanged for as long
// as they are used. They are gathered in a second pass, once storage has stopped growing.
struct Argv
{
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    Argv(const QString& program, const QStringList& arguments)
    {
        storage.push_back(QFile::encodeName(program));
        for (const QString& a : arguments)
            storage.push_back(a.toLocal8Bit());
        for (auto& s : storage)
            pointers.push_back(s.data());
        // posix_spawn finds the end of the list by this null pointer.
        pointers.push_back(nullptr);
    }
};

struct Envp
{
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    explicit Envp(const QStringList& extra)
    {
        for (const QString& e : extra)
            storage.push_back(e.toLocal8Bit());
        for (char** e = environ; e && *e; ++e) {
            const char* eq = strchr(*e, '=');
            // An entry without '=' counts as a name in full.
            const QByteArray name(*e, eq ? eq - *e : qsizetype(strlen(*e)));
            bool overridden = false;
            // The '=' belongs to the comparison: an extra "PATHS=x" must not hide the inherited
            // "PATH=/bin", while an extra "PATH=/opt" replaces it, so the child sees one value.
            for (const QString& x : extra)
                if (x.toLocal8Bit().startsWith(name + '='))
                    overridden = true;
            if (!overridden)
                storage.push_back(QByteArray(*e));
        }
        for (auto& s : storage)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

int kpTaskOpenProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void kpTaskCloseDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // With -1 stored, closing again does nothing; a stale number could by then belong to another
    // open file.
    fd = -1;
}

} // namespace

KPTask::KPTask(const QString& program, const QStringList& arguments) : mProgram(program), mArguments(arguments) {}

KPTask::~KPTask()
{
    kpTaskCloseDescriptor(mOutFd);
    kpTaskCloseDescriptor(mErrFd);
    kpTaskCloseDescriptor(mInFd);
    kpTaskCloseDescriptor(mPidFd);
    // The pid must be positive, since waitpid on -1 would collect whichever child of this process
    // ended. A result of 0 means the child still runs: it is killed, and the second wait blocks
    // until it is gone.
    if (mPid > 0 && !mExited && !mAbandoned) {
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == 0) {
            ::kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
        }
    }
}

bool KPTask::launch(KPError* error)
{
    // A child may read this program's defaults: the changes still waiting are written first.
    KPUserDefaults::writeAllPendingChanges();
    // The -1 values let closePipes run at any stage, also for pipes that were never opened.
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    const auto closePipes = [&] {
        for (int* fds : {out, err, in})
            for (int i = 0; i < 2; ++i)
                kpTaskCloseDescriptor(fds[i]);
    };
    if (pipe2(out, O_CLOEXEC) != 0 || (!mMergesStandardError && pipe2(err, O_CLOEXEC) != 0)
        || (mWantsInputPipe && pipe2(in, O_CLOEXEC) != 0)) {
        // Saved first, because closing the pipes may change errno.
        const int code = errno;
        closePipes();
        kpSetError(error, spawnError(mProgram, code));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (mWantsInputPipe)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 stay open across exec, while the original pipe ends close there
    // through O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, mMergesStandardError ? out[1] : err[1], 2);
    QByteArray cwd;
    if (!mWorkingDirectory.isEmpty()) {
        cwd = QFile::encodeName(mWorkingDirectory);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored signals and the signal mask survive exec. The child therefore starts with the
    // default action for these two and with nothing blocked, whatever this process has set.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    Argv argv(mProgram, mArguments);
    Envp envp(mExtraEnvironment);
    // The program must be given as a path, as posix_spawn does not search PATH. The error number
    // is its return value, not errno.
    const int rc = posix_spawn(&mPid, argv.storage[0].constData(), &actions, &attr, argv.pointers.data(),
                               envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies of these ends. If this process kept the write ends open, its
    // reads would never reach the end of the output.
    kpTaskCloseDescriptor(out[1]);
    kpTaskCloseDescriptor(err[1]);
    kpTaskCloseDescriptor(in[0]);
    if (rc != 0) {
        closePipes();
        mPid = -1;
        kpSetError(error, spawnError(mProgram, rc));
        return false;
    }
    mOutFd = out[0];
    mErrFd = err[0];
    mInFd = in[1];
    ::fcntl(mOutFd, F_SETFL, ::fcntl(mOutFd, F_GETFL) | O_NONBLOCK);
    // The child has not been waited for yet, so the pid still means this child even if it has
    // already ended.
    mPidFd = kpTaskOpenProcessDescriptor(mPid);
    return true;
}

void KPTask::closeStandardInput()
{
    kpTaskCloseDescriptor(mInFd);
}

// Makes one successful read of at most 64 KiB per call. It bypasses the buffers of readLine, so
// bytes taken here are missing from the lines returned there.
qsizetype KPTask::readAvailable(QByteArray* chunk)
{
    if (mOutFd < 0)
        return 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(mOutFd, buffer, sizeof buffer);
        if (got > 0) {
            chunk->append(buffer, got);
            return got;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -1;
        // A read error other than the two above is treated like the end of the output.
        kpTaskCloseDescriptor(mOutFd);
        return 0;
    }
}

// From "ab\ncd" it takes "ab" and leaves "cd"; a lone newline gives an empty line and still true.
bool KPTask::takeLine(QByteArray& buffer, QByteArray* line)
{
    const qsizetype nl = buffer.indexOf('\n');
    if (nl < 0)
        return false;
    *line = buffer.left(nl);
    buffer.remove(0, nl + 1);
    return true;
}

// Serves buffered lines before it reads more, standard output first, so lines of the two streams
// may come out in another order than they were written.
bool KPTask::readLine(QByteArray* line, Stream* stream, int timeoutMs)
{
    for (;;) {
        if (takeLine(mOutBuffer, line)) {
            if (stream)
                *stream = StandardOutput;
            return true;
        }
        if (takeLine(mErrBuffer, line)) {
            if (stream)
                *stream = StandardError;
            return true;
        }
        if (mOutFd < 0 && !mOutBuffer.isEmpty()) {
            *line = mOutBuffer;
            mOutBuffer.clear();
            if (stream)
                *stream = StandardOutput;
            return true;
        }
        if (mErrFd < 0 && !mErrBuffer.isEmpty()) {
            *line = mErrBuffer;
            mErrBuffer.clear();
            if (stream)
                *stream = StandardError;
            return true;
        }
        // Both buffers are empty here, and a poll on no descriptors without a timeout would never
        // return.
        if (mOutFd < 0 && mErrFd < 0)
            return false;
        pollfd fds[2];
        int n = 0;
        if (mOutFd >= 0)
            fds[n++] = pollfd{mOutFd, POLLIN, 0};
        if (mErrFd >= 0)
            fds[n++] = pollfd{mErrFd, POLLIN, 0};
        const int ready = ::poll(fds, nfds_t(n), timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // An unfinished line stays buffered for the next call; atEnd() tells a timeout from the
        // real end.
        if (ready <= 0)
            return false;
        for (int i = 0; i < n; ++i) {
            // A closed write end may show up as POLLHUP alone, and only the read that returns 0
            // then marks the stream as ended.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[65536];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            const bool isOut = fds[i].fd == mOutFd;
            if (got <= 0) {
                ::close(fds[i].fd);
                (isOut ? mOutFd : mErrFd) = -1;
            } else {
                (isOut ? mOutBuffer : mErrBuffer).append(chunk, got);
            }
        }
    }
}

// Exit code 3 is kept as 3; death by SIGKILL, signal 9, gives 137. Once mExited is set, the pid
// may be reused and must not be waited for or signalled.
void KPTask::reap(int status)
{
    mExited = true;
    if (WIFEXITED(status)) {
        mExitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        mTerminationSignal = WTERMSIG(status);
        mExitStatus = 128 + mTerminationSignal;
    }
}

int KPTask::waitUntilExit()
{
    if (mPid <= 0)
        return -1;
    if (!mExited) {
        int status = 0;
        while (waitpid(mPid, &status, 0) < 0) {
            if (errno != EINTR)
                return -1;
        }
        reap(status);
    }
    return mExitStatus;
}

bool KPTask::waitUntilExit(int timeoutMs)
{
    if (mPid <= 0)
        return true;
    if (mExited)
        return true;
    if (mPidFd < 0) {
        // Without a process descriptor: short sleeps between non-blocking waits.
        for (int waited = 0; isRunning(); waited += 10) {
            // With a timeout of 25 the child is checked at 0, 10, 20 and 30 ms before giving up;
            // with 0 it is checked once, without a sleep.
            if (waited >= timeoutMs)
                return false;
            ::usleep(10000);
        }
        return true;
    }
    pollfd fd{mPidFd, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&fd, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // isRunning() decides, not the result of poll, because it also collects the exit status.
    return !isRunning();
}

void KPTask::abandonToReaper()
{
    if (mPid <= 0 || mExited || mAbandoned)
        return;
    mAbandoned = true;
    // The thread gets a copy of the pid, as it may outlive this object.
    const pid_t pid = mPid;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// More than a query: the call that finds the child ended also records its status.
bool KPTask::isRunning()
{
    if (mPid <= 0 || mExited || mAbandoned)
        return false;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
        reap(status);
        return false;
    }
    return true;
}

void KPTask::sendSignal(int signal)
{
#ifdef SYS_pidfd_send_signal
    if (mPidFd >= 0) {
        ::syscall(SYS_pidfd_send_signal, mPidFd, signal, nullptr, 0);
        return;
    }
#endif
    if (mPid > 0 && !mExited)
        ::kill(mPid, signal);
}

bool KPTask::spawnDetached(const QString& program, const QStringList& arguments, KPError* error)
{
    KPUserDefaults::writeAllPendingChanges();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // In a session of its own, the child is not reached by signals the terminal sends to this
    // process's group, such as Ctrl-C.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    Argv argv(program, arguments);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, argv.storage[0].constData(), &actions, &attr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        kpSetError(error, spawnError(program, rc));
        return false;
    }
    // Reaps the child when it ends, so that no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // True means only that the program was started; its exit status is dropped by the thread.
    return true;
}
