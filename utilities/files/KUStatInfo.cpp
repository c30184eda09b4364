/*
 * Finds the mounted volume that holds a path and answers questions about it from cached facts. A
 * path is first resolved to a mount path, then to the one listed KUStatInfo for it, which is made
 * on first request under the list's mutex. Each getter takes the object's recursive mutex,
 * refreshes the groups of facts it needs if they are stale, and returns the cached value. Every
 * update raises a counter, by which korvaneVolumeID knows whether its last built text still holds.
 */
#include "utilities/files/KUStatInfo.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPVolume.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "logging/KULogger.h"
#include "utilities/KUUtilitiesErrors.h"

#include <QHash>
#include <QList>
#include <atomic>

namespace {

// Milliseconds, shared by all objects; atomic because isStale reads it without a lock of its own.
std::atomic<qint64> gRefreshInterval{10000};

struct StatInfoList
{
    std::mutex mutex;
    QList<std::shared_ptr<KUStatInfo>> list;
};

StatInfoList& statInfoList()
{
    // Not deleted, so lookups during static destruction still find a valid list and mutex.
    static StatInfoList* list = new StatInfoList;
    return *list;
}

// Exact names only: a type other than these two gets a creation date and a size in its volume ID,
// even if it is a network file system.
bool isShareType(const QString& type)
{
    return type == QLatin1String("smbfs") || type == QLatin1String("afpfs");
}

// The disk that holds "/", which the ATA rule never counts as removable.
QString systemDisk()
{
    const auto root = KPVolume::volumeAtMountPath(QStringLiteral("/"));
    return root && root->device ? root->device->disk : QString();
}

} // namespace

std::optional<QString> KUStatInfo::mountPathForPath(const QString& path, KPError* error)
{
    if (!KUFileManagerBasics::fileOrSymbolicLinkExistsAtPath(path)) {
        kpSetError(error, KUErrorInitializers::errorWithDomain(
                              KVErrorDomainKorvaneUtilities, 0,
                              kpFormat("Could not get filesystem statistics for file at path %@. File does not exist.",
                                       path)));
        return std::nullopt;
    }
    return mountPathForExistingPath(path);
}

namespace {
// Whether the mount path's components (as kpPathComponents gives them) lead the path's, read
// from the path in place: a leading "/", the names between slashes, and a closing "/" where the
// path ends in one after more than one component.
bool kuMountComponentsLeadPath(const QStringList& mount, const QString& path)
{
    // The number of mount components matched so far. The function returns as soon as it reaches
    // mount.size(), so next never indexes past the end.
    qsizetype matched = 0;
    const auto next = [&](QStringView component) { return mount[matched++] == component; };
    if (mount.isEmpty())
        return true;
    qsizetype components = 0;
    if (path.startsWith(u'/')) {
        ++components;
        if (!next(u"/"))
            return false;
        if (matched == mount.size())
            return true;
    }
    // Whole names are compared, not characters: the mount "/media/card" leads "/media/card/a.jpg"
    // but not "/media/card2", where "card2" differs from "card". Empty parts are skipped, so
    // doubled slashes do not matter.
    for (const QStringView part : QStringView(path).tokenize(QChar(u'/'), Qt::SkipEmptyParts)) {
        ++components;
        if (!next(part))
            return false;
        if (matched == mount.size())
            return true;
    }
    // Reached only when the path ran out with mount components left; the one that may still match
    // is a closing "/".
    if (path.size() > 1 && path.endsWith(u'/') && components > 1)
        return next(u"/") && matched == mount.size();
    return false;
}
} // namespace

// The order of mountedVolumePaths decides when several mount paths lead the path, since the first
// match wins. A relative path matches none of the absolute ones and gives "/".
QString KUStatInfo::mountPathForExistingPath(const QString& path)
{
    // The mount paths' components, split once per mount path and thread (a handful of them).
    thread_local QHash<QString, QStringList> tKUStatInfoMountComponents;
    // Bounds the memory where many different mount paths come and go. It is done before the loop,
    // so no iterator in use is invalidated; the entries are simply split again.
    if (tKUStatInfoMountComponents.size() > 256)
        tKUStatInfoMountComponents.clear();
    for (const QString& mountPath : KPVolume::mountedVolumePaths()) {
        // Its single component leads every absolute path, so it would hide the volumes listed
        // after it; it serves as the fallback below.
        if (mountPath == QLatin1String("/"))
            continue;
        auto known = tKUStatInfoMountComponents.constFind(mountPath);
        if (known == tKUStatInfoMountComponents.constEnd())
            known = tKUStatInfoMountComponents.insert(mountPath, kpPathComponents(mountPath));
        if (kuMountComponentsLeadPath(*known, path))
            return mountPath;
    }
    return QStringLiteral("/");
}

