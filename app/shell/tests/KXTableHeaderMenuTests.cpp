/*
 * Drives the table header's context menu through its own actions and checks the table, the
 * delegate and the stored defaults afterwards. One part of the menu hides and shows columns, the
 * other applies, saves and manages whole layouts of order, width and visibility. The autosave name
 * ties a controller to its stored state, its user layouts and its predefined layout file, so each
 * test has a name of its own. A predefined layout file must be in place before the controller is
 * constructed, and menus are looked up again after a layout action because the controller rebuilds
 * them.
 */
#include "app/browser/KXTableHeaderView.h"
#include "app/browser/KXManageTableLayoutsController.h"
#include "app/shell/KXTableHeaderMenuController.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTableColumnAutosave.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A table with columns a to e of which b, c and d may be hidden.
struct KXHeaderMenuTable
{
    // Declared before the table, so that it outlives the view that shows it.
    QStandardItemModel model{1, 5};
    QTableView table;
    // The table is the parent and so deletes the header; nothing here does.
    KXTableHeaderView* header = new KXTableHeaderView(Qt::Horizontal, &table);

    KXHeaderMenuTable()
    {
        // The labels also serve as the column identifiers that the tests compare.
        model.setHorizontalHeaderLabels({"a", "b", "c", "d", "e"});
        table.setHorizontalHeader(header);
        table.setModel(&model);
        // Keeps the last section at its own width, so that section widths change by a layout or a
        // resize and not by stretching.
        header->setStretchLastSection(false);
    }
    // The shown columns in display order, left to right; order() below gives the same sequence
    // with the hidden ones included.
    QStringList visible()
    {
        QStringList shown;
        for (KPTableColumn* column : KPTableColumns::of(&table).tableColumns()) {
            if (!column->isHidden())
                shown.append(column->identifier());
        }
        return shown;
    }
    QStringList order()
    {
        QStringList identifiers;
        for (KPTableColumn* column : KPTableColumns::of(&table).tableColumns())
            identifiers.append(column->identifier());
        return identifiers;
    }
};

// "a" and "e" are left out, so they stay visible even when the layout "None" hides what can be
// hidden.
const QStringList kKXHideable{"b", "c", "d"};

// Builds the state of a table as the autosave code keeps it: one entry each for columns, hidden
// columns and sorting, under keys made from the autosave name. Hidden columns have to appear in
// the order as well, since their place is stored too.
QVariantMap kxColumnState(const QString& autosaveName, const QStringList& order, const QStringList& hidden)
{
    QVariantList columns;
    for (const QString& identifier : order)
        columns.append(QVariantMap{{"Identifier", identifier}, {"Width", 80.0}});
    return {{KPTableColumnAutosave::columnsKey(autosaveName), columns},
            {KPTableColumnAutosave::hiddenColumnsKey(autosaveName), hidden},
            {KPTableColumnAutosave::sortOrderingKey(autosaveName), QVariantList()}};
}

// Writes "Predefined Column Layouts/<name>.plist" with layouts A (c hidden) and B (b, d hidden,
// e first) into a resource folder of the test program.
struct KXPredefinedLayouts
{
    QTemporaryDir root;
    // Read as a member initializer, so the old path is kept before the constructor's body replaces
    // it.
    QByteArray previous = qgetenv("KORVANE_RESOURCE_PATH");

    explicit KXPredefinedLayouts(const QString& autosaveName)
    {
        // Resources are looked up below a folder with the main bundle's name, so the path is built
        // from that name and not from a fixed one.
        const QString folder = root.filePath(KPBundle::mainBundle().name() + "/Predefined Column Layouts");
        QDir().mkpath(folder);
        // A layout is a map with a single entry, its title pointing to the column state. The list
        // around it gives the order in the menu.
        const QVariantList layouts{QVariantMap{{"A", kxColumnState(autosaveName, {"a", "b", "d", "e", "c"}, {"c"})}},
                                   QVariantMap{{"B", kxColumnState(autosaveName, {"e", "a", "c", "b", "d"}, {"b", "d"})}}};
        QFile file(folder + "/" + autosaveName + ".plist");
        file.open(QIODevice::WriteOnly);
        file.write(kpPropertyListData(layouts, KPPropertyListFormat::XML));
        // Set once the file's contents are written. A controller made afterwards finds the layouts
        // under its autosave name.
        qputenv("KORVANE_RESOURCE_PATH", root.path().toUtf8());
    }
    ~KXPredefinedLayouts() { qputenv("KORVANE_RESOURCE_PATH", previous); }
};

