/*
 * Plays a timeline with two threads over one Engine guarded by a mutex. The decode loop renders
 * stills, or playing frames ahead into a short queue; the clock loop waits for each frame's due
 * time, takes the picture with the matching ordinal, moves the playhead and calls the observer.
 * Public calls change the state under the mutex, raise the epoch where pictures under way become
 * stale, and signal both loops to look again. Announcements to observers are made with the mutex
 * released, since observers may call back into the player.
 */
#include "platform/rendering/KRPlayer.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPLog.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRFilterProviding.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameRenderer.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/sources/KRFFmpegFrames.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

KP_REGISTER_CLASS(KRPlayer, KPObject);

namespace {

// The decode thread renders ahead until this many frames wait to be shown: at 24 frames per
// second, a quarter of a second.
constexpr int kPlayerQueueLength = 6;
constexpr double kPlayerDefaultRate = 24.0;
const QString kPlayerPlaying = QStringLiteral("playing");
const QString kPlayerFps = QStringLiteral("fps");

double playerRateOfItem(const KRTimelineItem* item)
{
    // A missing item or playable and a rate that is absent, zero, negative or not finite all give
    // the default, so that due times can be divided by the rate.
    const KRPlayable* playable = item ? item->playable().get() : nullptr;
    const double fps = playable ? playable->fps.value_or(0.0) : 0.0;
    return std::isfinite(fps) && fps > 0.0 ? fps : kPlayerDefaultRate;
}

// The player's own view of the play order over the timeline's selected ranges (taken in one walk:
// a timeline of hundreds of items answers each item's range by walking them all).
std::uint32_t playerClamped(const KRTimeline& timeline, std::uint32_t frame)
{
    // Relies on the ranges coming in ascending order. With ranges 10 to 20 and 30 to 40, frame 5
    // gives 10, 25 gives 30 and 50 gives 40; with nothing to play the answer is
    // KRFrameIndexNotFound.
    std::uint32_t last = KRFrameIndexNotFound;
    for (const auto& [first, end] : timeline.selectedFrameRanges()) {
        if (first == KRFrameIndexNotFound)
            continue;
        if (frame <= end)
            return std::max(frame, first);
        last = end;
    }
    return last;
}

// The selected position holding frame within its played range, or -1.
int playerPositionOfFrame(const KRTimeline& timeline, std::uint32_t frame)
{
    const std::uint32_t position = timeline.selectionRelativeIndexOfItemAtFrameIndex(frame);
    if (position == KRFrameIndexNotFound)
        return -1;
    const std::uint32_t first = timeline.firstFrameOfSelectedItemAtIndex(position);
    const std::uint32_t last = timeline.lastFrameOfSelectedItemAtIndex(position);
    return first != KRFrameIndexNotFound && frame >= first && frame <= last ? int(position) : -1;
}

// A frame outside the play order is clamped into it rather than advanced. With ranges 10 to 20 and
// 30 to 40, both 20 and 25 give 30, while 40 gives KRFrameIndexNotFound, or the selection's first
// frame when looping.
std::uint32_t playerNextFrame(const KRTimeline& timeline, std::uint32_t frame, bool loops)
{
    const int count = int(timeline.selectedItemsIndexes().size());
    const int position = playerPositionOfFrame(timeline, frame);
    if (position < 0)
        return playerClamped(timeline, frame);
    if (frame < timeline.lastFrameOfSelectedItemAtIndex(std::uint32_t(position)))
        return frame + 1;
    for (int i = position + 1; i < count; ++i) {
        const std::uint32_t first = timeline.firstFrameOfSelectedItemAtIndex(std::uint32_t(i));
        if (first != KRFrameIndexNotFound)
            return first;
    }
    return loops ? timeline.frameIndexOfFirstFrameInSelection() : KRFrameIndexNotFound;
}

// Mirrors playerNextFrame, but a frame in a gap still goes forward, as playerClamped does: between
// ranges 10 to 20 and 30 to 40, frame 25 gives 30, not 20.
std::uint32_t playerPreviousFrame(const KRTimeline& timeline, std::uint32_t frame, bool loops)
{
    const int position = playerPositionOfFrame(timeline, frame);
    if (position < 0)
        return playerClamped(timeline, frame);
    if (frame > timeline.firstFrameOfSelectedItemAtIndex(std::uint32_t(position)))
        return frame - 1;
    for (int i = position - 1; i >= 0; --i) {
        const std::uint32_t last = timeline.lastFrameOfSelectedItemAtIndex(std::uint32_t(i));
        if (last != KRFrameIndexNotFound)
            return last;
    }
    return loops ? timeline.frameIndexOfLastFrameInSelection() : KRFrameIndexNotFound;
}

enum class KRPlayerMove { Forward, Backward, NextClip, PreviousClip, MiddleOfClip };

// KRFrameIndexNotFound means there is nowhere to go: step() then stays on its base frame, and
// jump() leaves the playhead alone.
std::uint32_t playerMovedFrame(const KRTimeline& timeline, std::uint32_t frame, KRPlayerMove move, bool loops)
{
    const int position = playerPositionOfFrame(timeline, frame);
    const int count = int(timeline.selectedItemsIndexes().size());
    switch (move) {
    case KRPlayerMove::Forward:
        return playerNextFrame(timeline, frame, loops);
    case KRPlayerMove::Backward:
        return playerPreviousFrame(timeline, frame, loops);
    case KRPlayerMove::NextClip:
        // The check of position matters: without it a frame outside the play order, at position
        // -1, would take the first clip for its next one.
        for (int i = position + 1; position >= 0 && i < count; ++i) {
            const std::uint32_t first = timeline.firstFrameOfSelectedItemAtIndex(std::uint32_t(i));
            if (first != KRFrameIndexNotFound)
                return first;
        }
        return KRFrameIndexNotFound;
    case KRPlayerMove::PreviousClip:
        for (int i = position - 1; i >= 0; --i) {
            const std::uint32_t first = timeline.firstFrameOfSelectedItemAtIndex(std::uint32_t(i));
            if (first != KRFrameIndexNotFound)
                return first;
        }
        // With no playable clip before it, the move goes to the start of the clip it is in.
        return position >= 0 ? timeline.firstFrameOfSelectedItemAtIndex(std::uint32_t(position)) : KRFrameIndexNotFound;
    case KRPlayerMove::MiddleOfClip:
        if (position < 0)
            return KRFrameIndexNotFound;
        const std::uint32_t first = timeline.firstFrameOfSelectedItemAtIndex(std::uint32_t(position));
        const std::uint32_t last = timeline.lastFrameOfSelectedItemAtIndex(std::uint32_t(position));
        // Halving the distance instead of the sum avoids overflow; a clip of frames 10 to 21 gives
        // 15.
        return first + (last - first) / 2;
    }
    return KRFrameIndexNotFound;
}

constexpr int kPlayerBakedLatticeSize = 33;
// The scene-linear lattice's span in stops: log2(L) from -12 to +6.
constexpr double kPlayerLinearLowStop = -12.0;
// Spread over the lattice's 32 intervals, this makes 0.5625 stops from one point to the next.
constexpr double kPlayerLinearStops = 18.0;

// The shaper of scene-linear pixels: the lattice coordinate of log2(L), values below the span's
// foot (zero and negatives included) at 0.
class KRPlayerLogShaper final : public KPPointwiseKernel
{
public:
    void apply(float* p, int count) const override
    {
        // The foot is 2 to the power -12, the same point as kPlayerLinearLowStop, so the curve
        // starts at 0 without a jump. A value of 1 gives 12/18, about 0.667, and 64 gives 1;
        // larger values go past 1 and are left to the lattice filter. A NaN fails the comparison
        // and gives 0.
        constexpr float foot = 1.0f / 4096.0f;
        for (int i = 0; i < count; ++i) {
            float* q = p + 4 * i;
            for (int k = 0; k < 3; ++k)
                q[k] = q[k] > foot ? float((std::log2(double(q[k])) - kPlayerLinearLowStop) / kPlayerLinearStops) : 0.0f;
        }
    }
};

// The last step of every frame shown: red and blue swapped and the picture made opaque, so that
// the 8-bit rows are QImage::Format_RGB32 (B, G, R, 255 in memory), which the view's backing
// store takes as it is. In the baked lattice it costs nothing.
class KRPlayerDisplayOrder final : public KPPointwiseKernel
{
public:
    void apply(float* p, int count) const override
    {
        for (int i = 0; i < count; ++i, p += 4) {
            std::swap(p[0], p[2]);
            p[3] = 1.0f;
        }
    }
};

const std::shared_ptr<const KPPointwiseKernel>& playerDisplayOrder()
{
    // The kernel holds no state, so one instance can serve the decode threads of several players.
    static const std::shared_ptr<const KPPointwiseKernel> kernel = std::make_shared<KRPlayerDisplayOrder>();
    return kernel;
}

// The pointwise steps pushed through the lattice's points: a 3D LUT's entries, blue fastest.
// Scene-linear points are the shaper's coordinates decoded back to linear values.
QByteArray playerBakedLattice(const std::vector<std::shared_ptr<const KPPointwiseKernel>>& kernels, bool sceneLinear)
{
    const int n = kPlayerBakedLatticeSize;
    float axis[kPlayerBakedLatticeSize];
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the last point exactly at 1. For scene-linear pixels the axis
        // then runs from 1/4096 through 0.125 at point 16 to 64, the inverse of KRPlayerLogShaper;
        // the two must be changed together.
        const double t = double(i) / double(n - 1);
        axis[i] = sceneLinear ? float(std::exp2(kPlayerLinearLowStop + kPlayerLinearStops * t)) : float(t);
    }
    // The loops below write every float, so the buffer needs no clearing: 35937 entries of 16
    // bytes, 574992 bytes in all.
    QByteArray data(qsizetype(n) * n * n * 4 * qsizetype(sizeof(float)), Qt::Uninitialized);
    auto* entry = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b, entry += 4) {
                entry[0] = axis[r];
                entry[1] = axis[g];
                entry[2] = axis[b];
                entry[3] = 1.0f;
            }
    auto* entries = reinterpret_cast<float*>(data.data());
    // The lattice is handed to the kernels as if it were one row of pixels. Running them in chain
    // order leaves in each entry the result of all the steps together.
    for (const auto& kernel : kernels)
        kernel->apply(entries, n * n * n);
    return data;
}

