/*
 * Runs preview renders as asynchronous operations and turns the generator's callbacks into
 * progress, notifications and the operation's end. A subclass's start settles the identifiers, has
 * makeTimeline fetch their objects in a locked background context and build a timeline, then
 * passes it to startGenerator. From there control returns through the delegate callbacks, one per
 * item and a last one for finish or cancel. State shared between the callers' threads and the
 * callbacks sits behind one mutex, which is released before calling into the generator.
 */
#include "shared/media/KXCreateThumbnailsOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "jobs/registration/KXRegistrationOperation.h"
#include "model/KXModelErrors.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/rendering/KRPreviewImageGenerator.h"
#include "platform/rendering/KRRenderer.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXTimelineFactory.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <thread>

KXPreviewRenderOperation::KXPreviewRenderOperation(std::shared_ptr<KRFilterProviding> provider, KXObjectIDList ids,
                                                   std::uint32_t frameIndex, bool hasIDs)
    : mFilterProvider(std::move(provider)), mThumbnailableIDs(std::move(ids)), mHasThumbnailableIDs(hasIDs),
      mFrameIndex(frameIndex)
{
    // The timeline factory is set up here, before a subclass can build a timeline with it.
    KXTimelineFactory::initialize();
}

KXPreviewRenderOperation::~KXPreviewRenderOperation()
{
    // The generator is moved out so that the mutex is free during the wait below. The item
    // callback locks the same mutex through timeline and setProgress, so waiting with it held
    // could deadlock.
    std::shared_ptr<KRPreviewImageGenerator> generator;
    {
        std::lock_guard lock(mMutex);
        generator = std::move(mGenerator);
    }
    if (!generator)
        return;
    if (finished()) {
        // No callback is left, but the last reference may go inside the generator's own last
        // callback, where its destructor could not wait for itself: it goes on a thread of its own.
        std::thread([generator = std::move(generator)]() mutable { generator.reset(); }).detach();
        return;
    }
    // Still rendering: it calls back into this object, so it must stop first.
    generator->cancelRendering();
    generator->waitUntilFinished();
}

std::shared_ptr<KRFilterProviding> KXPreviewRenderOperation::filterProvider() const
{
    std::lock_guard lock(mMutex);
    return mFilterProvider;
}

void KXPreviewRenderOperation::setFilterProvider(const std::shared_ptr<KRFilterProviding>& provider)
{
    std::lock_guard lock(mMutex);
    mFilterProvider = provider;
}

KXObjectIDList KXPreviewRenderOperation::thumbnailableIDs() const
{
    std::lock_guard lock(mMutex);
    return mThumbnailableIDs;
}

void KXPreviewRenderOperation::setThumbnailableIDs(const KXObjectIDList& ids)
{
    std::lock_guard lock(mMutex);
    mThumbnailableIDs = ids;
    // A list set here counts as given even when it is empty, so KXCreateThumbnailsOperation's
    // start no longer asks its provider.
    mHasThumbnailableIDs = true;
}

bool KXPreviewRenderOperation::hasThumbnailableIDs() const
{
    std::lock_guard lock(mMutex);
    return mHasThumbnailableIDs;
}

float KXPreviewRenderOperation::progress() const
{
    std::lock_guard lock(mMutex);
    return mProgress;
}

void KXPreviewRenderOperation::setProgress(float progress)
{
    std::lock_guard lock(mMutex);
    mProgress = progress;
}

KPOperationRef KXPreviewRenderOperation::videoVersionProvider() const
{
    std::lock_guard lock(mMutex);
    // Null once the provider is gone; otherwise the result keeps it alive for the caller.
    return mVideoVersionProvider.lock();
}

void KXPreviewRenderOperation::setVideoVersionProvider(const KPOperationRef& provider)
{
    std::lock_guard lock(mMutex);
    mVideoVersionProvider = provider;
}

std::shared_ptr<KRTimeline> KXPreviewRenderOperation::timeline() const
{
    std::lock_guard lock(mMutex);
    return mTimeline;
}

std::shared_ptr<KRPreviewImageGenerator> KXPreviewRenderOperation::previewImageGenerator() const
{
    std::lock_guard lock(mMutex);
    return mGenerator;
}

