/*
 * Makes poster images for the sidecar and residual versions that a provider operation reports. The
 * main method collects the identifiers, fetches the versions in a background context, picks one
 * video file for each, and writes its preview as a JPEG, posting progress after each version. The
 * provider is held weakly under a mutex and is asked for its identifiers only when the work runs,
 * so it must still be alive and have its results by then.
 */
#include "shared/media/KXCreateResidualThumbnailsOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "jobs/registration/KXRegistrationOperation.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/quicklook/KPQuickLook.h"
#include "shared/media/KXThumbnailDefaults.h"
#include "shared/media/KXVersionThumbnail.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace {

// The owner's primary online resource, else the first of its resources by relative path.
KXVideoResourceRef kxPosterResource(const KXResourceOwner& owner)
{
    // An online primary wins. Otherwise the smallest relative path decides, so the choice does not
    // depend on the order in which the resources are listed.
    if (KXVideoResourceRef primary = owner.primaryOnlineResource())
        return primary;
    QList<KXVideoResourceRef> resources;
    for (const KXFileResourceRef& resource : owner.resources())
        if (auto video = std::dynamic_pointer_cast<KXVideoResource>(resource))
            resources.append(video);
    // Needed before the search below, whose result may not be dereferenced for an empty list.
    if (resources.isEmpty())
        return nullptr;
    return *std::min_element(resources.cbegin(), resources.cend(),
                             [](const auto& a, const auto& b) { return a->relativePath() < b->relativePath(); });
}

} // namespace

KXCreateResidualThumbnailsOperation::KXCreateResidualThumbnailsOperation(const KPOperationRef& versionProvider)
    : mVersionProvider(versionProvider)
{
    // Done in the constructor so that the default is registered before main reads the frame
    // position through posterSourcePath.
    kxRegisterThumbnailFrameIndexDefault();
}

KPOperationRef KXCreateResidualThumbnailsOperation::versionProvider() const
{
    std::lock_guard lock(mProviderMutex);
    // Gives a strong reference that keeps the provider alive while the caller uses it, or null
    // once the provider is gone.
    return mVersionProvider.lock();
}

void KXCreateResidualThumbnailsOperation::setVersionProvider(const KPOperationRef& provider)
{
    std::lock_guard lock(mProviderMutex);
    mVersionProvider = provider;
}

KXObjectIDList KXCreateResidualThumbnailsOperation::versionIDs() const
{
    const KPOperationRef provider = versionProvider();
    // A missing provider, or one of another type, makes the cast null and the list empty. This
    // passes on the provider's general list, whereas main works from the sidecar and residual
    // lists.
    const auto* versions = dynamic_cast<const KXVersionProvider*>(provider.get());
    return versions ? versions->versionIDs() : KXObjectIDList();
}

QString KXCreateResidualThumbnailsOperation::posterSourcePath(const KXVideoResource& resource)
{
    if (!resource.isSequence())
        return resource.absolutePath();
    // Signed arithmetic: an empty sequence gives file 0, never a wrapped-around index.
    const qint64 files = resource.numberOfFiles();
    // With 101 files and a position of 0.5 this is trunc(100 × 0.5) = 50, the 51st file. With no
    // files it is trunc(-1 × 0.5), which is zero, and the maximum below also catches a whole
    // negative result.
    const double position = std::trunc(double(files - 1) * kxThumbnailFrameIndex());
    const qint64 index = std::max<qint64>(0, qint64(position));
    return resource.absoluteFilePathAtIndex(index);
}

void KXCreateResidualThumbnailsOperation::main()
{
    const KPOperationRef provider = versionProvider();
    KXObjectIDList ids;
    // The two roles are tested separately, so a provider may have either or both; sidecars come
    // first in the list.
    if (const auto* sidecars = dynamic_cast<const KXSidecarVersionProvider*>(provider.get()))
        ids += sidecars->sidecarVersionIDs();
    if (const auto* residuals = dynamic_cast<const KXResidualVersionProvider*>(provider.get()))
        ids += residuals->residualVersionIDs();

    QDir().mkpath(KUPathUtility::thumbnailsFolder());

    KDModelManager* manager = KXRegistrationOperation::modelManager();
    if (!manager)
        return;
    const KDManagedObjectContextRef context =
        manager->registerNewBackgroundManagedObjectContextWithName(QStringLiteral("KXCreateResidualThumbnailsOperation"));
    if (!context)
        return;
    // Unlocked and deregistered on every way out, an exception of a reader included.
    context->lock();
    // A shared pointer runs its deleter even when it holds null, which makes this a scope guard.
    // It must stand after the lock is taken, and it captures context and manager by reference, so
    // both have to be declared before it.
    const std::shared_ptr<void> release(nullptr, [&](void*) {
        context->unlock();
        manager->deregisterManagedObjectContext(context);
    });
    // Null and temporary identifiers and versions that no longer exist are dropped before
    // counting. Of five identifiers with one version gone, four remain, and progress runs 0.25,
    // 0.5, 0.75, 1.
    QList<KXVersionRef> versions;
    for (const KPManagedObjectID& id : ids)
        if (!id.isNull() && !id.isTemporaryID())
            if (auto version = std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentID(id)))
                versions.append(version);

    const qsizetype count = versions.size();
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // The cast to void gives the address of the complete object, so observers can match it
    // whichever base class pointer they started from.
    const void* object = dynamic_cast<const void*>(this);
    for (qsizetype i = 0; i < count; ++i) {
        const KXVersion& version = *versions[i];
        {
            // The image and its data live only for this file.
            const KXResourceOwnerRef owner = version.owner();
            const KXVideoResourceRef resource = owner ? kxPosterResource(*owner) : nullptr;
            // A version without an owner or video resource goes on with an empty path; the null
            // check on the image decides whether a poster is written.
            const QString path = resource ? posterSourcePath(*resource) : QString();
            const QImage image = KPQuickLook::imageWithPreviewOfFileAtPath(path, QSizeF(512, 512), false);
            if (!image.isNull())
                kxWriteFileAtomically(KXVersionThumbnail::posterPath(version), kxJpegData(image, 0.8f));
        }
        const float progress = float(i + 1) / float(count);
        const QString message = QString::fromUtf8("Creating thumbnails for %1 of %2 files\u2026").arg(i + 1).arg(count);
        // Two notifications per version: this one also names the version, the second carries just
        // progress and message for a general progress display.
        center.post(KXCreateThumbnailsOperationStepFinished, object,
                    {{QStringLiteral("versionID"), version.objectID().URIRepresentation()},
                     {KXModalOperationProgressKey, QVariant::fromValue(progress)},
                     {KXModalOperationMessageKey, message}});
        center.post(KXModalOperationStepFinished, object,
                    {{KXModalOperationProgressKey, QVariant::fromValue(progress)}, {KXModalOperationMessageKey, message}});
    }
    // Lets the versions go while their context is still locked and registered. On an exception the
    // same order holds, because the list is declared after the guard and so destroyed before it.
    versions.clear();
}