std::shared_ptr<KPFilter> playerLatticeFilter(const std::vector<std::shared_ptr<const KPPointwiseKernel>>& kernels,
                                              bool sceneLinear)
{
    // Without the filter the answer is null, which sends render() back to running the whole chain.
    auto lut = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
    if (!lut)
        return nullptr;
    lut->setValueForKey(kPlayerBakedLatticeSize, QStringLiteral("inputCubeDimension"));
    lut->setValueForKey(playerBakedLattice(kernels, sceneLinear), QStringLiteral("inputCubeData"));
    return lut;
}

std::shared_ptr<KPImage> playerLatticeImage(const std::shared_ptr<KPFilter>& lut, const std::shared_ptr<KPImage>& image,
                                            bool sceneLinear)
{
    // sceneLinear must be the value the lattice was baked with, as the shaper only fits an axis
    // laid out in stops.
    static const auto shaper = std::make_shared<KRPlayerLogShaper>();
    const auto shaped = sceneLinear ? image->imageByApplyingPointwiseKernel(shaper) : image;
    lut->setValueForKey(QVariant::fromValue(KPObjectRef(shaped)), kKPFilterInputImageKey);
    return lut->outputImage();
}

// The chain resampled once, straight into the pixels shown (its crops and transforms folded into
// that one step), with its colour steps after it; null when the chain has other steps.
// A chain with no colour steps over a decoded frame shown whole is converted straight into the
// frame's 8-bit rows (into, when given): drawn is then set and null returned.
std::shared_ptr<KPImage> playerResampledFirst(const KPImage& image, const KPAffineTransform& shown, const KPRect& target,
                                              std::vector<std::shared_ptr<const KPPointwiseKernel>>& kernels,
                                              QImage* into = nullptr, bool* drawn = nullptr)
{
    std::shared_ptr<KPImage> source;
    std::vector<KPImageStep> steps;
    // Refused before kernels is touched, so the caller's list stays empty when the chain cannot be
    // taken apart.
    if (!image.chainSteps(source, steps))
        return nullptr;
    KPAffineTransform transform;
    KPRect kept = KPRect::infinite();
    for (const KPImageStep& step : steps) {
        switch (step.kind) {
        case KPImageStep::Kind::Pointwise:
            // Colour steps are put off until after the resampling, so they run on the pixels shown
            // rather than on those of the source. For steps that are not linear the result may
            // differ slightly from the chain run in order.
            kernels.push_back(step.kernel);
            break;
        case KPImageStep::Kind::Crop:
            kept = kept.intersected(step.rect);
            break;
        case KPImageStep::Kind::Transform:
            // Crops met earlier have to follow a later transform, so that kept stays in the
            // coordinates reached so far: a crop of 100 by 50 followed by a scale of one half
            // becomes 50 by 25. An infinite rectangle means no crop yet and is not mapped.
            transform = transform.concatenated(step.transform);
            if (!kept.isInfinite())
                kept = step.transform.mapRect(kept);
            break;
        }
    }
    transform = transform.concatenated(shown);
    // From here on kept is in the pixels of the target; a chain without crops keeps the whole
    // target.
    kept = (kept.isInfinite() ? target : shown.mapRect(kept).intersected(target));
    // A decoded frame shown whole, upright and unmoved is scaled and converted from its own
    // samples in one pass.
    const KPRect extent = source->extent();
    // Scales come from divisions, so the products below may miss whole numbers by a rounding
    // error.
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    // Holds when there is no rotation, shear or offset, the scaled frame fills the target and no
    // crop cuts into it. A frame of 3840 by 2160 scaled by 0.25 onto a target of 960 by 540
    // passes. Mirrored frames fail, as their scaled size is negative.
    if (transform.b == 0.0 && transform.c == 0.0 && near(transform.tx, 0.0) && near(transform.ty, 0.0) && extent.x == 0.0 &&
        extent.y == 0.0 && near(transform.a * extent.width, target.width) &&
        near(transform.d * extent.height, target.height) && near(kept.x, target.x) && near(kept.y, target.y) &&
        near(kept.width, target.width) && near(kept.height, target.height)) {
        // Rows written here are shown as they are, without playerDisplayOrder(), so this way is
        // open only when no colour step is left to run. If the conversion is refused, the ways
        // below are tried.
        if (into && drawn && kernels.empty() &&
            KRFFmpegFrames::scaleFrameImageIntoRows(*source, into->width(), into->height(), into->bits(),
                                                    into->bytesPerLine())) {
            *drawn = true;
            return nullptr;
        }
        if (auto scaled = KRFFmpegFrames::scaledImageOfFrameImage(*source, int(target.width), int(target.height)))
            return scaled;
    }
    if (!(transform == KPAffineTransform()))
        source = source->imageByApplyingTransform(transform);
    // The crop comes last because kept is measured after the transform.
    return source->imageByCroppingToRect(kept);
}