std::shared_ptr<KUStatInfo> KUStatInfo::cachedStatInfoForMountPath(const QString& mountPath)
{
    if (mountPath.isNull())
        return nullptr;
    StatInfoList& l = statInfoList();
    std::lock_guard<std::mutex> lock(l.mutex);
    for (const auto& info : l.list)
        if (info->mountPath() == mountPath)
            return info;
    return nullptr;
}

// The mount path must equal a listed one as a string; a path below a mount point is refused. It
// must not take the list's mutex, because listedStatInfo calls it while holding that.
std::shared_ptr<KUStatInfo> KUStatInfo::statInfoWithMountPath(const QString& mountPath, KPError* error)
{
    if (KPVolume::mountedVolumePaths().contains(mountPath))
        return std::make_shared<KUStatInfo>(mountPath);
    // A caller that passes no error gets a null result without a log entry.
    if (error) {
        const QString reason = kpFormat("Could not init statistics for file at path %@. Path is no mount path.",
                                        mountPath);
        KU_LOG_FUNCTION(0, "error", KUUtilitiesLogModule, reason);
        *error = KUErrorInitializers::errorWithDomain(KVErrorDomainKorvaneUtilities, 0, reason);
    }
    return nullptr;
}

std::shared_ptr<KUStatInfo> KUStatInfo::statInfoForPath(const QString& path, KPError* error)
{
    const auto mountPath = mountPathForPath(path, error);
    if (!mountPath)
        return nullptr;
    return listedStatInfo(*mountPath, error);
}

std::shared_ptr<KUStatInfo> KUStatInfo::statInfoForExistingPath(const QString& path, KPError* error)
{
    // An empty path takes the way with the existence check; the short way would answer with the
    // volume at "/".
    if (path.isEmpty())
        return statInfoForPath(path, error);
    return listedStatInfo(mountPathForExistingPath(path), error);
}

std::shared_ptr<KUStatInfo> KUStatInfo::listedStatInfo(const QString& mountPath, KPError* error)
{
    StatInfoList& l = statInfoList();
    // Held from the search to the append, so that two threads asking for a new mount path at once
    // cannot list two objects for it. A failed creation is not listed, and the next request tries
    // again.
    std::lock_guard<std::mutex> lock(l.mutex);
    for (const auto& info : l.list)
        if (info->mountPath() == mountPath)
            return info;
    auto info = statInfoWithMountPath(mountPath, error);
    if (info)
        l.list.append(info);
    return info;
}

void KUStatInfo::setRefreshInterval(qint64 milliseconds)
{
    gRefreshInterval.store(milliseconds);
}

void KUStatInfo::resetListForTesting()
{
    StatInfoList& l = statInfoList();
    std::lock_guard<std::mutex> lock(l.mutex);
    // Objects still held by callers live on, but later lookups make new ones.
    l.list.clear();
}

bool KUStatInfo::isStale(const QDateTime& last) const
{
    // A group never fetched has an invalid time and is stale. With the default interval, facts
    // 10000 ms old are still used and facts 10001 ms old are fetched again.
    return !last.isValid() || last.msecsTo(QDateTime::currentDateTimeUtc()) > gRefreshInterval.load();
}

// The refresh methods read the time stamps without locking, so the caller must hold mMutex; the
// update they may call locks it again, which is why the mutex is recursive.
void KUStatInfo::refreshStatfs()
{
    if (isStale(mLastUpdateForStatfs))
        updateStatfs();
}

void KUStatInfo::refreshVolumeInfo()
{
    if (isStale(mLastUpdateForFSVolumeInfo))
        updateFSVolumeInfo();
}

void KUStatInfo::refreshDisplayName()
{
    if (isStale(mLastUpdateForDisplayName))
        updateDisplayName();
}

void KUStatInfo::updateStatfs()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // Raised before anything can fail, so even a failed update makes korvaneVolumeID build its
    // text anew.
    ++mUpdateCount;
    const auto statistics = KPVolume::statistics(mMountPath);
    if (!statistics) {
        KU_LOG(0, "error", KUUtilitiesLogModule, kpFormat("Could not execute statfs for path %@", mMountPath));
        // The old numbers and the old time stamp stay, so the next read tries again at once.
        return;
    }
    // Block counts become bytes: 1000 blocks of 4096 bytes give 4096000.
    mCachedTotalBytes = statistics->blockSize * statistics->totalBlocks;
    mCachedFreeBytes = statistics->blockSize * statistics->freeBlocks;
    mCachedAvailableBytes = statistics->blockSize * statistics->availableBlocks;
    const auto volume = KPVolume::volumeAtMountPath(mMountPath);
    mCachedFsType = volume ? volume->fsTypeName : QString();
    mLastUpdateForStatfs = QDateTime::currentDateTimeUtc();
}

