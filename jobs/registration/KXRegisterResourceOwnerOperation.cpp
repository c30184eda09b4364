/*
 * Holds what a registration of files needs before and during its run: the import items, the target
 * folder, the scan path and the progress. A run begins with startRegistration, which settles the
 * folder and yields the media-bin info for new versions, and calls postStep after an item is
 * registered. Before the scope ends, a subclass gathers the owned objects for permanent
 * identifiers if the context was handed in, or posts the finish if the operation created it. The
 * items, folder and path share one mutex, while the progress is atomic and can be read without it.
 */
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"

KXRegisterResourceOwnerOperation::KXRegisterResourceOwnerOperation(const QList<KPObjectRef>& importItems,
                                                                   const KPManagedObjectID& mediaBinID,
                                                                   const QString& relativeScanPath)
    : mImportItems(importItems), mMediaBinID(mediaBinID), mRelativeScanPath(relativeScanPath)
{
}

// Leaves mMediaBinID null, which is what makes startRegistration turn to the provider.
KXRegisterResourceOwnerOperation::KXRegisterResourceOwnerOperation(const QList<KPObjectRef>& importItems,
                                                                   const KPOperationRef& folderProvider,
                                                                   const QString& relativeScanPath)
    : mImportItems(importItems), mRelativeScanPath(relativeScanPath), mFolderProvider(folderProvider)
{
}

// Returns a copy, so a run can walk the items without holding the lock, and a later setImportItems
// does not disturb it.
QList<KPObjectRef> KXRegisterResourceOwnerOperation::importItems() const
{
    std::lock_guard lock(mValuesMutex);
    return mImportItems;
}

void KXRegisterResourceOwnerOperation::setImportItems(const QList<KPObjectRef>& items)
{
    std::lock_guard lock(mValuesMutex);
    mImportItems = items;
}

KPManagedObjectID KXRegisterResourceOwnerOperation::mediaBinID() const
{
    std::lock_guard lock(mValuesMutex);
    return mMediaBinID;
}

void KXRegisterResourceOwnerOperation::setMediaBinID(const KPManagedObjectID& id)
{
    std::lock_guard lock(mValuesMutex);
    mMediaBinID = id;
}

QString KXRegisterResourceOwnerOperation::relativeScanPath() const
{
    std::lock_guard lock(mValuesMutex);
    return mRelativeScanPath;
}

void KXRegisterResourceOwnerOperation::setRelativeScanPath(const QString& path)
{
    std::lock_guard lock(mValuesMutex);
    mRelativeScanPath = path;
}

QString KXRegisterResourceOwnerOperation::missingFolderReason()
{
    return QStringLiteral("Neither a folder or folderProvider provided to register clips operation");
}

// Settles the folder in the order given identifier, then provider. The scope must be fresh; a null
// result means that the operation has failed and the scope is over, so the caller just returns.
KXMediaBinInfoRef KXRegisterResourceOwnerOperation::startRegistration(ContextScope& scope)
{
    KDManagedObjectContext* context = scope.context();
    // Without a context the scope counts as ended from the start, hence no scope.end here as in
    // the failures below.
    if (!context) {
        failWithoutLibrary();
        return nullptr;
    }
    // A given folder wins over the provider. The provider's answer is stored, so mediaBinID()
    // reports the folder really used and a later run would not ask again. No lock is held across
    // the call to the provider.
    if (mediaBinID().isNull())
        if (const auto provider = mFolderProvider.get())
            setMediaBinID(provider->folderID());
    const KPManagedObjectID folderID = mediaBinID();
    if (folderID.isNull()) {
        fail(registrationError(missingFolderReason()));
        scope.end();
        return nullptr;
    }
    // An identifier that leads to an object of another class ends up null here, just like a folder
    // that no longer exists.
    const auto folder = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(folderID));
    const KXMediaBinInfoRef bin = folder ? folder->mediaBinInfo() : nullptr;
    if (!bin) {
        failWithLoggedError(kpFormat("The target folder %@ of %@ is gone or holds no versions", folderID.description(), className()));
        // Ends the scope but falls through to the return, where bin is null.
        scope.end();
    }
    return bin;
}

// Expects a zero-based index and a count above zero, since it divides by the count. Index 0 of 4
// gives 0.25 and "Adding 1 of 4", index 3 gives 1.0.
void KXRegisterResourceOwnerOperation::postStep(qsizetype index, qsizetype count)
{
    const float progress = float(index + 1) / float(count);
    // Stored before posting, so an observer that calls progress() gets the same value as the
    // notification carries.
    mProgress.store(progress);
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // Saves building the message and the dictionary when nobody listens; progress() is up to date
    // regardless.
    if (!center.hasObservers(KXModalOperationStepFinished, notificationObject()))
        return;
    center.post(KXModalOperationStepFinished, notificationObject(),
                {{KXModalOperationProgressKey, QVariant::fromValue(progress)},
                 {KXModalOperationMessageKey, QString::fromUtf8("Adding %1 of %2 clips to library\u2026").arg(index + 1).arg(count)}});
}

void KXRegisterResourceOwnerOperation::postFinishedIfCreatedContext()
{
    // With a handed-in context nothing is posted, as the work there belongs to a larger run whose
    // end this operation does not decide.
    if (isCreatedContext())
        KPNotificationCenter::defaultCenter().post(KXModalOperationFinished, notificationObject());
}

// The owner must not be null. It goes first, followed by its versions and then its resources.
void KXRegisterResourceOwnerOperation::appendOwnedObjects(QList<KPManagedObjectRef>& objects, const KXResourceOwnerRef& owner)
{
    objects.append(owner);
    objects += managedObjects(owner->versions());
    objects += managedObjects(owner->resources());
}

void KXRegisterResourceOwnerOperation::obtainPermanentIDs(KDManagedObjectContext* context, const QList<KPManagedObjectRef>& objects)
{
    // Objects still temporary afterwards are reported one by one by requiredPermanentObjectID.
    context->obtainPermanentIDsForObjects(objects);
}
