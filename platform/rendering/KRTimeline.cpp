/*
 * Lays items end to end on one axis of absolute frames and keeps a playhead on the frames that the
 * selection plays. Ranges are not stored: rangesLocked works them out from the items and the play
 * mode for each query. Changes to items, selection, play mode or playhead end in movePlayhead,
 * which queues a move that one thread at a time applies and announces. mMutex isn't recursive, so
 * it must be free before a call to a public getter or movePlayhead.
 */
#include "platform/rendering/KRTimeline.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRPlayable.h"

#include <algorithm>

KP_REGISTER_CLASS(KRTimeline, KPObject);

namespace {
const QString kKRPlayhead = QStringLiteral("playhead");
const QString kKRItemAtPlayhead = QStringLiteral("itemAtPlayhead");
} // namespace

// Needs no lock for its own steps, as no other thread can know the object yet. The playhead lands
// on the first frame of the first item that has frames, or on KRFrameIndexNotFound with a null
// item when none has.
KRTimeline::KRTimeline(const QList<KRTimelineItemRef>& items) : mItems(items)
{
    for (int i = 0; i < mItems.size(); ++i)
        mSelection.append(i);
    const QList<Range> ranges = rangesLocked();
    mPlayhead = clampedLocked(0, ranges);
    mInitialPlayhead = mPlayhead;
    const int index = int(indexOfItemAtFrameIndex(mPlayhead));
    mItemAtPlayhead = mPlayhead == KRFrameIndexNotFound ? nullptr : mItems.value(index);
}

std::shared_ptr<KRTimeline> KRTimeline::timelineWithTimelineItems(const QList<KRTimelineItemRef>& items)
{
    return std::make_shared<KRTimeline>(items);
}

QList<KRTimelineItemRef> KRTimeline::items() const
{
    std::lock_guard lock(mMutex);
    return mItems;
}

void KRTimeline::addObjectToItems(const KRTimelineItemRef& item)
{
    {
        std::lock_guard lock(mMutex);
        // Compared before the append: with 3 of 3 selected the new index 3 joins, with 2 of 3 it
        // doesn't. Sizes are enough because the selection holds no duplicates, and an empty
        // timeline counts as fully selected.
        const bool allSelected = mSelection.size() == mItems.size();
        mItems.append(item);
        if (allSelected)
            mSelection.append(int(mItems.size() - 1));
    }
    movePlayhead(std::nullopt);
}

QList<int> KRTimeline::selectedItemsIndexes() const
{
    std::lock_guard lock(mMutex);
    return mSelection;
}

void KRTimeline::setSelectedItemsIndexes(const QList<int>& indexes)
{
    {
        std::lock_guard lock(mMutex);
        // Other methods index the ranges with these values unchecked, and the clamp walks them in
        // frame order, so they must be in range, ascending and unique. With 3 items, {2, 0, 2, 5}
        // becomes {0, 2}.
        QList<int> selection;
        for (int index : indexes) {
            if (index >= 0 && index < mItems.size())
                selection.append(index);
        }
        std::sort(selection.begin(), selection.end());
        selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
        mSelection = selection;
    }
    movePlayhead(std::nullopt);
}

QList<KRTimelineItemRef> KRTimeline::selectedItems() const
{
    std::lock_guard lock(mMutex);
    QList<KRTimelineItemRef> result;
    for (int index : mSelection)
        result.append(mItems.at(index));
    return result;
}

qint64 KRTimeline::playMode() const
{
    std::lock_guard lock(mMutex);
    return mPlayMode;
}

void KRTimeline::setPlayMode(qint64 mode)
{
    changeValueForKey(QStringLiteral("playMode"), [&] {
        std::lock_guard lock(mMutex);
        mPlayMode = mode;
    });
    // The mode changes the played ranges, so the playhead may now lie outside them. Loop mode has
    // no such effect and moves nothing.
    movePlayhead(std::nullopt);
}

qint64 KRTimeline::loopMode() const
{
    std::lock_guard lock(mMutex);
    return mLoopMode;
}

void KRTimeline::setLoopMode(qint64 mode)
{
    changeValueForKey(QStringLiteral("loopMode"), [&] {
        std::lock_guard lock(mMutex);
        mLoopMode = mode;
    });
}

