#pragma once

// Prints "Received signal: NAME" and the call stack on SIGABRT, SIGFPE and SIGSEGV using only
// async-signal-safe calls, then lets the signal take its default action. SIGKILL cannot be caught.
namespace KVNSignalHandler {

void install();

} // namespace KVNSignalHandler
