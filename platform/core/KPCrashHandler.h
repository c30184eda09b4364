#pragma once

// The crash handler: a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) writes
// "<program>_<yyyy-MM-dd-HHmmss>_<host>.crash" into $XDG_STATE_HOME/Korvane/DiagnosticReports
// with the time, the signal, the stack and a "Binary Images:" section of the loaded images,
// then re-raises the signal with its default action. Everything done at crash time is
// async-signal-safe; what needs memory or locks is prepared when the handler is installed.
namespace KPCrashHandler {

// Installs the handler for the fatal signals (idempotent).
void install();
// Prepares the crash file's name parts and folder without installing a handler: for programs
// with a signal handler of their own that call writeCrashReport() from it.
void prepare();
// Writes the crash file for a signal; async-signal-safe, callable from a signal handler.
void writeCrashReport(int signal);

} // namespace KPCrashHandler
