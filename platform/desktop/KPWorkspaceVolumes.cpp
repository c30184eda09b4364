/*
 * Announces volumes that were mounted, unmounted or renamed, and unmounts and ejects them through
 * UDisks2. A change signal leads to volumesDidChange(), which replaces the stored mount table and
 * posts the difference from the old one. startVolumeNotifications() has to run first, as it takes
 * the table that the first difference is measured against. Ejecting uses the replacement function
 * if one is set, else blocking calls on the system bus. One mutex guards the table, the start flag
 * and the replacement.
 */
#include "platform/desktop/KPWorkspaceVolumes.h"

#include "platform/core/KPMainThread.h"
#include "platform/desktop/KPSystemBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <mutex>
#include <thread>

namespace {

const QString kUDisksService = QStringLiteral("org.freedesktop.UDisks2");
const QString kUDisksRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kUDisksFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kUDisksBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kUDisksDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
// Unmounting flushes the card's caches first: allow as long as a slow card may take.
constexpr int kUDisksCallTimeoutMs = 300000;

struct WorkspaceState
{
    std::mutex mutex;
    bool started = false;
    QList<KPVolumeDescription> last;
    KPWorkspace::UnmountAndEjectFunction unmountFunction;
};

WorkspaceState& state()
{
    static WorkspaceState s;
    return s;
}

// Only the address is used, as the identity of the sender in these notifications; the value means
// nothing.
int sender;

// A device the kernel names by a number of its own: block devices (major other than 0). Shares
// and other anonymous devices get a new minor at each mount, so they never pair.
bool hasOwnDevice(const KPVolumeDescription& volume)
{
    return volume.major != 0;
}

QString labelOf(const KPVolumeDescription& volume)
{
    return volume.device ? volume.device->label : QString();
}

KPNotification pathNotification(const QString& name, const QString& path)
{
    return {name, KPWorkspace::notificationSender(), {{KPWorkspaceDevicePathKey, path}}};
}

KPError workspaceError(const QString& description)
{
    return KPError(KPWorkspaceErrorDomain, 1, {{KPLocalizedDescriptionKey, description}});
}

QDBusMessage udisksCall(const QString& path, const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(kUDisksService, path, interface, method);
}

// The failure of a reply, null for a reply.
KPError replyError(const QDBusMessage& reply)
{
    // An error without text is described by its name, so that the description is not blank.
    if (reply.type() == QDBusMessage::ErrorMessage)
        return workspaceError(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    if (reply.type() != QDBusMessage::ReplyMessage)
        return workspaceError(QStringLiteral("No answer from the disk service"));
    return {};
}

// The managed objects of UDisks2: object path -> interface -> properties.
using ManagedObjects = QHash<QString, QHash<QString, QVariantMap>>;

// Reads the nested maps by hand. The argument works as a cursor: values must be taken in the order
// they were sent, and each begin call needs its end call, or the entries that follow are misread.
// A reply without arguments gives an empty table.
ManagedObjects managedObjects(const QDBusMessage& reply)
{
    ManagedObjects objects;
    if (reply.arguments().isEmpty())
        return objects;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QDBusObjectPath path;
        argument >> path;
        QHash<QString, QVariantMap>& interfaces = objects[path.path()];
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QString interface;
            QVariantMap properties;
            argument >> interface >> properties;
            interfaces.insert(interface, properties);
            argument.endMapEntry();
        }
        argument.endMap();
        argument.endMapEntry();
    }
    argument.endMap();
    return objects;
}

QList<QByteArray> byteArrays(const QVariant& value)
{
    // Qt may deliver a nested array still undecoded, as a QDBusArgument, or as a finished list;
    // both forms give the same result.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QByteArray>>(value.value<QDBusArgument>());
    return value.value<QList<QByteArray>>();
}

// Takes an object path, an undecoded argument or a string. A missing property ends as an empty
// string, which the caller reads as no drive.
QString objectPath(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QDBusObjectPath>(value.value<QDBusArgument>()).path();
    return value.toString();
}

