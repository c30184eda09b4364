/*
 * Inserts a camera roll folder under a parent folder and publishes the roll's permanent identifier
 * for later operations. The parent is either set beforehand or read from a folder provider when
 * main runs.
 */
#include "jobs/registration/KXRegisterCameraRollOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"

KXRegisterCameraRollOperation::KXRegisterCameraRollOperation(const KPManagedObjectID& parentFolderID, const QString& rollName)
    : mParentFolderID(parentFolderID), mRollName(rollName)
{
}

KXRegisterCameraRollOperation::KXRegisterCameraRollOperation(const KPOperationRef& folderProvider)
    : mFolderProvider(folderProvider)
{
}

KPManagedObjectID KXRegisterCameraRollOperation::parentFolderID() const
{
    std::lock_guard lock(mValuesMutex);
    return mParentFolderID;
}

void KXRegisterCameraRollOperation::setParentFolderID(const KPManagedObjectID& id)
{
    std::lock_guard lock(mValuesMutex);
    mParentFolderID = id;
}

QString KXRegisterCameraRollOperation::rollName() const
{
    std::lock_guard lock(mValuesMutex);
    return mRollName;
}

void KXRegisterCameraRollOperation::setRollName(const QString& name)
{
    std::lock_guard lock(mValuesMutex);
    mRollName = name;
}

// Null until main has finished its context scope, and still null afterwards when no roll was made.
KPManagedObjectID KXRegisterCameraRollOperation::folderID() const
{
    std::lock_guard lock(mValuesMutex);
    return mFolderID;
}

void KXRegisterCameraRollOperation::main()
{
    // The provider's answer is stored as well as used, so parentFolderID reports it afterwards.
    if (parentFolderID().isNull())
        if (const auto provider = mFolderProvider.get())
            setParentFolderID(provider->folderID());
    // One copy serves both the check and the lookup, even if the setter runs meanwhile.
    const KPManagedObjectID parentID = parentFolderID();
    if (parentID.isNull())
        return;
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return;
    const auto parent = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(parentID));
    const KXFolderRef roll = XMManagedObjectContext::insertNewCameraRollWithParent(context, parent, rollName());
    // The save of a created context gives the roll its identifier.
    scope.end([&] {
        if (!roll)
            return;
        // The identifier is obtained before the lock is taken, which then covers only the
        // assignment.
        const KPManagedObjectID id = requiredPermanentObjectID(roll);
        std::lock_guard lock(mValuesMutex);
        mFolderID = id;
    });
}
