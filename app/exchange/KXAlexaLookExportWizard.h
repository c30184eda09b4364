#pragma once

#include "app/wizards/KXWizard.h"
#include "model/KXModelForward.h"

#include <memory>

class KXAlexaLookExportOptionsWizardStep;
class KXGradeSelectionWizardStep;
class KXSelectionController;
class KXWizardPanelController;
class QObject;

// Exports grades of the project's grade bins as ALEXA look files (into a chosen folder) and as
// Final Cut Pro X effect templates (into the look templates folder). Step 1 ticks the grades,
// step 2 chooses the folder and the outputs. Finishing writes grade after grade; the first that
// fails shows "Export failed" and keeps the wizard open, files of earlier grades staying. Started
// by the grade bins view's export action. Main thread.
class KXAlexaLookExportWizard : public KXWizard
{
    KP_OBJECT(KXAlexaLookExportWizard)

public:
    KXAlexaLookExportWizard();
    // Over that selection (tests); the shared selection controller's otherwise.
    explicit KXAlexaLookExportWizard(std::shared_ptr<KXSelectionController> selection);
    ~KXAlexaLookExportWizard() override;

    // What the grade bins view's export action calls: a new wizard over the shared selection,
    // started; the panel keeps it while it shows.
    static void startExportWizard(QObject* sender = nullptr);

    void startWizard(QObject* sender = nullptr);
    bool prepareWizard();

    bool respondsToWizardOperation(KXWizardDelegateOperation operation) const override;
    QString wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    QString wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step) override;
    bool wizardShouldFinish(KXWizardViewController& wizard) override;

    // The look file of the grade in the folder; false when something of that name is in the way
    // (kept without overwriting, always when it is a folder) or it cannot be written.
    bool writeGradeToFolderAtPath(const KXGradeRef& grade, const QString& folder, QString* error = nullptr) const;
    // The grade's effect template; false for a grade that is no ALEXA look grade.
    bool writeGradeAsFCPXFilterTemplate(const KXGradeRef& grade);
    // ASCII, "unnamed" for a name of nothing but blanks or "None", "/", ":", "\" and blanks made
    // "_", at most 25 characters, then ".xml".
    static QString alexaCompatibleLookFileNameFromString(const QString& name);
    // Installs the effect bundle when it is missing or old; nothing here installs one.
    void checkInstalledFxPlugs();

    std::shared_ptr<KXWizardPanelController> wizardPanelController() const { return mPanel; }
    std::shared_ptr<KXGradeSelectionWizardStep> gradeSelectionWizardStep() const { return mGradeStep; }
    std::shared_ptr<KXAlexaLookExportOptionsWizardStep> lookExportOptionsWizardStep() const { return mOptionsStep; }

private:
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KXWizardPanelController> mPanel;
    std::shared_ptr<KXGradeSelectionWizardStep> mGradeStep;
    std::shared_ptr<KXAlexaLookExportOptionsWizardStep> mOptionsStep;
};
