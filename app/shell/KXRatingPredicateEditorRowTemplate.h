#pragma once

#include "platform/ui/KPPredicateEditorRowTemplate.h"

class KPLevelIndicator;

// The rating row of the smart-folder editor: the value is set with a five-star rating control
// (made for each row the editor copies the template for) and stored as a number.
class KXRatingPredicateEditorRowTemplate : public KPPredicateEditorRowTemplate
{
    KP_OBJECT(KXRatingPredicateEditorRowTemplate)

public:
    // The control's width in points.
    static constexpr int KXRatingControlWidth = 65;

    KXRatingPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions, KPAttributeType attributeType,
                                       KPComparisonPredicateModifier modifier,
                                       const QList<KPPredicateOperatorType>& operators, unsigned options);
    ~KXRatingPredicateEditorRowTemplate() override;

    // A copy with a rating control of its own, holding this template's rating.
    std::shared_ptr<KPPredicateEditorRowTemplate> copy() const override;
    QList<QWidget*> templateViews() override;
    void setPredicate(const KPPredicateRef& predicate) override;
    KPPredicateRef predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const override;

    KPLevelIndicator* levelIndicator() const;
    void setLevelIndicator(KPLevelIndicator* indicator);

protected:
    KXRatingPredicateEditorRowTemplate(const KXRatingPredicateEditorRowTemplate& other);

private:
    QPointer<KPLevelIndicator> mLevelIndicator;
};