// Asks the real provider once per item and keeps its answers until they are invalidated.
class KRPlayerFilterCache final : public KRFilterProviding
{
public:
    std::shared_ptr<KRFilterProviding> provider;

    std::shared_ptr<KPFilter> filterForTimelineItem(const KRTimelineItem& item) override
    {
        // Entries are keyed by the item's address, which is why decodeLoop() clears the cache when
        // another timeline is set. The has flags are kept apart from the values so that a null
        // filter or an empty map is remembered too and not asked for again.
        Entry& entry = mEntries[&item];
        if (!entry.hasFilter) {
            entry.filter = provider ? provider->filterForTimelineItem(item) : nullptr;
            entry.hasFilter = true;
            // The counter is not reset by clear(), so an entry made afresh gets a number that no
            // lattice baked earlier can carry.
            entry.generation = ++mGenerations;
        }
        return entry.filter;
    }
    QVariantMap filterParametersForTimelineItem(const KRTimelineItem& item) override
    {
        Entry& entry = mEntries[&item];
        if (!entry.hasParameters) {
            entry.parameters = provider ? provider->filterParametersForTimelineItem(item) : QVariantMap();
            entry.hasParameters = true;
            entry.generation = ++mGenerations;
        }
        return entry.parameters;
    }
    // Changes whenever the item's filter or parameters were asked for again.
    std::uint64_t generation(const KRTimelineItem* item) const { return mEntries.value(item).generation; }
    void clear() { mEntries.clear(); }
    void clearParameters(const KRTimelineItem* item)
    {
        // Looked up with find() so that no entry is made for an item not asked about yet. The
        // filter is kept, and the generation moves on when the parameters are next asked for.
        auto it = mEntries.find(item);
        if (it != mEntries.end())
            it->hasParameters = false;
    }

private:
    struct Entry
    {
        std::shared_ptr<KPFilter> filter;
        bool hasFilter = false;
        QVariantMap parameters;
        bool hasParameters = false;
        std::uint64_t generation = 0;
    };
    QHash<const KRTimelineItem*, Entry> mEntries;
    std::uint64_t mGenerations = 0;
};

} // namespace

struct KRPlayer::Engine
{
    // A rendered frame with the slot it was made for; the clock loop matches the ordinal, since a
    // looping timeline can bring the same frame index again.
    struct Queued
    {
        std::uint64_t ordinal = 0;
        KRPlayerFrame frame;
    };

    // Not owned: the destructor waits for both threads, so the player outlives their use of it.
    KRPlayer* owner = nullptr;
    std::shared_ptr<KRPlaybackClock> clock;

    // Guards the engine's shared fields. The renderer, the filter cache, the baked lattices and
    // the logged items belong to the decode thread, which uses them during a render without the
    // lock; other threads ask for changes to them through flags.
    mutable std::mutex mutex;
    std::condition_variable condition;
    // Changes on every request, so that a clock wait and a render in flight know they are stale.
    std::atomic<std::uint64_t> serial{0};
    bool quit = false;

    std::shared_ptr<KRTimeline> timeline;
    std::shared_ptr<KRFilterProviding> provider;
    QSize viewPixels;
    bool fit = true;
    double zoom = 1.0;

    std::uint64_t epoch = 0; // a flush makes every queued and rendering frame stale
    bool playing = false;
    // Whether the clock has been told of activity that has not ended yet. It can stay true for a
    // moment after playing has turned false, while the last frame is being shown.
    bool clockActive = false;
    std::uint32_t current = KRFrameIndexNotFound; // the frame shown or requested last
    double fps = 0.0;
    // The clock times of the playing pictures shown within the last second; their number is the
    // fps value.
    std::deque<double> shownTimes;
    std::uint64_t framesShown = 0;
    std::uint64_t framesDropped = 0;

    // Playing: the frame awaited for the next due time and its ordinal since the last restart.
    std::uint32_t showFrame = KRFrameIndexNotFound;
    std::uint64_t showOrdinal = 0;
    // The timing of the frames due: ordinal k of a stretch played at one rate is due at
    // segmentStart + (k - segmentOrdinal + 1) / segmentRate. Playing starts or is redirected
    // with a new stretch; the clock starts one where the rate changes.
    double segmentStart = 0.0;
    double segmentRate = kPlayerDefaultRate;
    std::uint64_t segmentOrdinal = 0;
    // The due time of the last slot handled, not the time it was really shown, so that lateness is
    // not carried into the next stretch.
    double lastDue = 0.0;
    // The next frame to render and its ordinal, running ahead of showFrame while the queue fills.
    std::uint32_t renderFrame = KRFrameIndexNotFound;
    std::uint64_t renderOrdinal = 0;
    double renderSeconds = 0.0; // running mean of a render
    // Since playing last started: frames rendered for playing, frames the sources decoded for
    // them, and frames passed over because they would have been late.
    std::uint64_t framesRendered = 0;
    std::uint64_t framesDecoded = 0;
    std::uint64_t framesSkipped = 0;
    std::deque<Queued> queue;

    // Holds one frame: a newer request replaces an older one not yet taken, so dragging the
    // playhead quickly renders the latest position and not a backlog.
    std::optional<std::uint32_t> stillRequest;
    std::uint64_t stillEpoch = 0;
    std::optional<KRPlayerFrame> stillResult;
    std::uint64_t stillResultEpoch = 0;
    bool announceTimeline = false;

