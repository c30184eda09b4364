/*
 * Exercises the sheets that save and manage table layouts, and the header button that shows the
 * active one. A base fixture installs a scripted presenter and a counting beep, both held outside
 * the fixture, and takes them out again after the test; the manage fixture opens its sheet on top
 * of that. The sheets are driven through their fields, buttons, table and model, with alert
 * answers queued before the click that asks. The button is tested against a small menu source that
 * announces its own changes.
 */
#include "app/browser/KXManageTableLayoutsController.h"
#include "app/browser/KXSaveTableLayoutController.h"
#include "app/browser/KXTableHeaderMenuButton.h"
#include "app/browser/KXTableHeaderMenuSource.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPPresenter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A scripted presenter and a counted beep for each test; a parent window for the sheets.
class TableLayoutSheets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto presenter = std::make_unique<KPScriptedPresenter>();
        scripted = presenter.get();
        KPPresenter::install(std::move(presenter));
        previousBeep = kxSetTableLayoutBeep([this] { ++beeps; });
    }
    void TearDown() override
    {
        // An answer left over means that an expected alert never came up. This is read while the
        // scripted presenter is still installed, since the fixture holds only a plain pointer to
        // it.
        EXPECT_FALSE(scripted->hasUnusedAnswers());
        kxSetTableLayoutBeep(previousBeep);
        KPPresenter::install(nullptr);
    }
    QStringList alertTexts() const
    {
        QStringList texts;
        for (const KPScriptedPresenter::Call& call : scripted->calls()) {
            if (call.kind == QStringLiteral("alert"))
                texts.append(call.alert.messageText + QStringLiteral(" / ") + call.alert.informativeText);
        }
        return texts;
    }

    KPScriptedPresenter* scripted = nullptr;
    std::function<void()> previousBeep;
    int beeps = 0;
    QWidget parent;
};

const QString kPredefinedAlert = QStringLiteral("Predefined layout with the same name already exists");
const QString kPredefinedInformative =
    QStringLiteral("Please choose a different name, predefined layouts can't be overridden");
const QString kReplaceAlert = QStringLiteral("A layout with the same name already exists");
const QString kReplaceInformative = QStringLiteral("Would you like to replace the existing layout?");

TEST_F(TableLayoutSheets, SaveSheetProtectsPredefinedTitlesAndAsksBeforeReplacing)
{
    // A row gives the typed title, the button pressed in the alert, the alert's text and whether
    // the sheet then ends. "All" and "None" are predefined, so the first button merely closes the
    // alert. "Scene" is a user's layout: the second button goes back to the sheet, the first
    // replaces the layout. "all" passes without an alert although "All" is predefined, so the
    // comparison is case-sensitive.
    const struct
    {
        QString title;
        int answer; // 0: no alert expected
        QString alert;
        bool ends;
    } cases[] = {
        {QStringLiteral("All"), KPAlertFirstButtonReturn, kPredefinedAlert + " / " + kPredefinedInformative, false},
        {QStringLiteral("None"), KPAlertFirstButtonReturn, kPredefinedAlert + " / " + kPredefinedInformative, false},
        {QStringLiteral("Scene"), KPAlertSecondButtonReturn, kReplaceAlert + " / " + kReplaceInformative, false},
        {QStringLiteral("Scene"), KPAlertFirstButtonReturn, kReplaceAlert + " / " + kReplaceInformative, true},
        {QStringLiteral("all"), 0, QString(), true},
        {QStringLiteral("Day 2"), 0, QString(), true},
    };
    for (const auto& c : cases) {
        // A fresh presenter limits the recorded alerts to this case. The pointer must then be
        // fetched anew, because it still refers to the replaced presenter.
        KPPresenter::install(std::make_unique<KPScriptedPresenter>());
        scripted = static_cast<KPScriptedPresenter*>(&KPPresenter::shared());
        KXSaveTableLayoutController sheet({QStringLiteral("Editorial"), QStringLiteral("None"), QStringLiteral("All")},
                                          {QStringLiteral("Scene")});
        ASSERT_TRUE(sheet.window());
        std::optional<int> ended;
        sheet.beginSheetModalForWindow(&parent, [&](int response) { ended = response; });
        // The alert comes up inside the click below, so its answer must be queued first.
        // answerAlert is given the message alone: section cuts the expected text at " / " and
        // keeps the part before it.
        if (c.answer)
            scripted->answerAlert(c.alert.section(QStringLiteral(" / "), 0, 0), c.answer);
        sheet.tableLayoutTitleField()->setText(c.title);
        sheet.window()->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        EXPECT_EQ(alertTexts(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert}) << c.title.toStdString();
        EXPECT_EQ(ended.has_value(), c.ends) << c.title.toStdString();
        EXPECT_EQ(sheet.saveLayout(), c.ends);
        if (c.ends)
            EXPECT_EQ(ended, KPModalResponseOK);
        else
            EXPECT_EQ(sheet.tableLayoutTitleField()->text(), c.title);
        // Checked here as well as in TearDown, because TearDown sees only the presenter of the
        // last case.
        EXPECT_FALSE(scripted->hasUnusedAnswers());
    }
}

