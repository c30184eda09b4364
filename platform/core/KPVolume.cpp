/*
 * Turns the text of the kernel's mount table into the list of volumes a user would recognise, and
 * answers questions about paths, shares, free space and birth times. One process-wide state holds
 * the replaceable sources, a change counter and the parsed results, all behind one mutex. Queries
 * that need the table go through refresh(), which polls for a change and rebuilds the lists when
 * the counter has moved. Statistics and birth times are not cached: their source is copied under
 * the mutex and called after it is released. The notification watch keeps its own descriptor and
 * shares none of this state.
 */
#include "platform/core/KPVolume.h"

#include "platform/core/KPFileInfo.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <fcntl.h>
#include <libudev.h>
#include <mutex>
#include <poll.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char* const kMountInfoPath = "/proc/self/mountinfo";

// Returns an empty array when the table cannot be opened; parseMountTable() then yields no
// entries, so a failed read looks like a machine without mounts.
QByteArray readMountTable()
{
    QFile file(QString::fromLatin1(kMountInfoPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Looks a block device up by number in the udev database. The strings are copied into facts before
// the device is released, since udev owns the buffers it hands out.
std::optional<KPVolumeDeviceFacts> udevDeviceFacts(quint32 major, quint32 minor)
{
    // Major 0 marks file systems without a block device of their own, such as proc or tmpfs, so
    // there is nothing to look up.
    if (major == 0)
        return std::nullopt;
    udev* context = udev_new();
    if (!context)
        return std::nullopt;
    std::optional<KPVolumeDeviceFacts> result;
    if (udev_device* device = udev_device_new_from_devnum(context, 'b', makedev(major, minor))) {
        KPVolumeDeviceFacts facts;
        // A property udev does not hold comes back as a null pointer, which fromUtf8 turns into a
        // null QString, so a missing label or bus simply reads as empty.
        auto property = [device](const char* name) {
            return QString::fromUtf8(udev_device_get_property_value(device, name));
        };
        facts.label = property("ID_FS_LABEL");
        facts.uuid = property("ID_FS_UUID");
        facts.fsType = property("ID_FS_TYPE");
        facts.bus = property("ID_BUS");
        // The removable flag belongs to the whole disk, not to its partitions.
        udev_device* disk = device;
        // For the partition "sda1" this climbs to "sda". The parent belongs to the child device
        // and carries no reference of its own, so it must not be released separately and is valid
        // only until device is.
        if (qstrcmp(udev_device_get_devtype(device), "partition") == 0)
            disk = udev_device_get_parent_with_subsystem_devtype(device, "block", "disk");
        if (disk)
            facts.disk = QString::fromUtf8(udev_device_get_sysname(disk));
        // The attribute can be absent and its pointer null; qstrcmp accepts that and reports a
        // difference, which leaves the flag false.
        if (disk)
            facts.removable = qstrcmp(udev_device_get_sysattr_value(disk, "removable"), "1") == 0;
        result = facts;
        udev_device_unref(device);
    }
    udev_unref(context);
    return result;
}

// The block counts are in units of f_frsize, not f_bsize, so that is the size handed on. f_bavail
// leaves out the blocks reserved for privileged users and can be smaller than f_bfree.
std::optional<KPVolumeStatistics> statvfsStatistics(const QString& mountPath)
{
    struct statvfs st;
    if (statvfs(QFile::encodeName(mountPath).constData(), &st) != 0)
        return std::nullopt;
    return KPVolumeStatistics{quint64(st.f_frsize), quint64(st.f_blocks), quint64(st.f_bfree), quint64(st.f_bavail)};
}

// Everything the queries share; hold the mutex for any access. Two marks trail generation
// separately: cachedGeneration for the lists and reportedGeneration for mountTableChanged(), so a
// change that a query has already taken in is still reported to the caller that asks about
// changes.
struct VolumeState
{
    std::mutex mutex;
    KPVolumeSources sources = KPVolume::defaultSources();
    // Says whether mountTable is the built-in reader; only then does polling the kernel's file
    // tell anything about the text.
    bool defaultTable = true;
    // Opened at the first look and kept open, because the kernel tracks per open descriptor which
    // changes have been seen.
    int pollFd = -1;
    quint64 generation = 1; // bumped on every change seen
    quint64 cachedGeneration = 0;
    quint64 reportedGeneration = 1;
    QByteArray cachedTable; // the text cachedMounts was parsed from
    // Tells "never parsed" from "parsed an empty table", which cachedTable alone could not.
    bool parsed = false;
    QList<KPMountEntry> cachedMounts;
    QList<KPVolumeDescription> cachedVolumes;

    // Under the mutex: notes a change of the table since the last look.
    void pollForChange()
    {
        if (!defaultTable) {
            ++generation; // replaced tables carry no change signal: read them every time
            return;
        }
        // The first look has no earlier state to compare with, so it counts as a change and forces
        // a read.
        if (pollFd < 0) {
            pollFd = ::open(kMountInfoPath, O_RDONLY | O_CLOEXEC);
            ++generation;
            return;
        }
        // A zero timeout makes this a pure check that never blocks while the mutex is held.
        pollfd p{pollFd, POLLPRI, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLPRI)))
            ++generation;
    }
};

// Created at first use, thread-safely, and never destroyed, so calls made during static
// destruction still find a live mutex and lists.
VolumeState& state()
{
    static VolumeState* s = new VolumeState;
    return *s;
}

// Undoes the table's octal escapes, which keep blanks inside a name from splitting the field:
// "My\040Disk" has the digits 040, octal for 32, and becomes "My Disk". A backslash without three
// octal digits after it is kept as it is.
QString decodeMountField(const QByteArray& field)
{
    // Bytes are gathered first and decoded as UTF-8 at the end, because a character of several
    // bytes may be only partly escaped.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char c : digits)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                // Skips the three digits; the loop's own step then passes the backslash.
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// The added slash keeps the match on whole components: "/media/a" is under "/media", "/mediafile"
// is not.
bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The root needs its own case: isUnder() would look for a leading "//" and miss "/home".
bool holdsPath(const QString& mountPoint, const QString& path)
{
    return mountPoint == QLatin1String("/") ? path.startsWith(QLatin1Char('/')) : isUnder(path, mountPoint);
}

// Calls the deviceFacts source, which may query udev, so refresh() does this only for entries that
// passed isVolume().
KPVolumeDescription describe(const KPMountEntry& entry, const KPVolumeSources& sources)
{
    KPVolumeDescription v;
    v.mountPath = entry.mountPoint;
    v.source = entry.source;
    v.kernelFsType = entry.fsType;
    v.major = entry.major;
    v.minor = entry.minor;
    v.isNetworkShare = KPVolume::isNetworkFileSystemType(entry.fsType);
    if (entry.major != 0 && sources.deviceFacts)
        v.device = sources.deviceFacts(entry.major, entry.minor);
    // "fuseblk" only says that a user-space driver serves a block device. With udev reporting
    // "ntfs" below it, the volume is named "ntfs"; without device facts it stays "fuseblk".
    QString type = entry.fsType;
    if (type == QLatin1String("fuseblk") && v.device && !v.device->fsType.isEmpty())
        type = v.device->fsType;
    v.fsTypeName = KPVolume::fileSystemTypeName(type);
    return v;
}

// Under the mutex.
void refresh(VolumeState& s)
{
    s.pollForChange();
    if (s.cachedGeneration == s.generation)
        return;
    // The poll comes before the read, so a mount that arrives while the table is being read is
    // flagged at the next look and read again.
    s.cachedGeneration = s.generation;
    // A replaced table is read at every look: the same text is not parsed again. The devices'
    // facts are asked for again, since they can change under an unchanged table.
    QByteArray table = s.sources.mountTable ? s.sources.mountTable() : QByteArray();
    if (!s.parsed || table != s.cachedTable) {
        s.cachedMounts = KPVolume::parseMountTable(table);
        s.cachedTable = std::move(table);
        s.parsed = true;
    }
    QList<KPVolumeDescription> volumes;
    QSet<QString> seen;
    // A later mount at the same point hides the earlier one, so walk from the end.
    for (qsizetype i = s.cachedMounts.size() - 1; i >= 0; --i) {
        const KPMountEntry& entry = s.cachedMounts[i];
        if (seen.contains(entry.mountPoint))
            continue;
        // Marked before the isVolume() test on purpose: a system mount on top of a disk's mount
        // point hides the disk, though it is not listed itself.
        seen.insert(entry.mountPoint);
        // Prepending during the backward walk restores table order.
        if (KPVolume::isVolume(entry))
            volumes.prepend(describe(entry, s.sources));
    }
    // Moves the root to the front and keeps the others in order: "/data", "/", "/home" becomes
    // "/", "/data", "/home".
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        if (volumes[i].mountPath == QLatin1String("/")) {
            volumes.move(i, 0);
            break;
        }
    }
    s.cachedVolumes = volumes;
}

} // namespace

