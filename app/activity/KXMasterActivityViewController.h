#pragma once

#include "shared/shell/KXMainAbstractViewController.h"

// The Activity main view, a process-wide singleton made on first call on the main thread
// (its job lists come with the activity centre).
class KXMasterActivityViewController : public KXCenterTabController
{
    KP_OBJECT(KXMasterActivityViewController)
    struct SingletonTag
    {
    };

public:
    static KXMasterActivityViewController& sharedController();
    explicit KXMasterActivityViewController(SingletonTag);
};
