#pragma once

#include "app/wizards/KXWizardViewController.h"
#include "platform/ui/KPPreviewPanel.h"
#include "platform/ui/KPWindowController.h"

#include <memory>

// The wizard in a floating panel (layout "KXWizardPanel"), application-modal while it is up.
// Showing returns at once; the panel's close ends the wizard (cleanupWizzard). It lends the
// current step to the preview panel when the step is a preview data source.
class KXWizardPanelController : public KXWizardViewController, public KPWindowDelegate, public KPPreviewPanelController
{
    KP_OBJECT(KXWizardPanelController)

public:
    static std::shared_ptr<KXWizardPanelController> create();
    KXWizardPanelController();
    ~KXWizardPanelController() override;

    bool acceptsPreviewPanelControl(KPPreviewPanel& panel) override;
    void beginPreviewPanelControl(KPPreviewPanel& panel) override;
    void endPreviewPanelControl(KPPreviewPanel& panel) override;

    void updateView() override;
    void finish() override;
    void marbelizePanel();
    void modalizePanel();
    void showPanel(QObject* sender);
    virtual void showPanel();
    virtual void hidePanel();

    bool windowShouldClose(QWidget* window) override;
    void windowWillClose(QWidget* window) override;

    QWidget* panel() const;
    // The layout's window; owned from now on.
    void setPanel(QWidget* panel);

    bool initialize() override;

protected:
    // The panel has closed: the wizard is open no longer, unless the shell waits for more.
    virtual void panelDidClose();

private:
    std::unique_ptr<KPWindowController> mPanelWindowController;
};
