/*
 * Finds the stored volume for a path or a disk uuid, creates it on request and deletes it.
 * volumeForPath gets an identity from KUStatInfo, volumeWithUUID looks it up in the context's
 * cache and then in the store, and insertNewVolumeForPath fills a new record when neither has it.
 * The inserts open no transaction; only the uuid update in volumeWithUUID does. The fetch counter
 * and the delete hook are shared by the whole process, so one is atomic and the other guarded by a
 * mutex.
 */
#include "model/KXManagedObjectContextVolumes.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUObjectGraphAccessors.h"
#include "logging/KULogger.h"
#include "model/KXModelLog.h"
#include "model/KXVolume.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/files/KUStatInfo.h"

#include <atomic>
#include <mutex>

namespace {
// Counts store lookups, not calls: a cache hit adds nothing, and a lookup that falls back to the
// shortened uuid adds two.
std::atomic<quint64> kxVolumeFetches{0};

std::mutex& kxDeleteVolumeHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference without locking, so callers hold kxDeleteVolumeHookMutex for as long
// as they use it.
XMManagedObjectContext::DeleteVolumeHook& kxDeleteVolumeHook()
{
    static XMManagedObjectContext::DeleteVolumeHook hook;
    return hook;
}

KXVolumeRef kxVolumeWithDiskUuid(KDManagedObjectContext* context, const QString& uuid)
{
    ++kxVolumeFetches;
    return std::dynamic_pointer_cast<KXVolume>(
        KUObjectGraphAccessors::anyObjectForEntityNamed(context, QStringLiteral("Volume"), QStringLiteral("diskUuid"), uuid));
}
} // namespace

namespace XMManagedObjectContext {

quint64 volumeFetchCount()
{
    return kxVolumeFetches.load();
}

void setDeleteVolumeHook(DeleteVolumeHook hook)
{
    std::lock_guard<std::mutex> lock(kxDeleteVolumeHookMutex());
    kxDeleteVolumeHook() = std::move(hook);
}

void deleteVolume(KDManagedObjectContext* context, const KXVolumeRef& volume)
{
    if (!context || !volume)
        return;
    // The hook is copied under the lock and called after its release. The mutex is not recursive,
    // so a hook that called deleteVolume or setDeleteVolumeHook would otherwise block itself.
    DeleteVolumeHook hook;
    {
        std::lock_guard<std::mutex> lock(kxDeleteVolumeHookMutex());
        hook = kxDeleteVolumeHook();
    }
    // A hook replaces the deletion; nothing is deleted here afterwards.
    if (hook)
        hook(context, volume);
    else
        context->deleteObject(volume);
}

KXVolumeRef volumeWithUUID(KDManagedObjectContext* context, const QString& uuid)
{
    if (!context || uuid.isEmpty())
        return nullptr;
    KPMutableDictionary* cache = context->objectCacheWithID(QStringLiteral("volumeByUUID"));
    const QVariant cached = cache->objectForKey(uuid);
    if (cached.isValid()) {
        auto volume = std::dynamic_pointer_cast<KXVolume>(cached.value<KPObjectRef>());
        KPManagedObjectContext* owner = volume ? volume->KPManagedObject::managedObjectContext() : nullptr;
        // A context forgets (and so no longer owns) every object it unregisters: a volume it
        // still owns is registered in it.
        if (volume && owner == context && !volume->isDeleted())
            return volume;
        // Only a live foreign owner is logged. A volume that has lost its context is an ordinary
        // stale entry and is dropped silently.
        if (volume && owner && owner != context)
            KU_LOG_FUNCTION(0, "error", KXModelLogModule,
                            kpFormat("Volume returned by object cache has different context: %@ self:%@",
                                     owner->description(), context->description()));
        // A deleted volume (or one of another context) is dropped, never handed out again.
        cache->removeObjectForKey(uuid);
    }
    KXVolumeRef volume = kxVolumeWithDiskUuid(context, uuid);
    const qsizetype url = uuid.indexOf(QLatin1String("_url="));
    // For "ABC_url=x" with no record, "ABC" is tried. If found, that record takes the longer uuid,
    // so the volume is not stored twice and later lookups match directly.
    if (!volume && url >= 0) {
        volume = kxVolumeWithDiskUuid(context, uuid.left(url));
        if (volume) {
            KDManagedObjectContext* own = volume->managedObjectContext();
            const KDManagedObjectTransactionRef transaction = own->beginTransactionWithName(QString());
            volume->setDiskUuid(uuid);
            own->endTransaction(transaction);
        }
    }
    // Misses are not cached, so a volume inserted later is still found.
    if (volume)
        cache->setObjectForKey(QVariant::fromValue(KPObjectRef(volume)), uuid);
    return volume;
}

KXVolumeRef insertNewVolumeForPath(KDManagedObjectContext* context, const QString& path)
{
    return insertNewVolumeForPath(context, path, false);
}

KXVolumeRef insertNewVolumeForPath(KDManagedObjectContext* context, const QString& path, bool pathFoundOnDisk)
{
    KPError error;
    std::shared_ptr<KUStatInfo> info =
        pathFoundOnDisk ? KUStatInfo::statInfoForExistingPath(path, &error) : KUStatInfo::statInfoForPath(path, &error);
    // Checked before the insert, so a path that cannot be examined leaves no empty record behind.
    if (!info)
        return nullptr;
    const std::optional<QString> mount =
        pathFoundOnDisk ? std::optional<QString>(info->mountPath()) : KUStatInfo::mountPathForPath(path, &error);
    auto volume = std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
    if (!volume)
        return nullptr;
    volume->setLabel(info->volumeName());
    volume->setDiskUuid(info->korvaneVolumeID());
    volume->setIsRemovable(info->isRemovable());
    volume->setMountPath(mount.value_or(info->mountPath()));
    return volume;
}

KXVolumeRef volumeForPath(KDManagedObjectContext* context, const QString& path, bool createIfNil)
{
    return volumeForPath(context, path, createIfNil, false);
}

KXVolumeRef volumeForPath(KDManagedObjectContext* context, const QString& path, bool createIfNil, bool pathFoundOnDisk)
{
    KPError error;
    std::shared_ptr<KUStatInfo> info = pathFoundOnDisk ? KUStatInfo::statInfoForExistingPath(path, &error)
                                                       : KUStatInfo::statInfoForPath(path, &error);
    const QString identity = info ? info->korvaneVolumeID() : QString();
    KXVolumeRef volume;
    if (!identity.isEmpty())
        volume = volumeWithUUID(context, identity);
    else
        KU_LOG_FUNCTION(0, "error", KXModelLogModule,
                        kpFormat("no Volume found for path: %@ because of error: %@", path, error.description()));
    // Reached after a failed stat too; the insert then examines the path again and gives null if
    // that fails. The new volume enters the cache only when volumeWithUUID next finds it.
    if (!volume && createIfNil)
        return insertNewVolumeForPath(context, path, pathFoundOnDisk);
    return volume;
}

} // namespace XMManagedObjectContext
