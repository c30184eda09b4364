#include "platform/rendering/KRPreviewImageGenerator.h"

#include "platform/core/KPLog.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameRenderer.h"
#include "platform/rendering/KRImageFileWriter.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRRenderingProcessDelegate.h"
#include "platform/rendering/KRTimeline.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

// The items rendered at once: one per core this process may run on.
int krPreviewWorkers()
{
    static const int workers = KPImageContext().numberOfThreads();
    return workers;
}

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
    // The running rendering's turn-taking: workers and the reporter wait on it for their next
    // item, and a cancel wakes them at once.
    std::mutex slotMutex;
    std::condition_variable slotChanged;
    KPOperationQueue queue;
    KPOperationRef rendering;

    Impl()
    {
        queue.setName(QStringLiteral("com.korvane.rendering.previewImages"));
        queue.setMaxConcurrentOperationCount(1);
    }

    // One item's picture under a staging name beside its file (renamed into place when its turn
    // comes, so that a cancel leaves no later file); the error when there is none.
    KPError renderItem(KRFrameRenderer& renderer, const KRTimelineItem& item, KRFilterProviding* provider,
                       const QString& staging)
    {
        auto settings = std::dynamic_pointer_cast<KRPreviewExportSettings>(item.exportSettings());
        const QString path = settings ? settings->exportFilePath() : QString();
        if (!settings || path.isEmpty())
            return krRenderingError(KRRenderingErrorUnsupportedValue,
                                    QStringLiteral("The timeline item has no preview file to write"));
        KPError error;
        QByteArray pixels;
        QSize size;
        if (renderer.renderItem(item, settings->previewFrameIndex(), provider, pixels, size, &error) && !cancelled)
            // Outputs other than playback pass the render flip, whose row y = 0 is the top.
            error =
                KRImageFileWriter::writeImageFile(pixels, size, settings->fileType(), staging, settings->outputMode() != 0);
        return error;
    }

    // Several items render at once, each worker with a frame source of its own (one decoder and
    // seek per item is most of a poster's cost, and does not spread over cores by itself); the
    // files come into place and the delegate hears of them one at a time, in item order.
    void run(std::shared_ptr<KRTimeline> timeline, std::shared_ptr<KRFilterProviding> provider,
             KRRenderingProcessDelegate* delegate)
    {
        const QList<KRTimelineItemRef> items = timeline ? timeline->items() : QList<KRTimelineItemRef>();
        const qsizetype count = items.size();
        struct Slot
        {
            bool done = false;
            KPError error;
        };
        std::vector<Slot> results(static_cast<size_t>(count));
        qsizetype nextItem = 0; // guarded by slotMutex
        qsizetype reported = 0; // guarded by slotMutex: items whose turn has passed
        const int workers = int(std::min<qsizetype>(krPreviewWorkers(), std::max<qsizetype>(count, 1)));
        // Workers stay this far ahead of the reports, so staged files stay few.
        const qsizetype ahead = 4 * qsizetype(workers);
        const auto staging = [&](qsizetype i) {
            auto settings = std::dynamic_pointer_cast<KRPreviewExportSettings>(items[i]->exportSettings());
            const QString path = settings ? settings->exportFilePath() : QString();
            return path.isEmpty() ? QString() : path + QStringLiteral(".rendering-%1").arg(i);
        };
        // The first item renders alone, so that the first picture comes as soon as it can.
        const auto work = [&](bool first) {
            KRFrameRenderer renderer;
            for (;;) {
                qsizetype i;
                {
                    std::unique_lock lock(slotMutex);
                    slotChanged.wait(lock, [&] {
                        return cancelled || nextItem >= count || (nextItem < reported + ahead && (first || results[0].done));
                    });
                    if (cancelled || nextItem >= count)
                        return;
                    i = nextItem++;
                }
                KPError error = renderItem(renderer, *items[i], provider.get(), staging(i));
                {
                    std::lock_guard lock(slotMutex);
                    results[size_t(i)] = {true, std::move(error)};
                }
                slotChanged.notify_all();
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < workers && count > 0; ++t)
            threads.emplace_back(work, t == 0);
        for (qsizetype i = 0; i < count; ++i) {
            KPError error;
            {
                std::unique_lock lock(slotMutex);
                slotChanged.wait(lock, [&] { return cancelled || results[size_t(i)].done; });
                if (cancelled)
                    break;
                error = results[size_t(i)].error;
            }
            auto settings = std::dynamic_pointer_cast<KRPreviewExportSettings>(items[i]->exportSettings());
            if (!error) {
                const QString path = settings->exportFilePath();
                QFile::remove(path);
                if (!QFile::rename(staging(i), path))
                    error = krRenderingError(KRRenderingErrorFileSystem,
                                             QStringLiteral("The picture could not be moved into place"));
            }
            if (error)
                kpLog(QStringLiteral("Preview image \"%1\" not written: %2")
                          .arg(settings ? settings->exportFilePath() : QString(), error.localizedFailureReason()));
            if (delegate)
                delegate->didFinishRenderingOfTimelineItem(*items[i]);
            {
                std::lock_guard lock(slotMutex);
                reported = i + 1;
            }
            slotChanged.notify_all();
        }
        slotChanged.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        // A cancel abandons what was rendered but not yet reported.
        for (qsizetype i = reported; i < count; ++i)
            if (results[size_t(i)].done && !results[size_t(i)].error)
                QFile::remove(staging(i));
        if (!delegate)
            return;
        static const KRTimeline kNoTimeline;
        const KRTimeline& reportedTimeline = timeline ? *timeline : kNoTimeline;
        if (cancelled)
            delegate->didCancelledRenderingOfTimeline(reportedTimeline);
        else
            delegate->didFinishRenderingOfTimeline(reportedTimeline);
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
    {
        // Set under the lock, so that a waiter between its check and its wait cannot miss it.
        std::lock_guard lock(d->slotMutex);
        d->cancelled = true;
    }
    d->slotChanged.notify_all();
}

void KRPreviewImageGenerator::waitUntilFinished()
{
    d->queue.waitUntilAllOperationsAreFinished();
}
