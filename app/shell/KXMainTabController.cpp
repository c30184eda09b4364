/*
 * Runs the centre, both sidebars and the summary pane of the library window through one shared
 * controller. setOutlets() hands over the widgets and makes the controller the split views'
 * delegate, and must come before awakeFromNib(), which brings up the first main view and the
 * sidebars. After that, setMainTabViewIndex() takes the old view out of the centre and puts the
 * next one in, while the sidebar methods move dividers and widen the window when the centre is too
 * narrow. Whether a sidebar is shown is read back from its split view; the defaults keep the
 * choice for the next start.
 */
#include "app/shell/KXMainTabController.h"

#include "app/activity/KXMasterActivityViewController.h"
#include "app/browser/KXGradeTabController.h"
#include "app/browser/KXLibraryTabController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXVolumesMasterDetailViewController.h"
#include "app/info/KXInformationTabController.h"
#include "app/info/KXSummaryViewController.h"
#include "app/info/KXSummaryViewTab.h"
#include "app/playback/KXManipulationViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXApplicationShell.h"
#include "app/shell/KXDefaults.h"
#include "app/shell/KXSideTabController.h"
#include "logging/KLUsageLogger.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPResponder.h"
#include "ui/kit/KIMenuButton.h"

#include <QAbstractButton>
#include <QLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cfloat>
#include <cmath>

namespace {
// Takes every child widget out of a container; the controllers own their views.
void kxRemoveAllSubviews(QWidget* container)
{
    if (!container)
        return;
    // findChildren() returns its own list, so the children can be taken out while the loop runs.
    // Only direct children go: each view keeps its own widgets.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (container->layout())
            container->layout()->removeWidget(child);
        child->hide();
        // A widget without a parent is not deleted with the container, so a controller can have
        // its view shown again later.
        child->setParent(nullptr);
    }
}

// Adds the view to the container, filling it.
void kxAddFilling(QWidget* container, QWidget* view)
{
    if (!container || !view)
        return;
    // The layout is made for the first view and kept for later ones, since kxRemoveAllSubviews()
    // takes out widgets and not the layout.
    if (!container->layout()) {
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    container->layout()->addWidget(view);
    // Needed for a view that was here before: taking it out hid it, and adding it to a layout does
    // not undo that.
    view->show();
}

// A missing view counts as 0 wide, so the width sums below need no null checks.
double kxWidth(const QWidget* view)
{
    return view ? view->width() : 0;
}
} // namespace

KXMainTabController& KXMainTabController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    // The pointer is held on the heap and never deleted, so the controller is not destroyed while
    // the process exits. The defaults are registered before the constructor runs.
    static auto* instance = new std::shared_ptr<KXMainTabController>([] {
        registerDefaults();
        return std::make_shared<KXMainTabController>(SingletonTag{});
    }());
    return **instance;
}

KXMainTabController::KXMainTabController(SingletonTag)
    : mInformationTab(std::make_unique<KXInformationTabController>()),
      mLibraryTab(std::make_unique<KXLibraryTabController>()), mSummary(std::make_unique<KXSummaryViewController>()),
      mBinTab(std::make_unique<KXGradeTabController>()), mSummaryPosition(KUEnum::create<KXSummaryViewPosition>())
{
    // The stored position at once; the key itself after the window's first paint, since on the
    // first start it stores the default (a rewrite of the defaults file).
    const QVariant stored = KPUserDefaults::standardUserDefaults().objectForKey(KXSummaryViewPositionDefaultsKey);
    // Without a stored string the enum keeps the selection it was created with. The observer is
    // added after this, so restoring the position does not call back into this object.
    if (stored.typeId() == QMetaType::QString)
        mSummaryPosition->setSelectedIdentifier(stored.toString());
    mSummaryPosition->addObserver(this, QStringLiteral("selectedElement"));
    // The closure holds its own share of the enum, not a pointer to this controller.
    KXApplicationShell::afterFirstPaint(
        [position = mSummaryPosition] { position->setUserDefaultsKey(KXSummaryViewPositionDefaultsKey); });
}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// deleting them needs the full types.
KXMainTabController::~KXMainTabController() = default;

void KXMainTabController::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{KXShowLeftSidebarKey, true}, {KXShowRightSidebarKey, false}});
}

