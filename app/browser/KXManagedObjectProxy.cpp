/*
 * Holds one managed object and lets go of it in two steps driven by that object's context: a
 * change notification listing the object as deleted only marks it, and the will-save notification
 * that finds the mark clears the pointer. Both observations belong to the held object's context,
 * so they are renewed with each object accepted. The key "managedObject" is announced by hand
 * around each later write of the pointer.
 */
#include "app/browser/KXManagedObjectProxy.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectContext.h"

KP_REGISTER_CLASS(KXManagedObjectProxy, KPObject);

namespace {
const QString kxManagedObjectKey = QStringLiteral("managedObject");
}

KXManagedObjectProxy::KXManagedObjectProxy(const KPManagedObjectRef& object)
{
    setManagedObject(object);
}

KXManagedObjectProxy::~KXManagedObjectProxy()
{
    // Both callbacks capture this, so the observations are emptied before the members they use go.
    mWillSaveObservation = KPNotificationObservation();
    mDidChangeObservation = KPNotificationObservation();
}

void KXManagedObjectProxy::setManagedObject(const KPManagedObjectRef& object)
{
    // Null passes this test while an object is held, which is how a caller empties the proxy.
    if ((object && object->isDeleted()) || object == mRealManagedObject)
        return;
    // The mark belonged to the previous object; left set, the next save would drop the new one.
    mPendingDelete = false;
    mWillSaveObservation = KPNotificationObservation();
    mDidChangeObservation = KPNotificationObservation();
    // Null or an object without a context leaves both observations empty, so no save clears it.
    if (KPManagedObjectContext* context = object ? object->managedObjectContext() : nullptr) {
        mWillSaveObservation = KPNotificationObservation(KPManagedObjectContextWillSaveNotification, context,
                                                         [this](const KPNotification&) { managedObjectContextWillSave(); });
        mDidChangeObservation =
            KPNotificationObservation(KPManagedObjectContextObjectsDidChangeNotification, context,
                                      [this](const KPNotification& n) { managedObjectContextObjectsDidChange(n); });
    }
    willChangeValueForKey(kxManagedObjectKey);
    mRealManagedObject = object;
    didChangeValueForKey(kxManagedObjectKey);
}

void KXManagedObjectProxy::managedObjectContextObjectsDidChange(const KPNotification& notification)
{
    bool deleted = false;
    // The mark is worked out afresh from each notification: one that lists the held object sets
    // it, a later one that does not takes it back.
    for (const QVariant& value : notification.userInfo.value(KPDeletedObjectsKey).toList())
        deleted = deleted || (mRealManagedObject && kpObjectFromValue(value).get() == mRealManagedObject.get());
    mPendingDelete = deleted;
}

void KXManagedObjectProxy::managedObjectContextWillSave()
{
    if (!mPendingDelete)
        return;
    // Nothing is a value setManagedObject accepts: the held object goes.
    mPendingDelete = false;
    mWillSaveObservation = KPNotificationObservation();
    mDidChangeObservation = KPNotificationObservation();
    willChangeValueForKey(kxManagedObjectKey);
    mRealManagedObject = nullptr;
    didChangeValueForKey(kxManagedObjectKey);
}

QVariant KXManagedObjectProxy::valueForKey(const QString& key) const
{
    return key == kxManagedObjectKey ? kpObjectValue(mRealManagedObject) : KPObject::valueForKey(key);
}

bool KXManagedObjectProxy::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // Automatic notification is off for this key because the writers already bracket the change
    // themselves; otherwise observers could hear of it twice.
    return key != kxManagedObjectKey && KPObject::automaticallyNotifiesObserversForKey(key);
}
