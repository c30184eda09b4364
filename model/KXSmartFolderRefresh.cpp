// Smart-folder records re-announce their versions when the main context's objects change.
#include "model/KXSmartFolderInfo.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectContext.h"
#include "utilities/values/KUExtensionRegistry.h"

// Holds one record's subscription and whether it is active. The header only forward-declares this
// type, so code that touches its fields belongs after this definition.
struct KXSmartFolderRefreshState
{
    KPNotificationObservation observation;
    bool following = false;
};

KXSmartFolderInfo::KXSmartFolderInfo() : mRefresh(std::make_unique<KXSmartFolderRefreshState>()) {}

// Defined here because unique_ptr needs the complete KXSmartFolderRefreshState to delete it.
KXSmartFolderInfo::~KXSmartFolderInfo() = default;

bool KXSmartFolderInfo::isFollowingChanges() const
{
    return mRefresh->following;
}

void KXSmartFolderInfo::initialize()
{
    // A repeated call keeps the existing subscription, and a call off the main thread leaves the
    // record not following.
    if (mRefresh->following || !KPMainThread::isMainThread())
        return;
    const KPObjectRef manager = KUExtensionRegistry::sharedInstanceForRole(KXModelManagerRole);
    const auto* provider = dynamic_cast<const KXManagedObjectContextProvider*>(manager.get());
    if (!provider)
        return;
    const std::shared_ptr<KDManagedObjectContext> context = provider->managedObjectContext();
    // Contexts with another name are ignored, so records living beside such a context never
    // subscribe.
    if (!context || context->name() != QLatin1String("managedObjectContext"))
        return;
    // The callback must hold a weak reference: the record owns the observation, so a strong one
    // could form a cycle and keep the record alive. shared_from_this also requires that a
    // shared_ptr already owns the record, which rules out calling this from the constructor.
    std::weak_ptr<KXSmartFolderInfo> weak = std::static_pointer_cast<KXSmartFolderInfo>(shared_from_this());
    mRefresh->observation = KPNotificationObservation(KPManagedObjectContextObjectsDidChangeNotification, context.get(),
                                                      [weak](const KPNotification& notification) {
                                                          if (auto self = weak.lock())
                                                              self->refreshVideoVersionsNotification(notification);
                                                      });
    // Set only after subscribing, so every early return above leaves it false.
    mRefresh->following = true;
}

void KXSmartFolderInfo::willTurnIntoFault()
{
    KDManagedObject::willTurnIntoFault();
    // Assigning an empty observation drops the old one. Clearing the flag as well stops refreshes
    // already queued on the main loop, because refreshVideoVersions checks it.
    mRefresh->observation = KPNotificationObservation();
    mRefresh->following = false;
}

void KXSmartFolderInfo::refreshVideoVersionsNotification(const KPNotification& notification)
{
    std::weak_ptr<KXSmartFolderInfo> weak = std::static_pointer_cast<KXSmartFolderInfo>(shared_from_this());
    // The notification is captured by value since the work may run after this call returns; the
    // record may be gone by then, hence the second weak reference.
    KPMainThread::perform([weak, notification] {
        if (auto self = weak.lock())
            self->refreshVideoVersions(notification);
    });
}

void KXSmartFolderInfo::refreshVideoVersions(const KPNotification& notification)
{
    // These checks belong here and not at queueing time, as the record may have been deleted or
    // faulted in between.
    if (!KPMainThread::isMainThread() || isDeleted() || isFault() || !mRefresh->following)
        return;
    const QVariantList deleted = notification.userInfo.value(KPDeletedObjectsKey).toList();
    // Compared by identity: a record listed among the deleted objects must not announce anything
    // more.
    for (const QVariant& value : deleted)
        if (kpObjectFromValue(value).get() == this)
            return;
    // One object outside the four excluded classes is enough. Two folders and a grade leave this
    // false; adding one clip makes it true.
    bool relevant = false;
    for (const QString& key : {KPInsertedObjectsKey, KPUpdatedObjectsKey, KPDeletedObjectsKey}) {
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            const KPObjectRef object = kpObjectFromValue(value);
            if (!dynamic_cast<KXActivityTask*>(object.get()) && !dynamic_cast<KXActivityJob*>(object.get()) &&
                !dynamic_cast<KXFolder*>(object.get()) && !dynamic_cast<KXGrade*>(object.get())) {
                relevant = true;
                break;
            }
        }
        // The inner break leaves only the list of one key, so this one ends the outer loop too.
        if (relevant)
            break;
    }
    if (!relevant)
        return;
    // No stored value changes between the two calls; the pair just tells observers to read
    // "versions" again.
    willChangeValueForKey(QStringLiteral("versions"));
    didChangeValueForKey(QStringLiteral("versions"));
}
