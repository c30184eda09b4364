#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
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
    std::vector<std::pair<std::string, std::string>> environment;  // set in the child only
    int timeoutSeconds = 120;  // a child still running then is killed (status 128 + 9)
};

std::string kvnToolPath(const std::string& name);
// The environment that preloads the test shim of odd file systems into the tool, acting on the
// paths that contain the match (see shim/KVNIOShim.cpp); the settings name its behaviours.
std::vector<std::pair<std::string, std::string>> kvnShimEnvironment(
    const std::string& match, const std::vector<std::pair<std::string, std::string>>& settings);
KVNToolResult kvnRunTool(const std::string& program, const std::vector<std::string>& arguments,
                         const KVNToolLimits& limits = {});
