/*
 * Runs two paths that meet in the thumbnail operation. Requests pass through insertPendingLocked
 * into a list and a set that change together under mLock, and the timer tick hands the list to a
 * new operation and empties both. When a finished step is announced, the URL found in the
 * notification goes to the main thread, where the object is looked up in the context and the
 * cached pictures of its owner's versions are dropped. The lock covers the pending identifiers
 * only; the context is used without it, which is why that work stays on the main thread.
 */
#include "shared/media/KXThumbnailController.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "model/KXGrade.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPTimer.h"
#include "platform/rendering/KRPlayable.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXFilterFactory.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXVersionThumbnail.h"

#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

KXThumbnailController& KXThumbnailController::sharedController()
{
    // Never destroyed: the timer and the observer live as long as the process.
    static KXThumbnailController* const shared = new KXThumbnailController();
    return *shared;
}

KXThumbnailController::KXThumbnailController()
{
    // The repeating tick bounds the wait: requests made between two ticks leave together in one
    // operation.
    mUpdateThumbnailsTimer = KPTimer::scheduledTimerOnMainLoop(
        1.0, [this](KPTimer& timer) { updateThumbnails(timer); }, QVariant(), true);
    mStepObservation = KPNotificationObservation(KXCreateThumbnailsOperationStepFinished, nullptr,
                                                 [this](const KPNotification& n) { updateClipThumbnailCreation(n); });
}

KXThumbnailController::~KXThumbnailController()
{
    // Both callbacks hold a bare this, so the observation and the timer have to be stopped before
    // the members they use go away.
    mStepObservation.reset();
    if (mUpdateThumbnailsTimer)
        mUpdateThumbnailsTimer->invalidate();
}

void KXThumbnailController::insertPendingLocked(const KPManagedObjectID& id)
{
    // The set answers the duplicate question without a walk through the list, and the list keeps
    // the order: requests for A, B, A leave A, B. A repeated request does not move its identifier
    // back.
    if (id.isNull() || id.isTemporaryID() || mChangedSet.contains(id))
        return;
    mChangedSet.insert(id);
    mChangedThumbnailables.append(id);
}

void KXThumbnailController::scheduleUpdateOfThumbnailableIDs(const QList<KPManagedObjectID>& ids)
{
    std::lock_guard lock(mLock);
    for (const KPManagedObjectID& id : ids)
        insertPendingLocked(id);
}

void KXThumbnailController::scheduleUpdateOfThumbnailables(const QList<KPObjectRef>& objects)
{
    // The identifiers are read before the lock is taken, without touching the objects' counts
    // (requests come from several threads, often for the same objects).
    QVarLengthArray<KPManagedObjectID, 16> ids;
    // A null reference, like an object of another class, makes the cast null and is passed over.
    for (const KPObjectRef& object : objects)
        if (const auto* managed = dynamic_cast<const KPManagedObject*>(object.get()))
            ids.append(managed->objectID());
    std::lock_guard lock(mLock);
    for (const KPManagedObjectID& id : ids)
        insertPendingLocked(id);
}

void KXThumbnailController::scheduleUpdateOfThumbnailable(const KPObjectRef& object)
{
    scheduleUpdateOfThumbnailables({object});
}

QList<KPManagedObjectID> KXThumbnailController::pendingThumbnailableIDs() const
{
    std::lock_guard lock(mLock);
    // The caller gets its own list, taken under the lock, so later requests do not change it.
    return mChangedThumbnailables;
}

void KXThumbnailController::updateThumbnailsNow()
{
    std::lock_guard lock(mLock);
    // Most of the work of an idle process ends here: a tick with nothing pending queues no empty
    // operation.
    if (mChangedThumbnailables.isEmpty())
        return;
    auto operation = std::make_shared<KXCreateThumbnailsOperation>(KXFilterFactory::sharedFactory(), mChangedThumbnailables);
    operation->setSkipAutoWhiteBalance(true);
    KXOperationManager::sharedManager().mainOperationQueue().addOperation(operation);
    // Emptied under the same lock that covered the handover, so a request from another thread
    // falls either into this operation or into the next batch. An identifier requested again after
    // this point is pending anew.
    mChangedThumbnailables.clear();
    mChangedSet.clear();
}

void KXThumbnailController::updateThumbnails(KPTimer&)
{
    updateThumbnailsNow();
}

void KXThumbnailController::copyThumbnailOfVideoVersionToGrade(const KXVideoVersion& version, const KXGrade& grade)
{
    const QString source = KXVersionThumbnail::posterPath(version);
    const QString destination = KXGradeThumbnail::thumbnailPath(grade);
    // An empty path means that the uid gave no usable file name. A poster not yet written ends the
    // call too, and nothing tries the copy again later.
    if (source.isEmpty() || destination.isEmpty() || !QFileInfo(source).isFile())
        return;
    // QFile::copy never replaces an existing file; failures are of no consequence here.
    QFile::copy(source, destination);
}

void KXThumbnailController::updateClipThumbnailCreation(const KPNotification& notification)
{
    // A missing entry converts to an empty URL, which leads to the playable as the second source.
    QUrl uri = notification.userInfo.value(QStringLiteral("versionID")).toUrl();
    if (uri.isEmpty()) {
        const auto playable = notification.userInfo.value(QStringLiteral("playable")).value<std::shared_ptr<KRPlayable>>();
        if (playable)
            uri = playable->URIIdentifier;
    }
    if (uri.isEmpty())
        return;
    // The URL is captured by value because the block may run after the notification is gone.
    KPMainThread::perform([this, uri] { updateThumbnailOfVersionWithObjectID(uri); });
}

void KXThumbnailController::setManagedObjectContext(const std::shared_ptr<KDManagedObjectContext>& context)
{
    mContext = context;
}

std::shared_ptr<KDManagedObjectContext> KXThumbnailController::mainContext() const
{
    // The context is held weakly, so one that has been released counts as unset and the shared
    // manager's takes its place.
    if (auto context = mContext.lock())
        return context;
    KXModelManager* manager = KXModelManager::existingSharedModelManager();
    return manager ? manager->managedObjectContext() : nullptr;
}

void KXThumbnailController::updateThumbnailOfVersionWithObjectID(const QUrl& uri)
{
    const std::shared_ptr<KDManagedObjectContext> context = mainContext();
    if (!context)
        return;
    const auto version = std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentIDURI(uri));
    const KXResourceOwnerRef owner = version ? version->owner() : nullptr;
    if (!owner)
        return;
    // The poster file is named after the owner, so one new file concerns all its versions, while
    // each version has its own cache entry to drop.
    for (const KXVersionRef& each : owner->versions()) {
        if (!each)
            continue;
        KXVersionThumbnail::fetchNewThumbnail(*each);
        if (const auto video = std::dynamic_pointer_cast<KXVideoVersion>(each))
            if (const KXGradeRef grade = video->grade())
                KXGradeThumbnail::fetchNewThumbnail(*grade);
    }
}
