#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPObject.h"
#include "app/info/KXMediaRackBox.h"

#include <QPointer>
#include <memory>

class KXVideoResource;

// The rack item of one file resource: its box, and the box's state kept current when the
// resource's volume is mounted, unmounted or recognised again (0.1 s after the change).
class KXFileInformationViewItem : public KPObject
{
    KP_OBJECT(KXFileInformationViewItem)
public:
    KXFileInformationViewItem();
    ~KXFileInformationViewItem() override;
    std::shared_ptr<KXVideoResource> representedObject() const { return mResource; }
    void setRepresentedObject(const std::shared_ptr<KXVideoResource>& resource);
    // Announces a change of "representedObject" and brings the box up to date.
    void updateBindingManually();
    void revealInFinder();
    // The box, owned by the rack once placed there.
    KXMediaRackBox* view() const { return mBox; }
    QVariant valueForKey(const QString& key) const override;

private:
    std::shared_ptr<KXVideoResource> mResource;
    QPointer<KXMediaRackBox> mBox;
    std::vector<KPKeyValueObservation> mObservations;
    std::uint64_t mPendingUpdate = 0;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