void KXMainTabController::setOutlets(const Outlets& outlets)
{
    // The two side tab controllers are plain pointers: unlike the QPointer outlets they do not
    // turn null when their object is deleted, so they must live as long as they are used here.
    mOutlets = outlets;
    for (KPSplitView* split : {mOutlets.outerSplitView.data(), mOutlets.innerSplitView.data(), mOutlets.leftSplitView.data(),
                               mOutlets.rightSplitView.data()})
        if (split)
            split->setDelegate(this);
}

void KXMainTabController::awakeFromNib()
{
    // If a side tab controller is missing, the flag stays false, so a later call with both
    // connected can still do the work.
    if (mDidAwakeFromNib || !mOutlets.leftSideTabController || !mOutlets.rightSideTabController)
        return;
    mDidAwakeFromNib = true;
    // The centre stays off screen until the side tabs have chosen what it shows: the browser
    // makes a pane when it is first on screen, and only the one in front then needs making.
    QWidget* centre = mOutlets.mainTargetView;
    // isHidden() rather than isVisible(): in a window not yet on screen the centre is not visible,
    // though nobody has hidden it.
    const bool centreShown = centre && !centre->isHidden();
    if (centreShown)
        centre->hide();
    // Called directly because setMainTabViewIndex() would return at once for the index already
    // stored. With index 0 the browser is both the old and the new view, so it is told to become
    // inactive and then active.
    updateMainTabViewIndexFromTo(0, mMainTabViewIndex);
    mOutlets.rightSideTabController->addTabController(mInformationTab.get());
    mOutlets.leftSideTabController->addTabController(mLibraryTab.get());
    mOutlets.rightSideTabController->addTabController(mBinTab.get());

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Each count rewrites the defaults file: they wait for the window's first paint.
    QStringList usage;
    // A bar with no selected tab has nothing to show: its sidebar is closed and its button
    // disabled. The divider is moved directly, not through hideLeftSidebar(), so the stored
    // default stays as the user left it.
    if (!mOutlets.leftSideTabController->selectedTabIdentifier().isEmpty()) {
        if (defaults.boolForKey(KXShowLeftSidebarKey)) {
            usage.append(QStringLiteral("startup.sidebar.left.shown"));
            showLeftSidebar();
        } else {
            usage.append(QStringLiteral("startup.sidebar.left.hidden"));
            hideLeftSidebar();
        }
    } else {
        if (mOutlets.outerSplitView)
            mOutlets.outerSplitView->setPosition(0, 0);
        if (mOutlets.leftSideTabCollapseButton)
            mOutlets.leftSideTabCollapseButton->setEnabled(false);
    }
    if (!mOutlets.rightSideTabController->selectedTabIdentifier().isEmpty()) {
        if (defaults.boolForKey(KXShowRightSidebarKey)) {
            usage.append(QStringLiteral("startup.sidebar.right.shown"));
            showRightSidebar();
        } else {
            usage.append(QStringLiteral("startup.sidebar.right.hidden"));
            hideRightSidebar();
        }
    } else {
        // The far end of the inner split view, which leaves the right sidebar no width.
        if (mOutlets.innerSplitView)
            mOutlets.innerSplitView->setPosition(mOutlets.innerSplitView->extent(), 0);
        if (mOutlets.rightSideTabCollapseButton)
            mOutlets.rightSideTabCollapseButton->setEnabled(false);
    }
    KXApplicationShell::afterFirstPaint([usage] {
        for (const QString& key : usage)
            KLUsageLogger::sharedUsageLogger().logUsageForKey(key);
    });
    updateSummaryViewPosition();
    if (centreShown)
        centre->show();
}

// Before the centre exists the index is stored without an announcement, and awakeFromNib()
// switches to it later. In a real switch the new index is stored after the views have changed, so
// code called during the switch still reads the old one from mainTabViewIndex().
void KXMainTabController::setMainTabViewIndex(int index)
{
    if (!mOutlets.mainTargetView) {
        mMainTabViewIndex = index;
        return;
    }
    if (index == mMainTabViewIndex)
        return;
    const QString key = QStringLiteral("mainTabViewIndex");
    willChangeValueForKey(key);
    updateMainTabViewIndexFromTo(mMainTabViewIndex, index);
    mMainTabViewIndex = index;
    didChangeValueForKey(key);
}