    // Decode thread's own state, changed by requests through these flags.
    bool resetSources = false;
    bool clearFilters = false;
    QSet<const KRTimelineItem*> staleParameters;
    std::unique_ptr<KRFrameRenderer> renderer = std::make_unique<KRFrameRenderer>();
    KRPlayerFilterCache filters;
    std::shared_ptr<KRTimeline> filtersTimeline;
    QSet<const KRTimelineItem*> loggedItems;
    // A lattice is good for one generation of the item's filter answers and for one kind of source
    // pixels.
    struct Baked
    {
        std::uint64_t generation = 0;
        bool sceneLinear = false;
        std::shared_ptr<KPFilter> lut;
    };
    QHash<const KRTimelineItem*, Baked> baked;

    std::function<void(const KRPlayerFrame&)> observer;

    std::thread decodeThread;
    std::thread clockThread;
    // Counts the loops that have not returned yet. The destructor polls it because a plain join()
    // would keep it from serving events.
    std::atomic<int> running{2};

    // The serial is raised before the wake-ups, so whoever wakes finds it changed. The clock's
    // mutex is taken here while the engine's is held; a function passed to waitUntil() must
    // therefore not lock the engine's mutex, or the two threads could block each other.
    void signalLocked()
    {
        serial.fetch_add(1, std::memory_order_acq_rel);
        condition.notify_all();
        clock->wake();
    }
    // Copies showFrame and showOrdinal as the point to render from, so callers set both first. It
    // wakes no one: signalLocked() has to follow.
    void flushLocked()
    {
        ++epoch;
        queue.clear();
        stillResult.reset();
        renderFrame = showFrame;
        renderOrdinal = showOrdinal;
    }
    void setClockActiveLocked(bool active)
    {
        // Begin and end must stay paired, since the stepped clock counts them.
        if (active == clockActive)
            return;
        clockActive = active;
        if (active)
            clock->beginActivity();
        else
            clock->endActivity();
    }
    // The still carries the present epoch, so a flush has to come before this call; one made after
    // it would discard the picture.
    void requestStillLocked(std::uint32_t frame)
    {
        current = frame;
        stillRequest = frame;
        stillEpoch = epoch;
    }
    bool loopsLocked() const { return timeline && timeline->loopMode() == 2; }
    // After a new timeline is set no frame is current yet, and its playhead stands in.
    std::uint32_t baseFrameLocked() const
    {
        if (current != KRFrameIndexNotFound)
            return current;
        return timeline ? timeline->playhead() : KRFrameIndexNotFound;
    }

    // Stops playing without a still; answers whether it was playing.
    bool stopLocked()
    {
        if (!playing)
            return false;
        playing = false;
        // Cleared before the flush, which copies it into renderFrame and so leaves the decode
        // thread nothing to render.
        showFrame = KRFrameIndexNotFound;
        flushLocked();
        setClockActiveLocked(false);
        return true;
    }

    double rateOfFrameLocked(const KRTimeline& line, std::uint32_t frame) const
    {
        // value() answers an index outside the list with a null item, for which the default rate
        // counts.
        return playerRateOfItem(line.items().value(int(line.indexOfItemAtFrameIndex(frame))).get());
    }
    // A new stretch of timing from now, for showFrame as ordinal 0.
    void restartTimingLocked()
    {
        // showFrame must be set before this is called, as the stretch takes its rate from it.
        segmentStart = lastDue = clock->now();
        segmentRate =
            timeline && showFrame != KRFrameIndexNotFound ? rateOfFrameLocked(*timeline, showFrame) : kPlayerDefaultRate;
        segmentOrdinal = 0;
    }
    double dueTimeLocked(std::uint64_t ordinal) const
    {
        // At 25 frames per second ordinal 0 is due 0.04 seconds after segmentStart and ordinal 24
        // after a full second. If a stretch begins at ordinal 48, that ordinal is again due one
        // frame after its start.
        return segmentStart + double(ordinal - segmentOrdinal + 1) / segmentRate;
    }

    // Frames due before a render started now could end are passed over, undecoded: the render
    // aims at the first frame it can show in time. Frames the clock has passed are passed too.
    void skipLateFramesLocked(const KRTimeline& line)
    {
        // The clock has overtaken the render. These slots are counted by the clock loop as
        // dropped, so they are not added to framesSkipped.
        if (renderOrdinal < showOrdinal && showFrame != KRFrameIndexNotFound) {
            renderFrame = showFrame;
            renderOrdinal = showOrdinal;
        }
        // Due times are known for the present stretch only; frames at another rate wait for the
        // clock loop to start theirs.
        if (renderFrame == KRFrameIndexNotFound || rateOfFrameLocked(line, renderFrame) != segmentRate)
            return;
        // A frame is worth rendering while it can be ready before its successor is due.
        const double ready = clock->now() + renderSeconds;
        const bool loops = loopsLocked();
        // With frames due at 40, 80 and 120 ms from now and renders taking 100 ms, the first is
        // passed over, as its successor is due at 80. The second is rendered: it will be ready
        // before 120 and can still be shown in its slot.
        while (dueTimeLocked(renderOrdinal + 1) < ready) {
            const std::uint32_t next = playerNextFrame(line, renderFrame, loops);
            if (next == KRFrameIndexNotFound || rateOfFrameLocked(line, next) != segmentRate)
                break;
            renderFrame = next;
            ++renderOrdinal;
            ++framesSkipped;
        }
    }

    // Renders the frame shown again when stopped.
    void refreshStillLocked()
    {
        // While playing, the flush made by the caller is enough, since the decode thread then
        // renders again from the awaited frame.
        if (!playing && timeline && baseFrameLocked() != KRFrameIndexNotFound)
            requestStillLocked(baseFrameLocked());
    }
    void requestPlayheadLocked(std::uint32_t frame)
    {
        if (!timeline || frame == KRFrameIndexNotFound)
            return;
        const std::uint32_t target = playerClamped(*timeline, frame);
        if (target == KRFrameIndexNotFound)
            return;
        // Ordinals start again at 0 for the target, so the timing is restarted with them, and the
        // flush comes last because it copies both. The frame is then due one frame time from now.
        if (playing) {
            current = target;
            showFrame = target;
            showOrdinal = 0;
            restartTimingLocked();
            flushLocked();
        } else {
            flushLocked();
            requestStillLocked(target);
        }
        signalLocked();
    }
    // A step stops playing and shows the frame before or after.
    void step(KRPlayerMove move)
    {
        bool wasPlaying;
        {
            std::lock_guard lock(mutex);
            wasPlaying = stopLocked();
            fps = 0.0;
            shownTimes.clear();
            const std::uint32_t base = baseFrameLocked();
            if (timeline && base != KRFrameIndexNotFound) {
                const std::uint32_t target = playerMovedFrame(*timeline, base, move, loopsLocked());
                // At either end without looping the base frame is rendered again, so that a player
                // just stopped still gets its unbaked picture.
                requestStillLocked(target != KRFrameIndexNotFound ? target : base);
            }
            signalLocked();
        }
        // Called after the lock is gone, since observers read the new values through isPlaying()
        // and fps(), which take it.
        announcePlayingAndFps(wasPlaying, wasPlaying);
    }
    // A jump moves the playhead and keeps playing.
    void jump(KRPlayerMove move)
    {
        std::lock_guard lock(mutex);
        if (timeline)
            requestPlayheadLocked(playerMovedFrame(*timeline, baseFrameLocked(), move, loopsLocked()));
    }

