/*
 * Runs the browser's four panes and keeps the tab bar, page stack, player view and stacks
 * controller in step with one number, mTabViewIndex. Tab clicks, folder changes and the commands
 * to show or hide the player go through setTabViewIndex, which switches the page and then lets
 * reactToTabChange save the pane, rebuild an outdated list and start or end play mode. A folder
 * change clears mUpdatedTabViewSegments, the set of panes already brought up to date. The
 * constructor builds the pages before it starts observing, because the folder observation fires at
 * once.
 */
#include "app/browser/KXMainBrowserViewController.h"

#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXMainBrowserStatisticsViewController.h"
#include "app/browser/KXMainBrowserToolbarViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "app/browser/KXVersionCollectionViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXEmptyPane.h"
#include "app/shell/KXWhenShown.h"
#include "model/KXFolder.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const QString kBrowserTabViewIndexKey = QStringLiteral("mainBrowser.tabViewIndex");
const QString kBrowserOverviewForProjectsKey = QStringLiteral("alwaysShowOverviewForProjects");
const QString kBrowserShowRatingKey = QStringLiteral("showRatingInsteadOfFlagged");
const QString kBrowserMaxClipsKey = QStringLiteral("mainBrowser.maxClipsToLoadByDefault");
// Property keys for key-value coding and observing, apart from the user defaults keys above:
// "tabViewIndex" is the pane in front, "mainBrowser.tabViewIndex" the pane remembered between
// launches.
const QString kBrowserTabViewIndex = QStringLiteral("tabViewIndex");
const QString kBrowserPlayMode = QStringLiteral("playMode");
const QString kBrowserSearchString = QStringLiteral("searchString");
constexpr qint64 kBrowserProjectFolderType = 20003;

// The four pane icons, drawn for the dark theme: bars, rows, a grid and a play triangle.
QIcon kxBrowserTabIcon(int index)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(210, 210, 210));
    switch (index) {
    case 0:
        painter.drawRect(6, 18, 5, 8);
        painter.drawRect(13, 10, 5, 16);
        painter.drawRect(20, 14, 5, 12);
        break;
    case 1:
        for (int row = 0; row < 4; ++row)
            painter.drawRect(6, 7 + row * 5, 20, 3);
        break;
    case 2:
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                painter.drawRect(7 + column * 10, 7 + row * 10, 8, 8);
        break;
    default: {
        const QPolygonF triangle{QPointF(10, 7), QPointF(25, 16), QPointF(10, 25)};
        painter.drawPolygon(triangle);
        break;
    }
    }
    return QIcon(pixmap);
}
} // namespace

KXMainBrowserViewController& KXMainBrowserViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    // The holder is allocated and never deleted, so the shared browser's destructor does not run
    // during static destruction, when the QApplication its widgets depend on may be gone.
    static auto* instance =
        new std::shared_ptr<KXMainBrowserViewController>(std::make_shared<KXMainBrowserViewController>(SingletonTag{}));
    return **instance;
}

KXMainBrowserViewController::KXMainBrowserViewController(SingletonTag)
    : KXMainBrowserViewController(KXSelectionController::sharedController(), &KXVersionStacksController::sharedController(),
                                  &KXPlaybackViewController::sharedController())
{
}

