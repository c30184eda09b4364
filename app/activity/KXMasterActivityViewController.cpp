/*
 * Builds and runs the activity tab: a tab strip over a split view holding the work history, the
 * work queue and a collapsible detail pane. The registered layout function creates the widgets and
 * hands them to the controller through setLayoutOutlets(). awakeFromNib() then restores the pane
 * sizes, creates the two list controllers, places their views in the containers and fills the tab
 * bar. Later activation changes are passed on to both lists, and the split view's state is kept in
 * the user defaults.
 */
#include "app/activity/KXMasterActivityViewController.h"

#include "app/activity/KXWorkHistoryViewController.h"
#include "app/activity/KXWorkQueueViewController.h"
#include "app/browser/KXCenterTab.h"
#include "app/shell/KXEmptyPane.h"
#include "app/shell/KXShellImages.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPSplitView.h"
#include "platform/ui/KPTabBar.h"
#include "utilities/reporting/KUSystemInfo.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QWidget* kxActivityContainer(const QString& name)
{
    auto* container = new QWidget;
    container->setObjectName(name);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The split view's minimum sizes rule, not the lists' own.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    return container;
}

// The tab strip with the detail button beside it over the split view of the history, the queue
// and the collapsible detail pane.
QWidget* kxBuildMasterActivityView(KPResponder& owner)
{
    // The layout needs this controller to receive its widgets, so any other owner gets no view.
    auto* controller = dynamic_cast<KXMasterActivityViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("masterActivityView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    auto* tabBar = new KPTabBar;
    tabBar->setObjectName(QStringLiteral("activityTabBar"));
    strip->addWidget(tabBar, 1);
    auto* detailButton = new QToolButton;
    detailButton->setObjectName(QStringLiteral("detailViewButton"));
    detailButton->setText(QStringLiteral("Details"));
    detailButton->setAutoRaise(true);
    strip->addWidget(detailButton);
    layout->addLayout(strip);
    auto* split = new KPSplitView(Qt::Vertical);
    split->setObjectName(QStringLiteral("activitySplitView"));
    QWidget* history = kxActivityContainer(QStringLiteral("workHistoryViewContainer"));
    QWidget* queue = kxActivityContainer(QStringLiteral("workQueueViewContainer"));
    // The detail pane starts as an empty themed pane. It is the only one that may collapse, which
    // is what triggerDetailView() relies on.
    QWidget* detail = kxEmptyThemedPane(QStringLiteral("activityDetailPane"), QString());
    split->addWidget(history);
    split->addWidget(queue);
    split->addWidget(detail);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    split->setCollapsible(2, true);
    layout->addWidget(split, 1);
    // The outlets take the queue before the history, the reverse of their order in the split view;
    // swapping the two would put each list in the other's container.
    controller->setLayoutOutlets(tabBar, split, queue, history, detail, detailButton);
    return root;
}

// The name must equal the one the constructor passes to its base class, since that is how the
// controller names its layout.
const KPLayoutRegistration kKXMasterActivityViewLayout("KXMasterActivityView", kxBuildMasterActivityView);

} // namespace

KXMasterActivityViewController& KXMasterActivityViewController::sharedController()
{
    // The check and creation below take no lock, so they rely on running on the main thread.
    Q_ASSERT(KPMainThread::isMainThread());
    // Held through a pointer that is never deleted, so the controller is not destroyed with the
    // other statics at exit.
    static std::shared_ptr<KXMasterActivityViewController>* instance = nullptr;
    if (!instance) {
        // Stored before the layout loads, so that calls made meanwhile reach the same object.
        instance = new std::shared_ptr<KXMasterActivityViewController>(std::make_shared<KXMasterActivityViewController>());
        (*instance)->view();
        (*instance)->awakeFromNib();
    }
    return **instance;
}

KXMasterActivityViewController::KXMasterActivityViewController()
    : KXCenterTabController(QStringLiteral("KXMasterActivityView"))
{
}

KXMasterActivityViewController::~KXMasterActivityViewController() = default;

KPTabBar* KXMasterActivityViewController::tabBar() const
{
    return mTabBar;
}

KPSplitView* KXMasterActivityViewController::splitView() const
{
    return mSplitView;
}

QAbstractButton* KXMasterActivityViewController::detailViewButton() const
{
    return mDetailViewButton;
}

void KXMasterActivityViewController::setLayoutOutlets(KPTabBar* tabBar, KPSplitView* splitView, QWidget* queue,
                                                      QWidget* history, QWidget* detail, QAbstractButton* detailButton)
{
    mTabBar = tabBar;
    mSplitView = splitView;
    mWorkQueueViewContainer = queue;
    mWorkHistoryViewContainer = history;
    mDetailViewContainer = detail;
    mDetailViewButton = detailButton;
}

