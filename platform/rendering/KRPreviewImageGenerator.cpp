#include "platform/rendering/KRPreviewImageGenerator.h"

#include "platform/core/KPLog.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameRenderer.h"
#include "platform/rendering/KRImageFileWriter.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "platform/rendering/KRTimeline.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace {

// One rendering of a timeline, as an operation of the generator's queue.
class KRPreviewRenderingOperation final : public KPOperation
{
public:
    explicit KRPreviewRenderingOperation(std::function<void()> work) : mWork(std::move(work)) {}
    void main() override { mWork(); }

private:
    std::function<void()> mWork;
};

} // namespace

struct KRPreviewImageGenerator::Impl
{
    std::mutex mutex;
    std::shared_ptr<KRTimeline> timeline;
    std::shared_ptr<KRFilterProviding> provider;
    KRRenderingProcessDelegate* delegate = nullptr;
    // Checked between and inside items; the operation itself is never cancelled, so that it
    // always runs to send the end callback.
    std::atomic<bool> cancelled{false};
    KPOperationQueue queue;
    KPOperationRef rendering;

    Impl()
    {
        queue.setName(QStringLiteral("com.korvane.rendering.previewImages"));
        queue.setMaxConcurrentOperationCount(1);
    }

    void run(std::shared_ptr<KRTimeline> timeline, std::shared_ptr<KRFilterProviding> provider,
             KRRenderingProcessDelegate* delegate)
    {
        KRFrameRenderer renderer;
        for (const KRTimelineItemRef& item : timeline ? timeline->items() : QList<KRTimelineItemRef>()) {
            if (cancelled)
                break;
            auto settings = std::dynamic_pointer_cast<KRPreviewExportSettings>(item->exportSettings());
            const QString path = settings ? settings->exportFilePath() : QString();
            KPError error;
            QByteArray pixels;
            QSize size;
            if (!settings || path.isEmpty())
                error = krRenderingError(KRRenderingErrorUnsupportedValue,
                                         QStringLiteral("The timeline item has no preview file to write"));
            else if (renderer.renderItem(*item, settings->previewFrameIndex(), provider.get(), pixels, size, &error) &&
                     !cancelled)
                // Outputs other than playback pass the render flip, whose row y = 0 is the top.
                error =
                    KRImageFileWriter::writeImageFile(pixels, size, settings->fileType(), path, settings->outputMode() != 0);
            if (cancelled)
                break;
            if (error)
                kpLog(QStringLiteral("Preview image \"%1\" not written: %2").arg(path, error.localizedFailureReason()));
            if (delegate)
                delegate->didFinishRenderingOfTimelineItem(*item);
        }
        if (!delegate)
            return;
        static const KRTimeline kNoTimeline;
        const KRTimeline& reported = timeline ? *timeline : kNoTimeline;
        if (cancelled)
            delegate->didCancelledRenderingOfTimeline(reported);
        else
            delegate->didFinishRenderingOfTimeline(reported);
    }
};

KRPreviewImageGenerator::KRPreviewImageGenerator() : d(std::make_unique<Impl>()) {}

KRPreviewImageGenerator::~KRPreviewImageGenerator()
{
    cancelRendering();
    waitUntilFinished();
}

void KRPreviewImageGenerator::setTimeline(std::shared_ptr<KRTimeline> timeline)
{
    std::lock_guard lock(d->mutex);
    d->timeline = std::move(timeline);
}

void KRPreviewImageGenerator::setFilterProvider(std::shared_ptr<KRFilterProviding> provider)
{
    std::lock_guard lock(d->mutex);
    d->provider = std::move(provider);
}

void KRPreviewImageGenerator::setDelegate(KRRenderingProcessDelegate* delegate)
{
    std::lock_guard lock(d->mutex);
    d->delegate = delegate;
}

void KRPreviewImageGenerator::startRendering()
{
    std::lock_guard lock(d->mutex);
    if (d->rendering && !d->rendering->isFinished())
        return;
    d->cancelled = false;
    Impl* impl = d.get();
    d->rendering =
        std::make_shared<KRPreviewRenderingOperation>([impl, timeline = d->timeline, provider = d->provider,
                                                       delegate = d->delegate] { impl->run(timeline, provider, delegate); });
    d->queue.addOperation(d->rendering);
}

void KRPreviewImageGenerator::cancelRendering()
{
    d->cancelled = true;
}

void KRPreviewImageGenerator::waitUntilFinished()
{
    d->queue.waitUntilAllOperationsAreFinished();
}
