/*
 * Answers questions about one library volume from two sources: the values stored in the library
 * and the live statistics of the mounted disk. statInfo() leads from the stored mount path to the
 * live side, and the capacities, the file system type and the unmountable test go through it. The
 * capacity getters also write what they find back into the stored values, so asking for a size
 * text of an online volume can touch the disk and change the object. valueForKey offers the
 * derived answers by key, and keyPathsForValuesAffectingValueForKey names the inputs behind the
 * state texts.
 */
#include "model/KXVolume.h"

#include "model/KXDestinationPath.h"
#include "model/KXProjectInfo.h"
#include "model/KXVideoResource.h"
#include "extensions/files/KUFileManagerBasics.h"
#include "logging/KULogger.h"
#include "model/KXModelLog.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPathString.h"
#include "platform/store/predicates/KPStoredAttributeReads.h"
#include "utilities/files/KUStatInfo.h"
#include "utilities/text/KUStringFileSize.h"

#include <QHash>
#include <pwd.h>
#include <unistd.h>

namespace {
// valueForKey answers every stored attribute with its stored value, so predicates (the volumes
// list's filters) may read them in place.
[[maybe_unused]] const bool kxVolumeReadsStoredAttributes = kpDeclareStoredAttributeReads<KXVolume>();

// The path below the mount path by components, keeping its leading "/" ("" for the mount
// itself); the path unchanged for "/"; nothing when the mount does not lead the path.
std::optional<QString> kxVolumePathBelowMount(const QString& path, QString mount)
{
    // The mount point itself is "" on every volume, the system disk included.
    if (mount == QLatin1String("/"))
        return path == QLatin1String("/") ? std::optional<QString>(QLatin1String(""))
               : path.startsWith(QLatin1Char('/')) ? std::optional<QString>(path) : std::nullopt;
    // Trailing slashes go first, so that the separator is looked for in the path and not in the
    // mount: "/media/card/" is compared as "/media/card".
    while (mount.size() > 1 && mount.endsWith(QLatin1Char('/')))
        mount.chop(1);
    // An empty mount would lead every path, so it is refused before the prefix test can accept it.
    if (mount.isEmpty() || !path.startsWith(mount))
        return std::nullopt;
    // Equal length after the prefix test means the path is the mount itself. This has to come
    // before the next test, which would otherwise read one character past the end.
    if (path.size() == mount.size())
        return QString(QLatin1String(""));
    // A shared prefix is not enough: "/media/card" also leads "/media/card2/a.mov", where the
    // character at index 11 is "2" and not "/".
    if (path.at(mount.size()) != QLatin1Char('/'))
        return std::nullopt;
    // Cutting at the mount's length keeps the slash: "/media/card/A/a.mov" gives "/A/a.mov".
    return path.mid(mount.size());
}

// The account name of the effective user; the environment is asked only when the user database has
// no entry.
QString kxVolumeLoginName()
{
    // The entry lives in storage of the C library that a later call may overwrite, so the name is
    // copied out at once.
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}
} // namespace

KP_REGISTER_CLASS(KXVolume, KDManagedObject);

// Not a plain read: with the volume mounted, this asks the disk and may replace the stored value.
std::optional<qint64> KXVolume::freeCapacity() const
{
    return refreshedCapacity(QStringLiteral("freeCapacity"), [](KUStatInfo& info) { return info.freeBytes(); });
}

void KXVolume::setFreeCapacity(std::optional<qint64> value)
{
    // The explicit setter takes the keyed route, unlike the refresh in refreshedCapacity, which
    // writes the primitive value.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("freeCapacity"));
}

std::optional<qint64> KXVolume::totalCapacity() const
{
    return refreshedCapacity(QStringLiteral("totalCapacity"), [](KUStatInfo& info) { return info.totalBytes(); });
}

void KXVolume::setTotalCapacity(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("totalCapacity"));
}

// Behaviour of the volume: paths, capacities, state texts.

