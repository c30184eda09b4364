// The library window itself, each case in a process of its own (its controllers are process-wide
// singletons).
#include "ui/kit/KIMenuButton.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXAppDelegate.h"
#include "app/shell/KXLibraryWindowController.h"
#include "app/shell/KXMainMenu.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXMainToolbarViewController.h"
#include "platform/core/KPException.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPWindowMenu.h"
#include "shared/shell/KXHUDWindowController.h"
#include "shared/shell/KXPlaybackView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The library window as the program opens it, both sidebars from the given defaults.
KXXandorackMainWindow* kxOpenLibraryWindow(bool left, bool right, int width = 1280)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Written before the controllers wake, so the first window of a process already opens with the
    // sidebars asked for.
    defaults.setBool(left, KXShowLeftSidebarKey);
    defaults.setBool(right, KXShowRightSidebarKey);
    KXAppDelegate::sharedController().awakeFromNib();
    KXXandorackMainWindow* window = KXLibraryWindowController::sharedController().mainWindow();
    // Callers must check for null before they use the window.
    if (!window)
        return nullptr;
    window->resize(width, 800);
    window->show();
    // Lets the window take its real size before the tab controller is woken.
    QApplication::processEvents();
    KXMainTabController& tabs = KXMainTabController::sharedController();
    tabs.awakeFromNib();
    // The controllers are the process's own: a window opened by an earlier test keeps its
    // sidebars, so they are brought to the asked state.
    if (tabs.isLeftSidebarShown() != left)
        left ? tabs.showLeftSidebar() : tabs.hideLeftSidebar();
    if (tabs.isRightSidebarShown() != right)
        right ? tabs.showRightSidebar() : tabs.hideRightSidebar();
    // Showing or hiding a sidebar moves the split views. This pass lets them settle, so callers
    // read final widths.
    QApplication::processEvents();
    return window;
}

// A heads-up display that counts the library window's moves it is told of.
class KXCountingHUDController : public KXHUDWindowController
{
public:
    // Counts first and then forwards, so the display reacts to a move just as the base class
    // would, whatever that returns.
    bool mainWindowMovedWithDifference(const QPointF& difference) override
    {
        ++moves;
        return KXHUDWindowController::mainWindowMovedWithDifference(difference);
    }
    int moves = 0;
};

} // namespace

TEST(KXLibraryWindowControllerTests, OneSharedControllerOverATitleBandWithTheToolbar)
{
    EXPECT_EQ(&KXLibraryWindowController::sharedController(), &KXLibraryWindowController::sharedController());
    EXPECT_EQ(&KXMainToolbarViewController::sharedController(), &KXMainToolbarViewController::sharedController());
    // The shared controller already exists from the check above, so building another one directly
    // has to throw.
    EXPECT_THROW(KXLibraryWindowController second({}), KPException) << "a second one is a programming error";
    EXPECT_THROW(KXMainToolbarViewController second({}), KPException);
    KXXandorackMainWindow* window = kxOpenLibraryWindow(true, true);
    ASSERT_NE(window, nullptr);
    // The controller acts as its own delegate, which is how its resize rule comes to apply to the
    // window.
    EXPECT_EQ(KXLibraryWindowController::sharedController().delegate(), &KXLibraryWindowController::sharedController());
    EXPECT_EQ(window->titleBandHeight(), 100);
    EXPECT_FALSE(window->centersWindowButtonsVertically());
    ASSERT_NE(window->titleBandContentView(), nullptr);
    QWidget* toolbar = KXMainToolbarViewController::sharedController().view();
    ASSERT_NE(toolbar, nullptr);
    // The toolbar is a child of the band's content view and as wide as the whole window, so a
    // resize has to carry it along.
    EXPECT_EQ(toolbar->parentWidget(), window->titleBandContentView());
    EXPECT_EQ(toolbar->width(), window->width()) << "flexible width";
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(175, 175, 175));
    // The toolbar's buttons are the main tab controller's outlets.
    EXPECT_EQ(KXMainTabController::sharedController().outlets().mainBrowseButton.data(),
              toolbar->findChild<QAbstractButton*>(QStringLiteral("mainBrowseButton")));
    // Only the names are used: each must be the object name of a button in the toolbar, or its
    // action would have nothing to hang on.
    for (const auto& [name, action] : KXMainToolbarViewController::buttonActions())
        EXPECT_NE(toolbar->findChild<QAbstractButton*>(name), nullptr) << name.toStdString();
}

