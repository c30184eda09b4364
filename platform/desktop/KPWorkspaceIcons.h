#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The workspace's custom icons of files and folders (beside its volume half in
// KPWorkspaceVolumes.h): the desktop's file managers read a folder's icon from the GIO
// metadata attribute "metadata::custom-icon", which names a picture by URI.
namespace KPWorkspace {

// The PNG is written atomically to $XDG_CACHE_HOME/Korvane/FolderIcons/<SHA-1 of the path>.png
// and the path's "metadata::custom-icon" set to its URI; nothing is written into the folder
// itself. False, silently, for an empty PNG, a path that is no file or folder, or without a
// metadata store (the session's GIO metadata daemon). Blocks briefly: call it off the main
// thread where that matters.
bool setIconForFile(const QByteArray& png, const QString& path);
// Where the icon of that path goes.
QString customIconPathForFile(const QString& path);

// Replaces the call above (tests of callers); an empty function restores it.
using SetIconForFileFunction = std::function<bool(const QByteArray& png, const QString& path)>;
void setSetIconForFileFunction(SetIconForFileFunction function);

} // namespace KPWorkspace
