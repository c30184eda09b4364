/*
 * Ties one video resource to its box and keeps the box up to date. Setting a resource replaces the
 * observations of its volume; their reports lead, after a delay, to updateBindingManually(), which
 * announces the same object as changed so that observers read it again. The box is held by a
 * QPointer, which turns null if the rack deletes it first.
 */
#include "app/info/KXFileInformationViewItem.h"

#include "app/info/KXMediaRackBox.h"
#include "app/info/KXVideoResourceHelper_Refactor.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPClock.h"

KP_REGISTER_CLASS(KXFileInformationViewItem, KPObject);

namespace {
const QString kxRepresentedObject = QStringLiteral("representedObject");
}

KXFileInformationViewItem::KXFileInformationViewItem() : mBox(new KXMediaRackBox(this)) {}

KXFileInformationViewItem::~KXFileInformationViewItem()
{
    // Clearing the resource ends the observations, so nothing can schedule another update after
    // the cancel that follows.
    setRepresentedObject(nullptr);
    KPClock::current().cancel(mPendingUpdate);
    *mAlive = false;
    // The box goes with the item unless the rack has taken it.
    if (mBox && !mBox->parentWidget())
        delete mBox;
}

QVariant KXFileInformationViewItem::valueForKey(const QString& key) const
{
    // The variant holds a pointer to the base class, so a reader must ask for a shared pointer to
    // KPObject, not to KXVideoResource.
    if (key == kxRepresentedObject)
        return QVariant::fromValue(std::static_pointer_cast<KPObject>(mResource));
    return KPObject::valueForKey(key);
}

void KXFileInformationViewItem::setRepresentedObject(const std::shared_ptr<KXVideoResource>& resource)
{
    // The old observations end while mResource still holds the object they watch.
    mObservations.clear();
    willChangeValueForKey(kxRepresentedObject);
    mResource = resource;
    didChangeValueForKey(kxRepresentedObject);
    if (resource) {
        // A volume's state changes in steps; the box reads it once they have settled.
        for (const QString& keyPath : {QStringLiteral("volume.diskUuid"), QStringLiteral("volume.isOffline")})
            mObservations.push_back(
                kpObserve(resource.get(), keyPath, {}, [this](const QString&, KPObject*, const KPKeyValueChange&) {
                    // Each report restarts the wait: reports at 0 s and 0.05 s lead to one update,
                    // at 0.15 s.
                    KPClock::current().cancel(mPendingUpdate);
                    std::weak_ptr<bool> alive = mAlive;
                    mPendingUpdate = KPClock::current().schedule(0.1, false, [this, alive] {
                        // The callback holds only a weak reference, so once the item is destroyed
                        // the lock fails and this is not touched.
                        if (alive.lock())
                            updateBindingManually();
                    });
                }));
    }
    // The box may have gone with the rack before its item (a view deleted before its pane).
    if (mBox)
        mBox->refresh();
}

void KXFileInformationViewItem::updateBindingManually()
{
    mPendingUpdate = 0;
    willChangeValueForKey(kxRepresentedObject);
    didChangeValueForKey(kxRepresentedObject);
    if (mBox)
        mBox->refresh();
}

void KXFileInformationViewItem::revealInFinder()
{
    if (mResource)
        KXVideoResourceHelper_Refactor::revealInFinderVideoResourceWithObjectID(mResource->objectID());
}