// Empties both containers, tells the old controller, prepares the new one on its first use, then
// adds its toolbar and view. Indexes 1 and 2 share a controller, so going between them sends it
// inactive and then active and puts the same view back. An index without a controller, such as 4,
// leaves the centre empty.
void KXMainTabController::updateMainTabViewIndexFromTo(int from, int to)
{
    KXMainAbstractViewController* previous = viewControllerForTabIndex(from);
    KXMainAbstractViewController* next = viewControllerForTabIndex(to);
    kxRemoveAllSubviews(mOutlets.mainTargetView);
    kxRemoveAllSubviews(mOutlets.toolbarTargetView);
    if (previous)
        previous->viewWillBecomeInactive(QVariant());
    if (next && !next->isInitialized())
        next->initialize();
    // Color works with the grade tab, so the sidebar holding it is opened if it was hidden, which
    // also stores that sidebar's default as shown.
    if (to == 2) {
        selectSideTabWithIdentifier(KXGradeTabController::classIdentifier());
        KXPlaybackViewController::sharedController().fixHUDPositions(true);
    }
    if (next) {
        next->viewWillBecomeActive(QVariant());
        QWidget* view = next->view();
        // A controller of another type has no toolbar here, and the toolbar container stays empty.
        auto* centre = dynamic_cast<KXCenterTabController*>(next);
        if (QWidget* toolbar = centre ? centre->toolbarView() : nullptr)
            kxAddFilling(mOutlets.toolbarTargetView, toolbar);
        if (view)
            kxAddFilling(mOutlets.mainTargetView, view);
    }
    // Set on each switch, so leaving Volumes (6) for Browse (0) brings the information pane back
    // from the volume to the clip.
    KXInformationViewTab& pane = mInformationTab->tab();
    pane.setSelectedElement(to == 5   ? KXInformationViewTab::work()
                            : to == 6 ? KXInformationViewTab::volume()
                                      : KXInformationViewTab::clip());
    // The buttons show the view being switched to: the index is stored only after the switch.
    updateMainButtonSelectionStateForIndex(to);
}

// The member is mutable so that this const getter can fill it. Later calls return the same object,
// which this controller owns.
KXVolumesMasterDetailViewController* KXMainTabController::volumesMasterDetailViewController() const
{
    // Made when first shown: the window opens on another view.
    if (!mVolumes)
        mVolumes = std::make_unique<KXVolumesMasterDetailViewController>();
    return mVolumes.get();
}

// Callers must expect null: for 4, for numbers outside the list, and for 3 until
// setExportViewController() has been called. The returned controllers stay owned elsewhere or by
// this object, never by the caller.
KXMainAbstractViewController* KXMainTabController::viewControllerForTabIndex(int index) const
{
    switch (index) {
    case 0:
        return &KXMainBrowserViewController::sharedController();
    case 1:
    case 2:
        return &KXManipulationViewController::sharedController();
    case 3:
        return mExportViewController;
    case 5:
        return &KXMasterActivityViewController::sharedController();
    case 6:
        return volumesMasterDetailViewController();
    default:
        return nullptr;
    }
}

void KXMainTabController::updateMainButtonSelectionState()
{
    updateMainButtonSelectionStateForIndex(mMainTabViewIndex);
}

// Takes the index as an argument because a switch calls it before the member is updated. For 4, 5
// and 6 all four buttons end up unselected.
void KXMainTabController::updateMainButtonSelectionStateForIndex(int shown)
{
    const std::pair<KIRecessedButton*, int> buttons[] = {{mOutlets.mainBrowseButton, 0},
                                                         {mOutlets.mainPrepareButton, 1},
                                                         {mOutlets.mainColorButton, 2},
                                                         {mOutlets.mainExportButton, 3}};
    for (const auto& [button, index] : buttons)
        if (button)
            button->setSelected(shown == index);
}

