/*
 * Exercises the project chooser, its popover and the fading strips of its scroll view through
 * their public calls, and reads the results from window geometry, row state, delegate records and
 * pixels of rendered images. The chooser tests share a fixture that stores folders with their
 * project infos in an in-memory library, hands the infos to the chooser's array controller and
 * reads names back in arranged order. A recording delegate keeps what the chooser reports, so a
 * test can compare whole lists and notice one report too many. The popover and fade views are
 * built directly in their own tests.
 */
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"
#include "platform/ui/KPArrayController.h"
#include "shared/shell/KXFadeEffectScrollView.h"
#include "shared/shell/KXFadeEffectView.h"
#include "shared/shell/KXProjectChooserPopoverController.h"
#include "shared/shell/KXProjectChooserTableRowView.h"
#include "shared/shell/KXXandorackColorProvider.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimeZone>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class ChooserWithHeader : public KXProjectChooserContentViewController
{
public:
    // The base class's name keeps this subclass on the same nib as the class under test.
    QString nibName() const override { return KXProjectChooserContentViewController::staticClassName(); }
    // A fixed height for what surrounds the table; the window heights expected below add these 30
    // to the rows.
    qreal otherViewsHeight() const override { return 30; }
};

struct RecordingChooserDelegate : KXProjectChooserDelegate
{
    void projectChooserDidSelectProjectInfo(KXProjectChooserContentViewController&, const KPObjectRef& info) override
    {
        selected.append(info);
    }
    void deleteProject(const KPObjectRef& info) override { deleted.append(info); }
    QList<KPObjectRef> selected;
    QList<KPObjectRef> deleted;
};

// Projects of an in-memory library, the chooser's view alone in a window at (100, 200).
struct ChooserFixture
{
    ChooserFixture()
    {
        chooser.view();
        chooser.tableView()->setTableRowHeight(20);
        chooser.tableView()->setIntercellSpacingHeight(3);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(chooser.view());
        // Hidden, so that window geometry changes apply at once rather than through the window
        // system's events.
        window.setGeometry(100, 200, 240, 50);
        // A layout does not place its widgets while the window has yet to be shown, so the view
        // gets the window's size by hand.
        chooser.view()->setGeometry(window.rect());
        chooser.setDelegate(&delegate);
    }
    // The name and date live on the folder, while the returned info is what the tests list and
    // compare; the two are linked so that the info reaches its name through "folder.name". The
    // time is fixed at noon UTC, so the order depends on the day alone, which must be a valid day
    // of March.
    KPObjectRef addProject(const QString& name, int day)
    {
        auto folder = library.insert<KXFolder>(QStringLiteral("Folder"));
        auto info = library.insert<KXProjectInfo>(QStringLiteral("ProjectInfo"));
        folder->setName(name);
        folder->setCreationDate(QDateTime(QDate(2026, 3, day), QTime(12, 0), QTimeZone::utc()));
        folder->setProjectInfo(info);
        return info;
    }
    void setProjects(const QList<KPObjectRef>& projects)
    {
        QVariantList content;
        for (const KPObjectRef& project : projects)
            content.append(QVariant::fromValue(project));
        chooser.projectInfos()->setContent(content);
    }
    // Reads the arranged objects rather than the content as it was set, so the row counts in the
    // chooser's sort order. The row must exist, since at() does not accept an index outside the
    // list.
    QString nameAt(int row) const
    {
        return chooser.projectInfos()
            ->arrangedObjects()
            .at(row)
            .value<KPObjectRef>()
            ->valueForKeyPath(QStringLiteral("folder.name"))
            .toString();
    }
    // Members are destroyed from the last to the first: the window goes before the chooser and
    // takes the view its layout adopted with it, and the library outlives the chooser that shows
    // its objects. Keep this order when adding members.
    KXLibraryFixture library;
    ChooserWithHeader chooser;
    RecordingChooserDelegate delegate;
    QWidget window;
};

