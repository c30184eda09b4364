#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QPointer>
#include <memory>

class KPTimer;
class KXNotGradeableHUDContentController;
class KXNotGradeableHUDWindowController;
class KXSelectionController;

// The colour tab's controller, serving the Prepare and the Color main views; a process-wide
// singleton made on first call on the main thread. Its view holds the grading rack in the rack
// container, over which the not-gradeable HUD says why the current version cannot be graded.
class KXManipulationViewController : public KXCenterTabController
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
    void viewWillBecomeActive(const QVariant& sender) override;
    void viewWillBecomeInactive(const QVariant& sender) override;
    bool isShown() const { return mShown; }

    // The selection whose current version it follows: the shared one unless set (null: the
    // shared one again).
    void setSelectionController(std::shared_ptr<KXSelectionController> selection);

    QWidget* rackContainerView() const { return mRackContainer; }
    // The grading controls, disabled while the current version cannot be graded.
    QWidget* gradingRackView() const { return mRack; }
    KXNotGradeableHUDWindowController* notGradeableHUD() const { return mHUD.get(); }
    KXNotGradeableHUDContentController* notGradeableHUDContent() const { return mHUDContent.get(); }
    std::shared_ptr<KPTimer> pendingOrderOut() const { return mOrderOut; }

    // The current version or its grade changed: the controls are enabled and the HUD goes
    // 0.1 s later, unless the version cannot be graded while the tab is shown: then the
    // controls are disabled and the HUD stays up with new texts.
    void currentVersionDidChange();

private:
    void observeSelection();
    void cancelOrderOut();

    QPointer<QWidget> mRackContainer;
    QPointer<QWidget> mRack;
    std::unique_ptr<KXNotGradeableHUDContentController> mHUDContent;
    std::unique_ptr<KXNotGradeableHUDWindowController> mHUD;
    std::shared_ptr<KXSelectionController> mSelection;
    KPKeyValueObservation mVersionObservation;
    KPKeyValueObservation mGradeObservation;
    std::shared_ptr<KPTimer> mOrderOut;
    bool mShown = false;
};