namespace KPVolume {

// Must not call state(): the state's own initialiser runs this function while the state is still
// being built.
KPVolumeSources defaultSources()
{
    KPVolumeSources s;
    s.mountTable = readMountTable;
    s.deviceFacts = udevDeviceFacts;
    s.statistics = statvfsStatistics;
    s.rootBirthTime = [](const QString& path) { return KPFileInfo::creationDate(path); };
    return s;
}

// Installs the given sources and fills each empty one with its default, so a test can replace just
// the mount table and leave the rest alone.
void setSources(const KPVolumeSources& sources)
{
    VolumeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const KPVolumeSources defaults = defaultSources();
    s.sources = sources;
    if (!s.sources.mountTable)
        s.sources.mountTable = defaults.mountTable;
    if (!s.sources.deviceFacts)
        s.sources.deviceFacts = defaults.deviceFacts;
    if (!s.sources.statistics)
        s.sources.statistics = defaults.statistics;
    if (!s.sources.rootBirthTime)
        s.sources.rootBirthTime = defaults.rootBirthTime;
    // Reads the argument, not s.sources, whose empty slot has been filled by now.
    s.defaultTable = !sources.mountTable;
    // Makes the next query rebuild the volumes with the new sources even when the table text is
    // the same.
    ++s.generation;
}

void resetSources()
{
    setSources(KPVolumeSources{});
}

// Splits each line at blanks. In "36 35 8:1 / /mnt rw - ext4 /dev/sda1 rw" the dash is field 6, so
// the type is field 7 and the source field 8. Optional fields may stand before the dash and push
// it right, which is why it is searched for instead of assumed.
QList<KPMountEntry> parseMountTable(const QByteArray& text)
{
    QList<KPMountEntry> result;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        // Six fields must precede the dash and two follow it. Empty lines, such as the one after
        // the final newline, have no dash, give -1 and drop out here.
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        const QList<QByteArray> device = fields[2].split(':');
        if (device.size() != 2)
            continue;
        bool okMajor = false, okMinor = false;
        KPMountEntry entry;
        entry.major = device[0].toUInt(&okMajor);
        entry.minor = device[1].toUInt(&okMinor);
        if (!okMajor || !okMinor)
            continue;
        entry.root = decodeMountField(fields[3]);
        entry.mountPoint = decodeMountField(fields[4]);
        entry.fsType = decodeMountField(fields[dash + 1]);
        entry.source = decodeMountField(fields[dash + 2]);
        if (!entry.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        result.append(entry);
    }
    return result;
}

// The returned list is a copy, so it stays valid after the mutex is released and the cache is
// rebuilt.
QList<KPMountEntry> mounts()
{
    VolumeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh(s);
    return s.cachedMounts;
}

bool isNetworkFileSystemType(const QString& kernelType)
{
    static const QSet<QString> network = {
        QStringLiteral("cifs"), QStringLiteral("smb3"),  QStringLiteral("smbfs"),      QStringLiteral("nfs"),
        QStringLiteral("nfs4"), QStringLiteral("afpfs"), QStringLiteral("fuse.sshfs"), QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs2"), QStringLiteral("webdav")};
    return network.contains(kernelType);
}

// The order of the tests matters: each one settles cases that a later one would decide
// differently.
bool isVolume(const KPMountEntry& entry)
{
    // Comes before the type list, because the root of a container is often an overlay, which that
    // list rejects.
    if (entry.mountPoint == QLatin1String("/"))
        return true;
    static const QSet<QString> system = {
        QStringLiteral("proc"),      QStringLiteral("sysfs"),       QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),   QStringLiteral("devtmpfs"),    QStringLiteral("devpts"),
        QStringLiteral("securityfs"), QStringLiteral("debugfs"),    QStringLiteral("tracefs"),
        QStringLiteral("pstore"),    QStringLiteral("bpf"),         QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"), QStringLiteral("configfs"),    QStringLiteral("fusectl"),
        QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),  QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),      QStringLiteral("autofs"),      QStringLiteral("overlay"),
        QStringLiteral("squashfs"),  QStringLiteral("selinuxfs"),   QStringLiteral("ramfs"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.portal"), QStringLiteral("fuse.lxcfs")};
    if (system.contains(entry.fsType))
        return false;
    // Must precede the major number test below, since network file systems have no block device
    // and show major 0.
    if (isNetworkFileSystemType(entry.fsType))
        return true;
    const QString& mp = entry.mountPoint;
    static const QStringList userFolders = {QStringLiteral("/media"), QStringLiteral("/run/media"),
                                            QStringLiteral("/mnt")};
    const bool inUserFolder = std::any_of(userFolders.begin(), userFolders.end(),
                                          [&mp](const QString& f) { return isUnder(mp, f); });
    // RAM disks count where a user mounts media; the system's tmpfs mounts do not.
    if (entry.fsType == QLatin1String("tmpfs"))
        return inUserFolder && mp != QLatin1String("/media") && mp != QLatin1String("/mnt");
    if (entry.major == 0)
        return false;
    // A bind mount of a folder inside a file system (container files, for instance) is no volume.
    if (entry.root != QLatin1String("/"))
        return false;
    static const QStringList systemFolders = {QStringLiteral("/boot"), QStringLiteral("/efi"),
                                              QStringLiteral("/proc"), QStringLiteral("/sys"),
                                              QStringLiteral("/dev"),  QStringLiteral("/snap")};
    for (const QString& folder : systemFolders)
        if (isUnder(mp, folder))
            return false;
    // Udisks mounts removable media under "/run/media", so that branch is spared while the rest of
    // "/run" is refused.
    if (isUnder(mp, QStringLiteral("/run")) && !isUnder(mp, QStringLiteral("/run/media")))
        return false;
    return true;
}

QList<KPVolumeDescription> mountedVolumes()
{
    VolumeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh(s);
    return s.cachedVolumes;
}

QStringList mountedVolumePaths()
{
    QStringList paths;
    for (const KPVolumeDescription& v : mountedVolumes())
        paths.append(v.mountPath);
    return paths;
}

// Compares the text exactly: "/media/disk/" with a trailing slash finds nothing.
std::optional<KPVolumeDescription> volumeAtMountPath(const QString& mountPath)
{
    for (const KPVolumeDescription& v : mountedVolumes())
        if (v.mountPath == mountPath)
            return v;
    return std::nullopt;
}

// For "/media/disk/a" both "/" and "/media/disk" qualify and the longer one wins. A relative path
// matches no mount, not even the root, and gives nothing.
std::optional<KPMountEntry> mountForPath(const QString& path)
{
    std::optional<KPMountEntry> best;
    for (const KPMountEntry& entry : mounts()) {
        if (!holdsPath(entry.mountPoint, path))
            continue;
        // With equal length the later entry wins, because a later mount at the same point covers
        // the earlier one.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size())
            best = entry;
    }
    return best;
}

// The first call on the default table returns true, since opening the descriptor counts as a
// change. With a replaced table every call returns true.
bool mountTableChanged()
{
    VolumeState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pollForChange();
    const bool changed = s.generation != s.reportedGeneration;
    s.reportedGeneration = s.generation;
    return changed;
}

// Blocks on a descriptor of its own without holding the mutex, so other threads can go on
// querying. A replaced table has no kernel signal to wait for and returns false at once.
bool waitForMountTableChange(int timeoutMs)
{
    int fd = -1;
    {
        VolumeState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.defaultTable)
            return false;
    }
    fd = ::open(kMountInfoPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A fresh descriptor reports the current state once; the wait is for the change after it.
    pollfd p{fd, POLLPRI, 0};
    ::poll(&p, 1, 0);
    p.revents = 0;
    const bool changed = ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLERR | POLLPRI));
    ::close(fd);
    // Moves the shared counter so that the cached lists are rebuilt at the next query.
    if (changed) {
        VolumeState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.generation;
    }
    return changed;
}