KXMainBrowserViewController::KXMainBrowserViewController(std::shared_ptr<KXSelectionController> selection,
                                                         KXVersionStacksController* stacks, KXPlaybackViewController* player)
    : mSelection(std::move(selection)), mStacks(stacks), mPlayer(player)
{
    // The player plays what the browser lists (the program's one browser gives it the shared
    // selection at start-up, before any host shows it).
    if (mPlayer) {
        mPlayer->setMainBrowser(this);
        // A selection the player already has is kept here; showPlaybackView replaces it with this
        // browser's when the player pane opens.
        if (!mPlayer->selectionController())
            mPlayer->setSelectionController(mSelection);
    }
    // Registered before the read below, so a first launch finds the collection pane as its stored
    // value.
    registerDefaults();
    mTabViewIndex = int(KPUserDefaults::standardUserDefaults().integerForKey(kBrowserTabViewIndexKey));
    // The player pane is never where a launch opens.
    if (mTabViewIndex < 0 || mTabViewIndex >= kPlayerTabIndex)
        mTabViewIndex = kCollectionTabIndex;

    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("mainBrowserView"));
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    mTabBar = new KPTabBar;
    mTabBar->setObjectName(QStringLiteral("browserTabBar"));
    rootLayout->addWidget(mTabBar);
    mPages = new QStackedWidget;
    mPages->setObjectName(QStringLiteral("browserPages"));
    rootLayout->addWidget(mPages, 1);
    // Pages go into the stack in tab order (statistics 0, table 1, collection 2, player 3),
    // because setTabViewIndex and paneAt use the tab index as the page index. A page inserted
    // elsewhere would shift the ones after it.
    mStatistics = std::make_unique<KXMainBrowserStatisticsViewController>(mSelection);
    mPages->addWidget(mStatistics->view());
    if (mStacks) {
        // The clip table, in its pane once that is first on screen: a launch opens another one.
        mOutlinePage = new QWidget;
        mOutlinePage->setObjectName(QStringLiteral("browserTablePage"));
        auto* tableLayout = new QVBoxLayout(mOutlinePage);
        tableLayout->setContentsMargins(0, 0, 0, 0);
        mPages->addWidget(mOutlinePage);
        // An accessor may have built the outline before the page is shown; makeOutline then
        // returns at once.
        kxWhenFirstOnScreen(mOutlinePage, [this] { makeOutline(); });
    } else {
        // Without a stacks controller the table is a bare view made right away, and
        // outlineViewController() stays null.
        auto* outline = new KXMainBrowserOutlineView;
        outline->setFullscreenProvider([this] { return mPlayer && mPlayer->isFullscreen(); });
        mOutlineView = outline;
        mPages->addWidget(outline);
    }
    if (mStacks) {
        // The versions grid, placed into the collection pane as its layout loads, likewise.
        mCollectionView = new QWidget;
        mCollectionView->setObjectName(QStringLiteral("browserCollectionPage"));
        kxWhenFirstOnScreen(mCollectionView, [this] { makeCollection(); });
    } else {
        mCollectionView = kxEmptyThemedPane(QStringLiteral("browserPage"), QStringLiteral("Collection"));
    }
    mPages->addWidget(mCollectionView);
    mPlaybackTargetView = new QWidget;
    mPlaybackTargetView->setObjectName(QStringLiteral("browserPlayerPage"));
    auto* playerLayout = new QVBoxLayout(mPlaybackTargetView);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    mPages->addWidget(mPlaybackTargetView);
    setupTabBar();
    mPages->setCurrentIndex(mTabViewIndex);
    setView(root);
    setRetainedView(root);
    // Has to follow the tab bar, the pages and the view: the initial folder notification runs
    // reactToFolderChange inside this call, and that can already switch the pane.
    setupKVO();
    mStatistics->projectOverviewController()->awakeFromNib(this, this);
    mToolbar = std::make_unique<KXMainBrowserToolbarViewController>(this);
    setToolbarView(mToolbar->view());
    // The outline controller exists by now only if something asked for it during the steps above.
    // Otherwise makeOutline hands it the toolbar later.
    if (mOutlineController)
        mOutlineController->setToolbarViewController(mToolbar.get());
}

KXMainBrowserViewController::~KXMainBrowserViewController()
{
    if (mPlayer) {
        mPlayer->forgetMainBrowser(this);
        // Cleared only while it is still this browser's selection; one that another owner has set
        // since is left alone.
        if (mPlayer->selectionController() == mSelection.get())
            mPlayer->setSelectionController(nullptr);
        // The player outlives this browser: its view leaves the player page first.
        if (mPlaybackTargetView && mPlayer->getView() && mPlayer->getView()->parentWidget() == mPlaybackTargetView)
            hidePlaybackView();
    }
    mToolbar.reset();
    // The observation callbacks and the timer's callback capture this, so both are ended here,
    // before the members they use are destroyed.
    mObservations.clear();
    if (mReEnableTimer)
        mReEnableTimer->invalidate();
}

void KXMainBrowserViewController::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({
        {kBrowserTabViewIndexKey, qlonglong(kCollectionTabIndex)},
        {kBrowserOverviewForProjectsKey, true},
        {kBrowserShowRatingKey, false},
        {kBrowserMaxClipsKey, qlonglong(5000)},
    });
}

