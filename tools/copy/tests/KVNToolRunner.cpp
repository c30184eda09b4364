/*
 * Runs a tool as a child process and returns its exit status with everything it wrote to standard
 * output and standard error. kvnRunTool forks, applies the limits in the child before the exec,
 * then reads both pipes in the parent until they close and collects the child. The other functions
 * prepare its input: the path of a built tool and the environment that preloads the I/O shim.
 */
#include "tools/copy/tests/KVNToolRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::string kvnToolPath(const std::string& name)
{
    return std::string(KORVANE_TOOLS_BUILD_DIR) + "/" + name;
}

std::vector<std::pair<std::string, std::string>> kvnShimEnvironment(
    const std::string& match, const std::vector<std::pair<std::string, std::string>>& settings)
{
    // Variables are set in list order with overwriting, so the entries appended below win over a
    // setting of the same name.
    std::vector<std::pair<std::string, std::string>> environment = settings;
    environment.emplace_back("LD_PRELOAD", KVN_IO_SHIM_PATH);
    environment.emplace_back("KVN_SHIM_MATCH", match);
    // A sanitizer build wants its runtime first; the shim only wraps a few calls.
    environment.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
    return environment;
}

KVNToolResult kvnRunTool(const std::string& program, const std::vector<std::string>& arguments,
                         const KVNToolLimits& limits)
{
    KVNToolResult result;
    int out[2], err[2];
    // Close-on-exec keeps runs started from several threads apart. Otherwise another child could
    // inherit a write end and hold back the end of file here; dup2 clears the flag on the two
    // copies the tool needs.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return result;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (limits.fileSizeLimit >= 0) {
            // By default this signal would kill the tool at the limit. Ignoring it survives the
            // exec, so the write fails with an error the tool can report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (const auto& [name, value] : limits.environment)
            setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // While the parent held a write end, its own reads would never see the end of file.
    close(out[1]);
    close(err[1]);
    std::thread companion;
    if (limits.whileRunning)
        companion = std::thread(limits.whileRunning, child);
    // Both pipes are watched together, since a tool blocked on one full pipe would never finish
    // the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);
    bool killed = false;
    while (open > 0) {
        // poll wakes at least every 100 ms, so the deadline is noticed even when the tool prints
        // nothing. After the kill the loop goes on, to collect the remaining output.
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe is not reported again.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.output : result.errorOutput).append(buffer, static_cast<size_t>(got));
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (companion.joinable())
        companion.join();
    // A death by signal becomes 128 plus its number, as in a shell: a run killed at the deadline
    // gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
