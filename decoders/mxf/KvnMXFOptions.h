#pragma once

#include <QString>
#include <functional>

// The reader's process-wide switches (all off by default; nothing in the system turns them on)
// and its three message sinks. Safe to call from any thread.
namespace KvnMXF {

// Dump every partition's metadata, not only the header's and a last footer's.
bool FullBody();
void setFullBody(bool on);
// Follow global references (a source clip's SourcePackageID …) in the dump.
bool FollowGlobals();
void setFollowGlobals(bool on);
// Print the dump while it is built, with DumpLocation each object's file position too.
bool DebugOutput();
void setDebugOutput(bool on);
bool DumpLocation();
void setDumpLocation(bool on);

// The sinks get one message each, without a trailing newline. By default the debug sink
// prints to standard output, the warning sink drops the message and the error sink prints
// "ERROR: " and the message to standard output. An empty function restores the default.
using MessageSink = std::function<void(const QString& message)>;
void setDebugSink(MessageSink sink);
void setWarningSink(MessageSink sink);
void setErrorSink(MessageSink sink);
void debug(const QString& message);
void warning(const QString& message);
void error(const QString& message);

// The module name of the reader's log entries.
inline QString logModule()
{
    return QStringLiteral("KorvaneMXFDecoder");
}

} // namespace KvnMXF