bool KXMainBrowserViewController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // setTabViewIndex and setSearchString send the will and did change calls for these two keys
    // themselves, so automatic notification is switched off for them.
    return key != kBrowserTabViewIndex && key != kBrowserSearchString &&
           KXCenterTabController::automaticallyNotifiesObserversForKey(key);
}

QVariant KXMainBrowserViewController::valueForKey(const QString& key) const
{
    if (key == kBrowserTabViewIndex)
        return mTabViewIndex;
    if (key == kBrowserPlayMode)
        return mPlayMode;
    if (key == kBrowserSearchString)
        return mSearchString;
    return KXCenterTabController::valueForKey(key);
}

void KXMainBrowserViewController::setValueForKey(const QVariant& value, const QString& key)
{
    // Goes through the setters, so a value set by key has the same effects as a direct call, such
    // as the page switch and the list rebuild.
    if (key == kBrowserTabViewIndex)
        setTabViewIndex(value.toInt());
    else if (key == kBrowserPlayMode)
        setPlayMode(value.toBool());
    else if (key == kBrowserSearchString)
        setSearchString(value.toString());
    else
        KXCenterTabController::setValueForKey(value, key);
}

KXMainBrowserOutlineView* KXMainBrowserViewController::videoVersionOutlineView() const
{
    makeOutline();
    // The cast holds because mOutlineView is assigned in two places, the constructor and
    // makeOutline, each time with a KXMainBrowserOutlineView.
    return static_cast<KXMainBrowserOutlineView*>(mOutlineView.data());
}

KXMainBrowserOutlineViewController* KXMainBrowserViewController::outlineViewController() const
{
    makeOutline();
    return mOutlineController.get();
}

KXVersionCollectionViewController* KXMainBrowserViewController::collectionViewController() const
{
    makeCollection();
    return mCollectionController.get();
}

// Builds the table's controller once, on first showing or first request, and does nothing without
// a stacks controller. It is const so that the const accessors can call it, which is why the
// members it fills are mutable and the services get this through a const_cast.
void KXMainBrowserViewController::makeOutline() const
{
    if (mOutlineController || !mStacks || !mOutlinePage)
        return;
    auto* self = const_cast<KXMainBrowserViewController*>(this);
    KXMainBrowserOutlineViewController::Services services;
    services.selection = mSelection;
    services.stacks = mStacks;
    services.browser = self;
    mOutlineController = std::make_unique<KXMainBrowserOutlineViewController>(std::move(services));
    KXMainBrowserOutlineView* outline = mOutlineController->outlineView();
    outline->setFullscreenProvider([self] { return self->mPlayer && self->mPlayer->isFullscreen(); });
    mOutlineView = outline;
    // During construction the toolbar may not exist yet; the constructor then passes it on at its
    // end.
    if (mToolbar)
        mOutlineController->setToolbarViewController(mToolbar.get());
    QWidget* table = mOutlineController->view();
    mOutlinePage->layout()->addWidget(table);
    // The page may already be on screen at this point, so the table is shown explicitly.
    table->show();
}

void KXMainBrowserViewController::makeCollection() const
{
    if (mCollectionController || !mStacks || !mCollectionView)
        return;
    mCollectionController =
        std::make_unique<KXVersionCollectionViewController>(mSelection, mStacks, KXVersionCollectionServices::shared());
    // The target is set before view() loads the layout, since loading is what places the grid into
    // the pane.
    mCollectionController->setTargetView(mCollectionView);
    mCollectionController->view();
}

QWidget* KXMainBrowserViewController::paneAt(int index) const
{
    return mPages ? mPages->widget(index) : nullptr;
}

void KXMainBrowserViewController::setupTabBar()
{
    QList<KPTabBarItem> items;
    const char* tips[] = {"Statistics", "Table", "Collection", "Player"};
    // The tag repeats the tab index, and tabBarDidSelectItem relies on it. The tips array needs
    // one entry for each index up to kPlayerTabIndex.
    for (int index = 0; index <= kPlayerTabIndex; ++index)
        items.append({kxBrowserTabIcon(index), index, QString::fromLatin1(tips[index]), true});
    mTabBar->setItems(items);
    mTabBar->setDelegate(this);
    mTabBar->setSelectedIndex(mTabViewIndex);
}

