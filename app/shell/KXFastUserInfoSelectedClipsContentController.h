#pragma once

#include "app/shell/KXFastUserInfoSpecificContentController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

#include <functional>
#include <memory>

class KXSelectionController;

// The contents that edit one user-information value of every selected clip at once (comment,
// rating, label): a change of the content's value is written into all selected clips, and the
// control follows the selection — the current clip's value for one clip, reset for several,
// unless the change comes from the current clip's own value (the content's write).
class KXFastUserInfoSelectedClipsContentController : public KXFastUserInfoSpecificContentController
{
    KP_OBJECT(KXFastUserInfoSelectedClipsContentController)

public:
    using KXFastUserInfoSpecificContentController::KXFastUserInfoSpecificContentController;
    ~KXFastUserInfoSelectedClipsContentController() override;

    // Refreshes the control from the selection; the key path of the change, or empty.
    void updateControlWithKeyPath(const QString& keyPath);

    // Writes into the clip of every selected video version inside one unnamed transaction of
    // the first one's context; nothing without selected versions.
    static void writeSelectedClips(const std::function<void(KXVideoClip&)>& write);

protected:
    // Observes the value key, the selection's "selectedVideoVersions" and the current clip's key
    // path, then refreshes the control once.
    void observeSelection(const QString& valueKey, const QString& currentClipKeyPath);
    void stopObserving();
    std::shared_ptr<KXSelectionController> selection() const { return mSelection; }
    KXVideoClipRef currentClip() const;

    virtual void writeValueIntoSelectedClips() = 0;
    virtual void resetControl() = 0;
    virtual void showValueOfClip(const KXVideoClip& clip) = 0;

private:
    std::shared_ptr<KXSelectionController> mSelection;
    QString mCurrentClipKeyPath;
    KPKeyValueObservation mValueObservation;
    KPKeyValueObservation mSelectedObservation;
    KPKeyValueObservation mCurrentObservation;
};
