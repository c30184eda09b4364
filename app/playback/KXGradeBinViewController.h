#pragma once

#include "platform/core/KPObject.h"

#include <memory>

class KPTreeController;

// The grade bin browser of the current project: its tree controller's nodes are the project's
// grade bins and slots with their grades (KXGradeOutlinePlaceholder nodes).
class KXGradeBinViewController : public KPObject
{
    KP_OBJECT(KXGradeBinViewController)

public:
    KXGradeBinViewController();
    ~KXGradeBinViewController() override;

    KPTreeController& gradeBinTreeController() const { return *mTree; }

private:
    std::unique_ptr<KPTreeController> mTree;
};
