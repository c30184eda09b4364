#pragma once

#include <memory>

class KRFilterProviding;
class KRRenderingProcessDelegate;
class KRTimeline;

// Renders one image per timeline item (every item, whatever the selection) to its preview
// export settings' exportFilePath at its previewFrameIndex, on an operation queue of its own:
// the first item alone, then as many items at once as the process has cores, each file put in
// place when the items before it are done. The delegate hears, off the main thread, each item's end once and in item order
// (file written or not; a failure is logged with path and reason and leaves nothing at the
// path), then exactly one of the timeline's finish or cancel. Cancelling abandons the items in
// progress and those not yet reported, without their callbacks or files, and starts no other.
class KRPreviewImageGenerator
{
public:
    KRPreviewImageGenerator();
    // Cancels a rendering still running and waits for it.
    ~KRPreviewImageGenerator();
    KRPreviewImageGenerator(const KRPreviewImageGenerator&) = delete;
    KRPreviewImageGenerator& operator=(const KRPreviewImageGenerator&) = delete;

    void setTimeline(std::shared_ptr<KRTimeline> timeline);
    void setFilterProvider(std::shared_ptr<KRFilterProviding> provider);
    // Not owned; must outlive the rendering.
    void setDelegate(KRRenderingProcessDelegate* delegate);

    // Returns at once; a rendering already running is left to run.
    void startRendering();
    void cancelRendering();
    // Waits until the last callback of a started rendering has been made.
    void waitUntilFinished();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
