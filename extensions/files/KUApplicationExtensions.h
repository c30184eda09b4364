#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/types.h>

// NSApplication(KUNameExtension), NSApplication(Relaunch) and
// NSRunningApplication(KUExtensions). The shared application object is a Qt GUI application;
// command-line tools have none.
namespace KUApplicationExtensions {

// True when the process runs a GUI application object.
bool hasSharedApplication();
// The main bundle's "CFBundleExecutable"; the process name without an application object or
// without that entry.
QString name();
// "CFBundleVersion" and "CFBundleShortVersionString"; nothing without an application object.
std::optional<QString> version();
std::optional<QString> shortVersion();
// The main bundle's "CFBundleIdentifier", else the bundle's own identifier.
std::optional<QString> bundleIdentifier();

// The tool that opens the program again once this process has ended: "korvane-relaunch" among
// the tools (libexec/korvane beside the program); KORVANE_RELAUNCH_TOOL points elsewhere.
QString relaunchToolPath();
// Starts the relaunch tool with the program's path and this process's id (an argument vector,
// no shell), then asks the application to quit. Without the tool or the program nothing happens.
// True when the tool was started.
bool relaunchApplication();

// The bundle identifiers of the running applications, in the platform's order, where the
// platform has them; no Linux program carries one, so the list is empty. Tests replace the
// function.
QStringList runningApplicationBundleIdentifiers();
std::function<QStringList()>& runningApplicationBundleIdentifiersFunction();

// A running program of the user.
struct KURunningApplication
{
    pid_t processIdentifier = 0;
    QString executablePath; // links resolved
};
// The user's processes whose executable, links resolved and standardised, is exactly the given
// path after standardising it (its own links are not resolved).
QList<KURunningApplication> runningApplicationsWithPath(const QString& path);

} // namespace KUApplicationExtensions
