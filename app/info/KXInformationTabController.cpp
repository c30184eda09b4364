#include "app/info/KXInformationTabController.h"

#include "app/info/KXClipInformationViewController.h"
#include "app/shell/KXEmptyPane.h"

namespace {
const KUEnumElementRef& kxInformationTabElement(int index)
{
    static const KUEnumElementRef elements[] = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.tab.information.clip"), QStringLiteral("Clip"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.tab.information.work"), QStringLiteral("Work"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.tab.information.volume"), QStringLiteral("Volume"), {}),
    };
    return elements[index];
}
} // namespace

std::vector<KUEnumElementRef> KXInformationViewTab::elements() const
{
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    for (int index = 0; index < 3; ++index)
        all.push_back(kxInformationTabElement(index));
    return all;
}

const KUEnumElementRef& KXInformationViewTab::clip()
{
    return kxInformationTabElement(0);
}

const KUEnumElementRef& KXInformationViewTab::work()
{
    return kxInformationTabElement(1);
}

const KUEnumElementRef& KXInformationViewTab::volume()
{
    return kxInformationTabElement(2);
}

KXInformationTabController::KXInformationTabController()
    : mTab(KUEnum::create<KXInformationViewTab>(KXInformationViewTabDefaultsKey)),
      mClipInformation(std::make_unique<KXClipInformationViewController>())
{
    setView(kxEmptyThemedPane(QStringLiteral("informationTab"), label()));
}

KXInformationTabController::~KXInformationTabController() = default;
