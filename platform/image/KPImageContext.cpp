/*
 * Renders an image's node into a caller's buffer in horizontal bands, spread over the calling
 * thread and a process-wide set of workers. Rectangle, buffer and colour conversion are settled
 * first, so a call refused there leaves the buffer untouched. Each band then asks the node for
 * float pixels, converts them in place and, unless the output is float itself, quantises them into
 * the caller's rows. Bands write disjoint rows and share just a failure flag, so they need no lock
 * among themselves. Image rows count upwards while the buffer starts with the top row; the flip
 * happens here.
 */
#include "platform/image/KPImageContext.h"

#include "platform/image/KPColorSpace.h"
#include "platform/image/KPImageNode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

constexpr double kContextMaxSide = 65536.0;
constexpr double kContextMaxPixels = double(qint64(1) << 28);

// Worker threads shared by every context; a render takes as many as it asks for.
class KPImageWorkerPool
{
public:
    static KPImageWorkerPool& shared()
    {
        // Deliberately never deleted: destroying a std::thread that is still joinable ends the
        // process, and these threads loop forever.
        static KPImageWorkerPool* pool = new KPImageWorkerPool();
        return *pool;
    }

    // Runs work(i) for i in [0, count) on the calling thread and up to helpers workers.
    void parallelFor(int count, int helpers, const std::function<void(int)>& work)
    {
        std::atomic<int> next{0};
        // Each fetch_add hands out one index to one thread, so a slow item delays no fixed share
        // of the others.
        auto drain = [&] {
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                work(i);
        };
        // The caller takes a share too, so count items need at most count - 1 helpers; a single
        // item runs inline without touching the queue.
        helpers = std::min(helpers, count - 1);
        if (helpers <= 0) {
            drain();
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneCondition;
        int running = helpers;
        {
            std::lock_guard lock(mMutex);
            ensureThreads(helpers);
            // The jobs capture this call's locals by reference, so the call must not return before
            // each of them has finished.
            for (int i = 0; i < helpers; ++i)
                mJobs.push_back([&] {
                    drain();
                    // Count and notify under the lock: otherwise the caller could see zero, return
                    // and destroy the condition while it is still being notified.
                    std::lock_guard doneLock(doneMutex);
                    if (--running == 0)
                        doneCondition.notify_all();
                });
        }
        mCondition.notify_all();
        drain();
        // An exhausted counter is not enough to return: a helper may still be inside its last
        // item, or its job still queued.
        std::unique_lock doneLock(doneMutex);
        doneCondition.wait(doneLock, [&] { return running == 0; });
    }

private:
    void ensureThreads(int wanted)
    {
        while (int(mThreads.size()) < wanted)
            mThreads.emplace_back([this] { run(); });
    }
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mMutex);
                // The predicate also covers jobs queued before this thread began to wait, and
                // spurious wakeups.
                mCondition.wait(lock, [this] { return !mJobs.empty(); });
                job = std::move(mJobs.front());
                mJobs.erase(mJobs.begin());
            }
            // Runs with the queue unlocked, so other workers can fetch jobs meanwhile.
            job();
        }
    }
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<std::function<void()>> mJobs;
    std::vector<std::thread> mThreads; // never joined: the pool lives as long as the process
};

// The cores this process may run on (a process pinned with taskset gets fewer than the machine's).
int contextDefaultThreads()
{
    // Worked out once, at the first call; a later change of the process's affinity is not noticed.
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return CPU_COUNT(&set);
        // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
        return std::max(1, int(std::thread::hardware_concurrency()));
    }();
    return cores;
}