// A null item, or one without a playable, gets an empty range but keeps its place, so that range
// indexes match item indexes.
QList<KRTimeline::Range> KRTimeline::rangesLocked() const
{
    QList<Range> ranges;
    ranges.reserve(mItems.size());
    std::uint64_t start = 0;
    for (const KRTimelineItemRef& item : mItems) {
        Range range;
        range.start = std::uint32_t(std::min<std::uint64_t>(start, KRFrameIndexNotFound - 1));
        const KRPlayable* playable = item ? item->playable().get() : nullptr;
        range.count = playable ? KRTimelineItem::frameCountOfPlayable(*playable) : 0;
        // Keeps real frame indexes below KRFrameIndexNotFound. The item that crosses the limit is
        // cut short, and later ones get no frames.
        if (range.start + std::uint64_t(range.count) >= KRFrameIndexNotFound)
            range.count = KRFrameIndexNotFound - 1 - range.start;
        if (range.count > 0) {
            range.first = 0;
            range.last = range.count - 1;
            if (mPlayMode == 1 && playable) {
                // A missing or negative point leaves that end of the item whole. For 100 frames,
                // in 10 and out 49 play 10 to 49, and in 50 with out 20 plays frame 50 alone. The
                // in point is settled first because it is the lower bound for the out point, and
                // std::clamp needs its bounds in order.
                const qint64 in = playable->inPoint.value_or(-1);
                const qint64 out = playable->outPointInclusive.value_or(-1);
                if (in >= 0)
                    range.first = std::uint32_t(std::min<qint64>(in, range.last));
                if (out >= 0)
                    range.last = std::uint32_t(std::clamp<qint64>(out, range.first, range.last));
            }
        }
        ranges.append(range);
        start += range.count;
    }
    return ranges;
}

// Relies on the ascending selection: the first range that ends at or after the frame decides. With
// played ranges 0 to 9 and 20 to 29, frame 5 stays, 15 becomes 20 and 35 becomes 29. Gives
// KRFrameIndexNotFound when no selected item has frames.
std::uint32_t KRTimeline::clampedLocked(std::uint32_t frame, const QList<Range>& ranges) const
{
    std::uint32_t lastFrame = KRFrameIndexNotFound;
    for (int index : mSelection) {
        const Range& range = ranges.at(index);
        if (range.count == 0)
            continue;
        const std::uint32_t first = range.start + range.first;
        const std::uint32_t last = range.start + range.last;
        if (frame <= last)
            return std::max(frame, first);
        lastFrame = last;
    }
    return lastFrame;
}

// The caller that finds mAnnouncing false drains the queue. Others return at once, perhaps before
// their move is applied, so playhead() may still give the old frame right after a setter.
void KRTimeline::movePlayhead(std::optional<std::uint32_t> frame)
{
    {
        std::lock_guard lock(mMutex);
        mPendingMoves.append(frame);
        // The thread announcing now (this one, from inside an observer, or another) applies it
        // after the changes before it.
        if (mAnnouncing)
            return;
        mAnnouncing = true;
    }
    for (;;) {
        std::optional<std::uint32_t> next;
        {
            std::lock_guard lock(mMutex);
            if (mPendingMoves.isEmpty()) {
                // Cleared under the same lock as the emptiness test. Otherwise a move appended in
                // between would count on a thread that is about to leave, and would stay in the
                // queue.
                mAnnouncing = false;
                return;
            }
            next = mPendingMoves.takeFirst();
        }
        applyPlayheadMove(next);
    }
}