void KXMainBrowserViewController::tabBarDidSelectItem(KPTabBar&, const KPTabBarItem& item, int)
{
    setTabViewIndex(item.tag);
}

void KXMainBrowserViewController::setupKVO()
{
    if (mPlayer)
        mObservations.push_back(kpObserve(mPlayer, QStringLiteral("isFullscreen"), KPKeyValueObservingOptionNew,
                                          [this](auto&&...) { updateSegmentedControl(); }));
    mObservations.push_back(kpObserve(mSelection.get(), QStringLiteral("isHidingResiduals"), 0,
                                      [this](auto&&...) { recreateStacksRepresentations(); }));
    // The initial option makes this run once at registration, so the folder already selected gets
    // its pane without waiting for a change.
    mObservations.push_back(
        kpObserve(mSelection.get(), QStringLiteral("currentFolder"),
                  KPKeyValueObservingOptionNew | KPKeyValueObservingOptionOld | KPKeyValueObservingOptionInitial,
                  [this](auto&&...) { reactToFolderChange(); }));
}

// An index outside 0 to 3 is ignored. Assigning the current index is not cut short:
// reactToFolderChange relies on that to mark the statistics pane as updated again when a project
// follows another project.
void KXMainBrowserViewController::setTabViewIndex(int index)
{
    if (index < 0 || index > kPlayerTabIndex)
        return;
    const int old = mTabViewIndex;
    willChangeValueForKey(kBrowserTabViewIndex);
    mTabViewIndex = index;
    didChangeValueForKey(kBrowserTabViewIndex);
    if (mTabBar)
        mTabBar->setSelectedIndex(index);
    if (mPages)
        mPages->setCurrentIndex(index);
    // Comes last, because reactToTabChange reads the new pane from mTabViewIndex and knows the old
    // one only from its argument.
    reactToTabChange(old);
}

void KXMainBrowserViewController::setPlayMode(bool playMode)
{
    if (playMode == mPlayMode)
        return;
    if (playMode)
        showPlaybackView();
    else
        hidePlaybackView();
    // The player's view is moved before the change is announced, so an observer of "playMode"
    // finds it already in place.
    changeValueForKey(kBrowserPlayMode, [&] { mPlayMode = playMode; });
}

void KXMainBrowserViewController::setSearchString(const QString& text)
{
    if (text == mSearchString)
        return;
    willChangeValueForKey(kBrowserSearchString);
    mSearchString = text;
    didChangeValueForKey(kBrowserSearchString);
    // The selection gets the new text before the rebuild, so that the lists are made from the new
    // search and not the previous one.
    mSelection->setSearchString(mSearchString);
    recreateStacksRepresentations();
}

qsizetype KXMainBrowserViewController::currentFolderVersionCount() const
{
    const KXFolderRef folder = mSelection->currentFolder();
    return folder ? folder->versions().size() : 0;
}

bool KXMainBrowserViewController::currentFolderIsProject() const
{
    const KXFolderRef folder = mSelection->currentFolder();
    // A folder without a type counts as 0 and so is no project.
    return folder && folder->folderType().value_or(0) == kBrowserProjectFolderType;
}

void KXMainBrowserViewController::reactToFolderChange()
{
    // The marks belong to the previous folder; leaving them would let reactToTabChange skip the
    // rebuild for the new one.
    mUpdatedTabViewSegments.clear();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (currentFolderIsProject() && defaults.boolForKey(kBrowserOverviewForProjectsKey)) {
        setTabViewIndex(kStatisticsTabIndex);
        return;
    }
    // With the player in front the pane stays. The stacks are invalidated for the new folder, but
    // neither list is rebuilt until its tab is chosen.
    if (mTabViewIndex == kPlayerTabIndex) {
        recreateStacksRepresentations();
        return;
    }
    int stored = int(defaults.integerForKey(kBrowserTabViewIndexKey));
    if (stored == kPlayerTabIndex || stored < 0 || stored > kPlayerTabIndex)
        stored = kCollectionTabIndex;
    // This replaces only the local value. With the limit at 5000 and 2 stored, a folder of 6000
    // versions opens on pane 0; saveTabIndexUserDefaults keeps the 2, so a following ordinary
    // folder of 300 opens on the collection again.
    if (currentFolderVersionCount() > defaults.integerForKey(kBrowserMaxClipsKey))
        stored = kStatisticsTabIndex;
    // A different pane gets its rebuild through the tab change. If the pane stays the same, the
    // list is rebuilt directly, and a statistics pane that stays in front needs no list.
    if (mTabViewIndex != stored)
        setTabViewIndex(stored);
    else if (stored != kStatisticsTabIndex)
        recreateStacksRepresentations();
}