QString fileSystemTypeName(const QString& kernelType)
{
    if (kernelType == QLatin1String("vfat") || kernelType == QLatin1String("msdos"))
        return QStringLiteral("msdos");
    if (kernelType == QLatin1String("cifs") || kernelType == QLatin1String("smb3"))
        return QStringLiteral("smbfs");
    if (kernelType == QLatin1String("hfsplus"))
        return QStringLiteral("hfs");
    if (kernelType == QLatin1String("ntfs3"))
        return QStringLiteral("ntfs");
    return kernelType;
}

// Gives an empty string when the source is no share or forms no valid URL.
QString shareURLForSource(const QString& kernelType, const QString& source)
{
    // The share URL becomes part of the persisted volume identity, of backups and of log
    // lines: a password in it is left out (the user name stays, it names the share).
    if (source.contains(QLatin1String("://"))) {
        QUrl url(source);
        if (!url.isValid() || url.password().isEmpty())
            return source;
        return url.toString(QUrl::FullyEncoded | QUrl::RemovePassword);
    }
    if ((kernelType == QLatin1String("cifs") || kernelType == QLatin1String("smb3") ||
         kernelType == QLatin1String("smbfs")) &&
        source.startsWith(QLatin1String("//"))) {
        QUrl url(QStringLiteral("smb:") + source);
        return url.isValid() ? url.toString(QUrl::FullyEncoded | QUrl::RemovePassword) : QString();
    }
    // The prefix test takes in "nfs4" too. "server:/export" splits at the first colon into the
    // host "server" and the path "/export"; a source that starts with a colon has no host and is
    // refused.
    if (kernelType.startsWith(QLatin1String("nfs"))) {
        const qsizetype colon = source.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            QUrl url;
            url.setScheme(QStringLiteral("nfs"));
            url.setHost(source.left(colon));
            url.setPath(source.mid(colon + 1));
            return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
        }
    }
    return {};
}