    void announcePlayingAndFps(bool playingChanged, bool fpsChanged)
    {
        // The value was already changed under the mutex, so the change function is empty and the
        // call only tells the observers.
        if (playingChanged)
            owner->changeValueForKey(kPlayerPlaying, [] {});
        if (fpsChanged)
            owner->changeValueForKey(kPlayerFps, [] {});
    }

    // Playing frames are resampled first and their colour steps baked; stills run the chain as it is.
    void render(const std::shared_ptr<KRTimeline>& line, std::uint32_t frame, KRPlayerFrame& out, bool playing);
    std::shared_ptr<KPImage> bakedImage(const KRTimelineItem* item, const std::shared_ptr<KPImage>& resampled,
                                        const std::vector<std::shared_ptr<const KPPointwiseKernel>>& kernels,
                                        bool sceneLinear);
    void decodeLoop();
    void clockLoop();
    void show(std::unique_lock<std::mutex>& lock, std::shared_ptr<KRTimeline> line, std::uint32_t frame,
              const KRPlayerFrame* picture, bool ended);
};

// Bakes on an item's first playing frame and reuses the lattice for the following ones, so the
// kernels run over the 35937 entries once instead of over each picture. This counts on an item's
// colour steps staying the same within one generation.
std::shared_ptr<KPImage> KRPlayer::Engine::bakedImage(const KRTimelineItem* item, const std::shared_ptr<KPImage>& resampled,
                                                      const std::vector<std::shared_ptr<const KPPointwiseKernel>>& kernels,
                                                      bool sceneLinear)
{
    if (kernels.empty())
        return resampled;
    Baked& entry = baked[item];
    const std::uint64_t generation = filters.generation(item);
    if (!entry.lut || entry.generation != generation || entry.sceneLinear != sceneLinear) {
        entry.lut = playerLatticeFilter(kernels, sceneLinear);
        // The entry stays without a lattice, so the next frame tries again while this one runs the
        // whole chain.
        if (!entry.lut)
            return nullptr;
        entry.generation = generation;
        entry.sceneLinear = sceneLinear;
    }
    return playerLatticeImage(entry.lut, resampled, sceneLinear);
}

// Runs on the decode thread without the engine's mutex held. Whatever fails, out ends up with an
// opaque picture, black if need be, so callers have no error to handle.
void KRPlayer::Engine::render(const std::shared_ptr<KRTimeline>& line, std::uint32_t frame, KRPlayerFrame& out, bool playing)
{
    out.frame = frame;
    const std::uint32_t index = line->indexOfItemAtFrameIndex(frame);
    const KRTimelineItemRef item = index == KRFrameIndexNotFound ? nullptr : line->items().value(int(index));
    QSize pixels;
    bool fitting;
    double zoomFactor;
    {
        // Copied together so that size, fit and zoom belong to one request. If a change that
        // affects the scale comes during the render, its flush makes the picture stale.
        std::lock_guard lock(mutex);
        pixels = viewPixels;
        fitting = fit;
        zoomFactor = zoom;
    }
    KPError error;
    std::shared_ptr<KPImage> image;
    if (item)
        image = renderer->imageForItem(*item, line->itemRelativeFrameIndexAtFrameIndex(frame), &filters, &error);
    KPRect extent = image ? image->extent() : KPRect();
    if (!image || extent.isEmpty() || extent.isInfinite()) {
        // Logged once per item until the timeline changes; otherwise a broken clip would write a
        // line for each of its frames.
        if (item && !loggedItems.contains(item.get())) {
            loggedItems.insert(item.get());
            kpLog(QStringLiteral("The player shows black for frames of %1 it cannot render: %2")
                      .arg(item->playable() ? item->playable()->name : QString(), error.localizedFailureReason()));
        }
        // The black picture takes the size the processed frame would have had, so it fills the
        // same place in the view. Without a usable size, NaN included, it falls back to the shape
        // 16 by 9.
        QSizeF size = item && item->playable() ? KRTimelineItem::pixelSizeOfPlayable(*item->playable()) : QSizeF();
        if (item && item->exportSettings())
            size = item->exportSettings()->processedSizeOfOriginalSize(size);
        if (!(size.width() >= 1.0 && size.height() >= 1.0))
            size = QSizeF(16, 9);
        image.reset();
        extent = {0, 0, size.width(), size.height()};
    }
    out.processedSize = QSizeF(extent.width, extent.height);
    out.scale = KRPlayer::scaleForTarget(out.processedSize, pixels, fitting, zoomFactor);
    // Rounded, and at least one pixel, as a very flat or small picture could otherwise come out
    // with no rows.
    const int width = std::max(1, int(std::lround(extent.width * out.scale)));
    const int height = std::max(1, int(std::lround(extent.height * out.scale)));
    out.image = QImage(width, height, QImage::Format_RGB32);
    if (!image) {
        out.image.fill(Qt::black);
        return;
    }
    // Worked out again from the rounded size, so the picture reaches the last row and column: 1999
    // pixels at scale 0.5 become 1000, and sx is then 1000/1999 rather than 0.5.
    const double sx = double(width) / extent.width, sy = double(height) / extent.height;
    // Also moves the corner of the extent to the origin, since a cropped picture may begin
    // elsewhere.
    const KPAffineTransform shown{sx, 0.0, 0.0, sy, -extent.x * sx, -extent.y * sy};
    std::shared_ptr<KPImage> fast;
    if (playing) {
        std::vector<std::shared_ptr<const KPPointwiseKernel>> kernels;
        bool drawn = false;
        const auto resampled =
            playerResampledFirst(*image, shown, {0, 0, double(width), double(height)}, kernels, &out.image, &drawn);
        if (drawn)
            return;
        if (resampled) {
            // Asked before the display order is added, which would make the list look graded. A
            // picture without colour steps gets the swap directly and needs no lattice.
            const bool graded = !kernels.empty();
            kernels.push_back(playerDisplayOrder());
            fast = graded ? bakedImage(item.get(), resampled, kernels, renderer->sourcePixelsAreSceneLinear())
                          : resampled->imageByApplyingPointwiseKernel(playerDisplayOrder());
        }
    }
    // Reached without a fast image for stills, for chains that cannot be taken apart and when the
    // lattice filter is missing.
    if (fast) {
        image = fast;
    } else {
        if (!(shown == KPAffineTransform()))
            image = image->imageByApplyingTransform(shown);
        image = image->imageByApplyingPointwiseKernel(playerDisplayOrder());
    }
    // The bytes are written in RGBA order, but red and blue have been swapped before, so they lie
    // in memory as Format_RGB32 expects.
    if (!KPImageContext().render(*image, {0, 0, double(width), double(height)}, out.image.bits(), out.image.bytesPerLine(),
                                 KPPixelFormat::RGBA8, nullptr, &error)) {
        // A failed render may have left some rows unwritten, and the image was not cleared when it
        // was made.
        out.image.fill(Qt::black);
        if (item && !loggedItems.contains(item.get())) {
            loggedItems.insert(item.get());
            kpLog(QStringLiteral("The player shows black for frames it cannot render: %1").arg(error.localizedFailureReason()));
        }
    }
}

