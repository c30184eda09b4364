#pragma once

#include "app/shell/KXXandorackActionTarget.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

// Copies grades between clips: four slots of the current project take the current version's
// grade and paste it onto the selected versions, and the grade selected in the grade bin
// browser applies to the current, the selected or the current bin's versions. Every transfer
// stores a duplicate. Valid while the selected video versions are all gradeable, from their
// first change.
class KXActionTargetGrades : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetGrades)

public:
    KXActionTargetGrades();
    ~KXActionTargetGrades() override;

    // The grade items are answered without the key-window rule.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;

    void transferSelectedGradeToSlotAtIndex(quint64 index);
    void pasteGradeFromSlotAtIndex(quint64 index);
    void applyGradeToVersions(const QList<KXVideoVersionRef>& versions);
    bool gradeAtSlotIndex(quint64 index) const;
    bool canCopyGrade() const;
    bool gradeSelectedInGradeBin() const;

private:
    void checkValidity();
    // The grade of the grade bin browser's first selected object, when it is a grade node.
    static KXGradeRef selectedGradeInGradeBin(bool* isGrade = nullptr);

    KPKeyValueObservation mSelectionObservation;
};
