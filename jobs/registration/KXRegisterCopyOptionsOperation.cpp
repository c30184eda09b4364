/*
 * Turns in-memory copy options into a stored blob through the shared copy option factory and hands
 * on the blob's permanent identifier. main() does the work inside a context scope, and the closure
 * given to the scope's end publishes the result, so theCopyOptionBlobID() is null until then.
 */
#include "jobs/registration/KXRegisterCopyOptionsOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "model/KXGeneralCopyOptionsBlob.h"

KXRegisterCopyOptionsOperation::KXRegisterCopyOptionsOperation(const std::shared_ptr<KXGeneralCopyOptions>& copyOptions)
    : mCopyOptions(copyOptions)
{
}

std::shared_ptr<KXGeneralCopyOptions> KXRegisterCopyOptionsOperation::theCopyOptions() const
{
    return mCopyOptions;
}

KPManagedObjectID KXRegisterCopyOptionsOperation::theCopyOptionBlobID() const
{
    std::lock_guard lock(mValuesMutex);
    return mBlobID;
}

void KXRegisterCopyOptionsOperation::main()
{
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    // Ends quietly without a context or options: nothing is logged here, and the identifier stays
    // null.
    if (!context || !mCopyOptions)
        return;
    const KXGeneralCopyOptionsBlobRef blob = KXCopyOptionFactory::sharedFactory().blobFromGeneralCopyOptions(*mCopyOptions, context);
    // The save of a created context gives the blob its identifier.
    scope.end([&] {
        if (!blob)
            return;
        // Looked up before the lock is taken, so that readers wait only for the assignment.
        const KPManagedObjectID id = requiredPermanentObjectID(blob);
        std::lock_guard lock(mValuesMutex);
        mBlobID = id;
    });
}