void KXPreviewRenderOperation::cancel()
{
    // The operation is marked cancelled first, so a start that has not yet run sees it and
    // finishes at once. The generator exists only after startGenerator, and it is called through a
    // copied pointer, outside the mutex, because its callbacks take that mutex.
    KUConcurrentOperation::cancel();
    // The generator's cancel callback then ends the operation.
    if (const auto generator = previewImageGenerator())
        generator->cancelRendering();
}

bool KXPreviewRenderOperation::checkRenderer()
{
    if (KRRenderer::canRender())
        return true;
    // The operation is failed here, so a caller that gets false must return without failing or
    // finishing it again.
    fail(KUErrorInitializers::errorWithDomain(
        KXErrorDomain, 0, QStringLiteral("No hardware acceleration available, can not create thumbnails")));
    return false;
}

std::shared_ptr<KRTimeline> KXPreviewRenderOperation::makeTimeline()
{
    KDModelManager* manager = KXRegistrationOperation::modelManager();
    if (!manager)
        return nullptr;
    // The context is named after the concrete class and lives only for this call.
    const KDManagedObjectContextRef context = manager->registerNewBackgroundManagedObjectContextWithName(className());
    if (!context)
        return nullptr;
    std::shared_ptr<KRTimeline> timeline;
    context->lock();
    {
        // This scope releases the fetched objects before the context is unlocked and deregistered.
        // Identifiers that are null, temporary or no longer found are skipped, so the timeline may
        // be built from fewer objects than there are identifiers.
        QList<KPObjectRef> objects;
        for (const KPManagedObjectID& id : thumbnailableIDs())
            if (!id.isNull() && !id.isTemporaryID())
                if (KPObjectRef object = context->existingObjectWithPermanentID(id))
                    objects.append(object);
        timeline = buildTimeline(objects);
    }
    context->unlock();
    manager->deregisterManagedObjectContext(context);
    return timeline;
}

void KXPreviewRenderOperation::startGenerator(const std::shared_ptr<KRTimeline>& timeline)
{
    auto generator = std::make_shared<KRPreviewImageGenerator>();
    {
        // Both are stored before rendering starts: the item callback looks its item up in the
        // timeline, and cancel needs the generator.
        std::lock_guard lock(mMutex);
        mTimeline = timeline;
        mGenerator = generator;
    }
    // A null timeline, as from a missing model manager, is replaced by an empty one for the
    // generator, so the operation still ends through a callback. The timeline method goes on
    // returning null in that case.
    generator->setTimeline(timeline ? timeline : std::make_shared<KRTimeline>());
    generator->setFilterProvider(filterProvider());
    generator->setDelegate(this);
    // Comes last, since callbacks may arrive as soon as rendering starts and need the timeline,
    // the filters and the delegate in place.
    generator->startRendering();
}

void KXPreviewRenderOperation::didFinishRenderingOfTimelineItem(const KRTimelineItem& item)
{
    // Items are matched by address, so the callback must get the very object held by the timeline.
    // One that is not found is reported as the first.
    int index = 0;
    if (const auto line = timeline()) {
        const QList<KRTimelineItemRef> items = line->items();
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].get() == &item) {
                index = int(i);
                break;
            }
    }
    const int count = int(thumbnailableIDs().size());
    // Progress is measured against the identifiers, not the timeline's items. The third item of
    // four identifiers gives 3 / 4 = 0.75 and the message numbers 3 and 4. If only three items
    // were built, the steps stop at 0.75 and the end callback sets 1. No identifiers give 0
    // instead of a division by zero.
    const float value = count ? float(index + 1) / float(count) : 0.0f;
    setProgress(value);
    postStep({{QStringLiteral("playable"), QVariant::fromValue(item.playable())},
              {KXModalOperationProgressKey, QVariant::fromValue(value)},
              {KXModalOperationMessageKey, stepMessage(index + 1, count)}});
}

