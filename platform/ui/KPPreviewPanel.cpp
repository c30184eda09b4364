#include "platform/ui/KPPreviewPanel.h"

#include "platform/ui/KPApplication.h"
#include "platform/ui/KPResponder.h"

KPPreviewPanel& KPPreviewPanel::sharedPreviewPanel()
{
    static KPPreviewPanel panel;
    return panel;
}

void KPPreviewPanel::updateController()
{
    updateControllerAmong(KPApplication::shared().responderChain());
}

void KPPreviewPanel::updateControllerAmong(const QList<KPResponder*>& responders)
{
    KPPreviewPanelController* found = nullptr;
    for (KPResponder* responder : responders) {
        auto* controller = dynamic_cast<KPPreviewPanelController*>(responder);
        if (controller && controller->acceptsPreviewPanelControl(*this)) {
            found = controller;
            break;
        }
    }
    // The same controller begins again: what it lends may have changed (another step is shown).
    if (KPPreviewPanelController* old = mController) {
        mController = nullptr;
        old->endPreviewPanelControl(*this);
    }
    mController = found;
    if (found)
        found->beginPreviewPanelControl(*this);
}

void KPPreviewPanel::controllerWillGoAway(KPPreviewPanelController* controller)
{
    if (!controller || controller != mController)
        return;
    mController = nullptr;
    controller->endPreviewPanelControl(*this);
}
