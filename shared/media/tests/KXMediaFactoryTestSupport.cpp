/*
 * Supplies fake input devices and ready-made library objects to tests. A fixture swaps the
 * process-wide input device manager for one that looks in a map both of them hold, so a device
 * added later is found by the next lookup, and identifiers that are not listed go on to the base
 * class. The insert helpers are used in order, since a clip needs the bin that the bin helper
 * returns. The last function flattens a filter chain into names that a test can compare.
 */
#include "shared/media/tests/KXMediaFactoryTestSupport.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProcessingInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/image/KPFilter.h"
#include "platform/rendering/KRImportSettings.h"
#include "platform/rendering/KRFilterProviding.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"

namespace {
class KXFakeDeviceManager : public KIDInputDeviceManager
{
public:
    explicit KXFakeDeviceManager(std::shared_ptr<QMap<QString, KIDInputDeviceRef>> devices) : mDevices(std::move(devices)) {}
    KIDInputDeviceRef inputDeviceForIdentifier(const QString& identifier) const override
    {
        // value() answers a null reference for an absent key and inserts nothing, so an identifier
        // that is not listed goes on to the base lookup.
        if (const KIDInputDeviceRef device = mDevices->value(identifier))
            return device;
        return KIDInputDeviceManager::inputDeviceForIdentifier(identifier);
    }

private:
    std::shared_ptr<QMap<QString, KIDInputDeviceRef>> mDevices;
};
} // namespace

std::shared_ptr<KRImportSettings> KXFakeInputDevice::importSettingsForVersion(const KXVideoVersionRef& version, int outputMode,
                                                                              const std::shared_ptr<KRImportSettings>& base) const
{
    // The override is const, so the request list and its mutex are mutable; the lock lets calls
    // from several threads record their requests one at a time.
    std::lock_guard lock(mMutex);
    mRequests.append({version ? version->caption() : QString(), outputMode, base});
    // With settings set, each call hands out that same object, so a change made through one answer
    // shows in the next; otherwise each call gets its own.
    return settings ? settings : std::make_shared<KRImportSettings>();
}

std::shared_ptr<KPFilter> KXFakeInputDevice::colorFilterForVideoVersion(const KXVideoVersionRef&, bool) const
{
    return colorFilterName.isEmpty() ? nullptr : KUFilterFactory::filterWithName(colorFilterName);
}

QVariantMap KXFakeInputDevice::colorFilterParametersForVideoVersion(const KXVideoVersionRef&) const
{
    return colorParameters;
}

QList<KXFakeInputDevice::Request> KXFakeInputDevice::requests() const
{
    std::lock_guard lock(mMutex);
    // The copy is made while the lock is still held, so a caller can walk it while further
    // requests are recorded.
    return mRequests;
}

KXFakeDevices::KXFakeDevices() : devices(std::make_shared<QMap<QString, KIDInputDeviceRef>>())
{
    KIDInputDeviceManager::setSharedManager(std::make_shared<KXFakeDeviceManager>(devices));
}

KXFakeDevices::~KXFakeDevices()
{
    // This sets null and does not bring back an earlier manager, so two of these objects must not
    // overlap: the first to go would also end the other's fakes.
    KIDInputDeviceManager::setSharedManager(nullptr);
}

std::shared_ptr<KXFakeInputDevice> KXFakeDevices::add(const QString& identifier)
{
    auto device = std::make_shared<KXFakeInputDevice>();
    // The map and the caller share one device, so fields set on the returned pointer take effect
    // at once. Adding an identifier again replaces its device in the map.
    devices->insert(identifier, device);
    return device;
}

KXVideoVersionRef kxInsertMediaClip(KDManagedObjectContext* context, const KXFolderRef& bin, const KXMediaClipSpec& spec)
{
    const KXVideoClipRef clip = kxInsertClip(context, spec.name, {bin});
    clip->setImportPluginIdentifier(spec.identifier.isEmpty() ? QStringLiteral("com.korvane.importPlugin.tests.fake")
                                                              : spec.identifier);
    clip->setPixelWidth(spec.size.width());
    clip->setPixelHeight(spec.size.height());
    clip->setDuration(spec.frames);
    auto info = std::dynamic_pointer_cast<KXProcessingInfo>(
        context->insertNewObjectForEntityForName(QStringLiteral("ProcessingInfo")));
    info->setFlip(spec.flip);
    info->setAnamorphic(spec.anamorphic);
    clip->setProcessingInfo(info);
    // first() needs a non-empty list; it relies on kxInsertClip having made a version for the one
    // bin passed above.
    const auto version = std::dynamic_pointer_cast<KXVideoVersion>(clip->versions().first());
    version->setCaption(spec.name);
    return version;
}

KXFolderRef kxInsertMediaBin(KDManagedObjectContext* context, const QString& name, bool fixedFolders)
{
    if (fixedFolders)
        kxInsertFixedFolders(context);
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("P"));
    return XMManagedObjectContext::insertNewMediaBinWithParent(context, project, name);
}

// The chain's filters from its input to its output, by name.
QStringList kxChainNames(const KUFilterChainWrapper& chain)
{
    std::shared_ptr<KPFilter> filter;
    // With several exported connections the last one wins; with none the filter stays null and the
    // answer is an empty list.
    for (const auto& exported : chain.exportedConnectionForExternalKey(kKRFilterInputKey_inputImage))
        filter = exported->exportingFilter();
    QStringList names;
    // The limit of ten ends the walk when the chain loops: A to B and back to A gives A, B, A, B
    // and so on up to ten names. A longer chain is cut there.
    while (filter && names.size() < 10) {
        names.append(filter->name());
        std::shared_ptr<KPFilter> next;
        // Only links from output image to input image are followed, so a filter feeding some other
        // input is not listed. Without a match next stays null and the walk ends.
        for (const auto& connection : chain.filterConnections())
            if (connection->sourceFilter() == filter && connection->sourceKey() == kKUFilterOutputKey_outputImage &&
                connection->targetKey() == kKUFilterInputKey_inputImage)
                next = connection->targetFilter();
        filter = next;
    }
    return names;
}
