#pragma once

#include "app/wizards/KXWizardPanelController.h"

// The wizard as a window-modal sheet on a window. On its first step the back button reads
// "Cancel", answers Escape and ends the sheet.
class KXWizardSheetController : public KXWizardPanelController
{
    KP_OBJECT(KXWizardSheetController)

public:
    static std::shared_ptr<KXWizardSheetController> create();

    void showSheetModalForWindow(QWidget* window);
    void sheetDidEnd(int returnCode);
    void updateButtons() override;
    // The engine's step back; pressed on the first step it then ends the sheet.
    void previousStep(QObject* sender = nullptr) override;
    void finish() override;
    void hideSheet();
    bool isSheetShown() const { return mSheetShown; }

    bool initialize() override;

protected:
    void panelDidClose() override;

private:
    bool mSheetShown = false;
};