void KXMainBrowserViewController::reactToTabChange(int oldIndex)
{
    saveTabIndexUserDefaults();
    const int index = mTabViewIndex;
    // Each pane is brought up to date on its first visit after a folder change. For example, a
    // folder change on pane 2 rebuilds and marks 2, a click on 1 rebuilds the table and marks 1,
    // and going back to 2 rebuilds nothing.
    if (!mUpdatedTabViewSegments.contains(index)) {
        // A folder that opened on statistics has not had its stacks invalidated yet, so leaving
        // that pane takes the full path. Between the other panes the stacks are already current
        // and just the representation is made.
        if (index != kStatisticsTabIndex && oldIndex == kStatisticsTabIndex) {
            recreateStacksRepresentations();
        } else {
            // The overview refreshes itself whenever the statistics tab comes to the front.
            if (index == kStatisticsTabIndex) {
                ++mStatisticsUpdates;
            } else if (index == kTableTabIndex && mStacks)
                mStacks->recreateOutlineViewRepresentations();
            else if (index == kCollectionTabIndex && mStacks)
                mStacks->recreateCollectionViewRepresentations();
            mUpdatedTabViewSegments.insert(index);
        }
    }
    // Returns before the check below, which would end the play mode that this call has just begun.
    if (index == kPlayerTabIndex) {
        temporarilyDisableSegmentedControl();
        return;
    }
    // Leaving the player pane ends play mode, but a player in full screen keeps it, so the pane
    // behind can change without taking the player's view back.
    if (mPlayMode && !(mPlayer && mPlayer->isFullscreen()))
        setPlayMode(false);
}

// Stores the pane the user chose and leaves out those the browser imposes: the player, a folder
// over the limit and a project's overview. With the limit at 5000, a folder of 5000 versions still
// saves its pane and one of 5001 does not.
void KXMainBrowserViewController::saveTabIndexUserDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (mTabViewIndex == kPlayerTabIndex)
        return;
    if (currentFolderVersionCount() > defaults.integerForKey(kBrowserMaxClipsKey))
        return;
    if (mTabViewIndex == kStatisticsTabIndex && defaults.boolForKey(kBrowserOverviewForProjectsKey) && currentFolderIsProject())
        return;
    defaults.setInteger(mTabViewIndex, kBrowserTabViewIndexKey);
}

void KXMainBrowserViewController::recreateStacksRepresentations()
{
    if (mStacks) {
        // Invalidated before the rebuild, so that the list in front is not made from old stacks. A
        // list that is not in front is left until it is shown.
        mStacks->invalidateStacks();
        if (mTabViewIndex == kTableTabIndex)
            mStacks->recreateOutlineViewRepresentations();
        else if (mTabViewIndex == kCollectionTabIndex)
            mStacks->recreateCollectionViewRepresentations();
    }
    mUpdatedTabViewSegments.insert(mTabViewIndex);
}

// Blocks the whole tab bar for a moment while the player's view moves in, and turns play mode on.
void KXMainBrowserViewController::temporarilyDisableSegmentedControl()
{
    if (mTabBar)
        mTabBar->setEnabled(false);
    setPlayMode(true);
    // The earlier timer is stopped so the interval starts again. With arrivals at 0 and 0.6, the
    // bar comes back at 1.6; the first timer would have enabled it at 1.0.
    if (mReEnableTimer)
        mReEnableTimer->invalidate();
    mReEnableTimer =
        KPTimer::scheduledTimerOnMainLoop(kTabBarReEnableInterval, [this](KPTimer&) { reEnableSegmentedControl(); });
}

