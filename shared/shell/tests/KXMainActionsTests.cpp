/*
 * Checks how main actions are found, listed and clicked, and how their table and button behave on
 * screen. The action classes below are registered by macro, and the controller finds them through
 * that registration and files each under an identifier. Choosing an identifier fills the table
 * from that action's items, and a click on a row goes to the delegate and then to the action. Both
 * write into one shared list, so their order can be compared. Hover selection and the button's
 * drawing are tested without the controller.
 */
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPArrayController.h"
#include "shared/shell/KXMainAction.h"
#include "shared/shell/KXMainActionsButton.h"
#include "shared/shell/KXMainActionsTableView.h"
#include "shared/shell/KXMainActionsTableViewController.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shared by the action and the delegate, so the entries keep the order of the calls across both.
// It outlives each test, so a test that reads it has to clear it first.
QStringList& kxMainActionsCalls()
{
    static QStringList calls;
    return calls;
}

// The one action here with rows of its own: its five items give the row count and the height
// expected below. Its identifier "export" is the class name without the common KXMainAction
// prefix, in lower case.
class KXMainActionExport : public KXMainAction
{
    KP_OBJECT(KXMainActionExport)

public:
    QVariantList tableViewItems() override
    {
        QVariantList items;
        for (const char* label : {"Export Files", "Export Clips", "Export Report", "Export Proxies", "Export Audio"})
            items.append(QVariant::fromValue<KPObjectRef>(std::make_shared<KXMainActionsTableViewItem>(
                QString::fromLatin1(label), QImage(), nullptr, QStringLiteral("exportSomething:"))));
        return items;
    }
    void tableViewClickedOnItem(const QVariant&, int row, int column) override
    {
        kxMainActionsCalls().append(QStringLiteral("action %1 %2").arg(row).arg(column));
    }
};
// This class and the four after it add nothing to the base; they are there to be found and listed.
class KXMainActionIngest : public KXMainAction
{
    KP_OBJECT(KXMainActionIngest)
};
class KXMainActionTransfer : public KXMainAction
{
    KP_OBJECT(KXMainActionTransfer)
};
class KXMainActionOffload : public KXMainAction
{
    KP_OBJECT(KXMainActionOffload)
};
class KXMainActionFile : public KXMainAction
{
    KP_OBJECT(KXMainActionFile)
};
class KXMainActionImport : public KXMainAction
{
    KP_OBJECT(KXMainActionImport)
};
// Without its registration a class would not turn up in actions(). The test of the identifiers
// expects exactly these six, so another action class registered in the same program changes its
// result.
KP_REGISTER_CLASS(KXMainActionExport, KXMainAction);
KP_REGISTER_CLASS(KXMainActionIngest, KXMainAction);
KP_REGISTER_CLASS(KXMainActionTransfer, KXMainAction);
KP_REGISTER_CLASS(KXMainActionOffload, KXMainAction);
KP_REGISTER_CLASS(KXMainActionFile, KXMainAction);
KP_REGISTER_CLASS(KXMainActionImport, KXMainAction);

// Marks its entries "delegate", where the action writes "action", so the two can be told apart in
// the shared list.
struct RecordingDelegate : KXMainActionsTableViewControllerDelegate
{
    void tableViewClickedOnItem(const QVariant&, int row, int column) override
    {
        kxMainActionsCalls().append(QStringLiteral("delegate %1 %2").arg(row).arg(column));
    }
};

TEST(KXMainActionsTableViewController, ActionsAreTheActionClassesByIdentifier)
{
    KXMainActionsTableViewController controller;
    // The identifiers come in alphabetical order, which is not the order of registration.
    EXPECT_EQ(controller.actions().keys(),
              (QStringList{QStringLiteral("export"), QStringLiteral("file"), QStringLiteral("import"),
                           QStringLiteral("ingest"), QStringLiteral("offload"), QStringLiteral("transfer")}));
    EXPECT_EQ(controller.actions().value(QStringLiteral("export"))->className(), QStringLiteral("KXMainActionExport"));
    // Nothing is chosen until an identifier is set.
    EXPECT_EQ(controller.action(), nullptr);
}

