#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPTabBar.h"
#include "shared/shell/KXMainAbstractViewController.h"
#include "utilities/values/KUEnum.h"

#include <QPointer>
#include <memory>

class KPAnimation;
class KXClipSummaryViewController;
class KXDataSummaryViewController;
class KXSelectionController;
class KXSummaryViewTab;
class QAbstractButton;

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

inline const QString KXSummaryViewPositionDefaultsKey = QStringLiteral("com.korvane.summaryView.position");
inline const QString KXSummaryViewLimitDefaultsKey = QStringLiteral("summaryView.limitToInOutPoints");

// The summary panel, 150 high: a tab bar of "DW" (the data summary) and "DIT" (the clip
// summary) over the selected tab's view, which slides in from the side of its tab (0.3 s), and
// a button that limits durations to in and out points. The tab and the limit are remembered.
class KXSummaryViewController : public KXMainAbstractViewController, private KPTabBarDelegate
{
    KP_OBJECT(KXSummaryViewController)
public:
    static constexpr int kHeight = 150;
    static constexpr double kTransitionDuration = 0.3;
    enum class Transition { None, PushFromRight, PushFromLeft };

    // Over the shared selection controller, or a test's.
    explicit KXSummaryViewController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXSummaryViewController() override;
    static void registerDefaults();

    void viewDidLoad() override { awakeFromNib(); }
    void awakeFromNib();

    // Setting its selected element switches the shown view.
    KXSummaryViewTab& tab() const { return *mTab; }
    KXClipSummaryViewController* clipSummaryViewController() const { return mClipSummary.get(); }
    KXDataSummaryViewController* dataSummaryViewController() const { return mDataSummary.get(); }

    bool limitToInOutPoints() const { return mLimitToInOutPoints; }
    void toggleLimitToInOutPoints();
    void loadUserDefaults();
    void updateLimitToInOutPoints();
    // "summaryView_inOut__on" or "summaryView_inOut__off".
    QString limitButtonImageName() const { return mLimitImageName; }

    void updateView();
    // The view of the selected tab, and the transition of its last switch.
    QWidget* shownView() const { return mShownView; }
    Transition lastTransition() const { return mLastTransition; }

    // Filled by the layout.
    struct Outlets
    {
        QPointer<QWidget> containerView;
        QPointer<KPTabBar> tabBar;
        QPointer<QAbstractButton> limitToInOutPointsButton;
    };
    Outlets& outlets() { return mOutlets; }

private:
    void tabBarDidSelectItem(KPTabBar& tabBar, const KPTabBarItem& item, int index) override;
    void selectedTabDidChange();

    std::unique_ptr<KXClipSummaryViewController> mClipSummary;
    std::unique_ptr<KXDataSummaryViewController> mDataSummary;
    std::shared_ptr<KXSummaryViewTab> mTab;
    std::shared_ptr<KXSummaryViewTab> mPreviousTab;
    KPKeyValueObservation mTabObservation;
    std::shared_ptr<KPAnimation> mTransition;
    Outlets mOutlets;
    QPointer<QWidget> mShownView;
    QString mLimitImageName;
    Transition mLastTransition = Transition::None;
    bool mLimitToInOutPoints = false;
    bool mAwake = false;
};
