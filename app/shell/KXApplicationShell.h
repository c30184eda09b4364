#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLockFile;

// The program Xandorack: its entry, its start-up before the event loop and its end.
namespace KXApplicationShell {

inline const QString kLibraryName = QStringLiteral("Xandorack3");

// Posted by shutDown() before the library's last flush: what the quit must still store (the
// read marks of the jobs seen) is written then; at the event loop's end the library is closed.
inline const QString KXApplicationWillCloseLibraryNotification = QStringLiteral("KXApplicationWillCloseLibraryNotification");

// The whole program: the application object (unless one exists), start(), the event loop and
// the end of the run. Answers the exit status.
int run(int argc, char** argv);

// Start-up up to the event loop: crash handler, the data store's windows, the control colours,
// the library name, the single-instance lock, the start-up guard, the delegate and the main
// interface, the fonts, the library, the launch warnings. An exit status ends the start there
// (0 for a second instance whose alert was answered); none goes on into the event loop.
std::optional<int> start();

// Work that the first painted library window does not need: it runs once, queued behind the
// library window's first paint (at once when that window has painted already), and never after
// shutDown(). Start-up defers the heads-up displays and the start's usage counts to it.
void afterFirstPaint(std::function<void()> work);
// True from the start's building of the library window until that window's first paint.
bool isAwaitingFirstPaint();

// The lock file that keeps a second instance out: $XDG_RUNTIME_DIR/korvane/<bundle id>.lock.
QString instanceLockPath();
// Takes it for the rest of the run; null when another process holds it.
std::unique_ptr<QLockFile> takeInstanceLock();

// The quit path: the delegate's questions (none when ask is false), then, when it may quit,
// the end of the run: job operations cancelled and their tools awaited, the library flushed
// and closed, the event loop ended with status 0. False when the quit was cancelled.
bool terminate(bool ask);
// What terminate() does once it may quit, without ending the event loop.
void shutDown();
// True once shutDown() ran.
bool hasShutDown();

} // namespace KXApplicationShell