TEST(KXMainActionsTableViewController, HeightFollowsTheRowsOfTheChosenAction)
{
    KXMainActionsTableViewController controller;
    ASSERT_NE(controller.tableView(), nullptr);
    controller.tableView()->setTableRowHeight(40);
    controller.tableView()->setIntercellSpacing(QSizeF(0, 6));
    controller.setActionIdentifier(QStringLiteral("export"));
    EXPECT_EQ(controller.action(), controller.actions().value(QStringLiteral("export")));
    EXPECT_EQ(controller.tableView()->model()->rowCount(), 5);
    // Five rows of 40 with a spacing of 6 each: 5 * (40 + 6) = 230.
    EXPECT_EQ(controller.view()->height(), 230);
    EXPECT_EQ(controller.tableView()->preferredHeight(), 295);
    // The action itself becomes the table's cell delegate, so it has to be taken off again when
    // the choice changes.
    EXPECT_EQ(controller.tableView()->cellDelegate(), controller.action().get());

    // An unknown identifier is no error: it clears the choice together with the rows, the cell
    // delegate and the height.
    controller.setActionIdentifier(QStringLiteral("nothing"));
    EXPECT_EQ(controller.action(), nullptr);
    EXPECT_EQ(controller.tableView()->model()->rowCount(), 0);
    EXPECT_EQ(controller.tableView()->cellDelegate(), nullptr);
    EXPECT_EQ(controller.view()->height(), 0);
}

TEST(KXMainActionsTableViewController, ClickTellsTheDelegateBeforeTheAction)
{
    kxMainActionsCalls().clear();
    KXMainActionsTableViewController controller;
    RecordingDelegate delegate;
    controller.setDelegate(&delegate);
    controller.setActionIdentifier(QStringLiteral("export"));
    QWidget* view = controller.view();
    // The table has to be laid out and on screen before the cell's rectangle can be used for a
    // click.
    view->resize(220, 200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    KXMainActionsTableView* table = controller.tableView();
    // Second row, second column: both indexes count from 0, hence "1 1" in the list.
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(kxMainActionsCalls(), (QStringList{QStringLiteral("delegate 1 1"), QStringLiteral("action 1 1")}));
    // Below the rows: nothing.
    controller.tableViewClicked(-1, 0);
    EXPECT_EQ(kxMainActionsCalls().size(), 2);
}

TEST(KXMainAction, DefaultClickSendsTheItemsActionAlongTheChain)
{
    KPResponder responder;
    int received = 0;
    responder.setActionHandler(QStringLiteral("runIngest:"), [&](QObject*) { ++received; });
    // The application object is shared by all tests, so its next responder is put back at the end.
    // Otherwise it would keep pointing at the local responder after this test returns.
    KPResponder* previous = KPApplication::shared().nextResponder();
    KPApplication::shared().setNextResponder(&responder);
    KXMainAction action;
    const auto item = std::make_shared<KXMainActionsTableViewItem>(QStringLiteral("Ingest"), QImage(), nullptr,
                                                                   QStringLiteral("runIngest:"));
    // The action knows nothing of the responder; the name "runIngest:" stored in the item has to
    // find the handler along the chain.
    action.tableViewClickedOnItem(QVariant::fromValue<KPObjectRef>(item), 0, 1);
    EXPECT_EQ(received, 1);
    // A row that is no item (a volume) is left alone.
    action.tableViewClickedOnItem(QVariant(QStringLiteral("volume")), 0, 1);
    EXPECT_EQ(received, 1);
    KPApplication::shared().setNextResponder(previous);
}

TEST(KXMainAction, UnmountCellIsDisabledWithoutImage)
{
    KXMainAction action;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    KXMainActionCell unmount{QStringLiteral("unmount"), true, image};
    // The cell is passed by reference and changed in place. The identifier alone decides: the
    // "label" cell gets the same image and keeps it.
    action.willDisplayCell(unmount, 0);
    EXPECT_FALSE(unmount.enabled);
    EXPECT_TRUE(unmount.image.isNull());
    KXMainActionCell label{QStringLiteral("label"), true, image};
    action.willDisplayCell(label, 0);
    EXPECT_TRUE(label.enabled);
    EXPECT_FALSE(label.image.isNull());
}

// Records the rows marked for redisplay.
class RecordingTable : public KXMainActionsTableView
{
public:
    QList<int> redisplayed;

protected:
    // Notes the row and still calls the base, so the table repaints as usual while it is watched.
    void setNeedsDisplayInRow(int row) override
    {
        redisplayed.append(row);
        KXMainActionsTableView::setNeedsDisplayInRow(row);
    }
};

TEST(KXMainActionsTableView, HoverSelectsTheRowUnderThePointer)
{
    QStandardItemModel model(4, 2);
    RecordingTable table;
    table.setModel(&model);
    table.setTableRowHeight(20);
    table.resize(200, 120);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // Moves go to the viewport, which receives the mouse events of a Qt scroll area, while enter
    // and leave are sent to the table itself. No button is held, so this is hovering and not a
    // drag selection.
    const auto moveTo = [&table](int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(30, y), table.viewport()->mapToGlobal(QPointF(30, y)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &move);
    };
    const auto selectedRows = [&table] {
        QList<int> rows;
        for (const QModelIndex& index : table.selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    };
    // The enter event has to come first, since moves select nothing while the pointer counts as
    // outside.
    QEnterEvent enter(QPointF(30, 5), QPointF(30, 5), table.mapToGlobal(QPointF(30, 5)));
    QApplication::sendEvent(&table, &enter);
    moveTo(5);
    EXPECT_EQ(selectedRows(), QList<int>{0});
    // Drops the rows noted so far, so the checks below see only what the next move marks.
    table.redisplayed.clear();
    // Rows lie 26 apart, the height of 20 plus a spacing of 6, so y = 57 falls into row 2, which
    // starts at 52.
    moveTo(2 * 26 + 5);
    EXPECT_EQ(table.mouseOverRow(), 2);
    EXPECT_EQ(selectedRows(), QList<int>{2});
    // Both the row left and the row entered have to be redrawn, or the old highlight would stay on
    // screen.
    EXPECT_TRUE(table.redisplayed.contains(0));
    EXPECT_TRUE(table.redisplayed.contains(2));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&table, &leave);
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_EQ(table.mouseOverRow(), -1);
    EXPECT_EQ(table.lastOverRow(), -1);
    // Outside, moves select nothing.
    moveTo(5);
    EXPECT_TRUE(selectedRows().isEmpty());
}

// The pixels of a rendered button whose colour is within 12 of the given one.
int pixelsNear(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each comparison adds 0 or 1. The channels are judged one by one: a pixel off by 12
            // in all three counts, one off by 13 in a single channel does not.
            count += std::abs(pixel.red() - color.red()) <= 12 && std::abs(pixel.green() - color.green()) <= 12 &&
                     std::abs(pixel.blue() - color.blue()) <= 12;
        }
    return count;
}