// The bars are asked one after the other, and an identifier neither knows changes nothing. The
// sidebar is opened before the tab is selected in it.
void KXMainTabController::selectSideTabWithIdentifier(const QString& identifier)
{
    if (KXSideTabController* left = mOutlets.leftSideTabController; left && left->tabControllerWithIdentifier(identifier)) {
        showLeftSidebar();
        left->selectTabControllerWithIdentifier(identifier);
    }
    if (KXSideTabController* right = mOutlets.rightSideTabController; right && right->tabControllerWithIdentifier(identifier)) {
        showRightSidebar();
        right->selectTabControllerWithIdentifier(identifier);
    }
}

// Left before right, at most one from each bar. A collapsed sidebar still reports its selected
// tab, as only the bar is asked.
QStringList KXMainTabController::selectedSideTabIdentifiers() const
{
    QStringList identifiers;
    for (KXSideTabController* bar : {mOutlets.leftSideTabController, mOutlets.rightSideTabController})
        if (bar && !bar->selectedTabIdentifier().isEmpty())
            identifiers.append(bar->selectedTabIdentifier());
    return identifiers;
}

bool KXMainTabController::splitViewShouldHideDividerAtIndex(KPSplitView&, int)
{
    return true;
}

// Just the two sidebars may collapse, which isLeftSidebarShown() and isRightSidebarShown() rely
// on. The centre and the summary slots may not.
bool KXMainTabController::splitViewCanCollapseSubview(KPSplitView& splitView, QWidget* subview)
{
    if (&splitView == mOutlets.outerSplitView)
        return subview == mOutlets.outerLeftSplitSubView;
    if (&splitView == mOutlets.innerSplitView)
        return subview == mOutlets.innerRightSplitSubView;
    return false;
}

// The sidebars and summary slots keep their size when the split views are resized, so the centre
// and the lower panes take up the difference.
bool KXMainTabController::splitViewShouldAdjustSizeOfSubview(KPSplitView&, QWidget* subview)
{
    return subview != mOutlets.leftUpperSplitSubView && subview != mOutlets.rightUpperSplitSubView &&
           subview != mOutlets.outerLeftSplitSubView && subview != mOutlets.innerRightSplitSubView;
}

void KXMainTabController::splitViewDidResizeSubviews(KPSplitView&)
{
    // The toggles send their action on `toggled`: showing the state sends nothing.
    if (mOutlets.leftSideTabCollapseButton) {
        const QSignalBlocker blocker(mOutlets.leftSideTabCollapseButton);
        mOutlets.leftSideTabCollapseButton->setChecked(isLeftSidebarShown());
    }
    if (mOutlets.rightSideTabCollapseButton) {
        const QSignalBlocker blocker(mOutlets.rightSideTabCollapseButton);
        mOutlets.rightSideTabCollapseButton->setChecked(isRightSidebarShown());
    }
    // The window's resize rule: never narrower than the shown sidebars and the centre's 600.
    if (mOutlets.window) {
        // Rounded up, so that a fractional width never makes the window a pixel too narrow. The
        // minimum is set only when it differs, since setting it can resize the window and lead
        // back here.
        const int minimum = int(std::ceil(minimumWindowSize().width()));
        if (mOutlets.window->minimumWidth() != minimum)
            mOutlets.window->setMinimumWidth(minimum);
    }
}

// For the sidebars' own splits the lowest divider position is the height of the summary pane on
// the side that carries it, and 0 on the other. For the inner split the divider's position is the
// width of the centre, hence 600.
double KXMainTabController::splitViewConstrainMinCoordinate(KPSplitView& splitView, double, int)
{
    const double summary = mSummary->view() ? mSummary->view()->height() : 0;
    const bool left = summaryViewPosition().selectedElement()->isEqual(*KXSummaryViewPosition::upperLeft());
    const bool right = summaryViewPosition().selectedElement()->isEqual(*KXSummaryViewPosition::upperRight());
    if (&splitView == mOutlets.leftSplitView)
        return left ? summary : 0;
    if (&splitView == mOutlets.rightSplitView)
        return right ? summary : 0;
    if (&splitView == mOutlets.outerSplitView)
        return kSidebarMinimumWidth;
    if (&splitView == mOutlets.innerSplitView)
        return kCentreMinimumWidth;
    return 0;
}

