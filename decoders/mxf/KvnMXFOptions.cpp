/*
 * Keeps the reader's switches in atomics, read and set without a lock, and its message sinks
 * behind one mutex. debug, warning and error go through deliver, which picks the sink by member
 * pointer and, when none is set, prints to standard output or drops the message.
 */
#include "decoders/mxf/KvnMXFOptions.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace KvnMXF {
namespace {
std::atomic<bool> gFullBody{false};
std::atomic<bool> gFollowGlobals{false};
std::atomic<bool> gDebugOutput{false};
std::atomic<bool> gDumpLocation{false};

struct Sinks
{
    std::mutex mutex;
    MessageSink debug;
    MessageSink warning;
    MessageSink error;
};
Sinks& sinks()
{
    // Built on first use, so a sink can be set even during the static initialization of another
    // source file.
    static Sinks s;
    return s;
}

void deliver(MessageSink Sinks::*which, const QString& message, const char* defaultPrefix, bool defaultPrints)
{
    // The sink is copied under the lock and called after its release, so it may itself send
    // messages or set sinks without deadlock. A replaced sink can still be running in another
    // thread.
    MessageSink sink;
    {
        std::lock_guard<std::mutex> lock(sinks().mutex);
        sink = sinks().*which;
    }
    if (sink) {
        sink(message);
        return;
    }
    if (defaultPrints) {
        std::fprintf(stdout, "%s%s\n", defaultPrefix, message.toUtf8().constData());
        std::fflush(stdout);
    }
}
} // namespace

bool FullBody()
{
    return gFullBody;
}
void setFullBody(bool on)
{
    gFullBody = on;
}
bool FollowGlobals()
{
    return gFollowGlobals;
}
void setFollowGlobals(bool on)
{
    gFollowGlobals = on;
}
bool DebugOutput()
{
    return gDebugOutput;
}
void setDebugOutput(bool on)
{
    gDebugOutput = on;
}
bool DumpLocation()
{
    return gDumpLocation;
}
void setDumpLocation(bool on)
{
    gDumpLocation = on;
}

void setDebugSink(MessageSink sink)
{
    std::lock_guard<std::mutex> lock(sinks().mutex);
    sinks().debug = std::move(sink);
}

void setWarningSink(MessageSink sink)
{
    std::lock_guard<std::mutex> lock(sinks().mutex);
    sinks().warning = std::move(sink);
}

void setErrorSink(MessageSink sink)
{
    std::lock_guard<std::mutex> lock(sinks().mutex);
    sinks().error = std::move(sink);
}

void debug(const QString& message)
{
    deliver(&Sinks::debug, message, "", true);
}
void warning(const QString& message)
{
    deliver(&Sinks::warning, message, "", false);
}
void error(const QString& message)
{
    deliver(&Sinks::error, message, "ERROR: ", true);
}

} // namespace KvnMXF
