#pragma once

#include "shared/shell/KXMainAbstractViewController.h"
#include "utilities/values/KUEnum.h"

// Which sidebar carries the summary pane: upper left (the default) or upper right.
class KXSummaryViewPosition : public KUEnum
{
    KP_OBJECT(KXSummaryViewPosition)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return upperLeft(); }
    static const KUEnumElementRef& upperLeft();
    static const KUEnumElementRef& upperRight();
};

// The summary pane's tabs: DW (the default) and DIT.
class KXSummaryViewTab : public KUEnum
{
    KP_OBJECT(KXSummaryViewTab)
public:
    std::vector<KUEnumElementRef> elements() const override;
    KUEnumElementRef defaultElement() const override { return dataWrangler(); }
    static const KUEnumElementRef& dataWrangler();
    static const KUEnumElementRef& imageTechnician();
};

inline const QString KXSummaryViewPositionDefaultsKey = QStringLiteral("com.korvane.summaryView.position");

// The summary pane above a sidebar, 150 high (its figures come with the information panels).
class KXSummaryViewController : public KXMainAbstractViewController
{
    KP_OBJECT(KXSummaryViewController)
public:
    static constexpr int kHeight = 150;
    KXSummaryViewController();
    // Switches the pane's figures (they come with the information panels).
    KXSummaryViewTab& tab() const { return *mTab; }

private:
    std::shared_ptr<KXSummaryViewTab> mTab = KUEnum::create<KXSummaryViewTab>();
};
