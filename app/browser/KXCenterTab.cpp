/*
 * Supplies the centre browser's tab elements from one shared list. Both the full list and the
 * default read it, so callers get the same objects either way.
 */
#include "app/browser/KXCenterTab.h"

const std::vector<KUEnumElementRef>& KXCenterTab::centerTabElements()
{
    static const std::vector<KUEnumElementRef> elements = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_statistics"), QStringLiteral("Statistics"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_table"), QStringLiteral("Table View"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_collection"),
                                            QStringLiteral("Collection View"), {}),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("mainBrowser_tabBar_player"), QStringLiteral("Player"), {}),
    };
    return elements;
}

std::vector<KUEnumElementRef> KXCenterTab::elements() const
{
    // The base class's elements come first, so positions here match those in centerTabElements()
    // only if the base has none.
    std::vector<KUEnumElementRef> all = KUEnum::elements();
    all.insert(all.end(), centerTabElements().begin(), centerTabElements().end());
    return all;
}

// Picks by position, so reordering the entries above changes the default.
KUEnumElementRef KXCenterTab::defaultElement() const
{
    // The collection, as the centre browser opens by default.
    return centerTabElements()[2];
}