// Works out the new playhead and item under one lock, then stores each in a change of its own.
// Only the draining thread gets here, so neither value can change between comparison and store.
void KRTimeline::applyPlayheadMove(std::optional<std::uint32_t> move)
{
    std::uint32_t clamped;
    KRTimelineItemRef item;
    bool playheadChanged;
    bool itemChanged;
    {
        std::lock_guard lock(mMutex);
        const QList<Range> ranges = rangesLocked();
        const std::uint32_t frame = move.value_or(mPlayhead);
        // A playhead that had no frame (an empty selection) starts again at the beginning.
        clamped = clampedLocked(frame == KRFrameIndexNotFound ? 0 : frame, ranges);
        if (clamped != KRFrameIndexNotFound) {
            for (int i = 0; i < ranges.size(); ++i) {
                if (clamped >= ranges[i].start && clamped - ranges[i].start < ranges[i].count) {
                    item = mItems.at(i);
                    break;
                }
            }
        }
        playheadChanged = clamped != mPlayhead;
        // Compares pointers, so moving to another entry that holds the same item object is no
        // change.
        itemChanged = item != mItemAtPlayhead;
    }
    if (playheadChanged) {
        // Once this is stored, itemAtPlayhead() gives the previous item until the next block runs,
        // while indexOfItemAtPlayhead() already follows the new frame.
        changeValueForKey(kKRPlayhead, [&] {
            std::lock_guard lock(mMutex);
            mPlayhead = clamped;
        });
    }
    if (itemChanged) {
        changeValueForKey(kKRItemAtPlayhead, [&] {
            std::lock_guard lock(mMutex);
            mItemAtPlayhead = item;
        });
    }
}

std::uint32_t KRTimeline::playhead() const
{
    std::lock_guard lock(mMutex);
    return mPlayhead;
}

void KRTimeline::setPlayhead(std::uint32_t frame)
{
    movePlayhead(frame);
}

std::uint32_t KRTimeline::initialPlayhead() const
{
    std::lock_guard lock(mMutex);
    return mInitialPlayhead;
}

void KRTimeline::setInitialPlayhead(std::uint32_t frame)
{
    {
        std::lock_guard lock(mMutex);
        // Kept as given; only the playhead is clamped, so the two may differ.
        mInitialPlayhead = frame;
    }
    movePlayhead(frame);
}

KRTimelineItemRef KRTimeline::itemAtPlayhead() const
{
    std::lock_guard lock(mMutex);
    return mItemAtPlayhead;
}

std::uint32_t KRTimeline::indexOfItemAtPlayhead() const
{
    return indexOfItemAtFrameIndex(playhead());
}

std::uint32_t KRTimeline::itemRelativePlayhead() const
{
    return itemRelativeFrameIndexAtFrameIndex(playhead());
}

std::uint32_t KRTimeline::selectionRelativeIndexOfItemAtPlayhead() const
{
    return selectionRelativeIndexOfItemAtFrameIndex(playhead());
}

std::uint32_t KRTimeline::indexOfItemAtFrameIndex(std::uint32_t frame) const
{
    std::lock_guard lock(mMutex);
    if (frame == KRFrameIndexNotFound)
        return KRFrameIndexNotFound;
    const QList<Range> ranges = rangesLocked();
    for (int i = 0; i < ranges.size(); ++i) {
        // The first test keeps the unsigned subtraction from wrapping. An empty item never
        // matches: with counts 10, 0 and 5, frame 10 belongs to index 2.
        if (frame >= ranges[i].start && frame - ranges[i].start < ranges[i].count)
            return std::uint32_t(i);
    }
    return KRFrameIndexNotFound;
}

std::uint32_t KRTimeline::itemRelativeFrameIndexAtFrameIndex(std::uint32_t frame) const
{
    const std::uint32_t index = indexOfItemAtFrameIndex(frame);
    if (index == KRFrameIndexNotFound)
        return KRFrameIndexNotFound;
    // Locked only now, as indexOfItemAtFrameIndex takes the mutex itself. The index stays valid in
    // between because items are only appended.
    std::lock_guard lock(mMutex);
    return frame - rangesLocked().at(int(index)).start;
}

std::uint32_t KRTimeline::selectionRelativeIndexOfItemAtFrameIndex(std::uint32_t frame) const
{
    const std::uint32_t index = indexOfItemAtFrameIndex(frame);
    if (index == KRFrameIndexNotFound)
        return KRFrameIndexNotFound;
    std::lock_guard lock(mMutex);
    const qsizetype position = mSelection.indexOf(int(index));
    return position < 0 ? KRFrameIndexNotFound : std::uint32_t(position);
}

