#pragma once

#include "platform/core/KPError.h"

#include <functional>
#include <memory>

class KRFilterProviding;
class KRQuicktimeExportSettings;
class KRRenderingProcessDelegate;
class KRTimeline;

// Renders a render timeline's selection (each selected item over its range, in order) through
// KRFrameRenderer into one movie (KRMovieWriter) at the export path of the first selected
// item's movie export settings, on a thread of its own. The movie is written to a hidden
// temporary file in the destination folder, synced, passed to the finishing step and renamed
// to the export path without replacing anything (a file that appeared there meanwhile fails
// the render with KRRenderingErrorFileExists); a failed or cancelled render removes its
// temporary file. The delegate hears didRenderFrames per encoded frame, each item's end, then
// the timeline's finish, or its cancel: after cancelRendering, or after a failure, whose error
// error() then gives.
class KRRenderingController
{
public:
    // Runs on the finished movie under its temporary path; an error fails the render.
    using FinishingStep = std::function<KPError(const QString& temporaryPath, const KRQuicktimeExportSettings& settings)>;

    KRRenderingController();
    // Cancels a rendering still running and waits for it.
    ~KRRenderingController();
    KRRenderingController(const KRRenderingController&) = delete;
    KRRenderingController& operator=(const KRRenderingController&) = delete;

    // Not owned; must outlive the rendering.
    void setDelegate(KRRenderingProcessDelegate* delegate);
    void setFilterProvider(std::shared_ptr<KRFilterProviding> provider);
    void setTimeline(std::shared_ptr<KRTimeline> timeline);
    void setFinishingStep(FinishingStep step);
    // The encoder's threads (0: libavcodec's choice).
    void setEncoderThreads(int threads);

    // Returns at once; a rendering already running is left to run.
    void startRendering();
    // Stops the encoder after the frame in progress; the delegate then hears the cancel.
    void cancelRendering();
    // Waits until the last callback of a started rendering has been made.
    void waitUntilFinished();
    // What ended the last rendering; null after a finish or a cancelRendering.
    KPError error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