double KXMainTabController::splitViewConstrainMaxCoordinate(KPSplitView& splitView, double proposed, int index)
{
    // The same value as the minimum, so the user cannot drag this divider: with a 180 high pane on
    // the left, the left split is held at 180 and the right one at 0.
    if (&splitView == mOutlets.leftSplitView || &splitView == mOutlets.rightSplitView)
        return splitViewConstrainMinCoordinate(splitView, proposed, index);
    // Leaves room for the centre and a shown right sidebar: in a window 1400 wide with 330 on the
    // right, the left may grow to 1400 - 600 - 330 = 470. At 1200 that gives 270, and std::max
    // raises it to 330 so the maximum never falls below the minimum.
    if (&splitView == mOutlets.outerSplitView) {
        const double right = isRightSidebarShown() ? kxWidth(mOutlets.innerRightSplitSubView) : 0;
        return std::max(kSidebarMinimumWidth, kxWidth(mOutlets.window) - kCentreMinimumWidth - right);
    }
    if (&splitView == mOutlets.innerSplitView)
        return std::max(kCentreMinimumWidth, splitView.extent() - kSidebarMinimumWidth);
    return FLT_MAX;
}

// Counts the sidebars at their present widths, not at 330, so dragging one wider raises the
// window's minimum. With the left at 400, the right hidden and dividers 1 wide, the result is 600
// + 400 + 1 + 1 = 1002. Both dividers count even when a sidebar is collapsed.
QSizeF KXMainTabController::minimumWindowSize() const
{
    double width = kCentreMinimumWidth;
    if (isLeftSidebarShown())
        width += kxWidth(mOutlets.outerLeftSplitSubView);
    if (isRightSidebarShown())
        width += kxWidth(mOutlets.innerRightSplitSubView);
    if (mOutlets.outerSplitView)
        width += mOutlets.outerSplitView->dividerThickness();
    if (mOutlets.innerSplitView)
        width += mOutlets.innerSplitView->dividerThickness();
    return QSizeF(width, 0);
}

bool KXMainTabController::isLeftSidebarShown() const
{
    return mOutlets.outerSplitView && !mOutlets.outerSplitView->isSubviewCollapsed(mOutlets.outerLeftSplitSubView);
}

bool KXMainTabController::isRightSidebarShown() const
{
    return mOutlets.innerSplitView && !mOutlets.innerSplitView->isSubviewCollapsed(mOutlets.innerRightSplitSubView);
}

void KXMainTabController::hideLeftSidebar()
{
    // True from isLeftSidebarShown() also means the split view exists, so it is used below without
    // a check.
    if (!isLeftSidebarShown())
        return;
    kxSetDefaultIfChanged(false, KXShowLeftSidebarKey);
    mOutlets.outerSplitView->setPosition(0, 0);
}

void KXMainTabController::hideRightSidebar()
{
    if (!isRightSidebarShown())
        return;
    kxSetDefaultIfChanged(false, KXShowRightSidebarKey);
    mOutlets.innerSplitView->setPosition(mOutlets.innerSplitView->extent(), 0);
}

// Needs 930 in the centre: 330 for the sidebar and 600 to remain. With the centre at 700 and the
// right sidebar at 400, 230 is missing; shrinking the right to 330 gains 70, and the window grows
// by the other 160. A centre of 930 or more gives up the room by itself.
void KXMainTabController::showLeftSidebar()
{
    // The split view is tested first because isLeftSidebarShown() answers false without one as
    // well.
    if (!mOutlets.outerSplitView || isLeftSidebarShown())
        return;
    kxSetDefaultIfChanged(true, KXShowLeftSidebarKey);
    const double centre = kxWidth(mOutlets.innerLeftSplitSubView);
    const double right = kxWidth(mOutlets.innerRightSplitSubView);
    double shortfall = std::max(0.0, kWidthToOpenSidebar - centre);
    // Holds back painting of the steps in between. Nothing may return before updates are switched
    // on again at the end, or the window stays frozen.
    if (mOutlets.window)
        mOutlets.window->setUpdatesEnabled(false);
    if (shortfall > 0) {
        double gained = 0;
        if (isRightSidebarShown()) {
            gained = right - kSidebarMinimumWidth;
            // Places the divider so that exactly 330 remains to its right, after the divider's own
            // thickness.
            mOutlets.innerSplitView->setPosition(
                mOutlets.innerSplitView->extent() - kSidebarMinimumWidth - mOutlets.innerSplitView->dividerThickness(), 0);
        }
        shortfall -= gained;
        if (shortfall > 0)
            widenWindowBy(shortfall);
    }
    // Last, when the centre is wide enough to give up the sidebar's width.
    mOutlets.outerSplitView->setPosition(kSidebarMinimumWidth, 0);
    if (mOutlets.window)
        mOutlets.window->setUpdatesEnabled(true);
}

