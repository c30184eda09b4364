#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Runs a program without a shell, its standard output dropped; answers its exit status (-1 when
// it could not start or did not exit) and, when asked, its peak memory in KiB. The peak is read
// by GNU time: a child spawned from this process inherits this process's peak into its own
// (the kernel counts the address space it leaves at exec), so its rusage would show ours.
inline int korvaneBenchRunProgram(const std::vector<std::string>& arguments, long* peakKiB = nullptr)
{
    std::vector<std::string> command;
    char peakFile[] = "/tmp/korvane-bench-peak-XXXXXX";
    int peakDescriptor = -1;
    if (peakKiB) {
        *peakKiB = -1;
        peakDescriptor = mkstemp(peakFile);
        if (peakDescriptor < 0)
            return -1;
        command = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0)
        waitpid(child, &status, 0);
    if (peakDescriptor >= 0) {
        // The figure is the last line (a failed run's status line stands before it).
        char text[256] = {};
        const ssize_t length = spawned == 0 ? pread(peakDescriptor, text, sizeof text - 1, 0) : -1;
        if (length > 0) {
            std::string lines(text, size_t(length));
            while (!lines.empty() && lines.back() == '\n')
                lines.pop_back();
            *peakKiB = std::strtol(lines.c_str() + (lines.rfind('\n') == std::string::npos ? 0 : lines.rfind('\n') + 1),
                                   nullptr, 10);
        }
        close(peakDescriptor);
        unlink(peakFile);
    }
    if (spawned != 0)
        return -1;
    // GNU time exits with its child's status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
