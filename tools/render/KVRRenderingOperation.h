#pragma once

#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "utilities/operations/KUConcurrentOperation.h"

#include <atomic>
#include <cstdint>
#include <memory>

class KRRenderJobBundle;
class KRRenderingController;
class KVRFilterProvider;

// Renders one render job bundle: prints "INFO: transcoding (<path>)", refuses an existing
// export file (101), makes a missing folder with its parents (102 without write permission,
// 100 otherwise), refuses a folder without write access (102), then has its rendering
// controller render the bundle's timeline, the timecode track added before the movie takes its
// path. Cancelling the operation cancels the rendering; the operation then just finishes, and
// the chain reports the cancel. A rendering that fails fails the operation: 101 when a file
// took the export path meanwhile, 100 with the reason otherwise, without an error when the
// controller cancelled on its own.
class KVRRenderingOperation : public KUConcurrentOperation, public KRRenderingProcessDelegate
{
    KP_OBJECT(KVRRenderingOperation)

public:
    explicit KVRRenderingOperation(std::shared_ptr<KRRenderJobBundle> renderJob);
    ~KVRRenderingOperation() override;

    std::shared_ptr<KRRenderJobBundle> renderJob() const { return mRenderJob; }
    std::uint64_t finishedFrames() const { return mFinishedFrames.load(std::memory_order_relaxed); }
    QString exportFilePath() const;

    void start() override;
    void cancel() override;
    // "INFO: transcoding finished (<path>)".
    void printResults() const;
    // Waits until the controller has stopped and removed what it left.
    void waitUntilRenderingEnded();

    void didRenderFrames(const QVariantList& frames) override;
    void didFinishRenderingOfTimelineItem(const KRTimelineItem& item) override;
    void didFinishRenderingOfTimeline(const KRTimeline& timeline) override;
    void didCancelledRenderingOfTimeline(const KRTimeline& timeline) override;

private:
    std::shared_ptr<KRRenderJobBundle> mRenderJob;
    std::shared_ptr<KVRFilterProvider> mFilterProvider;
    std::unique_ptr<KRRenderingController> mRenderingController;
    std::atomic<std::uint64_t> mFinishedFrames{0};
};
