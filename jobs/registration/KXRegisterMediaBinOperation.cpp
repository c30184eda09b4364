/*
 * Creates a media bin in a destination folder under a name that differs from those of the folder's
 * children, then hands on the identifier of the bin's media-bin info. main() resolves the
 * destination, gathers the taken names and inserts the bin; the closure run at the scope's end
 * stores the result under the mutex.
 */
#include "jobs/registration/KXRegisterMediaBinOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringUnique.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"

KXRegisterMediaBinOperation::KXRegisterMediaBinOperation(const QString& binName, const KPManagedObjectID& destinationFolderID)
    : mBinName(binName), mDestinationFolderID(destinationFolderID)
{
}

QString KXRegisterMediaBinOperation::binName() const
{
    std::lock_guard lock(mValuesMutex);
    return mBinName;
}

KPManagedObjectID KXRegisterMediaBinOperation::destinationFolderID() const
{
    std::lock_guard lock(mValuesMutex);
    return mDestinationFolderID;
}

KPManagedObjectID KXRegisterMediaBinOperation::mediaBinID() const
{
    std::lock_guard lock(mValuesMutex);
    return mMediaBinID;
}

void KXRegisterMediaBinOperation::main()
{
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context)
        return;
    const auto destination = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(destinationFolderID()));
    // Children without a name cannot clash and are left out. If the destination does not resolve
    // to a folder, the list stays empty and the insert receives a null parent.
    QStringList rivals;
    if (destination)
        for (const KXFolderRef& child : destination->children())
            if (child && !child->name().isNull())
                rivals.append(child->name());
    const QString name = KUStringUnique::uniqueStringWithRivals(binName(), rivals);
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, destination, name);
    // The save of a created context gives the bin its identifier.
    scope.end([&] {
        // The identifier stays null when the insert gave no bin or the bin has no info.
        if (!bin || !bin->mediaBinInfo())
            return;
        const KPManagedObjectID id = requiredPermanentObjectID(bin->mediaBinInfo());
        std::lock_guard lock(mValuesMutex);
        mMediaBinID = id;
    });
}