TEST(KXMainActionsButton, EngravedWhileEnabledLighterWithoutShadowWhileDisabled)
{
    KXMainActionsButton button;
    button.setText(QStringLiteral("Export"));
    button.resize(90, 28);
    QPalette palette = button.palette();
    // Qt picks the colour group by the widget's state, so the button colour is set in each group
    // to stay the same when the button is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Button, QColor(120, 40, 40));
    button.setPalette(palette);
    const auto render = [&button] {
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        button.render(&image);
        return image;
    };
    const QColor engraved = KXMainActionsButtonCell::engravedTitle().color;
    const QColor shadow = KXMainActionsButtonCell::engravedTitle().shadowColor;
    const QColor disabled = KXMainActionsButtonCell::disabledTitle().color;
    const QImage enabledImage = render();
    EXPECT_GT(pixelsNear(enabledImage, engraved), 5);
    EXPECT_GT(pixelsNear(enabledImage, shadow), 5);
    button.setEnabled(false);
    const QImage disabledImage = render();
    EXPECT_GT(pixelsNear(disabledImage, disabled), 5);
    // The disabled title is drawn in its own colour alone: not one pixel may come near the shadow
    // or the enabled title.
    EXPECT_EQ(pixelsNear(disabledImage, shadow), 0);
    EXPECT_EQ(pixelsNear(disabledImage, engraved), 0);
    button.setEnabled(true);
    // Enabling again has to give the very same pixels, so disabling leaves nothing behind in the
    // button.
    EXPECT_EQ(render(), enabledImage);
}

} // namespace
