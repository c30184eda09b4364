#pragma once

#include "platform/ui/KPTabBar.h"
#include "shared/shell/KXMainAbstractViewController.h"
#include "shared/shell/KXMainBrowserViewProtocol.h"

#include <QPointer>
#include <QSet>
#include <memory>

#include "platform/core/KPKeyValueObserving.h"

class KPTimer;
class KXMainBrowserOutlineView;
class KXMainBrowserOutlineViewController;
class KXMainBrowserStatisticsViewController;
class KXMainBrowserToolbarViewController;
class KXPlaybackViewController;
class KXSelectionController;
class KXVersionCollectionViewController;
class KXVersionStacksController;
class QAbstractItemView;
class QKeyEvent;
class QModelIndex;
class QStackedWidget;
class QTreeView;

// The Browse main view: a tab bar over four panes showing the current folder's versions (0
// statistics, 1 table, 2 collection, 3 player), a process-wide singleton made on first call on
// the main thread. It remembers the pane the user works in, opens projects and folders too large
// to list on the statistics pane, lends the player's view to the player pane (play mode), has
// the stacks controller rebuild the shown list's content once per folder change, search or
// residual filter change, and forwards key events to the list in front.
class KXMainBrowserViewController : public KXCenterTabController, public KXMainBrowserViewProtocol, private KPTabBarDelegate
{
    KP_OBJECT(KXMainBrowserViewController)
    struct SingletonTag
    {
    };

public:
    static constexpr int kStatisticsTabIndex = 0;
    static constexpr int kTableTabIndex = 1;
    static constexpr int kCollectionTabIndex = 2;
    static constexpr double kTabBarReEnableInterval = 1.0;

    static KXMainBrowserViewController& sharedController();
    explicit KXMainBrowserViewController(SingletonTag);
    // Over given services (the shared ones, or a test's).
    KXMainBrowserViewController(std::shared_ptr<KXSelectionController> selection, KXVersionStacksController* stacks,
                                KXPlaybackViewController* player);
    ~KXMainBrowserViewController() override;
    // "mainBrowser.tabViewIndex" 2, "alwaysShowOverviewForProjects" YES,
    // "showRatingInsteadOfFlagged" NO, "mainBrowser.maxClipsToLoadByDefault" 5000.
    static void registerDefaults();

    // Every assignment announces "tabViewIndex" (with the old value) and runs the tab change.
    int tabViewIndex() const override { return mTabViewIndex; }
    void setTabViewIndex(int index) override;
    bool playMode() const { return mPlayMode; }
    void setPlayMode(bool playMode);
    QString searchString() const { return mSearchString; }
    void setSearchString(const QString& text);

    // The double-click action of the lists and the open-in-player command: the player pane
    // unless play mode is on or the player is in full screen.
    void showPlayer(const QVariant& sender = QVariant());
    // A table's double click on a cell: an editable cell is edited instead.
    void showPlayerFromTable(QAbstractItemView* table, const QModelIndex& index);
    // Before a wizard opens: back to the stored pane in play mode, else the view taken back.
    void hidePlayer(const QVariant& sender = QVariant());
    // To the table or the collection in front; dropped on the other panes.
    void forwardEventToCurrentView(QKeyEvent* event);
    void recreateStacksRepresentations();

    void viewWillBecomeActive(const QVariant& sender) override;
    void viewWillBecomeInactive(const QVariant& sender) override;

    KPTabBar* tabBar() const { return mTabBar; }
    QSet<int> updatedTabViewSegments() const { return mUpdatedTabViewSegments; }
    QWidget* paneAt(int index) const;
    KXMainBrowserOutlineView* videoVersionOutlineView() const;
    // The clip table's, the toolbar's and the statistics tab's controllers (the table's only
    // over a stacks controller). Over a stacks controller the table and the grid are made when
    // their pane is first on screen or when they are asked for.
    KXMainBrowserOutlineViewController* outlineViewController() const;
    // The versions grid's controller (none without a stacks controller).
    KXVersionCollectionViewController* collectionViewController() const;
    KXMainBrowserToolbarViewController* toolbarViewController() const { return mToolbar.get(); }
    KXMainBrowserStatisticsViewController* statisticsViewController() const { return mStatistics.get(); }
    // Times the statistics pane was brought up to date (its controller comes with the
    // statistics pane).
    int statisticsUpdateCount() const { return mStatisticsUpdates; }

    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    void setupTabBar();
    void setupKVO();
    void reEnableSegmentedControl();
    void updateSegmentedControl();
    void temporarilyDisableSegmentedControl();
    void saveTabIndexUserDefaults();
    void reactToFolderChange();
    void reactToTabChange(int oldIndex);
    void showPlaybackView();
    void hidePlaybackView();
    qsizetype currentFolderVersionCount() const;
    bool currentFolderIsProject() const;
    void makeOutline() const;
    void makeCollection() const;
    void tabBarDidSelectItem(KPTabBar& tabBar, const KPTabBarItem& item, int index) override;

    std::shared_ptr<KXSelectionController> mSelection;
    KXVersionStacksController* mStacks = nullptr;
    KXPlaybackViewController* mPlayer = nullptr;
    QPointer<QStackedWidget> mPages;
    QPointer<KPTabBar> mTabBar;
    QPointer<QWidget> mPlaybackTargetView;
    mutable QPointer<QWidget> mOutlineView; // the KXMainBrowserOutlineView
    QPointer<QWidget> mOutlinePage;
    QPointer<QWidget> mCollectionView;
    int mTabViewIndex = 2;
    bool mPlayMode = false;
    QString mSearchString;
    QSet<int> mUpdatedTabViewSegments;
    int mStatisticsUpdates = 0;
    std::shared_ptr<KPTimer> mReEnableTimer;
    std::vector<KPKeyValueObservation> mObservations;
    std::unique_ptr<KXMainBrowserStatisticsViewController> mStatistics;
    mutable std::unique_ptr<KXMainBrowserOutlineViewController> mOutlineController;
    mutable std::unique_ptr<KXVersionCollectionViewController> mCollectionController;
    std::unique_ptr<KXMainBrowserToolbarViewController> mToolbar;
};
