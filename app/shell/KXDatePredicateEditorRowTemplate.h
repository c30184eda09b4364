#pragma once

#include "platform/ui/KPPredicateEditorRowTemplate.h"

class QComboBox;
class QDateTimeEdit;

// The date row of the smart-folder editor: a date key path, is/before/after, and a relative day
// of KXSimpleDatePickerValue or, for "Specific date", a picked date. Relative days are stored as
// their identifiers with the operators 6 (is), 9 (before) and 8 (after), resolved when the
// folder is evaluated; a specific day with "is" as the range from its 00:00:00 to its 23:59:59
// in the local calendar.
class KXDatePredicateEditorRowTemplate : public KPPredicateEditorRowTemplate
{
    KP_OBJECT(KXDatePredicateEditorRowTemplate)

public:
    KXDatePredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions, KPAttributeType attributeType,
                                     KPComparisonPredicateModifier modifier, const QList<KPPredicateOperatorType>& operators,
                                     unsigned options);
    ~KXDatePredicateEditorRowTemplate() override;

    std::shared_ptr<KPPredicateEditorRowTemplate> copy() const override;

    // Shows the date picker exactly while "Specific date" is chosen.
    void update();
    QList<QWidget*> templateViews() override;
    double matchForPredicate(const KPPredicateRef& predicate) const override;
    // Keeps a comparison for the next preparation of the views; the base is not told.
    void setPredicate(const KPPredicateRef& predicate) override;
    KPPredicateRef predicate() const { return mComparisonPredicate; }
    KPPredicateRef predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const override;

    QComboBox* keyPathPopUpButton() const;
    QComboBox* matchingTypePopUpButton() const;
    QComboBox* simpleDatePickerPopUpButton() const;
    QDateTimeEdit* datePicker() const;
    std::shared_ptr<const KPComparisonPredicate> comparisonPredicate() const { return mComparisonPredicate; }

protected:
    KXDatePredicateEditorRowTemplate(const KXDatePredicateEditorRowTemplate& other);

private:
    void sharedInit();

    QPointer<QComboBox> mKeyPathPopUpButton;
    QPointer<QComboBox> mMatchingTypePopUpButton;
    QPointer<QComboBox> mSimpleDatePickerPopUpButton;
    QPointer<QDateTimeEdit> mDatePicker;
    std::shared_ptr<const KPComparisonPredicate> mComparisonPredicate;
    // Set at the end of the first preparation: later ones leave the picked date alone.
    bool mIsDatePickerDelegate = false;
};