// A row costs its height plus the spacing above and below it, 20 + 2 * 3 = 26. With no projects
// the window still has room for three rows, 3 * 26 + 30 = 108.
TEST(KXProjectChooserContentViewController, WindowHeightFollowsTheProjects)
{
    ChooserFixture fixture;
    fixture.setProjects({});
    fixture.chooser.updateTableViewHeightAnimated(false);
    // Three rows of 20 with their spacing, and the header.
    EXPECT_EQ(fixture.window.height(), 3 * 20 + 6 * 3 + 30);

    QList<KPObjectRef> projects;
    // The remainder keeps the day within 1 to 28, a valid date for all forty projects: 28 gives 1
    // and 40 gives 13.
    for (int day = 1; day <= 40; ++day)
        projects.append(fixture.addProject(QStringLiteral("P%1").arg(day), day % 28 + 1));
    fixture.setProjects(projects);
    // Forty rows would need 40 * 26 + 30 = 1070, so this is the upper limit at work. The new
    // content alone resizes the window, without a call to update the height.
    EXPECT_EQ(fixture.window.height(), 600);

    // Two projects: above the minimum; one more grows the window by one row, its top kept.
    fixture.setProjects(projects.mid(0, 4));
    // Taken after the list has shrunk from the limit to four rows, 134 high, so the comparison
    // below measures only the effect of the added project.
    const QRect before = fixture.window.geometry();
    EXPECT_EQ(before.height(), 4 * 26 + 30);
    fixture.chooser.projectInfos()->addObject(QVariant::fromValue(projects.at(4)));
    EXPECT_EQ(fixture.window.geometry().top(), before.top());
    EXPECT_EQ(fixture.window.height(), before.height() + 26);
}

// The projects are listed in neither ascending nor descending order of date, days 2, 9 and 5, so
// the expected rows can come only from sorting. Moving the current project must also clear the
// mark on the row that had it.
TEST(KXProjectChooserContentViewController, NewestFirstAndTheCurrentProjectMarked)
{
    ChooserFixture fixture;
    const KPObjectRef older = fixture.addProject(QStringLiteral("Older"), 2);
    const KPObjectRef newest = fixture.addProject(QStringLiteral("Newest"), 9);
    const KPObjectRef middle = fixture.addProject(QStringLiteral("Middle"), 5);
    fixture.setProjects({older, newest, middle});
    EXPECT_EQ(fixture.nameAt(0), QStringLiteral("Newest"));
    EXPECT_EQ(fixture.nameAt(1), QStringLiteral("Middle"));
    EXPECT_EQ(fixture.nameAt(2), QStringLiteral("Older"));

    KXProjectChooserTableView* table = fixture.chooser.tableView();
    fixture.chooser.setCurrentProject(middle);
    EXPECT_TRUE(table->rowView(1)->markedAsCurrent());
    EXPECT_FALSE(table->rowView(0)->markedAsCurrent());
    fixture.chooser.setCurrentProject(older);
    EXPECT_FALSE(table->rowView(1)->markedAsCurrent());
    EXPECT_TRUE(table->rowView(2)->markedAsCurrent());

    // The hovered row shows the hover gradient, also on the current project.
    const auto rowTop = [table](int row) {
        // Starts from a transparent image and draws without the window background, so a pixel that
        // no row painted keeps alpha 0. The sample lies on the first pixel line of the row, where
        // the gradient is closest to its start colour; near() allows three steps per channel for
        // the distance already covered.
        QImage image(table->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        table->viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(2, table->rowViewportPosition(row));
    };
    const QColor hover = KIColorizer::colorForIdentifier(KXColorKeyTableSelectionPrimaryStart).value<QColor>();
    const QColor current = KIColorizer::colorForIdentifier(KXColorKeyTableSelectionSecondaryStart).value<QColor>();
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    EXPECT_TRUE(near(rowTop(2), current));
    table->setHoveredRow(2);
    EXPECT_TRUE(near(rowTop(2), hover));
    // Row 0 is neither current nor hovered, so it must leave the clear image untouched.
    EXPECT_EQ(rowTop(0).alpha(), 0);
}

// "First" has the earlier date and therefore sits in row 1, below "Second". The window is shown
// here, unlike in the tests above, because renaming needs an editor that is visible and takes
// keys.
TEST(KXProjectChooserContentViewController, ContextMenuRenameAndSelection)
{
    ChooserFixture fixture;
    const KPObjectRef first = fixture.addProject(QStringLiteral("First"), 2);
    const KPObjectRef second = fixture.addProject(QStringLiteral("Second"), 3);
    fixture.setProjects({first, second});
    fixture.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window));
    QAction newProject(QStringLiteral("New Project…"));
    fixture.chooser.setTheNewProjectMenuItem(&newProject);

    QMenu menu;
    // Row -1 stands for a click outside the rows and leaves only the action for a new project. The
    // same menu is then filled for a row, and its exact size of two shows that the earlier entry
    // was removed.
    fixture.chooser.menuNeedsUpdate(menu, -1);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first(), &newProject);
    fixture.chooser.menuNeedsUpdate(menu, 1); // "First", the older one
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Unregister Project…"));
    EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("Rename…"));
    menu.actions()[0]->trigger();
    EXPECT_EQ(fixture.delegate.deleted, QList<KPObjectRef>{first});

    // Renaming: nothing for a project not listed; blanks keep the old name.
    const KPObjectRef stranger = fixture.addProject(QStringLiteral("Stranger"), 4);
    fixture.chooser.renameProject(stranger);
    EXPECT_EQ(fixture.chooser.renamingRow(), -1);
    // Starts a rename, types into the open editor and commits with Return. An ASSERT inside a
    // lambda leaves only the lambda, so after a failure here the test still runs on to its next
    // checks.
    const auto renameTo = [&](const QString& text) {
        fixture.chooser.renameProject(first);
        QLineEdit* field = nullptr;
        // An editor from an earlier rename may still be a child of the table until its deferred
        // deletion, so only a visible one counts.
        for (QLineEdit* editor : fixture.chooser.tableView()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                field = editor;
        ASSERT_NE(field, nullptr);
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents(); // the delegate commits in a queued call
    };
    renameTo(QStringLiteral("   "));
    // The row is still reported after the edit has ended, and the three blanks have left the name
    // alone.
    EXPECT_EQ(fixture.chooser.renamingRow(), 1);
    EXPECT_EQ(fixture.nameAt(1), QStringLiteral("First"));
    renameTo(QStringLiteral("Renamed"));
    EXPECT_EQ(fixture.nameAt(1), QStringLiteral("Renamed"));

    fixture.chooser.tableView()->selectRow(0);
    // The list holds exactly one entry, so the menu and the renames before it reported no
    // selection.
    EXPECT_EQ(fixture.delegate.selected, QList<KPObjectRef>{second});
    fixture.chooser.tableView()->clearSelection();
    // Clearing the selection is not reported: the count stays at the one entry from selecting row
    // 0.
    EXPECT_EQ(fixture.delegate.selected.size(), 1);
}

