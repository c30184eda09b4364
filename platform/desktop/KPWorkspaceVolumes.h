#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPVolume.h"

#include <QList>
#include <QString>
#include <functional>

// The workspace's volume events and eject, beside its open-URL call (platform/ui/KPWorkspace.h):
// one namespace KPWorkspace across the two layers, the volume half here over the mount table
// and UDisks2 on the system bus.

// Posted on the default notification centre, on the main thread, with the mount path under
// KPWorkspaceDevicePathKey.
inline const QString KPWorkspaceDidMountNotification = QStringLiteral("KPWorkspaceDidMountNotification");
inline const QString KPWorkspaceDidUnmountNotification = QStringLiteral("KPWorkspaceDidUnmountNotification");
// A device that left one mount path for another in one change, or whose label changed in place:
// the old and the new mount path as file URLs under the two URL keys.
inline const QString KPWorkspaceDidRenameVolumeNotification = QStringLiteral("KPWorkspaceDidRenameVolumeNotification");
inline const QString KPWorkspaceDevicePathKey = QStringLiteral("NSDevicePath");
inline const QString KPWorkspaceVolumeOldURLKey = QStringLiteral("NSWorkspaceVolumeOldURLKey");
inline const QString KPWorkspaceVolumeURLKey = QStringLiteral("NSWorkspaceVolumeURLKey");
// The domain of the unmount and eject errors; the description is the D-Bus error's message.
inline const QString KPWorkspaceErrorDomain = QStringLiteral("com.korvane.platform.workspace");

namespace KPWorkspace {

// The sender of the volume notifications.
const void* notificationSender();

// The notifications one change of the volume list gives: unmounts, then renames, then mounts,
// each in list order. A device (major:minor, where the kernel gives it one of its own) that left
// one path for another is a rename, as is a label changed at the same path.
QList<KPNotification> notificationsForVolumeChange(const QList<KPVolumeDescription>& before,
                                                   const QList<KPVolumeDescription>& after);

// Takes the current volume list as the last one, starts the mount watch and posts the volume
// notifications on every KPVolumesDidChangeNotification. Main thread of an application object;
// once per process (later calls only answer). False when the mount table cannot be watched (the
// notifications still follow KPVolumesDidChangeNotification posted by others).
bool startVolumeNotifications();
// Compares the volume list with the last one now and posts what changed (what each
// KPVolumesDidChangeNotification runs once started). Main thread.
void volumesDidChange();

// Unmounts the file system mounted at the path through UDisks2 on the system bus, then ejects
// its drive when ejectable, else powers it off when it can. Blocks (a card's flush can take
// seconds): call it from a worker or through the asynchronous form. A null error on success.
KPError unmountAndEjectDeviceAtPath(const QString& mountPath);
// Runs the call above on a thread of its own and calls completion on the main thread.
void unmountAndEjectDeviceAtPath(const QString& mountPath, std::function<void(const KPError&)> completion);

// Replaces the blocking call (tests of callers); an empty function restores it.
using UnmountAndEjectFunction = std::function<KPError(const QString& mountPath)>;
void setUnmountAndEjectFunction(UnmountAndEjectFunction function);

} // namespace KPWorkspace