// The layouts entry is recognised by having a submenu, since the column entries have none. The
// result is good only until the next rebuild, so callers fetch it again after triggering a layout.
QMenu* kxLayoutsMenu(KXTableHeaderMenuController& controller)
{
    for (QAction* item : controller.tableHeaderMenu()->actions()) {
        if (item->menu())
            return item->menu();
    }
    return nullptr;
}

// Separators become "-", so a single list comparison checks titles, order and grouping together.
QStringList kxTitles(const QMenu* menu)
{
    QStringList titles;
    for (QAction* item : menu->actions())
        titles.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    return titles;
}

// Finds an entry by its exact title and gives null when there is none, which tests must rule out
// by their own set-up before they trigger it.
QAction* kxEntry(const QMenu* menu, const QString& title)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

// Reads the file on disk, not the defaults held in memory, to see what was really written. A file
// that can't be opened counts as having no keys.
QStringList kxDefaultsFileKeys()
{
    QFile file(KPUserDefaults::standardUserDefaults().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return kpPropertyListFromData(file.readAll()).toMap().keys();
}

struct KXRecordingDelegate : KXTableHeaderMenuControllerDelegate
{
    QList<QList<qint64>> moves;
    int layoutChanges = 0;
    void tableHeaderMenuControllerDidChangeTableColumn(KXTableHeaderMenuController&, KPTableColumn* column, bool isHidden,
                                                       qint64 oldIndex, qint64 newIndex) override
    {
        // The identifier's first letter is stored as its character code so that a whole call fits
        // in one list of numbers: hiding "b" from 1 to 4 is recorded as {'b', 1, 1, 4}.
        moves.append({column->identifier().at(0).unicode(), isHidden, oldIndex, newIndex});
    }
    void tableHeaderMenuControllerLayoutDidChange(KXTableHeaderMenuController&) override { ++layoutChanges; }
};

} // namespace

