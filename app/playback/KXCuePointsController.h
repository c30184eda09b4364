#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPObject.h"
#include "platform/ui/KPValueTransformer.h"

#include <QPointer>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <memory>

class KPArrayController;
class KPUndoManager;
class KXPlaybackViewProtocol;
class KXSelectionController;
class QObject;

// Frame 2147483647 stands for no frame in the player's and the cue points' dealings.
inline constexpr std::uint32_t KXNoFrameIndex = 2147483647u;

// The cue points of the current clip (the current video version's clip) and the edits the
// player's commands make on them, a process-wide singleton on the main thread. The list is
// arranged by frame position; it follows the current clip and its cue points by itself.
class KXCuePointsController : public KPObject
{
    KP_OBJECT(KXCuePointsController)

public:
    KXCuePointsController();
    ~KXCuePointsController() override;
    static KXCuePointsController& sharedController();

    // The selection (the shared one unless set) and the player (the shared player controller
    // unless set) it works on; null restores the default.
    void setSelectionController(std::shared_ptr<KXSelectionController> selection);
    void setPlayerProvider(std::function<KXPlaybackViewProtocol*()> provider);
    // What shows the clip's user information pane (the main tab controller's unless set).
    void setUserInfoShower(std::function<void()> shower);
    // The undo manager of the edits (the application's unless set).
    void setUndoManager(std::shared_ptr<KPUndoManager> manager);
    KPUndoManager& undoManager() const;

    KXVideoVersionRef currentVersion() const;
    KXVideoClipRef currentClip() const;
    std::shared_ptr<KPArrayController> cuePointsArrayController();
    // The list shown in the clip's user information pane: its "name" column is edited when a
    // cue point is added.
    QTableView* cuePointsTableView() const { return mTable; }
    void setCuePointsTableView(QTableView* table) { mTable = table; }
    // Makes the table the list: the columns "name" (editable), the position's timecode and
    // "gotoColumn" (the jump button, "GotoButton.png", "GotoButton_alt.png" while pressed).
    void installCuePointsTableView(QTableView* table);
    // The list again from the current clip, keeping the selected cue points that remain.
    void reloadCuePoints();
    // The arranged cue points by frame position.
    QList<KXCuePointRef> sortedCuePoints();

    // The player timeline's item-relative playhead (0 without a timeline).
    std::uint32_t currentFrameIndex() const;
    // The first cue point after the current frame, else the first one; null for none.
    KXCuePointRef nextCuePoint();
    // The last cue point at or before the current frame, else the first one; null for none.
    KXCuePointRef previousCuePoint();

    // A cue point at the player's item-relative playhead, in one transaction of the clip's
    // context without an undo entry; null without a current clip.
    KXCuePointRef createCuePointAtCurrentFrameIndex();
    // The menu's and the list's add: a cue point at the playhead, selected, its name being
    // edited, undoable as "Add Cue Point", and the user information pane shown.
    void addCuePointWithName();
    // Closes previousCuePoint at the current frame; nothing without cue points.
    void closePreviousCuePointWithCurrentFrameIndex();
    // A range ending at the frame when it lies after the cue point's start, else the cue point
    // moved to the frame with duration 0.
    void closeCuePoint(const KXCuePointRef& cuePoint, std::uint32_t frame);
    // Detaches the cue points selected in the list from the current clip, all of them undoable
    // by one "Remove Cue Point"; points no undo can bring back any more are deleted.
    void removeCuePoint(QObject* sender);
    // The list's jump button: the table's selected row's cue point becomes the selection and
    // the player moves to it (shown first unless the browser is in play mode).
    void jumpToCuePoint(QObject* sender);
    // Selects nextCuePoint and moves the player to it in the same way.
    void jumpToNextCuePoint();

    // The undo pair: each registers the other as its undo, then attaches or detaches.
    void addCuePointWithUndo(const KXCuePointRef& cuePoint, const KXVideoClipRef& clip);
    void deleteCuePointWithUndo(const KXCuePointRef& cuePoint, const KXVideoClipRef& clip);

private:
    struct Detached;
    void observeSelection();
    void followCurrentClip();
    void attach(const QList<KXCuePointRef>& points, const KXVideoClipRef& clip, const std::shared_ptr<Detached>& detached);
    void detach(const QList<KXCuePointRef>& points, const KXVideoClipRef& clip, const std::shared_ptr<Detached>& detached);
    void moveThePlayerTo(const KXCuePointRef& point);
    KXPlaybackViewProtocol* player() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::function<KXPlaybackViewProtocol*()> mPlayerProvider;
    std::function<void()> mUserInfoShower;
    std::shared_ptr<KPUndoManager> mUndo;
    std::shared_ptr<KPArrayController> mList;
    QPointer<QTableView> mTable;
    KPKeyValueObservation mVersionObservation;
    KPKeyValueObservation mCuePointsObservation;
    KPKeyValueObservation mTableSelectionObservation;
    bool mSyncingSelection = false;
    KXVideoClipRef mObservedClip;
    bool mObservingSelection = false;
};

// A cue point's position as the clip's timecode in white, else its decimal frame position.
class KXCuePointTimecodeTransformer : public KPValueTransformer
{
public:
    static const QString name;
    QVariant transformedValue(const QVariant& value) const override;
};
