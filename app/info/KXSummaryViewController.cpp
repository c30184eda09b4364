/*
 * Defines the choices for the summary pane's place and for its tabs, and builds the pane as an
 * empty themed widget of fixed height. Each choice lives in a function-local static array, so the
 * named accessors and elements() refer to the same shared elements.
 */
#include "app/info/KXSummaryViewController.h"

#include "app/shell/KXEmptyPane.h"

#include <QWidget>

namespace {
const KUEnumElementRef& kxSummaryPositionElement(int index)
{
    // Built on the first call and kept until the program ends, which is why references to the
    // entries may be returned. The index is not checked and must be 0 or 1.
    static const KUEnumElementRef elements[] = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.summaryView.position.upperLeft"),
                                            QStringLiteral("Upper Left"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.summaryView.position.upperRight"),
                                            QStringLiteral("Upper Right"), {}),
    };
    return elements[index];
}
} // namespace

std::vector<KUEnumElementRef> KXSummaryViewPosition::elements() const
{
    // The base's elements come first, then these two in array order.
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.push_back(kxSummaryPositionElement(0));
    all.push_back(kxSummaryPositionElement(1));
    return all;
}

const KUEnumElementRef& KXSummaryViewPosition::upperLeft()
{
    return kxSummaryPositionElement(0);
}

const KUEnumElementRef& KXSummaryViewPosition::upperRight()
{
    return kxSummaryPositionElement(1);
}

namespace {
const KUEnumElementRef& kxSummaryTabElement(int index)
{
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
    all.push_back(dataWrangler());
    all.push_back(imageTechnician());
    return all;
}

const KUEnumElementRef& KXSummaryViewTab::dataWrangler()
{
    return kxSummaryTabElement(0);
}

const KUEnumElementRef& KXSummaryViewTab::imageTechnician()
{
    return kxSummaryTabElement(1);
}

KXSummaryViewController::KXSummaryViewController()
{
    // Made here instead of through a registered layout, so the controller has its view as soon as
    // it is constructed.
    QWidget* pane = kxEmptyThemedPane(QStringLiteral("summaryView"), QStringLiteral("Summary"));
    pane->setFixedHeight(kHeight);
    setView(pane);
    setRetainedView(pane);
}
