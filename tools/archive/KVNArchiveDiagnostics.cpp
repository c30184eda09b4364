/*
 * Carries the tool's reporting and timing helpers: a process-wide switch decides whether debug
 * lines reach the system log, while failures go to the output whatever the switch says.
 */
#include "tools/archive/KVNArchiveDiagnostics.h"

#include "tools/common/KVNOutput.h"

#include <atomic>
#include <ctime>
#include <syslog.h>

namespace {

// Atomic, so one thread can set it while others log.
std::atomic<bool> archiveDebug{false};

} // namespace

void archiveSetDebug(bool debug)
{
    archiveDebug = debug;
}

void archiveDebugLine(const std::string& text)
{
    if (archiveDebug)
        syslog(LOG_DEBUG, "%s", text.c_str());
}

int archiveFail(const KVNArchiveFailure& failure)
{
    KVNOutput::write("ERROR: " + KVNOutput::printable(failure.message) + "\n");
    return failure.status;
}

double archiveSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double archiveThreadProcessorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