void KXMasterActivityViewController::awakeFromNib()
{
    // Runs its setup once, and only when there is a view; a call without one leaves the flag
    // clear, so a later call can still do the work.
    if (mDidAwakeFromNib || !view())
        return;
    mDidAwakeFromNib = true;
    setRetainedView(view());
    if (mSplitView) {
        // The minimum heights are set before the saved state is restored, so they already apply
        // when the panes get their sizes.
        mWorkHistoryViewContainer->setMinimumHeight(int(kHistoryMinimumSize));
        mWorkQueueViewContainer->setMinimumHeight(int(kQueueMinimumSize));
        const QByteArray stored = KPUserDefaults::standardUserDefaults().dataForKey(KXActivitySplitViewAutosaveKey);
        // A change of the split view's size goes to the history; the queue and detail pane keep theirs.
        mSplitView->setStretchFactor(0, 1);
        mSplitView->setStretchFactor(1, 0);
        mSplitView->setStretchFactor(2, 0);
        // With no stored state, or one the splitter rejects, the defaults apply: the queue at its
        // minimum size and the detail pane at 0, thus closed. The oversized position then pushes
        // the first divider down in favour of the history.
        if (stored.isEmpty() || !mSplitView->restoreState(stored)) {
            mSplitView->setSizes({400, int(kQueueMinimumSize), 0});
            mSplitView->setPosition(100000, 0);
        }
        // Connected after the first placement, so restoring or defaulting the sizes does not
        // itself write to the defaults. From here on each divider move saves the whole state.
        QObject::connect(mSplitView.data(), &QSplitter::splitterMoved, mSplitView.data(), [this] {
            KPUserDefaults::standardUserDefaults().setObject(mSplitView->saveState(), KXActivitySplitViewAutosaveKey);
        });
    }
    // Each list is initialised before its view is requested below. Both members stay null until
    // this point, which is why the activation methods test them.
    mWorkHistoryViewController = std::make_shared<KXWorkHistoryViewController>();
    mWorkHistoryViewController->initialize();
    mWorkQueueViewController = std::make_shared<KXWorkQueueViewController>();
    mWorkQueueViewController->initialize();
    // Pairs each list with its own container; a missing container or view skips that list without
    // affecting the other.
    for (auto [list, container] :
         {std::pair<KXMainAbstractViewController*, QWidget*>{mWorkHistoryViewController.get(), mWorkHistoryViewContainer},
          {mWorkQueueViewController.get(), mWorkQueueViewContainer}})
        if (container && list->view())
            container->layout()->addWidget(list->view());
    if (mDetailViewButton)
        QObject::connect(mDetailViewButton.data(), &QAbstractButton::clicked, mDetailViewButton.data(),
                         [this] { triggerDetailView(); });
    // The button and the named action end in the same method, so both toggle the pane and save the
    // result.
    setActionHandler(QStringLiteral("triggerDetailView:"), [this](QObject*) { triggerDetailView(); });
    setupTabBar();
}

void KXMasterActivityViewController::setupTabBar()
{
    if (!mTabBar)
        return;
    const bool templateImages = KUSystemInfo::sharedInfo().osVersion() < 1010;
    QList<KPTabBarItem> items;
    int index = 0;
    // Items are numbered from 0 in the order of the tab elements, and each element's identifier
    // doubles as the name of its image. On system versions below 1010 the icons are marked as
    // masks.
    for (const KUEnumElementRef& element : KXCenterTab::centerTabElements()) {
        QIcon icon(kxShellImageNamed(element->identifier()));
        icon.setIsMask(templateImages);
        items.append({icon, index++, element->name(), false});
    }
    mTabBar->setItems(items);
    // The fixed index selects the second element, so it depends on the order centerTabElements()
    // returns; reordering the elements means changing this number.
    mTabBar->setSelectedIndex(1);
}

void KXMasterActivityViewController::triggerDetailView(const QVariant&)
{
    if (!mSplitView || !mDetailViewContainer)
        return;
    // Divider 1 lies between the queue and the detail pane. Position 100 asks for it near the top
    // to give the detail pane room, and 100000 pushes it to the far end so that the pane closes.
    if (mSplitView->isSubviewCollapsed(mDetailViewContainer))
        mSplitView->setPosition(100, 1);
    else
        mSplitView->setPosition(100000, 1);
    // Uses the same key awakeFromNib() reads, so the pane is open or closed at the next start as
    // it was left.
    KPUserDefaults::standardUserDefaults().setObject(mSplitView->saveState(), KXActivitySplitViewAutosaveKey);
}

void KXMasterActivityViewController::viewWillBecomeActive(const QVariant& sender)
{
    // The base class goes first, then the history, then the queue. The lists may still be null
    // here, because sharedController() publishes the instance before its layout is loaded.
    KXCenterTabController::viewWillBecomeActive(sender);
    if (mWorkHistoryViewController)
        mWorkHistoryViewController->viewWillBecomeActive(sender);
    if (mWorkQueueViewController)
        mWorkQueueViewController->viewWillBecomeActive(sender);
}

void KXMasterActivityViewController::viewWillBecomeInactive(const QVariant& sender)
{
    // Keeps the same order as activation rather than reversing it, with the same sender passed to
    // both lists.
    KXCenterTabController::viewWillBecomeInactive(sender);
    if (mWorkHistoryViewController)
        mWorkHistoryViewController->viewWillBecomeInactive(sender);
    if (mWorkQueueViewController)
        mWorkQueueViewController->viewWillBecomeInactive(sender);
}