TEST(KXTableHeaderMenuController, PredefinedLayoutsApplyCheckAndClearOnResize)
{
    const QString name = QStringLiteral("KXPredefinedTest-TableColumns");
    // Must come before the controller, which applies the first predefined layout as it is
    // constructed.
    KXPredefinedLayouts resource(name);
    KXHeaderMenuTable table;
    KXRecordingDelegate delegate;
    int rebuilds = 0;
    // Stays null while the controller is being constructed, so that rebuilds from its set-up are
    // not counted.
    KXTableHeaderMenuController* watched = nullptr;
    KPNotificationCenter::defaultCenter().addObserver(
        KXTableHeaderMenuDidChangeNotification, nullptr,
        [&](const KPNotification& note) {
            // Other controllers post the same notification; only the one for the watched menu
            // counts.
            if (watched && note.object == watched->tableHeaderMenu())
                ++rebuilds;
        },
        &rebuilds);
    KXTableHeaderMenuController controller(&table.table, kKXHideable, name, true, &delegate);
    watched = &controller;

    // First start: A applied, not recorded as active.
    EXPECT_EQ(table.order(), (QStringList{"a", "b", "d", "e", "c"}));
    // "c" is in the hidden list of A, and the order above shows it parked at the end.
    EXPECT_EQ(table.visible(), (QStringList{"a", "b", "d", "e"}));
    EXPECT_EQ(delegate.layoutChanges, 2);
    QMenu* layouts = kxLayoutsMenu(controller);
    ASSERT_TRUE(layouts);
    EXPECT_EQ(kxTitles(layouts), (QStringList{"Predefined", "A", "B", "None", "All", "-", "Save…", "Manage…"}));
    EXPECT_FALSE(controller.activatedLayoutMenuItem());
    EXPECT_EQ(kxTitles(controller.tableHeaderMenu()), (QStringList{"Column Layouts", "-", "b", "c", "d"}));
    // After "Column Layouts" and the separator, index 2 is "b" and index 3 is "c", the column that
    // A hides.
    EXPECT_FALSE(controller.tableHeaderMenu()->actions()[3]->isChecked());

    kxEntry(layouts, "None")->trigger();
    // Only the hideable columns go: of a to e, "a" and "e" remain.
    EXPECT_EQ(table.visible(), (QStringList{"a", "e"}));
    // One triggered layout means one rebuild of the menu, although several columns were hidden by
    // it.
    EXPECT_EQ(rebuilds, 1);
    // Fetched again, since the rebuild may have replaced the submenu held before.
    layouts = kxLayoutsMenu(controller);
    ASSERT_TRUE(controller.activatedLayoutMenuItem());
    EXPECT_EQ(controller.activatedLayoutMenuItem()->text(), QStringLiteral("None"));
    EXPECT_TRUE(kxEntry(layouts, "None")->isChecked());
    // The title is checked in two places, at the menu item and in the stored value that a later
    // start reads.
    EXPECT_EQ(controller.fetchActivatedLayoutTitle(), QStringLiteral("None"));
    EXPECT_FALSE(controller.tableHeaderMenu()->actions()[2]->isChecked());

    kxEntry(layouts, "All")->trigger();
    EXPECT_EQ(table.visible(), (QStringList{"a", "b", "c", "d", "e"}));
    kxEntry(kxLayoutsMenu(controller), "B")->trigger();
    // B is applied on top of "All", so both its order and its hidden columns have to come from the
    // layout and can't be left over.
    EXPECT_EQ(table.order(), (QStringList{"e", "a", "c", "b", "d"}));
    EXPECT_EQ(table.visible(), (QStringList{"e", "a", "c"}));
    // No temporary column state is left in the defaults file.
    for (const QString& key : kxDefaultsFileKeys())
        EXPECT_FALSE(key.contains(KXTableHeaderMenuController::temporaryAutosaveName)) << key.toStdString();

    // A user resize clears the check mark and the stored title.
    table.header->resizeSection(table.header->logicalIndex(0), 120);
    // Display position 0 holds "e", to which B gives a width of 80. Going to 120 is a real change,
    // as the header reports no resize when the width stays the same.
    EXPECT_FALSE(controller.activatedLayoutMenuItem());
    EXPECT_TRUE(controller.fetchActivatedLayoutTitle().isEmpty());
    for (QAction* item : kxLayoutsMenu(controller)->actions())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    // The observer refers to local variables of this test, so it has to be gone before they are.
    KPNotificationCenter::defaultCenter().removeObserversOwnedBy(&rebuilds);

    // A later start keeps the table's own state and restores only the check mark.
    controller.saveTableLayoutWithName(QStringLiteral("Mine"));
    // A fresh table with its columns in the default order. What it shows next comes from the state
    // stored under the shared autosave name.
    KXHeaderMenuTable again;
    KXTableHeaderMenuController restarted(&again.table, kKXHideable, name, true);
    // This is the order B left behind. Had the first predefined layout been applied again, "a"
    // would come first.
    EXPECT_EQ(again.order(), (QStringList{"e", "a", "c", "b", "d"}));
    ASSERT_TRUE(restarted.activatedLayoutMenuItem());
    EXPECT_EQ(restarted.activatedLayoutMenuItem()->text(), QStringLiteral("Mine"));
    // User layouts stand before the predefined ones, in a section of their own that ends with a
    // separator.
    EXPECT_EQ(kxTitles(kxLayoutsMenu(restarted)).mid(0, 3), (QStringList{"User defined", "Mine", "-"}));
}

