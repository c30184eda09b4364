/*
 * Defines the two tabs of the summary panel as shared elements, created on first use and listed
 * after those of the base enumeration.
 */
#include "app/info/KXSummaryViewTab.h"

namespace {
const KUEnumElementRef& kxSummaryTabElement(int index)
{
    // The accessors return references into this static array; index must be 0 or 1, as it is not
    // checked.
    static const KUEnumElementRef elements[] = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("summaryView.tab.dw"), QStringLiteral("DW"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("summaryView.tab.dit"), QStringLiteral("DIT"), {}),
    };
    return elements[index];
}
} // namespace

std::vector<KUEnumElementRef> KXSummaryViewTab::elements() const
{
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.push_back(dataTab());
    all.push_back(clipTab());
    return all;
}

const KUEnumElementRef& KXSummaryViewTab::dataTab()
{
    return kxSummaryTabElement(0);
}

const KUEnumElementRef& KXSummaryViewTab::clipTab()
{
    return kxSummaryTabElement(1);
}
