#pragma once

#include <QString>
#include <functional>

// Opening a file with the desktop's default application for its content type, through GIO's
// application registry: unlike opening a URL, the answer says whether an application took it.
namespace KPWorkspace {

enum class OpenResult {
    Opened,        // the default application was started on the file
    NoApplication, // no application is the default for the file's content type
    Failed,        // no such file, or the application could not be started
};

// Main thread or any other; the application is started detached.
OpenResult openFileWithDefaultApplication(const QString& path);
// The desktop identifier of the default application for the file ("org.gnome.Totem.desktop"),
// empty for none.
QString defaultApplicationForFile(const QString& path);

// Replaces the call above (tests of callers); an empty function restores it.
using OpenFileFunction = std::function<OpenResult(const QString& path)>;
void setOpenFileFunction(OpenFileFunction function);

} // namespace KPWorkspace
