#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"
#include "platform/store/KPManagedObject.h"

// Holds a library object for a view and lets go of it once the object is deleted and that
// deletion is being saved; observers of "managedObject" (announced by the proxy alone) see it
// become nothing then. A deletion undone before the save keeps the object.
class KXManagedObjectProxy : public KPObject
{
    KP_OBJECT(KXManagedObjectProxy)

public:
    KXManagedObjectProxy() = default;
    explicit KXManagedObjectProxy(const KPManagedObjectRef& object);
    ~KXManagedObjectProxy() override;

    KPManagedObjectRef managedObject() const { return mRealManagedObject; }
    // A deleted object is ignored, the same object does nothing.
    void setManagedObject(const KPManagedObjectRef& object);
    bool pendingDelete() const { return mPendingDelete; }

    void managedObjectContextObjectsDidChange(const KPNotification& notification);
    void managedObjectContextWillSave();

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    KPManagedObjectRef mRealManagedObject;
    bool mPendingDelete = false;
    KPNotificationObservation mWillSaveObservation;
    KPNotificationObservation mDidChangeObservation;
};
