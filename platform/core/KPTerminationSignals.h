#pragma once

#include <functional>

// A request to end the program (SIGINT, SIGTERM) handed to the main event loop: the signal
// handler only writes the signal's number into a pipe, and the loop reads it and calls the
// handler there, where any work may run. Children started afterwards get the default action
// back when they execute their program, as for every caught signal.
namespace KPTerminationSignals {

// Main thread, with an application object. Installs the handlers once (a signal that was
// ignored when the program started stays ignored); a later call replaces the function. False
// when the pipe or a handler cannot be set up.
bool start(std::function<void(int signal)> handler);
// The first signal that arrived since start (0 for none). Safe to poll from code that runs
// outside the event loop.
int received();
// "SIGINT", "SIGTERM", or "signal N".
const char* name(int signal);

} // namespace KPTerminationSignals