struct ClosingDelegate : KXProjectChooserPopoverDelegate
{
    void projectChooserPopoverDidClose(KXProjectChooserPopoverController&) override { ++closed; }
    int closed = 0;
};

// Closing discards the popover but keeps the content controller, so showing it again must return
// the same pointer. The controller is itself the content's delegate, and its own versions of the
// two delegate operations throw until a subclass overrides them.
TEST(KXProjectChooserPopoverController, ShowsBelowItsButtonKeepsTheContentAndRaisesForTheAbstractOperations)
{
    KXProjectChooserPopoverController controller;
    ClosingDelegate delegate;
    controller.setDelegate(&delegate);
    QPushButton button(QStringLiteral("Projects"));
    button.setGeometry(300, 100, 80, 24);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    controller.showProjectChooser(&button, nullptr);
    ASSERT_NE(controller.projectChooserPopover(), nullptr);
    KXProjectChooserContentViewController* content = controller.projectChooserContentViewController();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->delegate(), &controller);
    QWidget* window = controller.projectChooserPopover()->window();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_GE(window->geometry().top(), button.mapToGlobal(QPoint(0, button.height())).y());
    EXPECT_EQ(controller.projectChooserPopover()->appearance(), KPPopover::Appearance::HUD);
    EXPECT_EQ(controller.projectChooserPopover()->behavior(), KPPopover::Behavior::Transient);

    controller.closeProjectChooser();
    // Read with no event processing in between, so the delegate has to be told before
    // closeProjectChooser() returns.
    EXPECT_EQ(delegate.closed, 1);
    EXPECT_EQ(controller.projectChooserPopover(), nullptr);
    EXPECT_EQ(controller.projectChooserContentViewController(), content);
    controller.showProjectChooser(&button, nullptr);
    EXPECT_EQ(controller.projectChooserContentViewController(), content);
    // The button and the delegate are declared after the controller and so are destroyed before
    // it; closing here leaves no popover open that depends on them.
    controller.closeProjectChooser();

    try {
        controller.deleteProject(nullptr);
        // Reached only if nothing was thrown; FAIL() records the failure and returns from the
        // test.
        FAIL() << "no exception";
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.name(), KPInternalInconsistencyException);
        EXPECT_EQ(exception.reason(), QStringLiteral("You must override deleteProject: in a subclass"));
    }
    EXPECT_THROW(controller.projectChooserDidSelectProjectInfo(*content, nullptr), KPException);
}