void contextStoreRow(const float* in, int width, KPPixelFormat format, char* out)
{
    const int n = width * 4;
    if (format == KPPixelFormat::RGBA8) {
        auto* o = reinterpret_cast<quint8*>(out);
        // Adding a half before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. Clamping
        // first keeps out-of-range colours from wrapping.
        for (int i = 0; i < n; ++i)
            o[i] = quint8(std::clamp(in[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    } else {
        auto* o = reinterpret_cast<quint16*>(out);
        for (int i = 0; i < n; ++i)
            o[i] = quint16(std::clamp(in[i], 0.0f, 1.0f) * 65535.0f + 0.5f);
    }
}

} // namespace

KPImageContext::KPImageContext(int threads)
{
    setNumberOfThreads(threads);
}

void KPImageContext::setNumberOfThreads(int threads)
{
    mThreads = threads > 0 ? threads : contextDefaultThreads();
}

// The product is taken in double, so it cannot overflow: 65536 x 4096 is exactly 2^28 and passes,
// 65536 x 4097 does not. The limit on the origin keeps the later conversions to int in range.
bool KPImageContext::isRenderableRect(const KPRect& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height)
           && !rect.isEmpty() && rect.width <= kContextMaxSide && rect.height <= kContextMaxSide
           && rect.width * rect.height <= kContextMaxPixels && std::fabs(rect.x) < 1e9 && std::fabs(rect.y) < 1e9;
}

bool KPImageContext::render(const KPImage& image, const KPRect& requested, void* buffer, qsizetype bytesPerRow,
                            KPPixelFormat format, const std::shared_ptr<const KPColorSpace>& outputSpace,
                            KPError* error) const
{
    if (!isRenderableRect(requested)) {
        kpSetError(error, KPError(KPImageErrorDomain, KPImageErrorInvalidRect,
                                  {{KPLocalizedFailureReasonErrorKey,
                                    QStringLiteral("The rectangle to render is infinite, empty or too large.")}}));
        return false;
    }
    const KPRect rect = requested.integral();
    const int width = int(rect.width), height = int(rect.height), left = int(rect.x), bottom = int(rect.y);
    const qsizetype pixelBytes = format == KPPixelFormat::RGBAf ? 16 : format == KPPixelFormat::RGBA16 ? 8 : 4;
    // Float output is addressed with a stride counted in floats, so its row size must be a
    // multiple of 4 bytes.
    if (!buffer || bytesPerRow < width * pixelBytes || (format == KPPixelFormat::RGBAf && bytesPerRow % 4 != 0)) {
        kpSetError(error, KPError(KPImageErrorDomain, KPImageErrorInvalidBuffer,
                                  {{KPLocalizedFailureReasonErrorKey, QStringLiteral("The render buffer is too small.")}}));
        return false;
    }
    // Stays null, leaving the pixels as they are, when no output space is given, the image has
    // none or the two are equal.
    std::shared_ptr<const KPColorTransform> conversion;
    if (outputSpace && image.colorSpace() && !image.colorSpace()->isEqual(*outputSpace)) {
        conversion = image.colorSpace()->transformTo(*outputSpace);
        if (!conversion) {
            kpSetError(error, KPError(KPImageErrorDomain, KPImageErrorColorConversion,
                                      {{KPLocalizedFailureReasonErrorKey,
                                        QStringLiteral("No conversion between the colour spaces.")}}));
            return false;
        }
    }
    const KPImageNode& node = *image.node();
    // Rounded up: 100 rows in bands of 16 make 7 bands, the last with 4 rows.
    const int bands = (height + mBandHeight - 1) / mBandHeight;
    std::atomic<bool> failed{false};
    auto* bytes = static_cast<char*>(buffer);
    // Image row py lands at (top - py) * bytesPerRow: with bottom 10 and height 100, top is 109,
    // so row 109 comes first and row 10 is 99 rows down.
    const int top = bottom + height - 1;
    KPImageWorkerPool::shared().parallelFor(bands, mThreads - 1, [&](int band) {
        // Only a shortcut past useless work, so relaxed order will do; bands already under way
        // still finish.
        if (failed.load(std::memory_order_relaxed))
            return;
        const int bandBottom = bottom + band * mBandHeight;
        const int bandRows = std::min(mBandHeight, bottom + height - bandBottom);
        const KPPixelRect pixels{left, bandBottom, width, bandRows};
        KPImageRegion region;
        region.x = left;
        region.y = bandBottom;
        region.width = width;
        region.height = bandRows;
        std::vector<float> scratch;
        if (format == KPPixelFormat::RGBAf) {
            // Straight into the caller's rows: the bottom row of the band is the lowest in memory order.
            region.data = reinterpret_cast<float*>(bytes + qsizetype(top - bandBottom) * bytesPerRow);
            // Negative, because going up one image row means going back one row in the buffer.
            region.rowStride = -std::ptrdiff_t(bytesPerRow / 4);
        } else {
            scratch.resize(size_t(width) * size_t(bandRows) * 4);
            region.data = scratch.data();
            region.rowStride = std::ptrdiff_t(width) * 4;
        }
        if (!node.render(pixels, region)) {
            failed = true;
            return;
        }
        for (int py = bandBottom; py < bandBottom + bandRows; ++py) {
            float* row = region.row(py);
            // Conversion works on the floats, before any rounding to integers.
            if (conversion)
                conversion->apply(row, width);
            if (format != KPPixelFormat::RGBAf)
                contextStoreRow(row, width, format, bytes + qsizetype(top - py) * bytesPerRow);
        }
    });
    // All bands have ended by now. On failure the buffer may already hold the rows of those that
    // succeeded.
    if (failed) {
        kpSetError(error, KPError(KPImageErrorDomain, KPImageErrorTooLarge,
                                  {{KPLocalizedFailureReasonErrorKey,
                                    QStringLiteral("The image needs an intermediate too large to render.")}}));
        return false;
    }
    return true;
}