std::optional<KPVolumeStatistics> statistics(const QString& mountPath)
{
    std::function<std::optional<KPVolumeStatistics>(const QString&)> source;
    {
        VolumeState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Copied out so that the call runs without the mutex: statvfs can hang on an unreachable
        // share and would otherwise block every other query.
        source = s.sources.statistics;
    }
    return source ? source(mountPath) : std::nullopt;
}

std::optional<QDateTime> creationDate(const KPVolumeDescription& volume)
{
    std::function<std::optional<QDateTime>(const QString&)> source;
    {
        VolumeState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        source = s.sources.rootBirthTime;
    }
    std::optional<QDateTime> birth = source ? source(volume.mountPath) : std::nullopt;
    if (!birth || !birth->isValid() || birth->toSecsSinceEpoch() == 0)
        return std::nullopt;
    // FAT keeps no time for its root folder: the kernel reports its epoch, 1980-01-01 local time.
    if (volume.fsTypeName == QLatin1String("msdos") || volume.fsTypeName == QLatin1String("exfat")) {
        // Local midnight falls at different UTC times: at UTC-12 it is 12:00 on 1 January. The
        // bound lies a full day beyond that and so covers every time zone.
        const QDateTime fatEpochBound(QDate(1980, 1, 2), QTime(12, 0), QTimeZone::utc());
        if (*birth <= fatEpochBound)
            return std::nullopt;
    }
    return birth;
}

bool startMountNotifications()
{
    static QSocketNotifier* notifier = nullptr;
    // Later calls find the watch running and add no second one, which would post each change
    // twice. After a failed call the pointer is still null, so the call can be repeated.
    if (notifier)
        return true;
    if (!QCoreApplication::instance() || !KPMainThread::isMainThread())
        return false;
    // Needs its own descriptor: a change that pollForChange() takes in on pollFd must still wake
    // this watch.
    const int fd = ::open(kMountInfoPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A fresh descriptor reports the current state once; the watch is for the changes after it.
    pollfd p{fd, POLLPRI, 0};
    ::poll(&p, 1, 0);
    // The Exception type is the one that listens for POLLPRI; a Read notifier would fire
    // constantly, as the file is always readable.
    notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, QCoreApplication::instance());
    // The kernel reports each change to one poll of the descriptor: the event loop's poll that
    // woke the notifier took it in.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [] { KPNotificationCenter::defaultCenter().post(KPVolumesDidChangeNotification); });
    return true;
}

} // namespace KPVolume
