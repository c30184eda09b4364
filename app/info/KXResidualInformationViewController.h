#pragma once

#include "platform/ui/KPViewController.h"

#include <memory>

class KXResidualSwitchViewController;

// The General pane for a current file that is not a video clip; its layout says what it shows.
class KXResidualInformationViewController : public KPViewController
{
    KP_OBJECT(KXResidualInformationViewController)
public:
    KXResidualInformationViewController();
    ~KXResidualInformationViewController() override;
    // The switch its layout holds, made with the layout.
    std::unique_ptr<KXResidualSwitchViewController> residualSwitchViewController;
};
