#include "app/info/KXSummaryViewController.h"

#include "app/info/KXClipSummaryController.h"
#include "app/info/KXClipSummaryViewController.h"
#include "app/info/KXDataSummaryController.h"
#include "app/info/KXDataSummaryViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "app/shell/KXShellImages.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPViewAnimation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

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

const KPLayoutRegistration kKXSummaryViewLayout("KXSummaryView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXSummaryViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXSummaryView"));
    view->setFixedHeight(KXSummaryViewController::kHeight);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    auto* tabBar = new KPTabBar(view);
    tabBar->setObjectName(QStringLiteral("summaryViewTabBar"));
    bar->addWidget(tabBar, 1);
    auto* limit = new QToolButton(view);
    limit->setObjectName(QStringLiteral("limitToInOutPointsButton"));
    limit->setAutoRaise(true);
    limit->setIconSize(QSize(24, 16));
    limit->setToolTip(QStringLiteral("Limit to In and Out Points"));
    QObject::connect(limit, &QToolButton::clicked, [controller] { controller->toggleLimitToInOutPoints(); });
    bar->addWidget(limit);
    layout->addLayout(bar);
    auto* container = new QWidget(view);
    container->setObjectName(QStringLiteral("summaryContainerView"));
    layout->addWidget(container, 1);
    controller->outlets() = {container, tabBar, limit};
    return view;
});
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

void KXSummaryViewController::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{KXSummaryViewLimitDefaultsKey, false}});
}

KXSummaryViewController::KXSummaryViewController(std::shared_ptr<KXSelectionController> selection)
    : KXMainAbstractViewController(QStringLiteral("KXSummaryView")),
      mClipSummary(std::make_unique<KXClipSummaryViewController>(selection)),
      mDataSummary(std::make_unique<KXDataSummaryViewController>(selection)),
      mTab(KUEnum::create<KXSummaryViewTab>(KXSummaryViewTabDefaultsKey)), mPreviousTab(KUEnum::create<KXSummaryViewTab>())
{
    registerDefaults();
    mTabObservation =
        kpObserve(mTab.get(), QStringLiteral("selectedElement"), 0, [this](auto&&...) { selectedTabDidChange(); });
    mPreviousTab->setSelectedElement(mTab->selectedElement());
}

KXSummaryViewController::~KXSummaryViewController()
{
    mTabObservation = KPKeyValueObservation();
    if (mTransition)
        mTransition->stop();
}

void KXSummaryViewController::awakeFromNib()
{
    if (mAwake || !mOutlets.containerView)
        return;
    mAwake = true;
    if (QWidget* v = view())
        setRetainedView(v);
    updateView();
    if (mOutlets.tabBar) {
        QList<KPTabBarItem> items;
        int index = 0;
        for (const KUEnumElementRef& element : mTab->elements()) {
            const QString icon = element->identifier().replace(QLatin1Char('.'), QLatin1Char('_'));
            items.append({QIcon(kxShellImageNamed(icon)), index++, element->name(), true});
        }
        mOutlets.tabBar->setItems(items);
        mOutlets.tabBar->setDelegate(this);
        mOutlets.tabBar->setSelectedIndex(int(mTab->selectedIndex()));
    }
    loadUserDefaults();
}

void KXSummaryViewController::toggleLimitToInOutPoints()
{
    mLimitToInOutPoints = !mLimitToInOutPoints;
    KPUserDefaults::standardUserDefaults().setBool(mLimitToInOutPoints, KXSummaryViewLimitDefaultsKey);
    updateLimitToInOutPoints();
}

void KXSummaryViewController::loadUserDefaults()
{
    mLimitToInOutPoints = KPUserDefaults::standardUserDefaults().boolForKey(KXSummaryViewLimitDefaultsKey);
    updateLimitToInOutPoints();
}

void KXSummaryViewController::updateLimitToInOutPoints()
{
    mLimitImageName = mLimitToInOutPoints ? QStringLiteral("summaryView_inOut__on") : QStringLiteral("summaryView_inOut__off");
    if (mOutlets.limitToInOutPointsButton)
        mOutlets.limitToInOutPointsButton->setIcon(QIcon(kxShellImageNamed(mLimitImageName)));
    mDataSummary->dataSummaryController()->setRestrictToInOutPoints(mLimitToInOutPoints);
    mClipSummary->clipSummaryController()->setRestrictToInOutPoints(mLimitToInOutPoints);
}

void KXSummaryViewController::tabBarDidSelectItem(KPTabBar& tabBar, const KPTabBarItem&, int)
{
    mTab->setSelectedIndex(quint64(std::max(0, tabBar.selectedIndex())));
}

void KXSummaryViewController::selectedTabDidChange()
{
    updateView();
    mPreviousTab->setSelectedIndex(mTab->selectedIndex());
    if (mOutlets.tabBar)
        mOutlets.tabBar->setSelectedIndex(int(mTab->selectedIndex()));
}

void KXSummaryViewController::updateView()
{
    QWidget* container = mOutlets.containerView;
    if (!container)
        return;
    QWidget* current = mShownView;
    const quint64 previous = mPreviousTab->selectedIndex();
    const quint64 selected = mTab->selectedIndex();
    Transition transition = Transition::None;
    if (current && previous != selected)
        transition = previous < selected ? Transition::PushFromRight : Transition::PushFromLeft;
    const bool clip = mTab->selectedElement()->isEqual(*KXSummaryViewTab::clipTab());
    QWidget* next = clip ? mClipSummary->view() : mDataSummary->view();
    if (next == current)
        return;
    mLastTransition = transition;
    if (mTransition)
        mTransition->stop();
    // Both views fill the container's one cell; the layout sizes them with it.
    auto* cell = qobject_cast<QGridLayout*>(container->layout());
    if (!cell) {
        cell = new QGridLayout(container);
        cell->setContentsMargins(0, 0, 0, 0);
    }
    if (next->parentWidget() != container)
        cell->addWidget(next, 0, 0);
    const QRect bounds = container->rect();
    next->setGeometry(bounds);
    next->show();
    mShownView = next;
    if (!current || transition == Transition::None) {
        if (current)
            current->hide();
        return;
    }
    // The new view pushes the old one out towards the other side.
    const int shift = transition == Transition::PushFromRight ? bounds.width() : -bounds.width();
    auto push =
        KPViewAnimation::viewAnimation({{next, bounds.translated(shift, 0), bounds, KPViewAnimation::Effect::None},
                                        {current, bounds, bounds.translated(-shift, 0), KPViewAnimation::Effect::None}});
    push->setDuration(kTransitionDuration);
    push->setObserver([leaving = QPointer<QWidget>(current), this](KPAnimation&, bool ended) {
        if (ended && leaving && leaving != mShownView)
            leaving->hide();
    });
    mTransition = push;
    push->start();
}
