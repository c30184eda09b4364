#pragma once

#include "platform/core/KPObject.h"
#include "platform/ui/KPSplitView.h"

#include <QPointer>
#include <QSizeF>
#include <memory>

class KIRecessedButton;
class KPResponder;
class KUEnumElement;
class KXGradeTabController;
class KXInformationTabController;
class KXLibraryTabController;
class KXMainAbstractViewController;
class KXSideTabController;
class KXSummaryViewController;
class KXSummaryViewPosition;
class KXVolumesMasterDetailViewController;
class QAbstractButton;

inline const QString KXShowLeftSidebarKey = QStringLiteral("showLeftSidebar");
inline const QString KXShowRightSidebarKey = QStringLiteral("showRightSidebar");

// What the library window shows: one of seven main views in the centre (mainTabViewIndex 0
// Browse, 1 Prepare, 2 Color, 3 Export, 4 Archive (none), 5 Activity, 6 Volumes), a left and a
// right sidebar with side tabs, and the summary pane above one of them. A process-wide
// singleton made on first call on the main thread; the "MainWindow" layout fills its outlets
// and makes it the delegate of the four split views, then calls awakeFromNib().
//
// Layout: the outer split view holds the left sidebar beside the rest, the inner one (in the
// rest) the centre beside the right sidebar; each sidebar is a vertical split of the summary
// slot above the side tab bar. A shown sidebar is at least 330 wide and the centre at least
// 600; opening a sidebar takes room from the other sidebar first, then widens the window.
class KXMainTabController : public KPObject, public KPSplitViewDelegate
{
    KP_OBJECT(KXMainTabController)
    struct SingletonTag
    {
    };

public:
    static constexpr double kSidebarMinimumWidth = 330;
    static constexpr double kCentreMinimumWidth = 600;
    static constexpr double kWidthToOpenSidebar = kSidebarMinimumWidth + kCentreMinimumWidth;

    static KXMainTabController& sharedController();
    explicit KXMainTabController(SingletonTag);
    ~KXMainTabController() override;

    // Registers "showLeftSidebar" true and "showRightSidebar" false.
    static void registerDefaults();

    // The outlets of the "MainWindow" layout.
    struct Outlets
    {
        KXSideTabController* leftSideTabController = nullptr;
        KXSideTabController* rightSideTabController = nullptr;
        QPointer<KPSplitView> outerSplitView, innerSplitView, leftSplitView, rightSplitView;
        QPointer<QWidget> outerLeftSplitSubView, outerRightSplitSubView, innerLeftSplitSubView, innerRightSplitSubView;
        QPointer<QWidget> leftUpperSplitSubView, leftLowerSplitSubView, rightUpperSplitSubView, rightLowerSplitSubView;
        QPointer<QAbstractButton> leftSideTabCollapseButton, rightSideTabCollapseButton;
        QPointer<QWidget> mainTargetView, toolbarTargetView;
        QPointer<KIRecessedButton> mainBrowseButton, mainActivityButton, mainPrepareButton, mainColorButton, mainExportButton;
        // The library window, whose width the layout rules read and change.
        QPointer<QWidget> window;
    };
    const Outlets& outlets() const { return mOutlets; }
    void setOutlets(const Outlets& outlets);

    // Once, when both side tab controllers are connected: shows the stored main view, adds the
    // side tabs, shows or hides each sidebar from its default and places the summary pane.
    void awakeFromNib();
    bool didAwakeFromNib() const { return mDidAwakeFromNib; }

    int mainTabViewIndex() const { return mMainTabViewIndex; }
    // Before the layout is loaded the index is only stored; the same index again does nothing;
    // otherwise the views switch between the announcements of "mainTabViewIndex".
    void setMainTabViewIndex(int index);
    void updateMainTabViewIndexFromTo(int from, int to);
    KXMainAbstractViewController* viewControllerForTabIndex(int index) const;
    void updateMainButtonSelectionState();
    // Shows each sidebar whose bar holds the tab and selects it there.
    void selectSideTabWithIdentifier(const QString& identifier);
    QStringList selectedSideTabIdentifiers() const;

    // The Export view's controller (the application delegate's); none until it is given.
    void setExportViewController(KXMainAbstractViewController* controller) { mExportViewController = controller; }

    KXLibraryTabController* libraryTabController() const { return mLibraryTab.get(); }
    KXInformationTabController* informationTabController() const { return mInformationTab.get(); }
    KXGradeTabController* binTabController() const { return mBinTab.get(); }
    KXSummaryViewController* summaryViewController() const { return mSummary.get(); }
    KXVolumesMasterDetailViewController* volumesMasterDetailViewController() const;
    KXSummaryViewPosition& summaryViewPosition() const { return *mSummaryPosition; }

