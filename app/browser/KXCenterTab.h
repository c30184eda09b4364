#pragma once

#include "utilities/values/KUEnum.h"

// The centre browser's tabs, in order: "Statistics", "Table View", "Collection View" and
// "Player", whose identifiers name their tab-bar images ("mainBrowser_tabBar_statistics", …).
class KXCenterTab : public KUEnum
{
    KP_OBJECT(KXCenterTab)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override;
    // The four elements, the same objects every time.
    static const std::vector<KUEnumElementRef>& centerTabElements();
};