KXCreateThumbnailsOperation::KXCreateThumbnailsOperation(std::shared_ptr<KRFilterProviding> provider,
                                                         const KPOperationRef& videoVersionProvider)
    : KXPreviewRenderOperation(std::move(provider), {}, KXTimelineFactoryNoFrame, false)
{
    // The base was told that no identifiers are given, which makes start ask this provider for
    // them.
    setVideoVersionProvider(videoVersionProvider);
}

KXCreateThumbnailsOperation::KXCreateThumbnailsOperation(std::shared_ptr<KRFilterProviding> provider,
                                                         const KXObjectIDList& thumbnailableIDs)
    : KXPreviewRenderOperation(std::move(provider), thumbnailableIDs, KXTimelineFactoryNoFrame, true)
{
}

KXCreateThumbnailsOperation::KXCreateThumbnailsOperation(std::shared_ptr<KRFilterProviding> provider,
                                                         const KPManagedObjectID& thumbnailableID, std::uint32_t frameIndex)
    : KXPreviewRenderOperation(std::move(provider), {thumbnailableID}, frameIndex, true)
{
}

void KXCreateThumbnailsOperation::start()
{
    // Cancelled before it ran: nothing to render.
    if (isCancelled()) {
        // Ends the operation without the cancelled notification, since no rendering was begun.
        finish();
        return;
    }
    if (!checkRenderer())
        return;
    setExecuting(true);
    setProgress(0);
    if (!hasThumbnailableIDs()) {
        // Asked now and not at construction, because the provider may produce its identifiers only
        // while it runs. The local reference keeps it alive during the query.
        const KPOperationRef provider = videoVersionProvider();
        const auto* versions = dynamic_cast<const KXVideoVersionProvider*>(provider.get());
        const KXObjectIDList ids = versions ? versions->videoVersionIDs() : KXObjectIDList();
        // Covers a provider that is gone, one of another type and one with nothing to offer. A
        // list handed to the constructor does not pass through here, so an empty one leads to an
        // empty timeline and not to this error.
        if (ids.isEmpty()) {
            fail(KUErrorInitializers::errorWithDomain(
                KXErrorDomain, 0, QStringLiteral("No video versions provided to create thumbnail operation")));
            return;
        }
        // Stored back because makeTimeline fetches from this list and the step callback counts it.
        setThumbnailableIDs(ids);
    }
    // The folder has to exist before the generator writes into it; an existing one is left as it
    // is.
    QDir().mkpath(KUPathUtility::thumbnailsFolder());
    startGenerator(makeTimeline());
}

std::shared_ptr<KRTimeline> KXCreateThumbnailsOperation::buildTimeline(const QList<KPObjectRef>& objects)
{
    return KXTimelineFactory::previewImageTimelineWithThumbnailables(objects, frameIndex());
}

QString KXCreateThumbnailsOperation::stepMessage(int n, int count) const
{
    return QString::fromUtf8("Creating thumbnails for %1 of %2 clips\u2026").arg(n).arg(count);
}

void KXCreateThumbnailsOperation::postStep(const QVariantMap& userInfo)
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // The address of the complete object, the same identity that endWith posts, so one observer
    // can follow steps and end.
    const void* object = dynamic_cast<const void*>(this);
    center.post(KXCreateThumbnailsOperationStepFinished, object, userInfo);
    center.post(KXModalOperationStepFinished, object, userInfo);
}

void KXCreateThumbnailsOperation::endWith(const QString& name)
{
    // Serves finish and cancel alike, so progress is 1 after a cancel too; the notification's name
    // tells them apart.
    setProgress(1.0f);
    KPNotificationCenter::defaultCenter().post(name, dynamic_cast<const void*>(this),
                                               {{QStringLiteral("timeline"), QVariant::fromValue(this->timeline())}});
    // Must stay the last step: once the operation has finished its last reference may go, so
    // nothing after it may touch the object. The notification above is therefore posted while the
    // operation still counts as running.
    finish();
}

void KXCreateThumbnailsOperation::didFinishRenderingOfTimeline(const KRTimeline&)
{
    endWith(KXCreateThumbnailsOperationFinished);
}

void KXCreateThumbnailsOperation::didCancelledRenderingOfTimeline(const KRTimeline&)
{
    endWith(KXCreateThumbnailsOperationCancelled);
}