// The mirror of showLeftSidebar(): here the left sidebar is first brought down to 330, then the
// window is widened.
void KXMainTabController::showRightSidebar()
{
    if (!mOutlets.innerSplitView || isRightSidebarShown())
        return;
    kxSetDefaultIfChanged(true, KXShowRightSidebarKey);
    const double centre = kxWidth(mOutlets.innerLeftSplitSubView);
    const double left = kxWidth(mOutlets.outerLeftSplitSubView);
    double shortfall = std::max(0.0, kWidthToOpenSidebar - centre);
    if (mOutlets.window)
        mOutlets.window->setUpdatesEnabled(false);
    if (shortfall > 0) {
        double gained = 0;
        if (isLeftSidebarShown()) {
            gained = left - kSidebarMinimumWidth;
            mOutlets.outerSplitView->setPosition(kSidebarMinimumWidth, 0);
        }
        shortfall -= gained;
        if (shortfall > 0)
            widenWindowBy(shortfall);
    }
    // The extent is read anew here, because moving the outer divider and widening the window both
    // change the inner split view's size.
    mOutlets.innerSplitView->setPosition(
        mOutlets.innerSplitView->extent() - kSidebarMinimumWidth - mOutlets.innerSplitView->dividerThickness(), 0);
    if (mOutlets.window)
        mOutlets.window->setUpdatesEnabled(true);
}

void KXMainTabController::toggleDisplayOfLeftSidebar()
{
    if (isLeftSidebarShown())
        hideLeftSidebar();
    else
        showLeftSidebar();
}

void KXMainTabController::toggleDisplayOfRightSidebar()
{
    if (isRightSidebarShown())
        hideRightSidebar();
    else
        showRightSidebar();
}

void KXMainTabController::widenWindowBy(double amount)
{
    if (!mOutlets.window)
        return;
    QWidget* window = mOutlets.window;
    // Rounded up so the gain is never less than asked: 12.3 widens by 13. The height is kept.
    window->resize(window->width() + int(std::ceil(amount)), window->height());
    // The split views follow the window at once, so that the next steps measure them anew.
    if (window->layout())
        window->layout()->activate();
}

// Does nothing if the position is neither of the two, or if the pane is already in its slot, so it
// can be called repeatedly.
void KXMainTabController::updateSummaryViewPosition()
{
    QWidget* pane = mSummary->view();
    const KUEnumElementRef position = summaryViewPosition().selectedElement();
    const bool left = position->isEqual(*KXSummaryViewPosition::upperLeft());
    if (!left && !position->isEqual(*KXSummaryViewPosition::upperRight()))
        return;
    QWidget* target = left ? mOutlets.leftUpperSplitSubView : mOutlets.rightUpperSplitSubView;
    if (!pane || !target || pane->parentWidget() == target)
        return;
    if (pane->parentWidget()) {
        if (pane->parentWidget()->layout())
            pane->parentWidget()->layout()->removeWidget(pane);
        pane->setParent(nullptr);
    }
    KPSplitView* carrying = left ? mOutlets.leftSplitView : mOutlets.rightSplitView;
    KPSplitView* other = left ? mOutlets.rightSplitView : mOutlets.leftSplitView;
    // The pane's height is read while it has no parent; once added to the slot, its size follows
    // the layout. The other side's slot closes to 0, matching the limits given by
    // splitViewConstrainMinCoordinate().
    if (carrying)
        carrying->setPosition(pane->height(), 0);
    if (other)
        other->setPosition(0, 0);
    kxAddFilling(target, pane);
}

void KXMainTabController::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    // Recognised by the object alone, since the constructor observes a single key of it. Other
    // changes go to the base class.
    if (object == mSummaryPosition.get()) {
        updateSummaryViewPosition();
        return;
    }
    KPObject::observeValueForKeyPath(keyPath, object, change);
}
