#pragma once

#include "utilities/values/KUEnum.h"

// The centre browser's four tabs, in the order of its tab indexes (0 statistics, 1 table,
// 2 collection, 3 player); the default is the collection. The volumes pane and the activity
// view build their tab bars from these elements.
class KXCenterTab : public KUEnum
{
    KP_OBJECT(KXCenterTab)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return collectionView(); }
    static const KUEnumElementRef& statistics();
    static const KUEnumElementRef& tableView();
    static const KUEnumElementRef& collectionView();
    static const KUEnumElementRef& player();
};
