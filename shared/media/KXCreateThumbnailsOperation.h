#pragma once

#include "jobs/registration/KXRegistrationProviders.h"
#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "utilities/operations/KUConcurrentOperation.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KRFilterProviding;
class KRPreviewImageGenerator;
class KRTimeline;

inline const QString KXCreateThumbnailsOperationFinished = QStringLiteral("KXCreateThumbnailsOperationFinished");
inline const QString KXCreateThumbnailsOperationCancelled = QStringLiteral("KXCreateThumbnailsOperationCancelled");

// The renders of the thumbnail and still operations: a timeline of their versions or grades
// handed to a preview-image generator, whose callbacks become progress and step notifications
// (object: the operation; "playable", a std::shared_ptr<KRPlayable>, "progress", a float, and
// "message"). The operation ends with the generator's finish or cancel callback; cancelling it
// cancels the generator.
class KXPreviewRenderOperation : public KUConcurrentOperation, public KRRenderingProcessDelegate
{
    KP_OBJECT(KXPreviewRenderOperation)
public:
    ~KXPreviewRenderOperation() override;

    std::shared_ptr<KRFilterProviding> filterProvider() const;
    void setFilterProvider(const std::shared_ptr<KRFilterProviding>& provider);
    KXObjectIDList thumbnailableIDs() const;
    void setThumbnailableIDs(const KXObjectIDList& ids);
    std::uint32_t frameIndex() const { return mFrameIndex; }
    void setFrameIndex(std::uint32_t frameIndex) { mFrameIndex = frameIndex; }
    float progress() const;
    std::shared_ptr<KRTimeline> timeline() const;
    std::shared_ptr<KRPreviewImageGenerator> previewImageGenerator() const;
    // A KXVideoVersionProvider operation, not retained; the thumbnails take its identifiers
    // when they have none, stills do not use it.
    KPOperationRef videoVersionProvider() const;
    void setVideoVersionProvider(const KPOperationRef& provider);

    void cancel() override;

    void didRenderFrames(const QVariantList&) override {}
    void didFinishRenderingOfTimelineItem(const KRTimelineItem& item) override;

protected:
    KXPreviewRenderOperation(std::shared_ptr<KRFilterProviding> provider, KXObjectIDList ids, std::uint32_t frameIndex,
                             bool hasIDs);
    // Fails with the missing-acceleration error unless the renderer can render; true when it can.
    bool checkRenderer();
    // Fetches the identifiers' objects in a background context named after the class and builds
    // the timeline from them with buildTimeline; null without model manager.
    std::shared_ptr<KRTimeline> makeTimeline();
    virtual std::shared_ptr<KRTimeline> buildTimeline(const QList<KPObjectRef>& objects) = 0;
    // Renders the timeline with a new generator, the operation as delegate.
    void startGenerator(const std::shared_ptr<KRTimeline>& timeline);
    // The step message for item n (1-based) of count.
    virtual QString stepMessage(int n, int count) const = 0;
    // Posts the step notifications of one item.
    virtual void postStep(const QVariantMap& userInfo) = 0;
    void setProgress(float progress);
    bool hasThumbnailableIDs() const;

private:
    mutable std::mutex mMutex;
    std::shared_ptr<KRFilterProviding> mFilterProvider;  // guarded by mMutex
    KXObjectIDList mThumbnailableIDs;                    // guarded by mMutex
    bool mHasThumbnailableIDs = false;                   // guarded by mMutex
    std::shared_ptr<KRTimeline> mTimeline;               // guarded by mMutex
    std::shared_ptr<KRPreviewImageGenerator> mGenerator; // guarded by mMutex
    float mProgress = 0;                                 // guarded by mMutex
    std::weak_ptr<KPOperation> mVideoVersionProvider;    // guarded by mMutex
    std::atomic<std::uint32_t> mFrameIndex;
};

// Renders the posters of video versions and the thumbnails of grades (their preview-image
// timeline, 512 pixels on the longer side) into the thumbnails folder.
class KXCreateThumbnailsOperation : public KXPreviewRenderOperation
{
    KP_OBJECT(KXCreateThumbnailsOperation)
public:
    // The identifiers come from the provider's videoVersionIDs at start; it is not retained.
    KXCreateThumbnailsOperation(std::shared_ptr<KRFilterProviding> provider, const KPOperationRef& videoVersionProvider);
    KXCreateThumbnailsOperation(std::shared_ptr<KRFilterProviding> provider, const KXObjectIDList& thumbnailableIDs);
    KXCreateThumbnailsOperation(std::shared_ptr<KRFilterProviding> provider, const KPManagedObjectID& thumbnailableID,
                                std::uint32_t frameIndex);

    // Kept for the controller's requests; rendering does not consult it.
    bool skipAutoWhiteBalance() const { return mSkipAutoWhiteBalance; }
    void setSkipAutoWhiteBalance(bool skip) { mSkipAutoWhiteBalance = skip; }

    void start() override;
    void didFinishRenderingOfTimeline(const KRTimeline& timeline) override;
    void didCancelledRenderingOfTimeline(const KRTimeline& timeline) override;

protected:
    std::shared_ptr<KRTimeline> buildTimeline(const QList<KPObjectRef>& objects) override;
    QString stepMessage(int n, int count) const override;
    void postStep(const QVariantMap& userInfo) override;

private:
    // Progress 1.0, the notification with the timeline, then finish.
    void endWith(const QString& name);

    std::atomic<bool> mSkipAutoWhiteBalance{false};
};
