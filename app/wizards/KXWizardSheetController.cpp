/*
 * Runs the panel's wizard as a sheet attached to another window. mSheetShown decides who closes
 * the wizard: while it is set, the panel's own close leaves the wizard open, and sheetDidEnd()
 * does the cleanup. Cancelling on the first step and finishing both hide the panel first and then
 * end the sheet.
 */
#include "app/wizards/KXWizardSheetController.h"

#include "platform/ui/KPPresenter.h"

#include <QKeySequence>
#include <QPushButton>

std::shared_ptr<KXWizardSheetController> KXWizardSheetController::create()
{
    return createWizard<KXWizardSheetController>();
}

bool KXWizardSheetController::initialize()
{
    return KXWizardPanelController::initialize();
}

void KXWizardSheetController::showSheetModalForWindow(QWidget* window)
{
    sendBecomeActive();
    panel()->setWindowTitle(title());
    mSheetShown = true;
    setPanelOpen(true);
    // Weak, so that a sheet ending after the controller is gone does nothing.
    std::weak_ptr<KPObject> weak = shared_from_this();
    KPPresenter::shared().beginSheet(panel(), window, [weak](int returnCode) {
        if (auto strong = std::static_pointer_cast<KXWizardSheetController>(weak.lock()))
            strong->sheetDidEnd(returnCode);
    });
}

void KXWizardSheetController::sheetDidEnd(int returnCode)
{
    (void)returnCode;
    mSheetShown = false;
    cleanupWizzard();
    setPanelOpen(false);
}

void KXWizardSheetController::updateButtons()
{
    KXWizardPanelController::updateButtons();
    QPushButton* back = previousButton();
    if (!back)
        return;
    if (currentStepIndex() == 0) {
        back->setHidden(false);
        // The text is set before the shortcut, because setting a button's text replaces its
        // shortcut in Qt.
        back->setText(QStringLiteral("Cancel"));
        back->setShortcut(QKeySequence(Qt::Key_Escape));
    } else {
        back->setShortcut(QKeySequence());
    }
}

void KXWizardSheetController::previousStep(QObject* sender)
{
    // Read before the base moves. Going back from step 1 lands on step 0, and a later reading
    // would take that for a cancel.
    const bool onFirstStep = currentStepIndex() == 0;
    KXWizardPanelController::previousStep(sender);
    if (!onFirstStep)
        return;
    hidePanel();
    hideSheet();
}

void KXWizardSheetController::finish()
{
    KXWizardPanelController::finish();
    hideSheet();
}

void KXWizardSheetController::hideSheet()
{
    // Does nothing when the wizard was opened with showPanel(). The cancel code is used after a
    // finish too; sheetDidEnd() ignores it.
    if (mSheetShown)
        KPPresenter::shared().endSheet(panel(), KPModalResponseCancel);
}

void KXWizardSheetController::panelDidClose()
{
    // The sheet's end closes the wizard.
    if (!mSheetShown)
        setPanelOpen(false);
}
