#pragma once

#include "platform/ui/KPViewController.h"

// The General pane for a current file that is not a video clip; its layout says what it shows.
class KXResidualInformationViewController : public KPViewController
{
    KP_OBJECT(KXResidualInformationViewController)
public:
    KXResidualInformationViewController();
};