// The insets are read as top, left, bottom, right. The line border takes 1 on each side of 200 by
// 100, so the strips start at x = 1 + 3 = 4 and are 198 - 3 - 5 = 190 wide. The top one starts at
// y = 1 + 2 = 3, and the bottom one ends at 99 - 4 = 95, which puts its top at 95 - 12 = 83.
TEST(KXFadeEffectScrollView, StripsInsideTheBorderAndTheInsets)
{
    KXFadeEffectScrollView view;
    view.setBorderType(KXFadeEffectScrollView::BorderType::Line);
    view.resize(200, 100);
    view.setFadeInsets({2, 3, 4, 5});
    ASSERT_TRUE(view.topFadeView() && view.bottomFadeView());
    EXPECT_EQ(view.topFadeView()->geometry(), QRect(4, 3, 190, 12));
    EXPECT_EQ(view.bottomFadeView()->geometry(), QRect(4, 83, 190, 12));
    EXPECT_FALSE(view.topFadeView()->topDown());
    EXPECT_TRUE(view.bottomFadeView()->topDown());

    // The chooser's look: a top strip 6 high that shows only once the list is scrolled.
    auto* content = new QWidget;
    // Much taller than the view, so that the scroll bar has a range in which the value 30 is
    // reachable.
    content->resize(180, 400);
    view.setWidget(content);
    view.setFadeEffectPosition(KXFadeEffectScrollView::Top);
    view.setFadeHeight(6);
    EXPECT_EQ(view.bottomFadeView(), nullptr);
    EXPECT_EQ(view.topFadeView()->geometry(), QRect(4, 3, 190, 6));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.topFadeView()->isVisible());
    view.setShowFadeEffectAlways(false);
    EXPECT_FALSE(view.topFadeView()->isVisible());
    view.verticalScrollBar()->setValue(30);
    EXPECT_TRUE(view.topFadeView()->isVisible());
    view.verticalScrollBar()->setValue(0);
    EXPECT_FALSE(view.topFadeView()->isVisible());
}

// Rendering twice must build the gradient once. If alpha falls evenly over the 12 lines, the first
// line's centre is 1/24 of the way down, about 244 of 255, and the last line's is about 11, so the
// limits 230 and 25 leave room for rounding.
TEST(KXFadeEffectView, GradientBuiltOncePerColourOpaqueAtItsEdge)
{
    KXFadeEffectView strip;
    strip.resize(20, 12);
    const auto render = [&strip] {
        QImage image(strip.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        strip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QImage image = render();
    render();
    EXPECT_EQ(strip.gradientBuilds(), 1);
    EXPECT_GT(image.pixelColor(5, 0).alpha(), 230);
    EXPECT_LT(image.pixelColor(5, 11).alpha(), 25);
    strip.setFadeColor(QColor()); // ignored
    strip.setFadeColor(QColor(200, 0, 0));
    strip.setTopDown(true);
    image = render();
    // An ignored colour, a real one and a turned direction cost one further build together.
    EXPECT_EQ(strip.gradientBuilds(), 2);
    EXPECT_GT(image.pixelColor(5, 11).alpha(), 230);
    EXPECT_EQ(image.pixelColor(5, 11).red(), 200);
}

} // namespace
