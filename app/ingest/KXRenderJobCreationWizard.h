#pragma once

#include "app/wizards/KXWizard.h"
#include "app/wizards/KXWizardStepController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

#include <memory>

class KXRenderConfigurationChooserViewController;
class KXRenderPresetChooserViewController;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;

// The transcode wizard's second step: the render configuration chooser (with its preset detail
// view and a "Presets…" sheet of the project's presets); its output holds the usable
// configurations and "renderJobShouldOverwrite", and it can proceed only with one of them.
class KXRenderJobOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXRenderJobOptionsWizardStep)
public:
    static inline const QString renderConfigurationsKey = QStringLiteral("renderConfigurations");
    static inline const QString shouldOverwriteKey = QStringLiteral("renderJobShouldOverwrite");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXRenderJobOptionsWizardStep> create(std::shared_ptr<KXSelectionController> selection = nullptr);
    KXRenderJobOptionsWizardStep();
    ~KXRenderJobOptionsWizardStep() override;

    std::shared_ptr<KXRenderConfigurationChooserViewController> configurationViewController() const
    {
        return mConfigurationViewController;
    }
    std::shared_ptr<KXRenderPresetChooserViewController> presetChooserViewController() const { return mPresetChooser; }
    void updateOutput();
    // The project's presets in a sheet on the step's window; the configurations' pop-ups follow
    // when it closes.
    void showPresets(QObject* sender = nullptr);

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void didBecomeActive() override;

private:
    bool initialize(std::shared_ptr<KXSelectionController> selection);

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXRenderConfigurationChooserViewController> mConfigurationViewController;
    std::shared_ptr<KXRenderPresetChooserViewController> mPresetChooser;
    KPKeyValueObservation mConfigurationsObservation;
};

// The transcode wizard: the folder's versions and their media files, then the render
// configurations; H.264 above 2048 x 1152 is refused; on finish one render job is registered
// and submitted.
class KXRenderJobCreationWizard : public KXWizard
{
    KP_OBJECT(KXRenderJobCreationWizard)
public:
    explicit KXRenderJobCreationWizard(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXRenderJobCreationWizard() override;

    void startWizard(QObject* sender = nullptr);
    bool prepareWizard();

    // The first configuration that breaks the H.264 limit (-1: none).
    static qsizetype indexOfUnsupportedConfiguration(const QList<KXRenderConfigurationRef>& configurations);

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    void wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index) override;
    bool wizardShouldFinish(KXWizardViewController& wizard) override;
    QList<std::shared_ptr<KPOperation>> modalOperations() override;
    void wizardWillClose(KXWizardViewController& wizard) override;

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXVideoResourceSelectionWizardStep> resourceSelectionWizardStep() const { return mResourceStep; }
    std::shared_ptr<KXRenderJobOptionsWizardStep> renderJobOptionsWizardStep() const { return mOptionsStep; }

private:
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXVideoResourceSelectionWizardStep> mResourceStep;
    std::shared_ptr<KXRenderJobOptionsWizardStep> mOptionsStep;
};