void KUStatInfo::updateFSVolumeInfo()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ++mUpdateCount;
    // These two are emptied first, so a volume that has vanished keeps neither; internalVolumeName
    // then falls back to volumeName.
    mCachedVolumeShareURL.clear();
    mCachedInternalVolumeName.clear();
    const auto volume = KPVolume::volumeAtMountPath(mMountPath);
    if (!volume) {
        KU_LOG(0, "error", KUUtilitiesLogModule, kpFormat("Can't FSGetVolumeInfo for %@", mMountPath));
        // Stamped on failure too, unlike in updateStatfs, so a missing volume is looked up and
        // logged once per interval and not on every read.
        mLastUpdateForFSVolumeInfo = QDateTime::currentDateTimeUtc();
        return;
    }
    mCachedCreateDate = KPVolume::creationDate(*volume);
    mCachedVolumeName = volume->device ? volume->device->label : QString();
    // A share is named after the shared folder, as the server calls it.
    if (volume->isNetworkShare)
        mCachedVolumeName = kpLastPathComponent(volume->source);
    // Taken after the share rule, so for a share this is the folder's name as well.
    mCachedInternalVolumeName = mCachedVolumeName;
    mCachedFileSystemSerial = volume->device ? volume->device->uuid : QString();
    const QString bus = volume->device ? volume->device->bus : QString();
    // Linux gives major number 0 to mounts without a block device, such as network file systems.
    const bool onBlockDevice = volume->major != 0 && volume->device.has_value();
    // On these buses the disk itself can be unplugged, so the device's own removable flag is not
    // asked.
    if (bus == QLatin1String("usb") || bus == QLatin1String("ieee1394")) {
        mCachedIsRemovable = mCachedIsUnmountable = true;
    } else if (onBlockDevice) {
        // Internal disks: ejectable media, or an ATA disk other than the one holding "/".
        const QString disk = volume->device->disk;
        const QString system = systemDisk();
        // With "/" on sda, an ATA volume on sdb counts as removable, while one on sda depends on
        // its removable flag. If either disk is unknown the rule does not apply.
        const bool otherAtaDisk =
            bus == QLatin1String("ata") && !disk.isEmpty() && !system.isEmpty() && disk != system;
        mCachedIsRemovable = mCachedIsUnmountable = volume->device->removable || otherAtaDisk;
    } else {
        mCachedIsNetworkShare = volume->isNetworkShare;
        if (mCachedIsNetworkShare)
            mCachedVolumeShareURL = KPVolume::shareURLForSource(volume->kernelFsType, volume->source);
        mCachedIsRemovable = false;
        // There is no medium to take out here, but the mount can still be detached.
        mCachedIsUnmountable = true;
    }
    mLastUpdateForFSVolumeInfo = QDateTime::currentDateTimeUtc();
}

void KUStatInfo::updateDisplayName()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    ++mUpdateCount;
    // The file manager shows a mounted volume under its folder's name; a vanished one has none.
    mCachedDisplayName = KPVolume::volumeAtMountPath(mMountPath) ? kpLastPathComponent(mMountPath) : QString();
    mLastUpdateForDisplayName = QDateTime::currentDateTimeUtc();
}

quint64 KUStatInfo::freeBytes()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshStatfs();
    return mCachedFreeBytes;
}

quint64 KUStatInfo::totalBytes()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshStatfs();
    return mCachedTotalBytes;
}

quint64 KUStatInfo::availableBytes()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshStatfs();
    return mCachedAvailableBytes;
}

QString KUStatInfo::fsType()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshStatfs();
    return mCachedFsType;
}

QString KUStatInfo::shareURL()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshStatfs();
    refreshVolumeInfo();
    return mCachedVolumeShareURL;
}

std::optional<QDateTime> KUStatInfo::createDate()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshVolumeInfo();
    return mCachedCreateDate;
}

QString KUStatInfo::displayNameLocked()
{
    // Counted so that korvaneVolumeID can tell whether building its text needed the display name.
    ++mDisplayNameReads;
    refreshDisplayName();
    return mCachedDisplayName;
}

// The caller holds mMutex. An empty volume name falls back to the display name, that is, the last
// component of the mount path.
QString KUStatInfo::volumeNameLocked()
{
    refreshStatfs();
    refreshVolumeInfo();
    if (mCachedFsType == QLatin1String("srfamfs") && !mCachedInternalVolumeName.isEmpty())
        return mCachedInternalVolumeName;
    return mCachedVolumeName.isEmpty() ? displayNameLocked() : mCachedVolumeName;
}

