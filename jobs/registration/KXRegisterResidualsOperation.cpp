/*
 * Turns scanned files into residuals with a version in the target folder, handling one import item
 * after another inside a single library context. The base class finds the folder and reports
 * progress; the model inserts make the objects, and an item scope takes back those of an item that
 * fails. The run collects the finished residuals and reads their identifiers while the context is
 * being ended. The three identifier lists are therefore empty until that moment, and one mutex
 * guards them against readers on other threads.
 */
#include "jobs/registration/KXRegisterResidualsOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "inputdevice/KIDImportItems.h"
#include "mediafiles/XBFile.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXResidual.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPFormat.h"

KXRegisterResidualsOperation::KXRegisterResidualsOperation(const QList<KIDFileImportItemRef>& importItems,
                                                           const KPManagedObjectID& mediaBinID, const QString& relativeScanPath)
    : KXRegisterResourceOwnerOperation(itemObjects(importItems), mediaBinID, relativeScanPath)
{
}

// With a provider the folder stays unknown until the run starts; startRegistration then asks for
// it.
KXRegisterResidualsOperation::KXRegisterResidualsOperation(const QList<KIDFileImportItemRef>& importItems,
                                                           const KPOperationRef& folderProvider, const QString& relativeScanPath)
    : KXRegisterResourceOwnerOperation(itemObjects(importItems), folderProvider, relativeScanPath)
{
}

// Returns a copy taken under the lock. The lists are replaced together at the end of a run, so a
// caller sees either none or all of that run's owners.
KXObjectIDList KXRegisterResidualsOperation::resourceOwnerIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mResourceOwnerIDs;
}

KXObjectIDList KXRegisterResidualsOperation::versionIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mVersionIDs;
}

// Takes no lock of its own: versionIDs locks mIDsMutex, and a std::mutex must not be locked twice
// by one thread.
KXObjectIDList KXRegisterResidualsOperation::residualVersionIDs() const
{
    return versionIDs();
}

KXObjectIDList KXRegisterResidualsOperation::videoResourceIDs() const
{
    std::lock_guard lock(mIDsMutex);
    return mFileResourceIDs;
}

void KXRegisterResidualsOperation::main()
{
    ContextScope scope(*this);
    const KXMediaBinInfoRef bin = startRegistration(scope);
    // startRegistration has already failed the operation and ended the scope, so nothing is left
    // to tear down.
    if (!bin)
        return;
    KDManagedObjectContext* context = scope.context();
    const QString scanPath = relativeScanPath();
    const QList<KPObjectRef> items = importItems();
    const qsizetype count = items.size();
    QList<KXResidualRef> residuals;
    residuals.reserve(count);

    for (qsizetype i = 0; i < count; ++i) {
        const auto item = std::dynamic_pointer_cast<KIDFileImportItem>(items.at(i));
        const XBFileRef file = item ? item->file() : nullptr;
        // An item of another kind, or one without a file, is passed over without a log entry or a
        // step, yet it still counts in the total.
        if (!file)
            continue;
        // Opened before the first insert, because it notes only objects inserted while it exists.
        ItemScope scopeOfItem(context);
        const KXResidualRef residual = XMManagedObjectContext::insertNewResidualWithFile(context, *file);
        // A residual without video resources is treated like no residual at all, and no version is
        // made for it.
        const KXVersionRef version = residual && !residual->videoResources().isEmpty()
                                         ? XMManagedObjectContext::insertNewVersionWithResourceOwner(context, residual, bin)
                                         : nullptr;
        if (!version) {
            // Removes a residual that was inserted without resources, or without getting a
            // version, so that no half-registered item reaches the save.
            scopeOfItem.discard();
            logError(kpFormat("Could not register residual file %@: it is missing", file->path()));
            if (isCancelled())
                break;
            continue;
        }
        for (const KXVideoResourceRef& resource : residual->videoResources())
            resource->setRelativeScanPath(scanPath);
        residuals.append(residual);
        // Kept before the step is posted: observers run synchronously, and an exception from one
        // of them must not take back an item already in the list.
        scopeOfItem.keep();
        // Uses the position in the import list, not the number of successes: with three items and
        // the second missing, the steps report 1/3 and then 3/3.
        postStep(i, count);
        // Cancelling leaves the loop but not the method, so residuals registered so far are still
        // saved and handed over.
        if (isCancelled())
            break;
    }

    // As for clips: a created context's save names the objects, a handed-in one's are named here.
    if (!isCreatedContext()) {
        QList<KPManagedObjectRef> registered;
        for (const KXResidualRef& residual : residuals)
            appendOwnedObjects(registered, residual);
        obtainPermanentIDs(context, registered);
    }
    // Comes before scope.end, so observers run while the transaction is still open and the
    // identifier lists are not yet filled.
    postFinishedIfCreatedContext();
    // The callback runs after the transaction of a created context has ended, or while a handed-in
    // context is still locked. In both cases the residuals can still be read and should have
    // permanent identifiers; one without raises.
    scope.end([&] {
        KXObjectIDList owners, versions, resources;
        for (const KXResidualRef& residual : residuals) {
            owners.append(requiredPermanentObjectID(residual));
            // Takes one identifier per residual, which keeps the three lists parallel: index i
            // means the same residual in each.
            versions.append(requiredPermanentObjectIDOfAny(managedObjects(residual->versions())));
            resources.append(requiredPermanentObjectIDOfAny(managedObjects(residual->resources())));
        }
        // Locked after the loop, so an exception raised there leaves the members as they were.
        std::lock_guard lock(mIDsMutex);
        mResourceOwnerIDs = owners;
        mVersionIDs = versions;
        mFileResourceIDs = resources;
    });
}
