#include "app/browser/KXCenterTab.h"

namespace {
const KUEnumElementRef& kxCenterTabElement(int index)
{
    static const KUEnumElementRef elements[] = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_statistics"), QStringLiteral("Statistics"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_table"), QStringLiteral("Table View"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_collection"),
                                            QStringLiteral("Collection View"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_player"), QStringLiteral("Player"), {}),
    };
    return elements[index];
}
} // namespace

std::vector<KUEnumElementRef> KXCenterTab::elements() const
{
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    for (int index = 0; index < 4; ++index)
        all.push_back(kxCenterTabElement(index));
    return all;
}

const KUEnumElementRef& KXCenterTab::statistics()
{
    return kxCenterTabElement(0);
}

const KUEnumElementRef& KXCenterTab::tableView()
{
    return kxCenterTabElement(1);
}

const KUEnumElementRef& KXCenterTab::collectionView()
{
    return kxCenterTabElement(2);
}

const KUEnumElementRef& KXCenterTab::player()
{
    return kxCenterTabElement(3);
}