// Takes over the pending flags first, then a still, then one playing frame, and sleeps when there
// is neither. The mutex is let go during a render, so what was true before it has to be checked
// again afterwards.
void KRPlayer::Engine::decodeLoop()
{
    std::unique_lock lock(mutex);
    while (!quit) {
        // The old timeline is held until its caches are emptied, since their entries are keyed by
        // item address and a new item could be given an address used before.
        if (filtersTimeline != timeline) {
            filters.clear();
            baked.clear();
            loggedItems.clear();
            filtersTimeline = timeline;
        }
        filters.provider = provider;
        if (clearFilters) {
            filters.clear();
            clearFilters = false;
        }
        // The pointers serve as keys and are not followed, so an item may be gone by now.
        for (const KRTimelineItem* item : std::as_const(staleParameters))
            filters.clearParameters(item);
        staleParameters.clear();
        if (resetSources) {
            // Replaced here and not in the public calls, because a render using the old one may be
            // under way there.
            renderer = std::make_unique<KRFrameRenderer>();
            resetSources = false;
        }
        const std::shared_ptr<KRTimeline> line = timeline;
        if (stillRequest && line) {
            const std::uint32_t frame = *stillRequest;
            const std::uint64_t requested = stillEpoch;
            stillRequest.reset();
            lock.unlock();
            KRPlayerFrame picture;
            render(line, frame, picture, false);
            lock.lock();
            // A flush, another timeline or a newer request during the render makes this picture
            // useless, and it is discarded.
            if (requested == epoch && line == timeline && !stillRequest) {
                stillResult = std::move(picture);
                stillResultEpoch = requested;
                signalLocked();
            }
            // Goes round again instead of waiting: a signal sent while the lock was released found
            // no one asleep, and its flags must be looked at first.
            continue;
        }
        // A request without a timeline has nothing to render and must not linger until one is set.
        stillRequest.reset();
        if (playing && line && renderFrame != KRFrameIndexNotFound && int(queue.size()) < kPlayerQueueLength) {
            // Under a stepped clock the clock loop waits for the awaited frame, however long it
            // takes, so none may be passed over.
            if (!clock->isStepped())
                skipLateFramesLocked(*line);
            const std::uint32_t frame = renderFrame;
            const std::uint64_t ordinal = renderOrdinal;
            const std::uint64_t requested = epoch;
            const bool loops = loopsLocked();
            lock.unlock();
            const auto started = std::chrono::steady_clock::now();
            Queued queued;
            queued.ordinal = ordinal;
            const std::uint64_t decodedBefore = renderer->framesDecoded();
            render(line, frame, queued.frame, true);
            queued.frame.playing = true;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const std::uint32_t next = playerNextFrame(*line, frame, loops);
            const std::uint64_t decoded = renderer->framesDecoded() - decodedBefore;
            lock.lock();
            // The first render sets the mean and later ones move it by a fifth: a mean of 10 ms
            // followed by a render of 20 ms gives 12 ms. One slow frame thus does not cause a long
            // skip.
            renderSeconds = renderSeconds == 0.0 ? seconds : 0.8 * renderSeconds + 0.2 * seconds;
            if (requested == epoch && playing) {
                ++framesRendered;
                framesDecoded += decoded;
            }
            // Frames from before a flush stay out, so the queue holds ascending ordinals, which
            // the clock loop relies on when it takes frames from the front.
            if (requested == epoch && playing && ordinal == renderOrdinal) {
                queue.push_back(std::move(queued));
                renderFrame = next;
                ++renderOrdinal;
                condition.notify_all();
            }
            continue;
        }
        // Has no predicate because the loop checks everything again; a stray wake-up costs one
        // round.
        condition.wait(lock);
    }
}

// The timeline is taken by value: the lock is let go while its playhead is set, and the engine's
// own reference may be replaced (and the timeline freed) meanwhile.
void KRPlayer::Engine::show(std::unique_lock<std::mutex>& lock, std::shared_ptr<KRTimeline> line, std::uint32_t frame,
                            const KRPlayerFrame* picture, bool ended)
{
    const double now = clock->now();
    double newFps = fps;
    if (picture && picture->playing) {
        shownTimes.push_back(now);
        // Older times leave the front as new ones arrive, so steady playing at 24 frames per
        // second settles at about 24. Slots without a picture add nothing.
        while (!shownTimes.empty() && shownTimes.front() <= now - 1.0)
            shownTimes.pop_front();
        newFps = double(shownTimes.size());
    }
    if (ended || !playing) {
        shownTimes.clear();
        newFps = 0.0;
    }
    const bool fpsChanged = newFps != fps;
    fps = newFps;
    // Copied so that setFrameObserver() may replace the observer while this one is being called.
    const auto watcher = observer;
    lock.unlock();
    // Playhead observers may call the player, so the lock must be free here.
    line->setPlayhead(frame);
    if (picture && watcher)
        watcher(*picture);
    announcePlayingAndFps(ended, fpsChanged);
    lock.lock();
}

