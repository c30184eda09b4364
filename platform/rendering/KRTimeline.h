#pragma once

#include "platform/core/KPObject.h"
#include "platform/rendering/KRTimelineItem.h"

#include <QList>
#include <cstdint>
#include <utility>
#include <vector>
#include <mutex>
#include <optional>

// Items in order with a selection, a play mode and an observable playhead.
//
// Absolute frames run over every item's whole range in order: item i starts after the frames of
// the items before it. Play mode 0 plays each selected item whole; play mode 1 narrows each
// item to its in to out point (in −1: the first frame, out −1: the last). Playback and rendering
// visit the selected items in order over those ranges; the selection holds all items of a new
// timeline, and a replaced selection may hold none. Loop mode 2 loops, 0 does not.
//
// The playhead is kept on a frame of the selection's ranges and announced ("playhead") on the
// thread that sets it, the player's clock; "itemAtPlayhead" is announced there only when the
// item under the playhead changes. Observers must not block that thread for long. Changes are
// announced one at a time in the order they are made, and no setter waits for another thread's
// observers: a change made while another thread announces is queued, and that thread applies
// and announces it right after its own (a clock-thread observer may wait for the main thread
// while the main thread changes the selection).
// Frame answers are KRFrameIndexNotFound where there is no such frame.
class KRTimeline : public KPObject
{
    KP_OBJECT(KRTimeline)
public:
    KRTimeline() = default;
    explicit KRTimeline(const QList<KRTimelineItemRef>& items);
    static std::shared_ptr<KRTimeline> timelineWithTimelineItems(const QList<KRTimelineItemRef>& items);

    QList<KRTimelineItemRef> items() const;
    // Appends an item; it joins the selection when the selection held every item before.
    void addObjectToItems(const KRTimelineItemRef& item);

    // Ascending indexes of selected items; setting replaces the set (indexes out of range are
    // dropped) and moves the playhead into the new selection.
    QList<int> selectedItemsIndexes() const;
    void setSelectedItemsIndexes(const QList<int>& indexes);
    QList<KRTimelineItemRef> selectedItems() const;

    qint64 playMode() const;
    void setPlayMode(qint64 mode);
    qint64 loopMode() const;
    void setLoopMode(qint64 mode);

    std::uint32_t playhead() const;
    // Clamped into the selection: a frame between or before selected ranges moves to the next
    // range's first frame, one after them to the selection's last frame.
    void setPlayhead(std::uint32_t frame);
    std::uint32_t initialPlayhead() const;
    // Where the playhead starts (before playback begins): sets the playhead too.
    void setInitialPlayhead(std::uint32_t frame);

    KRTimelineItemRef itemAtPlayhead() const;
    std::uint32_t indexOfItemAtPlayhead() const;
    std::uint32_t itemRelativePlayhead() const;
    std::uint32_t selectionRelativeIndexOfItemAtPlayhead() const;

    // The item (among all) whose whole range holds the absolute frame, the frame relative to
    // that item's start, and that item's position among the selected items.
    std::uint32_t indexOfItemAtFrameIndex(std::uint32_t frame) const;
    std::uint32_t itemRelativeFrameIndexAtFrameIndex(std::uint32_t frame) const;
    std::uint32_t selectionRelativeIndexOfItemAtFrameIndex(std::uint32_t frame) const;
    // The absolute frame of a frame of the selected item at that position.
    std::uint32_t frameIndexForItemRelativeFrameIndex(std::uint32_t frame, std::uint32_t selectedIndex) const;

    std::uint32_t frameIndexOfFirstFrameInSelection() const;
    std::uint32_t frameIndexOfLastFrameInSelection() const;
    std::uint32_t firstFrameOfSelectedItemAtIndex(std::uint32_t selectedIndex) const;
    std::uint32_t lastFrameOfSelectedItemAtIndex(std::uint32_t selectedIndex) const;
    // The first and last played frames of every selected item in selection order, in one walk
    // (KRFrameIndexNotFound for both of an item without frames).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> selectedFrameRanges() const;
    std::uint32_t numberOfFramesInSelection() const;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    struct Range
    {
        std::uint32_t start = 0; // absolute first frame of the item's whole range
        std::uint32_t count = 0;
        std::uint32_t first = 0; // item-relative played range (count 0: none)
        std::uint32_t last = 0;
    };
    QList<Range> rangesLocked() const;
    std::uint32_t clampedLocked(std::uint32_t frame, const QList<Range>& ranges) const;
    // A frame to move to, or none: clamp the playhead as it is when the move is applied.
    void movePlayhead(std::optional<std::uint32_t> frame);
    void applyPlayheadMove(std::optional<std::uint32_t> frame);

    mutable std::mutex mMutex;
    // Playhead moves not yet applied, and whether a thread is applying and announcing them.
    QList<std::optional<std::uint32_t>> mPendingMoves;
    bool mAnnouncing = false;
    QList<KRTimelineItemRef> mItems;
    QList<int> mSelection;
    qint64 mPlayMode = 0;
    qint64 mLoopMode = 0;
    std::uint32_t mPlayhead = 0;
    std::uint32_t mInitialPlayhead = 0;
    KRTimelineItemRef mItemAtPlayhead;
};