    // The split views' questions.
    bool splitViewShouldHideDividerAtIndex(KPSplitView& splitView, int dividerIndex) override;
    bool splitViewCanCollapseSubview(KPSplitView& splitView, QWidget* subview) override;
    bool splitViewShouldAdjustSizeOfSubview(KPSplitView& splitView, QWidget* subview) override;
    void splitViewDidResizeSubviews(KPSplitView& splitView) override;
    double splitViewConstrainMinCoordinate(KPSplitView& splitView, double proposedMinimum, int dividerIndex) override;
    double splitViewConstrainMaxCoordinate(KPSplitView& splitView, double proposedMaximum, int dividerIndex) override;

    // The narrowest window: the shown sidebars, both dividers and the centre's 600; height 0.
    QSizeF minimumWindowSize() const;
    bool isLeftSidebarShown() const;
    bool isRightSidebarShown() const;
    void hideLeftSidebar();
    void showLeftSidebar();
    void toggleDisplayOfLeftSidebar();
    void hideRightSidebar();
    void showRightSidebar();
    void toggleDisplayOfRightSidebar();
    // Moves the summary pane to the sidebar the position names.
    void updateSummaryViewPosition();

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

    // KXMainTabController(IBActions): the user's ways to a main view, a side pane, a tab of the
    // information or summary pane, a pane of the centre browser or a special folder. Each takes
    // the sender; none keeps state.
    void gotoMainBrowserView(QObject* sender = nullptr);
    void gotoMainPrepareView(QObject* sender = nullptr);
    void gotoMainColorView(QObject* sender = nullptr);
    void gotoMainExportView(QObject* sender = nullptr);
    void gotoMainArchiveView(QObject* sender = nullptr);
    void gotoMainActivityView(QObject* sender = nullptr);
    void gotoMainVolumesView(QObject* sender = nullptr);
    void gotoMainStatisticsView(QObject* sender = nullptr);
    void switchToLeftLibraryView(QObject* sender = nullptr);
    void switchToLeftInformationView(QObject* sender = nullptr);
    void switchToLeftColorBinView(QObject* sender = nullptr);
    void switchToLeftOtherView(QObject* sender = nullptr);
    void showLibrary(QObject* sender = nullptr);
    void showClipInfo(QObject* sender = nullptr);
    void showHeaderInfo(QObject* sender = nullptr);
    void showUserInfo(QObject* sender = nullptr);
    void showFileInfo(QObject* sender = nullptr);
    void showEditorialInfo(QObject* sender = nullptr);
    void showGrades(QObject* sender = nullptr);
    // Select the summary panel's data ("DW") or clip ("DIT") tab, as a click on it does.
    void showDataWranglerSummary(QObject* sender = nullptr);
    void showImageTechnicianSummary(QObject* sender = nullptr);
    void showSummaryView(QObject* sender = nullptr);
    void showTableView(QObject* sender = nullptr);
    void showCollectionView(QObject* sender = nullptr);
    void showPlaybackView(QObject* sender = nullptr);
    void showWorkView(QObject* sender = nullptr);
    void showGlobalVolumes(QObject* sender = nullptr);
    // The 27 actions above as one responder, for items that send them to this controller.
    KPResponder& actionResponder();
    static QStringList actionNames();
    // The part of the key window's chain behind the library window's controller: the actions
    // above that no command target carries.
    KPResponder& chainResponder();

private:
    void showClipInformationTab(const std::shared_ptr<KUEnumElement>& clipTab);
    void showCentrePane(int pane, QObject* sender);
    void updateMainButtonSelectionStateForIndex(int shown);
    void widenWindowBy(double amount);

    Outlets mOutlets;
    mutable std::unique_ptr<KXVolumesMasterDetailViewController> mVolumes;
    std::unique_ptr<KXInformationTabController> mInformationTab;
    std::unique_ptr<KXLibraryTabController> mLibraryTab;
    std::unique_ptr<KXSummaryViewController> mSummary;
    std::unique_ptr<KXGradeTabController> mBinTab;
    std::shared_ptr<KXSummaryViewPosition> mSummaryPosition;
    std::unique_ptr<KPResponder> mActionResponder;
    std::unique_ptr<KPResponder> mChainResponder;
    KXMainAbstractViewController* mExportViewController = nullptr;
    int mMainTabViewIndex = 0;
    bool mDidAwakeFromNib = false;
};