// Serves the timeline announcement first, then a finished still, then the next due frame. After
// each wait it checks the serial and starts over if a request came in, since the frame and due
// time it held may be out of date.
void KRPlayer::Engine::clockLoop()
{
    std::unique_lock lock(mutex);
    while (!quit) {
        if (announceTimeline) {
            announceTimeline = false;
            const std::shared_ptr<KRTimeline> line = timeline;
            lock.unlock();
            // The new timeline's playhead is announced even when it does not move.
            if (line)
                line->performObservedChange(
                    QStringLiteral("playhead"), [](void*) {}, nullptr);
            lock.lock();
            continue;
        }
        if (stillResult && stillResultEpoch == epoch && !playing) {
            // Moved out before show() lets go of the lock, during which the decode thread may
            // store the next still.
            const KRPlayerFrame picture = std::move(*stillResult);
            stillResult.reset();
            show(lock, timeline, picture.frame, &picture, false);
            continue;
        }
        if (!playing || !timeline || showFrame == KRFrameIndexNotFound) {
            condition.wait(lock);
            continue;
        }
        const std::shared_ptr<KRTimeline> line = timeline;
        const double rate = rateOfFrameLocked(*line, showFrame);
        // The new stretch begins at the last due time: after a clip at 24 frames per second, the
        // first frame of one at 25 is due exactly 0.04 seconds after the last slot.
        if (rate != segmentRate) {
            segmentStart = lastDue;
            segmentRate = rate;
            segmentOrdinal = showOrdinal;
        }
        const double due = dueTimeLocked(showOrdinal);
        // Read before the lock is released, so a request made between the release and the wait
        // already counts as an interruption.
        const std::uint64_t waited = serial.load(std::memory_order_acquire);
        lock.unlock();
        clock->waitUntil(due, [&] { return serial.load(std::memory_order_acquire) != waited; });
        lock.lock();
        if (serial.load(std::memory_order_acquire) != waited || quit || !playing)
            continue;
        const bool loops = loopsLocked();
        if (clock->isStepped()) {
            // The stepped time stands still meanwhile, because advance() waits for the player to
            // come back to the clock. A slow render therefore delays the test but loses no frame.
            condition.wait(lock, [&] {
                return quit || !playing || serial.load(std::memory_order_acquire) != waited ||
                       std::any_of(queue.begin(), queue.end(), [&](const Queued& q) { return q.ordinal == showOrdinal; });
            });
            if (quit || !playing || serial.load(std::memory_order_acquire) != waited)
                continue;
        } else {
            // Late: every slot whose successor is due too has passed unseen and is dropped.
            const double now = clock->now();
            // At 25 frames per second, woken 100 ms after the start with ordinal 0 awaited, the
            // loop drops 0, as 1 was due at 80 ms, and keeps 1, as 2 is due at 120 ms.
            while (dueTimeLocked(showOrdinal + 1) <= now) {
                const std::uint32_t next = playerNextFrame(*line, showFrame, loops);
                // The last frame and the last one of a stretch are kept even when late, since no
                // due time in this stretch follows them.
                if (next == KRFrameIndexNotFound || rateOfFrameLocked(*line, next) != segmentRate)
                    break;
                showFrame = next;
                ++showOrdinal;
                ++framesDropped;
            }
            // The frame due now is still the one to show until its successor is due: one that
            // arrives within its slot is shown then, not converted in vain.
            const double slotEnd = dueTimeLocked(showOrdinal + 1);
            const auto queued = [&] {
                return std::any_of(queue.begin(), queue.end(), [&](const Queued& q) { return q.ordinal == showOrdinal; });
            };
            // Waits only while the frame can still come: once renderOrdinal has moved past it and
            // it is not queued, the decode thread has skipped it.
            while (!quit && playing && serial.load(std::memory_order_acquire) == waited && !queued() &&
                   renderOrdinal <= showOrdinal && clock->now() < slotEnd)
                condition.wait_for(lock, std::chrono::duration<double>(slotEnd - clock->now()));
            if (quit || !playing || serial.load(std::memory_order_acquire) != waited)
                continue;
        }
        // Pictures of slots already passed are thrown away, so the front is the awaited frame or a
        // later one.
        while (!queue.empty() && queue.front().ordinal < showOrdinal)
            queue.pop_front();
        std::optional<KRPlayerFrame> picture;
        if (!queue.empty() && queue.front().ordinal == showOrdinal) {
            picture = std::move(queue.front().frame);
            queue.pop_front();
            // There is room in the queue again, for which the decode thread may be waiting.
            condition.notify_all();
            ++framesShown;
        } else {
            // The slot passes without a picture, but show() still moves the playhead, so the
            // position keeps time even when rendering does not.
            ++framesDropped;
        }
        lastDue = dueTimeLocked(showOrdinal);
        const std::uint32_t shown = showFrame;
        current = shown;
        const std::uint32_t next = playerNextFrame(*line, shown, loops);
        bool ended = false;
        if (next == KRFrameIndexNotFound) {
            // At the end playing is turned off before the flush, but the clock's activity is left
            // on: a stepped advance() must not return before the last frame has been shown.
            playing = false;
            ended = true;
            showFrame = KRFrameIndexNotFound;
            flushLocked();
        } else {
            showFrame = next;
            ++showOrdinal;
        }
        // An observer may call play() during this call, so playing is asked again afterwards, and
        // the activity is ended only if the player is still stopped.
        show(lock, line, shown, picture ? &*picture : nullptr, ended);
        // A stepped clock hands on its time once the last frame has been shown.
        if (ended && !playing)
            setClockActiveLocked(false);
    }
}

KRPlayer::KRPlayer(std::shared_ptr<KRPlaybackClock> clock) : d(std::make_shared<Engine>())
{
    d->owner = this;
    d->clock = clock ? std::move(clock) : KRPlaybackClock::steady();
    // The threads use a plain pointer, which stays good because the destructor joins them before
    // the engine is released. They start last, once owner and clock are set.
    Engine* engine = d.get();
    d->decodeThread = std::thread([engine] {
        engine->decodeLoop();
        engine->running.fetch_sub(1);
    });
    d->clockThread = std::thread([engine] {
        engine->clockLoop();
        engine->running.fetch_sub(1);
    });
}