QString KUStatInfo::internalVolumeNameLocked()
{
    refreshVolumeInfo();
    // Cannot loop: volumeNameLocked reads the cached internal name directly and does not call back
    // here.
    return mCachedInternalVolumeName.isEmpty() ? volumeNameLocked() : mCachedInternalVolumeName;
}

QString KUStatInfo::volumeName()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return volumeNameLocked();
}

QString KUStatInfo::internalVolumeName()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return internalVolumeNameLocked();
}

QString KUStatInfo::displayName()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return displayNameLocked();
}

QString KUStatInfo::fileSystemSerial()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshVolumeInfo();
    return mCachedFileSystemSerial;
}

bool KUStatInfo::isRemovable()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshVolumeInfo();
    return mCachedIsRemovable;
}

bool KUStatInfo::isUnmountable()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshVolumeInfo();
    return mCachedIsUnmountable;
}

bool KUStatInfo::isNetworkShare()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    refreshVolumeInfo();
    return mCachedIsNetworkShare;
}

QString KUStatInfo::korvaneVolumeID()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // The refreshes that building it runs, in its order; while none of them updated anything,
    // it reads the same facts as last time.
    refreshStatfs();
    refreshVolumeInfo();
    // Only a text that used the display name depends on it; without this refresh a stale name
    // would go unnoticed, since nothing else here would update it.
    if (mVolumeIDReadDisplayName)
        refreshDisplayName();
    // For example, a first call that updates all three groups stores the count 3; a second call
    // within the interval updates nothing, still finds 3 and returns the stored text.
    if (!mCachedVolumeID.isNull() && mVolumeIDUpdateCount == mUpdateCount)
        return mCachedVolumeID;
    const quint64 displayNameReads = mDisplayNameReads;
    const QString type = fsType();
    const QString name = volumeName();
    const QString label = name.isEmpty() ? QStringLiteral("unknown") : name;
    QString created, size;
    // Shares get fixed words here, and their URL further down tells them apart.
    if (isShareType(type)) {
        created = size = QStringLiteral("none");
    } else {
        // UTC, so that a card keeps its identity across time zones.
        if (const auto date = createDate())
            created = date->toUTC().toString(QStringLiteral("yyyy-MM-dd_HH:mm:ss")) + QStringLiteral("_+0000");
        else if (!fileSystemSerial().isEmpty())
            created = QStringLiteral("fs-") + fileSystemSerial();
        else
            created = QStringLiteral("1904-01-01");
        size = kpFormat("%lld", qint64(totalBytes()));
    }
    // An unlabelled field order is part of the identity: a vfat card CARD with serial 1A2B and
    // 4096000 bytes gives "label=CARD_created=fs-1A2B_size=4096000_fsType=vfat". Changing the
    // wording or order gives the same volume a different ID.
    QString identity = kpFormat("label=%@_created=%@_size=%@_fsType=%@", label, created, size,
                                type.isEmpty() ? QStringLiteral("unknown") : type);
    if (isShareType(type) && !shareURL().isEmpty())
        identity += kpFormat("_url=%@", shareURL());
    if (type == QLatin1String("srfamfs"))
        identity += kpFormat("_free=%lld", qint64(freeBytes()));
    mVolumeIDReadDisplayName = mDisplayNameReads != displayNameReads;
    // Stored after the build, so updates that ran during it, such as a first fetch of the display
    // name, are counted in.
    mVolumeIDUpdateCount = mUpdateCount;
    mCachedVolumeID = identity;
    return identity;
}

QString KUStatInfo::description() const
{
    // The getters are not const because they may refresh the cached facts. The lock is held across
    // all of them, so no other thread can update the object between two values.
    auto* self = const_cast<KUStatInfo*>(this);
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    const auto date = self->createDate();
    return kpFormat("%@\nmountPath: %@\nvolumeID: %@\nfsType: %@\ndisplayName: %@\nvolumeName: %@\n"
                    "internalVolumeName: %@\ncreateDate: %@\nshareURL: %@\nfreeBytes: %lld\ntotalBytes: %lld\n"
                    "availableBytes: %lld\nisRemovable: %d\nisUnmountable: %d\nisNetworkShare: %d\n",
                    KPObject::description(), mMountPath, self->korvaneVolumeID(), self->fsType(),
                    self->displayName(), self->volumeName(), self->internalVolumeName(),
                    date ? QVariant(*date) : QVariant(QStringLiteral("(null)")), self->shareURL(),
                    qint64(self->freeBytes()), qint64(self->totalBytes()), qint64(self->availableBytes()),
                    int(self->isRemovable()), int(self->isUnmountable()), int(self->isNetworkShare()));
}