std::optional<qint64> KXVolume::refreshedCapacity(const QString& key,
                                                  const std::function<quint64(KUStatInfo&)>& live) const
{
    // Without live statistics the method falls through to the stored value, so an unmounted volume
    // still answers with the last known size.
    if (std::shared_ptr<KUStatInfo> info = statInfo()) {
        const quint64 bytes = live(*info);
        // Zero counts as no answer: it neither replaces the stored value nor is returned from
        // here.
        if (bytes != 0) {
            // The cast is needed because the refresh happens inside a const getter. A notifying
            // setter would announce a change on a mere read, and an observer that then reads the
            // capacity would end up here again.
            const_cast<KXVolume*>(this)->setPrimitiveValueForKey(QVariant::fromValue(qint64(bytes)), key);
            return qint64(bytes);
        }
    }
    // This cannot loop back into the capacity getters, since valueForKey reads stored attributes
    // in place and its derived table has no entry for the capacities.
    return kxOptionalInteger(valueForKey(key));
}

QString KXVolume::relativePathForPath(const QString& path) const
{
    const QString mount = mountPath();
    // Only a null mount path ends here. An empty one fails the first comparison but can still be
    // resolved through the disk's identity.
    if (mount.isNull()) {
        KU_LOG_ERROR(KXModelLogModule,
                     kpFormat("Mount path must not be nil for path: %@ of volume: %@", path, label()));
        // Null means failure, while an empty string that is not null means the mount point itself,
        // so callers must test isNull() and not isEmpty().
        return QString();
    }
    if (const std::optional<QString> relative = kxVolumePathBelowMount(path, mount))
        return *relative;
    // A volume mounted again under another name: the live mount of its identity.
    // The path need not exist yet (a destination): its longest existing leading part tells the disk.
    KPError error;
    std::shared_ptr<KUStatInfo> info;
    if (!path.isEmpty())
        info = KUStatInfo::statInfoForPath(KUFileManagerBasics::existingPathPrefixOfPath(path), &error);
    if (info) {
        // The live mount counts only when the disk's identity equals the stored one; a volume with
        // no identity must not match a disk that reports none either. With "/media/user/CARD"
        // stored and the same disk now at "/media/user/CARD1", the path "/media/user/CARD1/a.mov"
        // gives "/a.mov". The stored mount path stays as it was.
        if (!diskUuid().isEmpty() && info->korvaneVolumeID() == diskUuid())
            if (const std::optional<QString> relative = kxVolumePathBelowMount(path, info->mountPath()))
                return *relative;
    }
    KU_LOG_ERROR(KXModelLogModule, kpFormat("Path: %@ is not relative to mount path: %@ of volume: %@", path, mount, label()));
    return QString();
}

QString KXVolume::defaultMountPath() const
{
    return kpStringByAppendingPathComponent(QStringLiteral("/media/") + kxVolumeLoginName(), label());
}

std::shared_ptr<KUStatInfo> KXVolume::statInfo() const
{
    // The error is dropped here, so callers learn only that there are no statistics, not why.
    const QString mount = mountPath();
    if (mount.isEmpty())
        return nullptr;
    KPError error;
    return KUStatInfo::statInfoForPath(mount, &error);
}

QString KXVolume::onlineOfflineString() const
{
    // Reads the stored flag without probing the disk; a flag that was never set counts as online.
    return isOffline().value_or(false) ? QStringLiteral("Offline") : QStringLiteral("Online");
}

QString KXVolume::totalCapacityString() const
{
    // Tested before the capacity is read, so an offline volume causes no disk access and shows no
    // outdated size.
    if (isOffline().value_or(false))
        return QStringLiteral("N/A");
    // A capacity that is neither live nor stored is shown as a size of zero bytes.
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(totalCapacity().value_or(0)));
}

QString KXVolume::freeCapacityString() const
{
    if (isOffline().value_or(false))
        return QStringLiteral("N/A");
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(freeCapacity().value_or(0)));
}

QString KXVolume::diskUsageString() const
{
    // Without its own test the text would come out as "N/A, N/A free".
    if (isOffline().value_or(false))
        return QStringLiteral("N/A");
    return kpFormat("%@, %@ free", totalCapacityString(), freeCapacityString());
}