// Must not run on one of the player's own threads, for example from the frame observer: it would
// wait for a loop that cannot return until it is done.
KRPlayer::~KRPlayer()
{
    {
        std::lock_guard lock(d->mutex);
        d->quit = true;
        // Without this, a stepped clock's advance() would go on waiting for a player that no
        // longer comes back.
        d->setClockActiveLocked(false);
        d->signalLocked();
    }
    // A playhead observer may be waiting for this thread: serve its queued calls meanwhile.
    QCoreApplication* application = QCoreApplication::instance();
    const bool mainThread = application && QThread::currentThread() == application->thread();
    while (d->running.load() > 0) {
        if (mainThread)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    d->decodeThread.join();
    d->clockThread.join();
}

std::shared_ptr<KRTimeline> KRPlayer::timeline() const
{
    std::lock_guard lock(d->mutex);
    return d->timeline;
}

void KRPlayer::setTimeline(const std::shared_ptr<KRTimeline>& timeline)
{
    bool wasPlaying;
    {
        std::lock_guard lock(d->mutex);
        if (timeline == d->timeline)
            return;
        wasPlaying = d->stopLocked();
        // stopLocked() flushes only if the player was playing, so a still under way for the old
        // timeline is made stale here in either case.
        d->flushLocked();
        d->timeline = timeline;
        // Forgotten so that the new timeline starts from its own playhead and not from a frame
        // index of the old one.
        d->current = KRFrameIndexNotFound;
        d->stillRequest.reset();
        if (timeline) {
            d->announceTimeline = true;
            if (timeline->playhead() != KRFrameIndexNotFound)
                d->requestStillLocked(timeline->playhead());
        }
        d->signalLocked();
    }
    d->announcePlayingAndFps(wasPlaying, false);
}

std::shared_ptr<KRFilterProviding> KRPlayer::filterProvider() const
{
    std::lock_guard lock(d->mutex);
    return d->provider;
}

void KRPlayer::setFilterProvider(const std::shared_ptr<KRFilterProviding>& provider)
{
    std::lock_guard lock(d->mutex);
    if (provider == d->provider)
        return;
    d->provider = provider;
    d->clearFilters = true;
    d->flushLocked();
    d->refreshStillLocked();
    d->signalLocked();
}

// Fits by the tighter side: 3840 by 2160 in a view of 1920 by 1200 gives 0.5, not 0.556. The
// result is capped at 1, so frames are not rendered above their own size, and an empty size or
// unusable zoom gives 1.
double KRPlayer::scaleForTarget(const QSizeF& processedSize, const QSize& viewPixels, bool fit, double zoomFactor)
{
    double scale = zoomFactor;
    if (fit) {
        if (!(processedSize.width() > 0.0 && processedSize.height() > 0.0) || viewPixels.isEmpty())
            return 1.0;
        scale = std::min(viewPixels.width() / processedSize.width(), viewPixels.height() / processedSize.height());
    }
    return std::isfinite(scale) && scale > 0.0 ? std::min(scale, 1.0) : 1.0;
}

void KRPlayer::setDisplayTarget(const QSize& viewPixels, bool fit, double zoomFactor)
{
    std::lock_guard lock(d->mutex);
    if (viewPixels == d->viewPixels && fit == d->fit && (fit || zoomFactor == d->zoom))
        return;
    // Changes that leave the rendered pixels alone are stored without a new render: the view's
    // size while zooming, or a zoom going from 2 to 3, as both are capped at 1.
    const bool scaleMayChange =
        fit != d->fit || (fit ? viewPixels != d->viewPixels : std::min(zoomFactor, 1.0) != std::min(d->zoom, 1.0));
    d->viewPixels = viewPixels;
    d->fit = fit;
    d->zoom = zoomFactor;
    if (!scaleMayChange)
        return;
    d->flushLocked();
    d->refreshStillLocked();
    d->signalLocked();
}

bool KRPlayer::isPlaying() const
{
    std::lock_guard lock(d->mutex);
    return d->playing;
}

double KRPlayer::fps() const
{
    std::lock_guard lock(d->mutex);
    return d->fps;
}

std::uint64_t KRPlayer::framesShown() const
{
    std::lock_guard lock(d->mutex);
    return d->framesShown;
}

// Counts slots that passed without a picture, while framesSkipped() counts frames the decode
// thread chose not to render. A skipped frame whose slot is then missed counts in both.
std::uint64_t KRPlayer::framesDropped() const
{
    std::lock_guard lock(d->mutex);
    return d->framesDropped;
}

std::uint64_t KRPlayer::framesRendered() const
{
    std::lock_guard lock(d->mutex);
    return d->framesRendered;
}

std::uint64_t KRPlayer::framesDecoded() const
{
    std::lock_guard lock(d->mutex);
    return d->framesDecoded;
}

std::uint64_t KRPlayer::framesSkipped() const
{
    std::lock_guard lock(d->mutex);
    return d->framesSkipped;
}

void KRPlayer::play()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->playing || !d->timeline)
            return;
        const std::uint32_t base = d->baseFrameLocked();
        if (base == KRFrameIndexNotFound)
            return;
        // Starts with the frame after the base, which is already on show. At the end of the play
        // order without looping there is none, and play() does nothing.
        const std::uint32_t next = playerNextFrame(*d->timeline, base, d->loopsLocked());
        if (next == KRFrameIndexNotFound)
            return;
        d->current = base;
        d->playing = true;
        d->framesShown = 0;
        d->framesDropped = 0;
        d->showFrame = next;
        d->showOrdinal = 0;
        d->framesRendered = 0;
        d->framesDecoded = 0;
        d->framesSkipped = 0;
        // Comes after showFrame is set, whose rate it takes, and before the decode thread can see
        // the new state, as the lock is still held.
        d->restartTimingLocked();
        d->stillRequest.reset();
        d->flushLocked();
        d->setClockActiveLocked(true);
        d->signalLocked();
    }
    d->announcePlayingAndFps(true, false);
}

void KRPlayer::stop()
{
    bool fpsChanged = false;
    {
        std::lock_guard lock(d->mutex);
        if (!d->stopLocked())
            return;
        fpsChanged = d->fps != 0.0;
        d->fps = 0.0;
        d->shownTimes.clear();
        // The still shows the unbaked chain.
        if (d->timeline && d->current != KRFrameIndexNotFound)
            d->requestStillLocked(d->current);
        d->signalLocked();
    }
    d->announcePlayingAndFps(true, fpsChanged);
}

void KRPlayer::stepForward()
{
    d->step(KRPlayerMove::Forward);
}

void KRPlayer::stepBackward()
{
    d->step(KRPlayerMove::Backward);
}

void KRPlayer::requestPlayhead(std::uint32_t frame)
{
    std::lock_guard lock(d->mutex);
    d->requestPlayheadLocked(frame);
}

void KRPlayer::jumpToNextClip()
{
    d->jump(KRPlayerMove::NextClip);
}

void KRPlayer::jumpToPreviousClip()
{
    d->jump(KRPlayerMove::PreviousClip);
}

void KRPlayer::jumpToMiddleOfCurrentClip()
{
    d->jump(KRPlayerMove::MiddleOfClip);
}

void KRPlayer::invalidateImportOrExportSettings()
{
    std::lock_guard lock(d->mutex);
    // Only marked here: the renderer and the filter cache may be in use by a render at this
    // moment, so the decode thread replaces them itself.
    d->resetSources = true;
    d->clearFilters = true;
    d->flushLocked();
    d->refreshStillLocked();
    d->signalLocked();
}

void KRPlayer::invalidateFilterParametersForTimelineItem(const KRTimelineItem& item)
{
    std::lock_guard lock(d->mutex);
    // Keeps the address as a key for the cache and does not extend the item's life.
    d->staleParameters.insert(&item);
    d->flushLocked();
    d->refreshStillLocked();
    d->signalLocked();
}

void KRPlayer::deactivateView()
{
    bool wasPlaying;
    bool fpsChanged;
    {
        std::lock_guard lock(d->mutex);
        wasPlaying = d->stopLocked();
        fpsChanged = d->fps != 0.0;
        d->fps = 0.0;
        d->shownTimes.clear();
        // Unlike stop(), it asks for no still and drops a waiting one, while the decode thread
        // replaces its renderer on the next round.
        d->stillRequest.reset();
        d->resetSources = true;
        d->signalLocked();
    }
    d->announcePlayingAndFps(wasPlaying, fpsChanged);
}

// The observer runs on the clock thread without the engine's mutex. A call already under way may
// still reach the old one after this returns.
void KRPlayer::setFrameObserver(std::function<void(const KRPlayerFrame&)> observer)
{
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}

QVariant KRPlayer::valueForKey(const QString& key) const
{
    if (key == kPlayerPlaying)
        return isPlaying();
    if (key == kPlayerFps)
        return fps();
    return KPObject::valueForKey(key);
}

std::shared_ptr<KPImage> KRPlayer::imageWithBakedSteps(const std::shared_ptr<KPImage>& image,
                                                       const std::vector<std::shared_ptr<const KPPointwiseKernel>>& kernels,
                                                       bool sceneLinear)
{
    // Without colour steps the image comes back as it is. Otherwise the lattice is baked anew on
    // every call, outside the engine's cache, and null means that the lattice filter is missing.
    if (!image || kernels.empty())
        return image;
    const auto lut = playerLatticeFilter(kernels, sceneLinear);
    return lut ? playerLatticeImage(lut, image, sceneLinear) : nullptr;
}