TEST(KXTableHeaderMenuController, HidingAndShowingMoveByDisplayPosition)
{
    KXHeaderMenuTable table;
    KXRecordingDelegate delegate;
    KXTableHeaderMenuController controller(&table.table, kKXHideable, QStringLiteral("KXHideTest-TableColumns"), false,
                                           &delegate);
    // No layouts and no saving: only the column entries.
    EXPECT_EQ(kxTitles(controller.tableHeaderMenu()), (QStringList{"b", "c", "d"}));
    // -1 stands for a click on no column.
    table.header->setLastClickedColumnIndex(-1);
    kxEntry(controller.tableHeaderMenu(), "b")->trigger();
    // A hidden column is moved to the end, so "b" goes from position 1 to 4 and the others close
    // up.
    EXPECT_EQ(table.order(), (QStringList{"a", "c", "d", "e", "b"}));
    EXPECT_FALSE(kxEntry(controller.tableHeaderMenu(), "b")->isChecked());
    // Reorder, then show b from the header of column 1 (now "e"): it lands at 2.
    KPTableColumns::of(&table.table).moveColumn(3, 1);
    EXPECT_EQ(table.order(), (QStringList{"a", "e", "c", "d", "b"}));
    // The header takes a point and keeps the display position under it. Section positions are
    // asked for by logical index, hence the conversion, and 5 pixels in lies clear of the
    // section's edge.
    table.header->recordColumnAt(QPoint(table.header->sectionViewportPosition(table.header->logicalIndex(1)) + 5, 5));
    EXPECT_EQ(table.header->lastClickedColumnIndex(), 1);
    kxEntry(controller.tableHeaderMenu(), "b")->trigger();
    // The column lands just right of the clicked one: clicked at 1, so "b" goes from 4 to 1 + 1 =
    // 2.
    EXPECT_EQ(table.order(), (QStringList{"a", "e", "b", "c", "d"}));
    EXPECT_TRUE(kxEntry(controller.tableHeaderMenu(), "b")->isChecked());
    // Showing a column uses the click up, so a later action can't refer to an old position.
    EXPECT_EQ(table.header->lastClickedColumnIndex(), -1);
    // Checked before the calls to hide below, which would add moves of their own.
    ASSERT_EQ(delegate.moves.size(), 2);
    EXPECT_EQ(delegate.moves[0], (QList<qint64>{'b', 1, 1, 4}));
    // The second value is the hidden flag, here 0 for shown, followed by the old and the new
    // display position.
    EXPECT_EQ(delegate.moves[1], (QList<qint64>{'b', 0, 4, 2}));
    // Shown from beyond the last column: at the end.
    controller.hide(true, KPTableColumns::of(&table.table).tableColumnWithIdentifier("c"));
    table.header->setLastClickedColumnIndex(-1);
    controller.hide(false, KPTableColumns::of(&table.table).tableColumnWithIdentifier("c"));
    EXPECT_EQ(table.order().last(), QStringLiteral("c"));

    // The removal entry: only over a hideable column, gone at the next opening elsewhere.
    table.header->setLastClickedColumnIndex(0); // "a"
    // The menu is never opened on screen here, so the test makes the call that updates the removal
    // entry for the last clicked column.
    controller.menuWillOpen();
    EXPECT_FALSE(controller.removeCurrentColumnItem());
    // The order is now a, e, b, d, c, which puts "b" at position 2.
    table.header->setLastClickedColumnIndex(2); // "b"
    controller.menuWillOpen();
    EXPECT_EQ(kxTitles(controller.tableHeaderMenu()), (QStringList{"Remove column 'b'", "-", "b", "c", "d"}));
    table.header->setLastClickedColumnIndex(-1);
    controller.menuWillOpen();
    EXPECT_EQ(kxTitles(controller.tableHeaderMenu()), (QStringList{"b", "c", "d"}));
    table.header->setLastClickedColumnIndex(2);
    controller.menuWillOpen();
    controller.removeCurrentColumnItem()->trigger();
    // The removal entry has the same effect as unticking the column: it is hidden, moved to the
    // end and loses its check mark.
    EXPECT_EQ(table.order().last(), QStringLiteral("b"));
    EXPECT_FALSE(table.visible().contains("b"));
    EXPECT_FALSE(kxEntry(controller.tableHeaderMenu(), "b")->isChecked());
}

