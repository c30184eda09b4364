#pragma once

#include "platform/ui/KPPredicateEditorRowTemplate.h"

#include <QComboBox>
#include <QPointer>
#include <QStringList>

class KPUserDefaults;

// The smart-folder editor's label row: a clip's label index (0 to 7) equal to one of the eight
// labels, listed under the names the operator gave them ("label0" … "label7" in the user
// defaults), so that item i always stands for label i. The stored rule holds the index.
class KXLabelPredicateEditorRowTemplate : public KPPredicateEditorRowTemplate
{
    KP_OBJECT(KXLabelPredicateEditorRowTemplate)

public:
    explicit KXLabelPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions);

    std::shared_ptr<KPPredicateEditorRowTemplate> copy() const override;
    // The base's views with the labels' names in the third, the kept predicate's label selected.
    QList<QWidget*> templateViews() override;
    double matchForPredicate(const KPPredicateRef& predicate) const override;
    // Kept for the next templateViews(); anything but a comparison is ignored.
    void setPredicate(const KPPredicateRef& predicate) override;
    KPPredicateRef predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const override;

    void updateLabelKeys();
    void updatePopUpButtonItemTitles();
    QStringList labelKeys() const { return mLabelKeys; }
    QComboBox* labelTitelPopUpButton() const { return mPopUp; }
    KPPredicateRef comparisonPredicate() const { return mComparisonPredicate; }
    // The standard user defaults unless set.
    void setUserDefaults(KPUserDefaults* defaults) { mDefaults = defaults; }

protected:
    KXLabelPredicateEditorRowTemplate(const KXLabelPredicateEditorRowTemplate& other);

private:
    QPointer<QComboBox> mPopUp;
    QStringList mLabelKeys;
    KPPredicateRef mComparisonPredicate;
    KPUserDefaults* mDefaults = nullptr;
};
