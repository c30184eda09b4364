#include "app/browser/KXCenterTab.h"

const std::vector<KUEnumElementRef>& KXCenterTab::centerTabElements()
{
    static const std::vector<KUEnumElementRef> elements = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_statistics"), QStringLiteral("Statistics"),
                                            qlonglong(0)),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_table"), QStringLiteral("Table View"),
                                            qlonglong(1)),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_collection"),
                                            QStringLiteral("Collection View"), qlonglong(2)),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_player"), QStringLiteral("Player"),
                                            qlonglong(3)),
    };
    return elements;
}

std::vector<KUEnumElementRef> KXCenterTab::elements() const
{
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.insert(all.end(), centerTabElements().begin(), centerTabElements().end());
    return all;
}

KUEnumElementRef KXCenterTab::defaultElement() const
{
    return centerTabElements()[1];
}