TEST(KXTableHeaderMenuController, SavingReplacesAndCancelledManagingKeepsLayouts)
{
    KXHeaderMenuTable table;
    // A blank label can't name a menu entry, so the tool tip "Dee" is used as the title. The
    // identifier role keeps the column known as "d", which the list of hideable columns refers to.
    table.model.setHeaderData(3, Qt::Horizontal, QStringLiteral(" "));
    table.model.setHeaderData(3, Qt::Horizontal, QStringLiteral("Dee"), Qt::ToolTipRole);
    table.model.setHeaderData(3, Qt::Horizontal, QStringLiteral("d"), KPTableColumns::KPTableColumnIdentifierRole);
    KXTableHeaderMenuController controller(&table.table, kKXHideable, QStringLiteral("KXSaveTest-TableColumns"), true);
    EXPECT_EQ(kxTitles(controller.tableHeaderMenu()).last(), QStringLiteral("Dee"));
    // A table that never saved its state has nothing to save.
    controller.saveTableLayoutWithName(QStringLiteral("Nothing"));
    EXPECT_TRUE(controller.userLayouts().isEmpty());

    // Moving a column makes the table save its state, and from then on there is something to store
    // as a layout.
    KPTableColumns::of(&table.table).moveColumn(0, 1);
    controller.saveTableLayoutWithName(QStringLiteral("One"));
    controller.saveTableLayoutWithName(QStringLiteral("Two"));
    // Changes the order before "One" is saved a second time, so the new entry differs from the one
    // it replaces.
    KPTableColumns::of(&table.table).moveColumn(0, 4);
    controller.saveTableLayoutWithName(QStringLiteral("One"));
    // The replaced layout is dropped and the new one appended, so "One" moves behind "Two" instead
    // of appearing twice.
    EXPECT_EQ(controller.userDefinedLayoutTitles(), (QStringList{"Two", "One"}));
    // There is no predefined file for this name, and "None" and "All" are absent together with
    // that section.
    EXPECT_EQ(kxTitles(kxLayoutsMenu(controller)), (QStringList{"User defined", "Two", "One", "-", "Save…", "Manage…"}));
    EXPECT_EQ(controller.activatedLayoutMenuItem()->text(), QStringLiteral("One"));
    EXPECT_EQ(controller.fetchUserLayouts().size(), 2);

    controller.manageTableLayouts();
    ASSERT_TRUE(controller.manageSheet());
    // Row 0 is "Two". An edit that got past cancel would show up as "Renamed" at the head of the
    // titles.
    controller.manageSheet()->tableViewSetObjectValueForRow(QStringLiteral("Renamed"), 0);
    controller.manageSheet()->cancel();
    EXPECT_EQ(controller.userDefinedLayoutTitles(), (QStringList{"Two", "One"}));
    EXPECT_EQ(controller.fetchUserLayouts(), controller.userLayouts());

    // The layouts in the resource format on the desktop.
    ASSERT_TRUE(controller.transferUserLayoutsToPredefindedLayouts());
    QFile exported(QDir(qEnvironmentVariable("HOME")).filePath("Desktop/KXSaveTest-TableColumns.plist"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The export has to equal the list of layouts as a whole, titles and states included, since it
    // is meant to be read as predefined layouts.
    EXPECT_EQ(kpPropertyListFromData(exported.readAll()).toList(), controller.userLayouts());

    // A layout without a title changes nothing.
    EXPECT_FALSE(controller.activateLayout({}));
    // The refused layout must also leave the active title alone; "One" was the last one saved.
    EXPECT_EQ(controller.fetchActivatedLayoutTitle(), QStringLiteral("One"));
}
