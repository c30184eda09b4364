#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <functional>
#include <memory>

class KPArrayController;
class KXPlaybackViewProtocol;
class KXSelectionController;
class QObject;

// The cue points of the current clip (the current video version's clip) and the edits the
// player's commands make on them, a process-wide singleton on the main thread. The list is
// sorted by frame position and refreshed whenever it is asked for.
class KXCuePointsController : public KPObject
{
    KP_OBJECT(KXCuePointsController)

public:
    static KXCuePointsController& sharedController();

    // The selection (the shared one unless set) and the player (the shared player controller
    // unless set) it works on; null restores the default.
    void setSelectionController(std::shared_ptr<KXSelectionController> selection);
    void setPlayerProvider(std::function<KXPlaybackViewProtocol*()> provider);

    KXVideoVersionRef currentVersion() const;
    KXVideoClipRef currentClip() const;
    std::shared_ptr<KPArrayController> cuePointsArrayController();
    // The list again from the current clip, keeping the selected cue points that remain.
    void reloadCuePoints();

    // A cue point at the player's item-relative playhead, in one transaction of the clip's
    // context without an undo entry; null without a current clip.
    KXCuePointRef createCuePointAtCurrentFrameIndex();
    // The last cue point at or before the current frame gets the duration up to that frame.
    void closePreviousCuePointWithCurrentFrameIndex();
    // Removes the cue points selected in the list from the current clip, undoable as
    // "Remove Cue Point"; the sender is ignored.
    void removeCuePoint(QObject* sender);
    // Selects the first cue point after the current frame and moves the player to it.
    void jumpToNextCuePoint();

private:
    std::int64_t currentFrameIndex() const;
    KXPlaybackViewProtocol* player() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::function<KXPlaybackViewProtocol*()> mPlayerProvider;
    std::shared_ptr<KPArrayController> mList;
};