TEST_F(TableLayoutSheets, SaveSheetCancelEndsWithoutSaving)
{
    KXSaveTableLayoutController sheet({QStringLiteral("All")}, {});
    std::optional<int> ended;
    sheet.beginSheetModalForWindow(&parent, [&](int response) { ended = response; });
    sheet.tableLayoutTitleField()->setText(QStringLiteral("Anything"));
    sheet.window()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(ended, KPModalResponseCancel);
    EXPECT_FALSE(sheet.saveLayout());
    EXPECT_TRUE(alertTexts().isEmpty());
}

// A layout is a map with a single entry, from its title to a map of settings. The distinct column
// value, such as "1" for "Scene", lets a test see that the settings stay with a layout when its
// title changes.
QVariantMap named(const QString& title, const QString& columns)
{
    return {{title, QVariantMap{{QStringLiteral("NSTableView Columns x"), columns}}}};
}

QStringList titlesOf(const QVariantList& layouts)
{
    QStringList titles;
    for (const QVariant& layout : layouts)
        titles.append(layout.toMap().firstKey());
    return titles;
}

// The manage sheet over three user layouts and the predefined titles.
class ManageSheet : public TableLayoutSheets
{
protected:
    // The base goes first, so that the presenter and the beep counter are in place before the
    // controller exists.
    void SetUp() override
    {
        TableLayoutSheets::SetUp();
        sheet = std::make_unique<KXManageTableLayoutsController>(titles, layouts);
        ASSERT_TRUE(sheet->window());
        table = sheet->tableLayoutsTable();
        ASSERT_TRUE(table);
        sheet->beginSheetModalForWindow(&parent, [this](int response) { ended = response; });
    }
    QAbstractItemModel& model() const { return *table->model(); }
    QString titleAt(int row) const { return model().index(row, 0).data().toString(); }
    void focusTable()
    {
        // A failed ASSERT returns from this helper only: the test goes on, with the failure
        // recorded but the focus not set.
        sheet->window()->show();
        sheet->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet->window()));
        table->setFocus();
    }
    // Drags the row and drops it above the target row.
    bool drag(int row, int above)
    {
        // mimeData hands over ownership, hence the unique_ptr. A row with an empty parent index
        // means between rows, and the target is counted before the dragged row is taken out:
        // drag(0, 2) on Scene, Day, Wide gives Day, Scene, Wide.
        const std::unique_ptr<QMimeData> data(model().mimeData({model().index(row, 0)}));
        return data && model().dropMimeData(data.get(), Qt::MoveAction, above, 0, QModelIndex());
    }

    const QVariantList layouts{named(QStringLiteral("Scene"), QStringLiteral("1")),
                               named(QStringLiteral("Day"), QStringLiteral("2")),
                               named(QStringLiteral("Wide"), QStringLiteral("3"))};
    const QStringList titles{QStringLiteral("Scene"),     QStringLiteral("Day"),  QStringLiteral("Wide"),
                             QStringLiteral("Editorial"), QStringLiteral("None"), QStringLiteral("All")};
    std::unique_ptr<KXManageTableLayoutsController> sheet;
    QTableView* table = nullptr;
    std::optional<int> ended;
};

