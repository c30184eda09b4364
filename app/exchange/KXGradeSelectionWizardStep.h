#pragma once

#include "app/wizards/KXOutlineWizardStepController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

#include <vector>

class KXGradeBinPlaceholder;
class KXGradePlaceholder;

// The first step of the ALEXA look export (layout "KXGradeSelectionView"): every grade bin of the
// project, nested ones too, as a group row without check box, its grades below it with check
// boxes, bins and grades in case-insensitive name order. Output "grades": the ticked grades in
// displayed order; it proceeds only with one at least. Main thread.
class KXGradeSelectionWizardStep : public KXOutlineWizardStepController
{
    KP_OBJECT(KXGradeSelectionWizardStep)

public:
    static inline const QString gradesKey = QStringLiteral("grades");
    static constexpr int binRowHeight = 20;
    static constexpr int gradeRowHeight = 48;

    // Null when the layout cannot be loaded. The tree is built once, from the project.
    static std::shared_ptr<KXGradeSelectionWizardStep> create(const KXFolderRef& project);
    KXGradeSelectionWizardStep();
    ~KXGradeSelectionWizardStep() override;

    void reloadPlaceholders();
    void updateOutput() override;
    std::optional<QStringList> hideableColumnIdentifiers() const override
    {
        return QStringList{QStringLiteral("name"), QStringLiteral("creationDate")};
    }
    QString nothingFoundPlaceholderString() const override { return QStringLiteral("No grades found"); }

    QList<std::shared_ptr<KXGradeBinPlaceholder>> binRows() const { return mBins; }
    QList<KXGradeRef> selectedGrades() const;

private:
    KXFolderRef mProject;
    QList<std::shared_ptr<KXGradeBinPlaceholder>> mBins;
    std::vector<KPKeyValueObservation> mObservations;
};
