#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

// The colour tab's controller, serving the Prepare and the Color main views; a process-wide
// singleton made on first call on the main thread (its rack comes with the grading view).
class KXManipulationViewController : public KXCenterTabController
{
    KP_OBJECT(KXManipulationViewController)
    struct SingletonTag
    {
    };

public:
    static KXManipulationViewController& sharedController();
    explicit KXManipulationViewController(SingletonTag);

    // The view and its toolbar view are made when the view is first shown.
    void viewDidLoad() override;
};
