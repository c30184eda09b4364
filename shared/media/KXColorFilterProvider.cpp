/*
 * Answers colour filters and their values for timeline items and for video versions. An item
 * operation reads the output mode from the item, finds the version behind its flattened playable
 * in a shared background context, and passes it to the matching version operation while that
 * context is locked. The version operations combine the clip's input device with the grade proxy.
 * Callers that come in with a version directly must already hold that version's context.
 */
#include "shared/media/KXColorFilterProvider.h"

#include "datastore/KDManagedObjectContext.h"
#include "grading/model/XBGradeProxy.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXGradeFactory.h"

#include <mutex>

KP_REGISTER_CLASS(KXColorFilterProvider, KPObject);

namespace {

KIDInputDeviceRef kxDeviceOfVersion(const KXVideoVersionRef& version)
{
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    return clip ? KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(clip->importPluginIdentifier()) : nullptr;
}

qint64 kxItemOutputMode(const KRTimelineItem& item)
{
    const auto settings = item.exportSettings();
    // An item without export settings counts as mode 0, the playback mode.
    return settings ? settings->outputMode() : 0;
}

// Runs the work with the item's version inside the lookup context's lock.
template <typename Result, typename Work>
Result kxWithItemVersion(KXColorFilterProvider& provider, const KRTimelineItem& item, Work work)
{
    const std::shared_ptr<KDManagedObjectContext> context = KXColorFilterProvider::lookupContext();
    // Without a context or a flattened playable the work runs unlocked with a null version, which
    // the callers turn into a null filter or an empty map.
    if (!context || !std::dynamic_pointer_cast<KXVideoVersionFlattenedPlayable>(item.playable()))
        return work(KXVideoVersionRef());
    context->lock();
    // The unlock waits until the work's result has been built, because the work still reads the
    // version's clip and grade from the context.
    KDContextUnlockOnExit unlock{*context};
    return work(provider.videoVersionForTimelineItem(item));
}

} // namespace

std::shared_ptr<KDManagedObjectContext> KXColorFilterProvider::lookupContext()
{
    static std::mutex mutex;
    static KDModelManager* registeredWith = nullptr;
    // Held through a pointer that is not deleted, so the context is not torn down with the other
    // statics at program exit.
    static std::shared_ptr<KDManagedObjectContext>* context = new std::shared_ptr<KDManagedObjectContext>();
    // Only the main thread may bring the shared manager into being here; another thread takes the
    // one that exists or gets null.
    KXModelManager* manager = KPMainThread::isMainThread() ? KXModelManager::sharedModelManager().get()
                                                           : KXModelManager::existingSharedModelManager();
    if (!manager || !manager->persistentStoreCoordinator())
        return nullptr;
    std::lock_guard lock(mutex);
    // The context is kept until a different manager turns up. It is then looked up by name first,
    // so one already registered under that name is used again and not registered twice.
    if (registeredWith != manager || !*context) {
        *context = manager->managedObjectContextWithName(KXColorFilterParametersContextName);
        if (!*context)
            *context = manager->registerNewManagedObjectContextWithName(KXColorFilterParametersContextName);
        registeredWith = manager;
    }
    return *context;
}

KXVideoVersionRef KXColorFilterProvider::videoVersionForTimelineItem(const KRTimelineItem& item) const
{
    const auto playable = std::dynamic_pointer_cast<KXVideoVersionFlattenedPlayable>(item.playable());
    const std::shared_ptr<KDManagedObjectContext> context = lookupContext();
    // The lookup below works on permanent identifiers, so a version that has only a temporary one
    // is answered with null.
    if (!playable || !context || !playable->objectID() || playable->objectID().isTemporaryID())
        return nullptr;
    // Coming from kxWithItemVersion this thread already holds the same lock, so the context's lock
    // has to allow nesting.
    context->lock();
    KDContextUnlockOnExit unlock{*context};
    return std::dynamic_pointer_cast<KXVideoVersion>(context->existingObjectWithPermanentID(playable->objectID()));
}

std::shared_ptr<KPFilter> KXColorFilterProvider::filterForTimelineItem(const KRTimelineItem& item)
{
    const qint64 mode = kxItemOutputMode(item);
    return kxWithItemVersion<std::shared_ptr<KPFilter>>(*this, item, [&](const KXVideoVersionRef& version) {
        return version ? filterForVideoVersion(version, int(mode)) : nullptr;
    });
}

QVariantMap KXColorFilterProvider::filterParametersForTimelineItem(const KRTimelineItem& item)
{
    const qint64 mode = kxItemOutputMode(item);
    return kxWithItemVersion<QVariantMap>(*this, item, [&](const KXVideoVersionRef& version) {
        return version ? filterParametersForVideoVersion(version, int(mode)) : QVariantMap();
    });
}

std::shared_ptr<KPFilter> KXColorFilterProvider::filterForVideoVersion(const KXVideoVersionRef& version, int)
{
    const KIDInputDeviceRef device = kxDeviceOfVersion(version);
    return device ? device->colorFilterForVideoVersion(version, true) : nullptr;
}

QVariantMap KXColorFilterProvider::filterParametersForVideoVersion(const KXVideoVersionRef& version, int outputMode)
{
    QVariantMap parameters;
    if (!version)
        return parameters;
    // With the default set, the grade is left out but the device's values are still added below.
    // Modes other than 1, the preview and still modes included, take the proxy's plain filter
    // parameters.
    if (!KPUserDefaults::standardUserDefaults().boolForKey(KXDontApplyLookToClipsKey))
        if (const auto proxy = KXGradeFactory::sharedFactory()->gradeProxyForVideoVersion(version))
            parameters.insert(outputMode == 1 ? proxy->renderFilterParameters() : proxy->filterParameters());
    // Inserted last on purpose: inserting a map replaces the values of keys already present, so
    // where grade and device share a key the device's value stays. Swapping the two steps would
    // reverse that.
    if (const KIDInputDeviceRef device = kxDeviceOfVersion(version))
        parameters.insert(device->colorFilterParametersForVideoVersion(version));
    return parameters;
}