// Finds the block device mounted at the path, unmounts it, then ejects or powers off its drive.
// The objects are listed once, before the unmount, and the drive is looked up in that same list. A
// null error means success.
KPError udisksUnmountAndEject(const QString& mountPath)
{
    QDBusConnection bus = kpSystemBus();
    if (!bus.isConnected())
        return workspaceError(QStringLiteral("The system bus is not available"));
    const QDBusMessage listReply = bus.call(
        udisksCall(kUDisksRoot, QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects")));
    if (const KPError error = replyError(listReply))
        return error;
    const ManagedObjects objects = managedObjects(listReply);
    // Compared byte by byte in the file system's encoding, so the spelling must match exactly:
    // "/media/card/" does not find "/media/card".
    const QByteArray wanted = QFile::encodeName(mountPath);
    QString block;
    for (auto object = objects.cbegin(); object != objects.cend() && block.isEmpty(); ++object) {
        const auto filesystem = object->constFind(kUDisksFilesystem);
        if (filesystem == object->cend())
            continue;
        for (QByteArray point : byteArrays(filesystem->value(QStringLiteral("MountPoints")))) {
            // The points are NUL-terminated byte strings.
            while (point.endsWith('\0'))
                point.chop(1);
            if (point == wanted) {
                block = object.key();
                break;
            }
        }
    }
    if (block.isEmpty())
        return workspaceError(QStringLiteral("No disk is mounted at %1").arg(mountPath));

    // The drive is touched only after the file system is off: if the unmount fails, for instance
    // because a file is in use, its error is returned and nothing is ejected.
    QDBusMessage unmount = udisksCall(block, kUDisksFilesystem, QStringLiteral("Unmount"));
    unmount << QVariantMap();
    if (const KPError error = replyError(bus.call(unmount, QDBus::Block, kUDisksCallTimeoutMs)))
        return error;

    // A key missing at any level gives an empty value instead of failing. UDisks2 writes "/" for a
    // block device without a drive; in both cases the unmount alone counts as success.
    const QString drive = objectPath(objects.value(block).value(kUDisksBlock).value(QStringLiteral("Drive")));
    if (drive.isEmpty() || drive == QLatin1String("/"))
        return {};
    const QVariantMap driveProperties = objects.value(drive).value(kUDisksDrive);
    QString method;
    // Eject is preferred, and PowerOff is used only for a drive that cannot eject. A drive that
    // offers neither stays connected, and the result is still success.
    if (driveProperties.value(QStringLiteral("Ejectable")).toBool())
        method = QStringLiteral("Eject");
    else if (driveProperties.value(QStringLiteral("CanPowerOff")).toBool())
        method = QStringLiteral("PowerOff");
    if (method.isEmpty())
        return {};
    QDBusMessage eject = udisksCall(drive, kUDisksDrive, method);
    eject << QVariantMap();
    return replyError(bus.call(eject, QDBus::Block, kUDisksCallTimeoutMs));
}

} // namespace

namespace KPWorkspace {

const void* notificationSender()
{
    return &sender;
}

// Matches volumes by mount path first, then pairs a vanished path with a new one on the same
// device as a rename. Device 8:17 at /media/A before and at /media/B after gives one rename from A
// to B; device 0:45 making the same move gives an unmount and a mount. Unmounts come first in the
// result, then renames, then mounts.
QList<KPNotification> notificationsForVolumeChange(const QList<KPVolumeDescription>& before,
                                                   const QList<KPVolumeDescription>& after)
{
    // The maps, and the lists below, point into before and after, so neither may change during the
    // call; the last loop recognises new volumes by these addresses.
    QHash<QString, const KPVolumeDescription*> beforeByPath, afterByPath;
    for (const KPVolumeDescription& v : before)
        beforeByPath.insert(v.mountPath, &v);
    for (const KPVolumeDescription& v : after)
        afterByPath.insert(v.mountPath, &v);

    QList<const KPVolumeDescription*> gone, came;
    QList<KPNotification> unmounts, renames, mounts;
    for (const KPVolumeDescription& v : before) {
        const KPVolumeDescription* now = afterByPath.value(v.mountPath);
        if (!now) {
            gone.append(&v);
        } else if (now->major != v.major || now->minor != v.minor) {
            // Another device at the same path.
            gone.append(&v);
            came.append(now);
        } else if (labelOf(*now) != labelOf(v)) {
            // Only the label changed and the path is the same, so the old and the new URL are
            // equal.
            const QVariant url = QUrl::fromLocalFile(v.mountPath);
            renames.append({KPWorkspaceDidRenameVolumeNotification,
                            notificationSender(),
                            {{KPWorkspaceVolumeOldURLKey, url}, {KPWorkspaceVolumeURLKey, url}}});
        }
    }
    for (const KPVolumeDescription& v : after)
        if (!beforeByPath.contains(v.mountPath))
            came.append(&v);

    for (const KPVolumeDescription* old : gone) {
        // A candidate at a path that was in use before does not count as a move. If 8:17 at /A and
        // 8:33 at /B trade places, the result is two unmounts and two mounts, with no rename.
        const KPVolumeDescription* moved = nullptr;
        if (hasOwnDevice(*old))
            for (const KPVolumeDescription* candidate : came)
                if (candidate->major == old->major && candidate->minor == old->minor &&
                    !beforeByPath.contains(candidate->mountPath)) {
                    moved = candidate;
                    break;
                }
        if (moved) {
            // Taken out so that the volume is not announced as mounted too, nor paired with a
            // second vanished path.
            came.removeOne(moved);
            renames.append({KPWorkspaceDidRenameVolumeNotification,
                            notificationSender(),
                            {{KPWorkspaceVolumeOldURLKey, QUrl::fromLocalFile(old->mountPath)},
                             {KPWorkspaceVolumeURLKey, QUrl::fromLocalFile(moved->mountPath)}}});
        } else {
            unmounts.append(pathNotification(KPWorkspaceDidUnmountNotification, old->mountPath));
        }
    }
    // In list order of the new table.
    for (const KPVolumeDescription& v : after)
        for (const KPVolumeDescription* added : came)
            if (added == &v)
                mounts.append(pathNotification(KPWorkspaceDidMountNotification, v.mountPath));
    return unmounts + renames + mounts;
}

void volumesDidChange()
{
    const QList<KPVolumeDescription> now = KPVolume::mountedVolumes();
    QList<KPVolumeDescription> before;
    {
        WorkspaceState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Reading and replacing the old table under one lock makes each difference start where the
        // previous one ended.
        before = s.last;
        s.last = now;
    }
    // Posted after the lock is released, so an observer may call back into this code without a
    // deadlock. Equal tables post nothing.
    for (const KPNotification& notification : notificationsForVolumeChange(before, now))
        KPNotificationCenter::defaultCenter().post(notification);
}

bool startVolumeNotifications()
{
    WorkspaceState& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Later calls keep the table and the observer of the first one and only ask for the mount
        // notifications again.
        if (!s.started) {
            s.started = true;
            // Without this first table, the first change would be compared with an empty list, and
            // volumes mounted all along would be announced as new.
            s.last = KPVolume::mountedVolumes();
            KPNotificationCenter::defaultCenter().addObserver(
                KPVolumesDidChangeNotification, nullptr,
                [](const KPNotification&) {
                    // A change reported on another thread is handed to the main thread, where the
                    // resulting notifications are then posted.
                    if (KPMainThread::isMainThread())
                        volumesDidChange();
                    else
                        KPMainThread::perform([] { volumesDidChange(); });
                },
                &s);
        }
    }
    return KPVolume::startMountNotifications();
}

KPError unmountAndEjectDeviceAtPath(const QString& mountPath)
{
    UnmountAndEjectFunction function;
    {
        WorkspaceState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Copied under the lock and called outside it: an unmount may take up to five minutes
        // (300000 ms), and the lock would hold up volumesDidChange() for as long.
        function = s.unmountFunction;
    }
    return function ? function(mountPath) : udisksUnmountAndEject(mountPath);
}

void unmountAndEjectDeviceAtPath(const QString& mountPath, std::function<void(const KPError&)> completion)
{
    // A thread of its own, because the unmount and the eject may each block for minutes. It is
    // detached and outlives this call, so it captures copies, and mutable lets the completion be
    // moved onward.
    std::thread([mountPath, completion = std::move(completion)]() mutable {
        const KPError error = unmountAndEjectDeviceAtPath(mountPath);
        // With an empty completion the volume is still ejected, but the error is dropped.
        if (completion)
            KPMainThread::perform([error, completion = std::move(completion)] { completion(error); });
    }).detach();
}

// An empty function brings back the UDisks2 calls. An eject already running keeps the function it
// copied.
void setUnmountAndEjectFunction(UnmountAndEjectFunction function)
{
    WorkspaceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.unmountFunction = std::move(function);
}

} // namespace KPWorkspace