void KXMainBrowserViewController::reEnableSegmentedControl()
{
    if (mTabBar)
        mTabBar->setEnabled(true);
}

void KXMainBrowserViewController::updateSegmentedControl()
{
    // Full screen disables just the player's item, so the other panes stay selectable. This is
    // separate from the enabled state of the whole bar.
    if (mTabBar)
        mTabBar->setItemEnabled(kPlayerTabIndex, !(mPlayer && mPlayer->isFullscreen()));
}

void KXMainBrowserViewController::showPlaybackView()
{
    if (!mPlayer || !mPlaybackTargetView)
        return;
    QWidget* player = mPlayer->getView();
    // Adding the view to the layout also reparents it, taking it out of whichever widget held it
    // before.
    if (player && player->parentWidget() != mPlaybackTargetView)
        mPlaybackTargetView->layout()->addWidget(player);
    // The player plays what this browser lists.
    mPlayer->setSelectionController(mSelection);
    mPlayer->setMainBrowser(this);
    // Called after the selection and browser are set, so the player has both when it becomes
    // active.
    mPlayer->viewWillBecomeActive(QVariant());
    if (player) {
        // Gives the view the page's full size at once instead of waiting for the layout's next
        // pass.
        player->setGeometry(QRect(QPoint(0, 0), mPlaybackTargetView->size()));
        player->show();
    }
}

void KXMainBrowserViewController::hidePlaybackView()
{
    if (!mPlayer)
        return;
    QWidget* player = mPlayer->getView();
    // A view that sits in another parent is left there; the player is told it becomes inactive in
    // either case.
    if (player && mPlaybackTargetView && player->parentWidget() == mPlaybackTargetView) {
        mPlaybackTargetView->layout()->removeWidget(player);
        // Without a parent the view is no longer deleted along with the player page.
        player->setParent(nullptr);
    }
    mPlayer->viewWillBecomeInactive(QVariant());
}

void KXMainBrowserViewController::showPlayer(const QVariant&)
{
    // Choosing the tab is enough: reactToTabChange turns play mode on, and that brings the
    // player's view into the pane.
    if (!mPlayMode && !(mPlayer && mPlayer->isFullscreen()))
        setTabViewIndex(kPlayerTabIndex);
}

void KXMainBrowserViewController::showPlayerFromTable(QAbstractItemView* table, const QModelIndex& index)
{
    // A missing table, an invalid index or a read-only cell falls through to the player.
    if (table && index.isValid() && (index.flags() & Qt::ItemIsEditable)) {
        table->edit(index);
        return;
    }
    showPlayer(QVariant());
}

void KXMainBrowserViewController::hidePlayer(const QVariant&)
{
    if (mPlayMode) {
        int stored = int(KPUserDefaults::standardUserDefaults().integerForKey(kBrowserTabViewIndexKey));
        // A stored player index would keep the player in front, so the collection takes its place.
        // The tab change then ends play mode, unless the player is in full screen.
        setTabViewIndex(stored == kPlayerTabIndex ? kCollectionTabIndex : stored);
    } else {
        hidePlaybackView();
    }
}

void KXMainBrowserViewController::forwardEventToCurrentView(QKeyEvent* event)
{
    // The table is null until it has been built, and the event is then dropped as on the
    // statistics and player panes.
    QWidget* target = mTabViewIndex == kTableTabIndex        ? mOutlineView.data()
                      : mTabViewIndex == kCollectionTabIndex ? mCollectionView.data()
                                                             : nullptr;
    if (target && event)
        QApplication::sendEvent(target, event);
}

void KXMainBrowserViewController::viewWillBecomeActive(const QVariant& sender)
{
    KXCenterTabController::viewWillBecomeActive(sender);
    // Play mode stays on while the browser is hidden, so setPlayMode(true) would return early; the
    // view is therefore brought back directly.
    if (mTabViewIndex == kPlayerTabIndex)
        showPlaybackView();
}

void KXMainBrowserViewController::viewWillBecomeInactive(const QVariant& sender)
{
    KXCenterTabController::viewWillBecomeInactive(sender);
    if (mTabViewIndex == kPlayerTabIndex)
        hidePlaybackView();
}
