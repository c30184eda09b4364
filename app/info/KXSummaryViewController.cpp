#include "app/info/KXSummaryViewController.h"

#include "app/shell/KXEmptyPane.h"

#include <QWidget>

namespace {
const KUEnumElementRef& kxSummaryPositionElement(int index)
{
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

KXSummaryViewController::KXSummaryViewController()
{
    QWidget* pane = kxEmptyThemedPane(QStringLiteral("summaryView"), QStringLiteral("Summary"));
    pane->setFixedHeight(kHeight);
    setView(pane);
    setRetainedView(pane);
}
