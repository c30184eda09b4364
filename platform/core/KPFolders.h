#pragma once

#include <QString>

// The platform's standard folders on Linux (XDG base directories), with the system's own
// folder names kept below them by the callers.
namespace KPFolders {

QString homeDirectory();
// Application Support: $XDG_DATA_HOME (~/.local/share).
QString applicationSupportDirectory();
// Logs: $XDG_STATE_HOME (~/.local/state).
QString logsDirectory();
// Caches: $XDG_CACHE_HOME (~/.cache).
QString cachesDirectory();
// Preferences: $XDG_CONFIG_HOME/Korvane.
QString preferencesDirectory();
// Crash reports: $XDG_STATE_HOME/Korvane/DiagnosticReports.
QString diagnosticReportsDirectory();
// $XDG_RUNTIME_DIR, else a private folder in the cache folder.
QString runtimeDirectory();
// A private per-user temporary folder (mode 0700), created on first use. Nothing is written
// under a fixed name in the shared /tmp.
QString temporaryDirectory();
// A new, empty private folder inside the temporary folder.
QString makeTemporaryFolder(const QString& prefix);

// Creates a folder and its parents with the given mode; true when it exists afterwards.
bool createDirectory(const QString& path, unsigned mode = 0755);

} // namespace KPFolders
