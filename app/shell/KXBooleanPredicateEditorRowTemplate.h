#pragma once

#include "platform/ui/KPPredicateEditorRowTemplate.h"

// The menu values of a yes/no row, stored as the numbers 1 and 0.
inline const QString KXBooleanPredicateOnValue = QStringLiteral("com.korvane.flag.on");
inline const QString KXBooleanPredicateOffValue = QStringLiteral("com.korvane.flag.off");

// A yes/no row of the smart-folder editor: "<key path> == 1" shows as on, "== 0" as off, and the
// row stores the number, never the menu value.
class KXBooleanPredicateEditorRowTemplate : public KPPredicateEditorRowTemplate
{
    KP_OBJECT(KXBooleanPredicateEditorRowTemplate)

public:
    // Equal to, with the two menu values on the right.
    explicit KXBooleanPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions);

    std::shared_ptr<KPPredicateEditorRowTemplate> copy() const override;
    double matchForPredicate(const KPPredicateRef& predicate) const override;
    void setPredicate(const KPPredicateRef& predicate) override;
    KPPredicateRef predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const override;

protected:
    KXBooleanPredicateEditorRowTemplate(const KXBooleanPredicateEditorRowTemplate& other) = default;
};
