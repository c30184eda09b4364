#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Posted on the default notification centre, on the main thread, once for every change of the
// mount table (a mount or an unmount), once startMountNotifications() has run.
inline const QString KPVolumesDidChangeNotification = QStringLiteral("KPVolumesDidChangeNotification");

// The mounted volumes of the machine: mounts from /proc/self/mountinfo, file-system statistics
// through statvfs, birth times through statx and device facts from the udev database. Every
// source can be replaced (KPVolumeSources), so that callers can be tested without devices.

// One line of the mount table.
struct KPMountEntry
{
    quint32 major = 0;
    quint32 minor = 0;
    QString root;       // the mounted folder inside the file system ("/" for a whole one)
    QString mountPoint; // octal escapes of the table decoded
    QString fsType;     // the kernel's name ("vfat", "ext4", "fuse.sshfs", ...)
    QString source;     // "/dev/sdb1", "//server/share", "server:/export", ...
};

// What the udev database knows of a block device.
struct KPVolumeDeviceFacts
{
    QString label;     // ID_FS_LABEL
    QString uuid;      // ID_FS_UUID (the serial of FAT and exFAT file systems)
    QString fsType;    // ID_FS_TYPE (the real type below fuseblk)
    QString bus;       // ID_BUS ("usb", "ata", "ieee1394", "scsi", ...)
    bool removable = false; // the disk's sysfs "removable" flag
    QString disk;      // the whole disk's kernel name ("sda" for "sda1"), to tell disks apart
};

// File-system statistics of a mounted file system.
struct KPVolumeStatistics
{
    quint64 blockSize = 0; // the fundamental block size
    quint64 totalBlocks = 0;
    quint64 freeBlocks = 0;
    quint64 availableBlocks = 0;
};

struct KPVolumeSources
{
    // The text of /proc/self/mountinfo; empty when it cannot be read.
    std::function<QByteArray()> mountTable;
    // Facts of the block device major:minor; nothing for devices udev does not know.
    std::function<std::optional<KPVolumeDeviceFacts>(quint32 major, quint32 minor)> deviceFacts;
    std::function<std::optional<KPVolumeStatistics>(const QString& mountPath)> statistics;
    // The birth time of the file system's root folder, as statx reports it.
    std::function<std::optional<QDateTime>(const QString& mountPath)> rootBirthTime;
};

// A mounted volume, as the platform lists it.
struct KPVolumeDescription
{
    QString mountPath;  // no trailing "/" (except "/" itself)
    QString fsTypeName; // the platform's type name (KPVolume::fileSystemTypeName)
    QString kernelFsType;
    QString source;
    quint32 major = 0;
    quint32 minor = 0;
    std::optional<KPVolumeDeviceFacts> device;
    bool isNetworkShare = false;
};

namespace KPVolume {

// The sources in use; the default ones read the machine. Replacing them drops every cached list.
void setSources(const KPVolumeSources& sources);
void resetSources();
KPVolumeSources defaultSources();

// Parses mount-table text; lines that do not parse are skipped.
QList<KPMountEntry> parseMountTable(const QByteArray& text);
// Every mount of the table, in table order.
QList<KPMountEntry> mounts();
// True for a file system on a block device, a network share or removable media; false for the
// kernel's and the system's own mounts (proc, sysfs, cgroup, devtmpfs, tmpfs under /run,
// overlay, squashfs, autofs placeholders, ...). The root mount always counts.
bool isVolume(const KPMountEntry& entry);
// The mounted volumes: "/" first, then the others in table order, each mount path once (a path
// mounted over keeps its last mount). Re-read when the mount table has changed.
QList<KPVolumeDescription> mountedVolumes();
QStringList mountedVolumePaths();
// The volume mounted exactly at the path.
std::optional<KPVolumeDescription> volumeAtMountPath(const QString& mountPath);
// The mount (of any kind) that holds the path: the longest mount point that is a leading run of
// its components. The path is taken as given, links are not resolved.
std::optional<KPMountEntry> mountForPath(const QString& path);

// True when the mount table changed since the last call (poll on /proc/self/mountinfo), also
// when the sources were replaced.
bool mountTableChanged();
// Waits up to timeoutMs for a change of the mount table; true when one came.
bool waitForMountTableChange(int timeoutMs);
// Watches the mount table from the main event loop (the kernel flags a change of
// /proc/self/mountinfo with POLLPRI) and posts KPVolumesDidChangeNotification for each change.
// Once per process; true when the watch runs. Must be called on the main thread of an
// application object.
bool startMountNotifications();

// The platform's names where callers key on them: vfat → "msdos", cifs and smb3 → "smbfs",
// hfsplus → "hfs", ntfs3 → "ntfs"; others stay as the kernel names them.
QString fileSystemTypeName(const QString& kernelType);
bool isNetworkFileSystemType(const QString& kernelType);
// "smb://server/share" for a CIFS source, "nfs://server/path" for NFS, "afp://..." as given.
QString shareURLForSource(const QString& kernelType, const QString& source);

std::optional<KPVolumeStatistics> statistics(const QString& mountPath);
// The creation date of the volume: the root's birth time, none where the file system keeps none.
// FAT and exFAT give zero or their fixed epoch for a root they never stamped: none too.
std::optional<QDateTime> creationDate(const KPVolumeDescription& volume);

} // namespace KPVolume