QString KXVolume::labelIncludingState() const
{
    if (isOffline().value_or(false))
        return kpFormat("%@ (Offline)", label());
    return label();
}

bool KXVolume::hasVideoResources() const
{
    return !videoResources().isEmpty();
}

QString KXVolume::fileSystemType() const
{
    std::shared_ptr<KUStatInfo> info = statInfo();
    return info ? info->fsType() : QString();
}

bool KXVolume::isUnmountable() const
{
    // Both missing statistics and a network share answer false, before the statistics are asked
    // whether the disk can be unmounted.
    std::shared_ptr<KUStatInfo> info = statInfo();
    if (!info || info->isNetworkShare())
        return false;
    return info->isUnmountable();
}

// Reading a capacity by key gives the stored number without a refresh, whereas freeCapacity() and
// totalCapacity() ask the disk first.
QVariant KXVolume::valueForKey(const QString& key) const
{
    // Stored attributes first, read where they are: the list's filters and sort read them for
    // every volume, and no derived key is a stored one.
    if (const KPPropertyDescription* stored = entity() ? entity()->propertyNamed(key) : nullptr;
        stored && stored->isAttribute())
        return storedAttributeValue(stored);
    // Built once and shared by all volumes, so the entries take the volume as an argument and must
    // not capture one.
    static const QHash<QString, std::function<QVariant(const KXVolume&)>> derived = {
        {QStringLiteral("defaultMountPath"), [](const KXVolume& v) { return QVariant(v.defaultMountPath()); }},
        {QStringLiteral("onlineOfflineString"), [](const KXVolume& v) { return QVariant(v.onlineOfflineString()); }},
        {QStringLiteral("totalCapacityString"), [](const KXVolume& v) { return QVariant(v.totalCapacityString()); }},
        {QStringLiteral("freeCapacityString"), [](const KXVolume& v) { return QVariant(v.freeCapacityString()); }},
        {QStringLiteral("diskUsageString"), [](const KXVolume& v) { return QVariant(v.diskUsageString()); }},
        {QStringLiteral("labelIncludingState"), [](const KXVolume& v) { return QVariant(v.labelIncludingState()); }},
        {QStringLiteral("hasVideoResources"), [](const KXVolume& v) { return QVariant(v.hasVideoResources()); }},
        {QStringLiteral("fileSystemType"), [](const KXVolume& v) { return QVariant(v.fileSystemType()); }},
        {QStringLiteral("isUnmountable"), [](const KXVolume& v) { return QVariant(v.isUnmountable()); }},
        // The key without a folder (observed for its dependency on videoResources): as
        // videoResourcesInFolder answers a missing folder, an empty list.
        {QStringLiteral("videoResourcesInFolder"), [](const KXVolume&) { return QVariant(QVariantList()); }},
    };
    const auto it = derived.constFind(key);
    if (it != derived.constEnd())
        return it.value()(*this);
    return KDManagedObject::valueForKey(key);
}

QStringList KXVolume::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // A text that tests isOffline must list it beside its own values, or observers would keep
    // showing a size after the volume went offline.
    static const QHash<QString, QStringList> affecting = {
        {QStringLiteral("onlineOfflineString"), {QStringLiteral("isOffline")}},
        {QStringLiteral("totalCapacityString"), {QStringLiteral("totalCapacity"), QStringLiteral("isOffline")}},
        {QStringLiteral("freeCapacityString"), {QStringLiteral("freeCapacity"), QStringLiteral("isOffline")}},
        {QStringLiteral("diskUsageString"),
         {QStringLiteral("totalCapacity"), QStringLiteral("freeCapacity"), QStringLiteral("isOffline")}},
        {QStringLiteral("labelIncludingState"), {QStringLiteral("label"), QStringLiteral("isOffline")}},
        {QStringLiteral("videoResourcesInFolder"), {QStringLiteral("videoResources")}},
    };
    const auto it = affecting.constFind(key);
    if (it != affecting.constEnd())
        return it.value();
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
