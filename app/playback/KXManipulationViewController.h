#pragma once

#include "app/playback/KXDisplaySettingsController.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QPointer>
#include <memory>

class KIRackViewController;
class KPTimer;
class KXGradeEditorManager;
class KXNotGradeableHUDContentController;
class KXNotGradeableHUDWindowController;
class KXSelectionController;
struct KPNotification;

// The colour tab's controller, serving the Prepare and the Color main views; a process-wide
// singleton made on first call on the main thread. Its view shows the browser with the player
// on top and, below it, the one-slot grading rack in which the grade editor manager shows the
// editor of the current version's grade; over the rack the not-gradeable HUD says why the
// current version cannot be graded. It is the display settings' delegate: every display-aid
// change refilters the player.
class KXManipulationViewController : public KXCenterTabController, public KXDisplaySettingsControllerDelegate
{
    KP_OBJECT(KXManipulationViewController)
    struct SingletonTag
    {
    };

public:
    static constexpr double kOrderOutDelay = 0.1;

    static KXManipulationViewController& sharedController();
    explicit KXManipulationViewController(SingletonTag);
    ~KXManipulationViewController() override;

    // The view and its toolbar view are made when the view is first shown, with the HUD.
    void viewDidLoad() override;
    // On the first showing of Prepare or Color: the editor manager over the rack, given the
    // grade controller's proxy, and the refilter on every applied grade edit.
    void initialize() override;
    void viewWillBecomeActive(const QVariant& sender) override;
    void viewWillBecomeInactive(const QVariant& sender) override;
    bool isShown() const { return mShown; }

    // The selection whose current version it follows: the shared one unless set (null: the
    // shared one again).
    void setSelectionController(std::shared_ptr<KXSelectionController> selection);

    QWidget* rackContainerView() const { return mRackContainer; }
    QWidget* playbackTargetView() const { return mPlaybackTarget; }
    // The grading controls, disabled while the current version cannot be graded.
    QWidget* gradingRackView() const { return mRack; }
    const std::shared_ptr<KIRackViewController>& rackViewController() const { return mRackController; }
    const std::shared_ptr<KXGradeEditorManager>& gradeEditorManager() const { return mEditorManager; }
    KXNotGradeableHUDWindowController* notGradeableHUD() const { return mHUD.get(); }
    KXNotGradeableHUDContentController* notGradeableHUDContent() const { return mHUDContent.get(); }
    std::shared_ptr<KPTimer> pendingOrderOut() const { return mOrderOut; }

    // The current version or its grade changed: the editor gets the new proxy, the controls are
    // enabled and the HUD goes 0.1 s later, unless the version cannot be graded while the tab
    // is shown: then the controls are disabled and the HUD stays up with new texts. Whichever
    // of the two announcements comes last, the controls follow the version's gradeability.
    void currentVersionDidChange();
    // A clip edit ("keyPath" in the user info): new settings and thumbnails for "asa" and
    // "colorSpace" (which can change gradeability too), new settings and one thumbnail for
    // "processingInfo.anamorphic" and "processingInfo.flip" of a clip with an online resource.
    void rebuildThumbnails(const KPNotification& notification);
    // A grade edit was applied: the player refilters and the current version's thumbnail is
    // made again.
    void slotValuesHaveChanged();
    void didChangeDisplaySettings() override;
    void rebuildRack();
    void disableControls();

private:
    std::shared_ptr<KXSelectionController> selection() const;
    void observeSelection();
    void cancelOrderOut();
    void updateGradeProxy();
    void checkGradeability();

    QPointer<QWidget> mRackContainer;
    QPointer<QWidget> mPlaybackTarget;
    QPointer<QWidget> mRack;
    std::shared_ptr<KIRackViewController> mRackController;
    std::shared_ptr<KXGradeEditorManager> mEditorManager;
    std::unique_ptr<KXNotGradeableHUDContentController> mHUDContent;
    std::unique_ptr<KXNotGradeableHUDWindowController> mHUD;
    std::shared_ptr<KXSelectionController> mSelection;
    KPKeyValueObservation mVersionObservation;
    KPKeyValueObservation mGradeObservation;
    KPNotificationObservation mClipInfoObservation;
    KPNotificationObservation mSlotValuesObservation;
    std::shared_ptr<KPTimer> mOrderOut;
    bool mShown = false;
};
