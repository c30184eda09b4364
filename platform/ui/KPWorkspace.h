#pragma once

#include <QUrl>
#include <functional>

// The workspace's open-URL call: web addresses in the default browser, files in their
// application. Tests install a handler in place of the desktop. Main thread only.
namespace KPWorkspace {
// False when nothing could open the address (an empty one opens nothing).
bool openURL(const QUrl& url);
// Replaces the desktop for openURL; an empty handler restores it.
void setOpenURLHandler(std::function<bool(const QUrl&)> handler);
} // namespace KPWorkspace
