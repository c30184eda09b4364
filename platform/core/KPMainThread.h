#pragma once

#include <functional>

// Hand-off to the main thread: the thread of the Qt application object, whose event loop is
// the main run loop. Qt has no run-loop modes: work handed off here runs whenever the main
// event loop turns, nested loops of modal dialogs included, which is what the platform's
// common modes give.
namespace KPMainThread {

// The application object's thread; before one exists, the process's first thread.
bool isMainThread();

// Queues work on the main event loop from any thread (on the main thread too: it runs at the
// next turn of the loop, never inside the caller). False when there is no application object.
// An exception that escapes the work is reported on standard error and goes no further.
bool perform(std::function<void()> work);

// Runs work on the main thread and waits for it: at once on the main thread itself, else
// through the main event loop, which must be running. False when there is no application object.
bool performAndWait(std::function<void()> work);

} // namespace KPMainThread
