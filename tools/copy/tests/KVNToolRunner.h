#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs a tool as a child process and collects what it printed.
struct KVNToolResult {
    int status = -1;
    std::string output;
    std::string errorOutput;
};

struct KVNToolLimits {
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
    std::function<void(pid_t)> whileRunning;  // called on a thread of its own once the child runs
};

std::string kvnToolPath(const std::string& name);
KVNToolResult kvnRunTool(const std::string& program, const std::vector<std::string>& arguments,
                         const KVNToolLimits& limits = {});