std::uint32_t KRTimeline::frameIndexForItemRelativeFrameIndex(std::uint32_t frame, std::uint32_t selectedIndex) const
{
    std::lock_guard lock(mMutex);
    if (selectedIndex >= std::uint32_t(mSelection.size()))
        return KRFrameIndexNotFound;
    const Range range = rangesLocked().at(mSelection.at(int(selectedIndex)));
    // Counts from the item's start, not its in point, and accepts frames outside the played range.
    // An item with start 100 and count 50 maps 49 to 149 and refuses 50.
    return frame < range.count ? range.start + frame : KRFrameIndexNotFound;
}

std::uint32_t KRTimeline::firstFrameOfSelectedItemAtIndex(std::uint32_t selectedIndex) const
{
    std::lock_guard lock(mMutex);
    if (selectedIndex >= std::uint32_t(mSelection.size()))
        return KRFrameIndexNotFound;
    const Range range = rangesLocked().at(mSelection.at(int(selectedIndex)));
    return range.count ? range.start + range.first : KRFrameIndexNotFound;
}

std::uint32_t KRTimeline::lastFrameOfSelectedItemAtIndex(std::uint32_t selectedIndex) const
{
    std::lock_guard lock(mMutex);
    if (selectedIndex >= std::uint32_t(mSelection.size()))
        return KRFrameIndexNotFound;
    const Range range = rangesLocked().at(mSelection.at(int(selectedIndex)));
    return range.count ? range.start + range.last : KRFrameIndexNotFound;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> KRTimeline::selectedFrameRanges() const
{
    std::lock_guard lock(mMutex);
    const QList<Range> ranges = rangesLocked();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> selected;
    selected.reserve(size_t(mSelection.size()));
    for (int index : mSelection) {
        const Range& range = ranges.at(index);
        // Items without frames keep an entry, so that positions here match the selectedIndex of
        // the other methods.
        selected.emplace_back(range.count ? range.start + range.first : KRFrameIndexNotFound,
                              range.count ? range.start + range.last : KRFrameIndexNotFound);
    }
    return selected;
}

std::uint32_t KRTimeline::frameIndexOfFirstFrameInSelection() const
{
    std::lock_guard lock(mMutex);
    const QList<Range> ranges = rangesLocked();
    for (int index : mSelection) {
        if (ranges[index].count)
            return ranges[index].start + ranges[index].first;
    }
    return KRFrameIndexNotFound;
}

std::uint32_t KRTimeline::frameIndexOfLastFrameInSelection() const
{
    std::lock_guard lock(mMutex);
    const QList<Range> ranges = rangesLocked();
    // Runs backwards, so that empty items at the end of the selection are passed over.
    for (auto it = mSelection.crbegin(); it != mSelection.crend(); ++it) {
        if (ranges[*it].count)
            return ranges[*it].start + ranges[*it].last;
    }
    return KRFrameIndexNotFound;
}

std::uint32_t KRTimeline::numberOfFramesInSelection() const
{
    std::lock_guard lock(mMutex);
    const QList<Range> ranges = rangesLocked();
    std::uint64_t frames = 0;
    for (int index : mSelection) {
        // Both ends are played, so 10 to 49 counts 40. The sum fits 32 bits because rangesLocked
        // bounds the whole axis and selected items don't overlap.
        if (ranges[index].count)
            frames += ranges[index].last - ranges[index].first + 1;
    }
    return std::uint32_t(frames);
}

QVariant KRTimeline::valueForKey(const QString& key) const
{
    if (key == kKRPlayhead)
        return QVariant(uint(playhead()));
    if (key == kKRItemAtPlayhead)
        return QVariant::fromValue(KPObjectRef(itemAtPlayhead()));
    if (key == QLatin1String("playMode"))
        return playMode();
    if (key == QLatin1String("loopMode"))
        return loopMode();
    return KPObject::valueForKey(key);
}

void KRTimeline::setValueForKey(const QVariant& value, const QString& key)
{
    // toUInt gives 0 for a value it can't convert, which moves the playhead to the first played
    // frame of the selection.
    if (key == kKRPlayhead)
        setPlayhead(std::uint32_t(value.toUInt()));
    else if (key == QLatin1String("playMode"))
        setPlayMode(value.toLongLong());
    else if (key == QLatin1String("loopMode"))
        setLoopMode(value.toLongLong());
    else
        KPObject::setValueForKey(value, key);
}
