#pragma once

#include "utilities/values/KUEnum.h"

// The summary panel's tabs: "DW" (the data summary, the default) and "DIT" (the clip summary);
// their identifiers with "." as "_" name their tab-bar icons.
class KXSummaryViewTab : public KUEnum
{
    KP_OBJECT(KXSummaryViewTab)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return dataTab(); }
    static const KUEnumElementRef& dataTab();
    static const KUEnumElementRef& clipTab();
};

inline const QString KXSummaryViewTabDefaultsKey = QStringLiteral("summaryView.selectedTab");
