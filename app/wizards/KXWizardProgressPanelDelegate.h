#pragma once

class KXWizardProgressPanelController;

// Told by the progress panel, on the main thread, once every operation it follows has ended.
class KXWizardProgressPanelDelegate
{
public:
    virtual ~KXWizardProgressPanelDelegate() = default;
    // The panel, or none when the wizard had no operations.
    virtual void modalProgressPanelControllerDidFinish(KXWizardProgressPanelController* panel) = 0;
};