TEST_F(ManageSheet, RenameRefusesTitlesInUseExceptItsOwn)
{
    sheet->controlTextShouldBeginEditing(0);
    EXPECT_EQ(sheet->originalValue(), QStringLiteral("Scene"));
    EXPECT_FALSE(sheet->controlTextShouldEndEditing(QStringLiteral("Editorial")));
    EXPECT_FALSE(sheet->controlTextShouldEndEditing(QStringLiteral("Day")));
    EXPECT_EQ(beeps, 2);
    // A layout may keep the title it had when editing began; "scene" passes because titles that
    // differ in case count as different.
    EXPECT_TRUE(sheet->controlTextShouldEndEditing(QStringLiteral("Scene")));
    EXPECT_TRUE(sheet->controlTextShouldEndEditing(QStringLiteral("scene")));
    EXPECT_EQ(beeps, 2);

    // Through the table's editor: a refused title keeps it editing.
    focusTable();
    table->edit(model().index(0, 0));
    // Closing the editor may delete it. The QPointer turns null then, so the later checks can
    // accept either a deleted or a hidden editor.
    const QPointer<QLineEdit> editor = table->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("Wide"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(titleAt(0), QStringLiteral("Scene"));
    editor->setText(QStringLiteral("Take 2"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes on the next turn of the event loop.
    QApplication::processEvents();
    EXPECT_TRUE(!editor || !editor->isVisible());
    EXPECT_EQ(titleAt(0), QStringLiteral("Take 2"));
    // The layout stays under its new title; the titles in use follow.
    EXPECT_EQ(sheet->userLayouts().first(), QVariant(named(QStringLiteral("Take 2"), QStringLiteral("1"))));
    EXPECT_TRUE(sheet->layoutTitles().contains(QStringLiteral("Take 2")));
    EXPECT_FALSE(sheet->layoutTitles().contains(QStringLiteral("Scene")));
    EXPECT_EQ(beeps, 3);
}

TEST_F(ManageSheet, DragAndDropMovesTheFirstDraggedRowAboveTheTarget)
{
    const std::unique_ptr<QMimeData> data(model().mimeData({model().index(0, 0)}));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(KPPasteboard::mimeTypeForType(QStringLiteral("NSDictionary"))));
    // Onto a row: refused.
    EXPECT_FALSE(model().canDropMimeData(data.get(), Qt::MoveAction, -1, -1, model().index(1, 0)));
    EXPECT_FALSE(model().dropMimeData(data.get(), Qt::MoveAction, -1, -1, model().index(1, 0)));
    // Something else than the sheet's rows: refused.
    QMimeData text;
    text.setText(QStringLiteral("0"));
    EXPECT_FALSE(model().canDropMimeData(&text, Qt::MoveAction, 1, 0, QModelIndex()));

    EXPECT_TRUE(drag(0, 2));
    EXPECT_EQ(titlesOf(sheet->userLayouts()), (QStringList{"Day", "Scene", "Wide"}));
    EXPECT_TRUE(drag(2, 0));
    EXPECT_EQ(titlesOf(sheet->userLayouts()), (QStringList{"Wide", "Day", "Scene"}));
    EXPECT_EQ(titleAt(0), QStringLiteral("Wide"));
    // Below the last row.
    EXPECT_TRUE(drag(0, -1));
    // Row -1 without a parent means after the end, so Wide goes from the top to the last place.
    EXPECT_EQ(titlesOf(sheet->userLayouts()), (QStringList{"Day", "Scene", "Wide"}));
}

TEST_F(ManageSheet, DeleteRemovesTheSelectedLayoutOrBeeps)
{
    // Created before the delete, so that the fade runs on test time and advance can finish it
    // without waiting.
    KPTestClock clock;
    focusTable();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(model().rowCount(), 3);
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(titlesOf(sheet->userLayouts()), (QStringList{"Scene", "Wide"}));
    EXPECT_FALSE(sheet->layoutTitles().contains(QStringLiteral("Day")));
    EXPECT_EQ(model().rowCount(), 2);
    // The removed row fades out where it was.
    ASSERT_TRUE(sheet->fadingRow());
    EXPECT_TRUE(sheet->fadingRow()->isVisible());
    // Wide has already moved up into row 1, so the fading copy of the deleted row must lie at that
    // row's top edge.
    EXPECT_EQ(sheet->fadingRow()->geometry().top(), table->visualRect(model().index(1, 0)).top());
    clock.advance(1.0);
    EXPECT_FALSE(sheet->fadingRow()->isVisible());
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(titlesOf(sheet->userLayouts()), (QStringList{"Wide"}));
}

TEST_F(ManageSheet, EditsReachTheCallerOnlyWithSave)
{
    // Scene, Day, Wide becomes Scene, Night, Wide, then Wide, Scene, Night after the drag;
    // deleting row 2 leaves Wide, Scene.
    sheet->controlTextShouldBeginEditing(1);
    sheet->tableViewSetObjectValueForRow(QStringLiteral("Night"), 1);
    ASSERT_TRUE(drag(2, 0));
    focusTable();
    table->selectRow(2);
    QTest::keyClick(table, Qt::Key_Delete);
    const QVariantList edited = sheet->userLayouts();
    EXPECT_EQ(titlesOf(edited), (QStringList{"Wide", "Scene"}));

    sheet->window()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(ended, KPModalResponseCancel);
    EXPECT_FALSE(sheet->saveLayouts());
    EXPECT_EQ(titlesOf(layouts), (QStringList{"Scene", "Day", "Wide"}));

    KXManageTableLayoutsController second(titles, layouts);
    std::optional<int> secondEnded;
    second.beginSheetModalForWindow(&parent, [&](int response) { secondEnded = response; });
    second.tableViewSetObjectValueForRow(QStringLiteral("Night"), 1);
    second.window()->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    EXPECT_EQ(secondEnded, KPModalResponseOK);
    EXPECT_TRUE(second.saveLayouts());
    EXPECT_EQ(titlesOf(second.userLayouts()), (QStringList{"Scene", "Night", "Wide"}));
    // Even Save leaves the list that was passed in alone: the edited layouts are to be had from
    // userLayouts.
    EXPECT_EQ(titlesOf(layouts), (QStringList{"Scene", "Day", "Wide"}));
}

// A header menu controller as far as the button needs one.
class TestMenuSource : public KXTableHeaderMenuSource
{
    KP_OBJECT(TestMenuSource)
public:
    explicit TestMenuSource(const QStringList& items) { rebuild(items); }
    QMenu* tableHeaderMenu() const override { return mMenu.get(); }
    QAction* activatedLayoutMenuItem() const override { return mActive; }
    void setActive(QAction* item)
    {
        // The assignment happens inside changeValueForKey, so that observers of the key learn of
        // it; setting mActive directly would leave a button with the old title.
        changeValueForKey(activatedLayoutMenuItemKey, [&] { mActive = item; });
    }
    // A new menu, announced as the controller does.
    void rebuild(const QStringList& items)
    {
        // The old menu goes away here together with the actions it owned, before the notification
        // is posted, so a listener must fetch the new actions and not touch the ones it held.
        mMenu = std::make_unique<QMenu>();
        for (const QString& item : items)
            mMenu->addAction(item);
        KPNotificationCenter::defaultCenter().post(KXTableHeaderMenuDidChangeNotification, mMenu.get());
    }
    QAction* item(const QString& title)
    {
        // A new action on each call, owned by mItems and not by the menu. The active item
        // therefore survives a rebuild and is a different object from a menu entry of the same
        // title.
        auto* action = new QAction(title, &mItems);
        return action;
    }

private:
    QObject mItems;
    std::unique_ptr<QMenu> mMenu;
    QPointer<QAction> mActive;
};

TEST(KXTableHeaderMenuButton, ShowsTheActiveLayoutOverACopyOfTheHeaderMenu)
{
    const auto source = std::make_shared<TestMenuSource>(QStringList{"Column Layouts", "Scene", "Take"});
    source->setActive(source->item(QStringLiteral("Editorial")));
    KXTableHeaderMenuButton button;
    button.setReferencedTableHeaderMenuController(source);
    ASSERT_TRUE(button.menu());
    QList<QAction*> items = button.menu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.first(), button.activeLayoutMenuItem());
    EXPECT_EQ(items.first()->text(), QStringLiteral("Editorial"));
    // The first item only supplies the button's title, as in a pull-down menu, and is hidden in
    // the opened list.
    EXPECT_FALSE(items.first()->isVisible());
    // Compares pointers: the button's menu holds the source's own actions and not duplicates with
    // the same text.
    EXPECT_EQ(items.mid(1), source->tableHeaderMenu()->actions());
    EXPECT_EQ(button.text(), QStringLiteral("Editorial"));
    EXPECT_FALSE(button.showsAttributedTitle());

    // Without an active layout the title item stays, so the count is still 4; the plain text is
    // empty and the styled title takes its place.
    source->setActive(nullptr);
    EXPECT_EQ(button.menu()->actions().size(), 4);
    EXPECT_EQ(button.text(), QString());
    ASSERT_TRUE(button.showsAttributedTitle());
    EXPECT_EQ(button.attributedTitle(), QStringLiteral("Custom Layout"));
    EXPECT_TRUE(button.attributedTitleFont().italic());
    EXPECT_EQ(button.attributedTitleFont().pointSizeF(), 10);
    EXPECT_EQ(button.attributedTitleFont().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(button.attributedTitleColor(), QColor(Qt::white));

    source->setActive(source->item(QStringLiteral("Scene")));
    items = button.menu()->actions();
    EXPECT_EQ(items.size(), 4);
    EXPECT_EQ(items.first()->text(), QStringLiteral("Scene"));
    EXPECT_EQ(button.text(), QStringLiteral("Scene"));

    source->rebuild({QStringLiteral("A"), QStringLiteral("B")});
    items = button.menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.mid(1), source->tableHeaderMenu()->actions());
    EXPECT_EQ(items.first()->text(), QStringLiteral("Scene"));

    // A new controller, without an active layout from the start; the old one is not followed.
    const auto next = std::make_shared<TestMenuSource>(QStringList{"X"});
    button.setReferencedTableHeaderMenuController(next);
    EXPECT_EQ(button.menu()->actions().size(), 2);
    EXPECT_TRUE(button.showsAttributedTitle());
    // The old source is still alive through its shared pointer and still posts. If the button
    // listened, it would show four items and the title "Old" instead of two items and the styled
    // title.
    source->rebuild({QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R")});
    source->setActive(source->item(QStringLiteral("Old")));
    EXPECT_EQ(button.menu()->actions().size(), 2);
    EXPECT_TRUE(button.showsAttributedTitle());

    button.setReferencedTableHeaderMenuController(nullptr);
    EXPECT_EQ(button.menu(), nullptr);
}

} // namespace
