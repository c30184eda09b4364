#pragma once

#include <QString>

// The count badge on the application's launcher icon, through the launcher-entry signal of the
// session bus ("com.canonical.Unity.LauncherEntry.Update"), which docks and panels that show
// counts listen for. Without a session bus nothing is sent.
namespace KPLauncherBadge {

// The badge label: a number shows that count, an empty label hides the badge. Labels that are
// not numbers hide it too (a launcher entry carries counts only). False when nothing was sent.
bool setBadgeLabel(const QString& label);
// The desktop file the entry names, "application://<file>": the one set, else the application's
// name, with ".desktop" added where it lacks it.
QString applicationURI();
void setDesktopFileName(const QString& name);

} // namespace KPLauncherBadge
