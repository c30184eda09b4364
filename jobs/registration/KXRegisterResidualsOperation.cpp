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

namespace {
QList<KPObjectRef> kxResidualItemObjects(const QList<KIDFileImportItemRef>& items)
{
    return QList<KPObjectRef>(items.cbegin(), items.cend());
}

template <typename T> QList<KPManagedObjectRef> kxResidualObjects(const QList<std::shared_ptr<T>>& objects)
{
    return QList<KPManagedObjectRef>(objects.cbegin(), objects.cend());
}
} // namespace

KXRegisterResidualsOperation::KXRegisterResidualsOperation(const QList<KIDFileImportItemRef>& importItems,
                                                           const KPManagedObjectID& mediaBinID, const QString& relativeScanPath)
    : KXRegisterResourceOwnerOperation(kxResidualItemObjects(importItems), mediaBinID, relativeScanPath)
{
}

KXRegisterResidualsOperation::KXRegisterResidualsOperation(const QList<KIDFileImportItemRef>& importItems,
                                                           const KPOperationRef& folderProvider, const QString& relativeScanPath)
    : KXRegisterResourceOwnerOperation(kxResidualItemObjects(importItems), folderProvider, relativeScanPath)
{
}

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
    KDManagedObjectContext* context = scope.context();
    if (!context) {
        fail(registrationError(kpFormat("%@ has no library to register in", className())));
        return;
    }
    const KXMediaBinInfoRef bin = targetMediaBin(context);
    if (!bin) {
        scope.end();
        return;
    }
    const QString scanPath = relativeScanPath();
    const QList<KPObjectRef> items = importItems();
    const qsizetype count = items.size();
    QList<KXResidualRef> residuals;
    residuals.reserve(count);

    for (qsizetype i = 0; i < count; ++i) {
        const auto item = std::dynamic_pointer_cast<KIDFileImportItem>(items.at(i));
        const XBFileRef file = item ? item->file() : nullptr;
        if (!file)
            continue;
        ItemScope scopeOfItem(context);
        const KXResidualRef residual = XMManagedObjectContext::insertNewResidualWithFile(context, *file);
        const KXVersionRef version = residual && !residual->videoResources().isEmpty()
                                         ? XMManagedObjectContext::insertNewVersionWithResourceOwner(context, residual, bin)
                                         : nullptr;
        if (!version) {
            scopeOfItem.discard();
            logError(kpFormat("Could not register residual file %@: it is missing", file->path()));
            if (isCancelled())
                break;
            continue;
        }
        for (const KXVideoResourceRef& resource : residual->videoResources())
            resource->setRelativeScanPath(scanPath);
        residuals.append(residual);
        scopeOfItem.keep();
        postStep(i, count);
        if (isCancelled())
            break;
    }

    QList<KPManagedObjectRef> registered;
    for (const KXResidualRef& residual : residuals) {
        registered.append(residual);
        registered += kxResidualObjects(residual->versions());
        registered += kxResidualObjects(residual->resources());
    }
    obtainPermanentIDs(context, registered);
    KXObjectIDList owners, versions, resources;
    for (const KXResidualRef& residual : residuals) {
        owners.append(requiredPermanentObjectID(residual));
        versions.append(requiredPermanentObjectIDOfAny(kxResidualObjects(residual->versions())));
        resources.append(requiredPermanentObjectIDOfAny(kxResidualObjects(residual->resources())));
    }
    {
        std::lock_guard lock(mIDsMutex);
        mResourceOwnerIDs = owners;
        mVersionIDs = versions;
        mFileResourceIDs = resources;
    }
    postFinishedIfCreatedContext();
    scope.end();
}