TEST(KXLibraryWindowControllerTests, TheWindowMenuListsPanelsButNeverTheLibraryWindow)
{
    KXXandorackMainWindow* window = kxOpenLibraryWindow(false, false);
    ASSERT_NE(window, nullptr);
    kxInstallMainMenu(window);
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("Display Settings"));
    panel.show();
    QApplication::processEvents();
    // The list is checked here and the menu's texts further down, so a window left out of one but
    // not the other is noticed.
    EXPECT_FALSE(KPWindowMenu::listedWindows().contains(window));
    EXPECT_TRUE(KPWindowMenu::listedWindows().contains(&panel));

    // By name: the menu class has no meta-object of its own, so a typed search finds any menu.
    auto* menu = dynamic_cast<KPWindowMenu*>(window->findChild<QMenu*>(QStringLiteral("windowMenu")));
    ASSERT_NE(menu, nullptr);
    // Called directly, so the items are rebuilt without popping the menu up.
    menu->updateItems();
    QStringList titles;
    for (QAction* item : menu->actions())
        titles.append(item->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("Display Settings")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Xandorack")));
    // Close stays first, and a second opening lists the windows once.
    EXPECT_EQ(titles.front(), QStringLiteral("Close"));
    EXPECT_EQ(menu->closeItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    menu->updateItems();
    // The titles were collected after the first update. If the second one added entries without
    // dropping the old, the menu would now be longer than that list.
    EXPECT_EQ(menu->actions().size(), titles.size());
    // The menu bar stands above the band.
    ASSERT_NE(window->menuBar(), nullptr);
    // The band begins exactly where the menu bar ends, so the two neither overlap nor leave a gap.
    EXPECT_EQ(window->titleBandView()->y(), window->menuBar()->height());
}

TEST(KXLibraryWindowControllerTests, TheResizeRuleFollowsTheSidebars)
{
    KXXandorackMainWindow* window = kxOpenLibraryWindow(false, false);
    ASSERT_NE(window, nullptr);
    KXMainTabController& tabs = KXMainTabController::sharedController();
    // The floor for the width is 600 plus both dividers, and a visible sidebar adds its own width
    // to that.
    const double dividers =
        tabs.outlets().outerSplitView->dividerThickness() + tabs.outlets().innerSplitView->dividerThickness();
    // A proposed width of 500 is raised to the floor, while the height of 700 passes through.
    EXPECT_EQ(KXLibraryWindowController::windowWillResizeToSize(QSizeF(500, 700)), QSizeF(600 + dividers, 700));
    EXPECT_EQ(window->minimumWidth(), int(600 + dividers));
    tabs.showLeftSidebar();
    QApplication::processEvents();
    // Read after the events have run, when the split view has given the sidebar its width.
    const double left = tabs.outlets().outerLeftSplitSubView->width();
    // Only the width is limited: 500 is raised, 2000 lies above the floor and stays, and even a
    // height of 90 comes back as given.
    const struct
    {
        QSizeF proposed;
        QSizeF accepted;
    } cases[] = {
        {{500, 700}, {600 + dividers + left, 700}}, {{500, 90}, {600 + dividers + left, 90}}, {{2000, 700}, {2000, 700}}};
    for (const auto& [proposed, accepted] : cases)
        EXPECT_EQ(KXLibraryWindowController::windowWillResizeToSize(proposed), accepted) << proposed.width();
    EXPECT_EQ(window->minimumWidth(), int(std::ceil(600 + dividers + left))) << "the window's own limit follows";
    tabs.hideLeftSidebar();
    QApplication::processEvents();
    // Back to the first value, which shows that the limit is worked out anew and does not only
    // grow.
    EXPECT_EQ(window->minimumWidth(), int(600 + dividers));
}

TEST(KXLibraryWindowControllerTests, InFullScreenAHUDStaysWhileTheLibraryWindowMoves)
{
    KXXandorackMainWindow* window = kxOpenLibraryWindow(false, false);
    ASSERT_NE(window, nullptr);
    KXPlaybackViewController& player = KXPlaybackViewController::sharedController();
    QWidget* container = player.getView();
    ASSERT_NE(container, nullptr);
    // Adding the container to this layout makes it part of the library window, so the playback
    // view sits there before the display is attached to it.
    KXMainTabController::sharedController().outlets().mainTargetView->layout()->addWidget(container);
    container->show();
    QApplication::processEvents();
    KXPlaybackView* view = player.playbackView();
    ASSERT_NE(view, nullptr);

    // Declared before the display, which gets a plain pointer to it, so the display is destroyed
    // first.
    auto content = std::make_unique<KXMainAbstractViewController>();
    content->setView(new QWidget);
    content->view()->resize(100, 40);
    KXCountingHUDController hud;
    ASSERT_TRUE(hud.initWithParentView(view, content.get(), window, &player));
    // Outside full screen the library window still carries its child windows along.
    EXPECT_TRUE(window->shouldUpdateChildWindowPositions());

    view->enterFullScreenMode(nullptr);
    ASSERT_TRUE(view->isInFullScreenMode());
    hud.orderFrontPlaybackViewHUD();
    QApplication::processEvents();
    // In full screen the display belongs to the window that shows the playback view, no longer to
    // the library window.
    ASSERT_EQ(hud.playbackViewHUD()->hostWindow(), view->window());
    EXPECT_FALSE(window->shouldUpdateChildWindowPositions());
    // Both positions are kept: the local one would not change if the host window itself moved, the
    // one on the screen would.
    const QPoint place = hud.playbackViewHUD()->pos();
    const QPoint screenPlace = hud.playbackViewHUD()->mapToGlobal(QPoint());
    // Opening the window and the display may already have caused moves, so only the increase
    // counts.
    const int movesBefore = hud.moves;
    // A display that followed the window would be off by exactly 60 and 40 in the checks below.
    window->move(window->pos() + QPoint(60, 40));
    QApplication::processEvents();
    // More than before, not exactly one more, because one move may arrive as several events.
    EXPECT_GT(hud.moves, movesBefore) << "still told of the move";
    EXPECT_EQ(hud.playbackViewHUD()->pos(), place);
    EXPECT_EQ(hud.playbackViewHUD()->mapToGlobal(QPoint()), screenPlace);
    EXPECT_EQ(hud.playbackViewHUD()->hostWindow(), view->window()) << "left in the full-screen window";

    view->exitFullScreenMode();
    QApplication::processEvents();
    // Leaving full screen hands the child windows back to the library window's moves.
    EXPECT_TRUE(window->shouldUpdateChildWindowPositions());
}
