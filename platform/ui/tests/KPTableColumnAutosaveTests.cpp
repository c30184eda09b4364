/*
 * Checks that a view's column order, widths, hidden columns and sorting are stored in the user
 * defaults under an autosave name and can be applied to another view. A table with automatic
 * saving on is changed through its columns and its header, and the stored values are read straight
 * from the defaults. A tree with different columns then takes the same name and has to match the
 * stored state by identifier.
 */
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPTableColumn.h"
#include "platform/ui/KPTableColumnAutosave.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The identifiers come in display order, so a moved column shows up at its new place and not at
// its place in the model.
QStringList kpAutosaveOrder(QAbstractItemView* view)
{
    QStringList identifiers;
    for (KPTableColumn* column : KPTableColumns::of(view).tableColumns())
        identifiers.append(column->identifier());
    return identifiers;
}

} // namespace

TEST(KPTableColumnAutosave, WritesOnEveryChangeAndReadsBackByIdentifier)
{
    QStandardItemModel model(1, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QTableView table;
    table.setModel(&model);
    // A stretched last section is sized by the header itself, which could add resizes that the
    // test did not ask for.
    table.horizontalHeader()->setStretchLastSection(false);
    int moved = 0;
    int resized = 0;
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // The last argument is the owner under which the observer is filed. Both observers use the
    // address of moved, so a single removal below takes them both away.
    center.addObserver(
        KPTableViewColumnDidMoveNotification, &table, [&](const KPNotification&) { ++moved; }, &moved);
    center.addObserver(
        KPTableViewColumnDidResizeNotification, &table, [&](const KPNotification&) { ++resized; }, &moved);

    KPTableColumnAutosave::setAutosaveTableColumns(&table, true);
    KPTableColumnAutosave::setAutosaveName(&table, QStringLiteral("autosave-one"));
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Nothing stored yet: naming the table writes nothing.
    EXPECT_FALSE(defaults.objectForKey(KPTableColumnAutosave::columnsKey(QStringLiteral("autosave-one"))).isValid());

    KPTableColumns& columns = KPTableColumns::of(&table);
    // a, b, c becomes b, c, a.
    columns.moveColumn(0, 2);
    columns.tableColumnWithIdentifier(QStringLiteral("b"))->setWidth(140);
    columns.tableColumnWithIdentifier(QStringLiteral("c"))->setHidden(true);
    table.horizontalHeader()->setSortIndicatorShown(true);
    // The header counts sections as the model does, so 1 is still b although b is now displayed
    // first.
    table.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(resized, 1); // hiding is no resize
    // The handlers hold references to local counters, so they are removed before those go out of
    // scope.
    center.removeObserversOwnedBy(&moved);

    const QVariantList stored = defaults.arrayForKey(KPTableColumnAutosave::columnsKey(QStringLiteral("autosave-one")));
    ASSERT_EQ(stored.size(), 3);
    // The stored list follows the display order, which is why b comes first.
    EXPECT_EQ(stored[0].toMap().value(QStringLiteral("Identifier")), QStringLiteral("b"));
    EXPECT_EQ(stored[0].toMap().value(QStringLiteral("Width")).toDouble(), 140.0);
    EXPECT_EQ(defaults.stringArrayForKey(KPTableColumnAutosave::hiddenColumnsKey(QStringLiteral("autosave-one"))),
              QStringList{QStringLiteral("c")});
    const QVariantMap sort =
        defaults.arrayForKey(KPTableColumnAutosave::sortOrderingKey(QStringLiteral("autosave-one"))).value(0).toMap();
    EXPECT_EQ(sort.value(QStringLiteral("Identifier")), QStringLiteral("b"));
    EXPECT_FALSE(sort.value(QStringLiteral("Ascending")).toBool());

    // Another table with one more column and another section order reads the state by name.
    QStandardItemModel wider(1, 4);
    wider.setHorizontalHeaderLabels({QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    QTreeView tree;
    tree.setModel(&wider);
    KPTableColumnAutosave::setAutosaveName(&tree, QStringLiteral("autosave-one"));
    // b, c and a stand in their stored order; d has no stored entry and goes after them.
    EXPECT_EQ(kpAutosaveOrder(&tree), (QStringList{"b", "c", "a", "d"}));
    KPTableColumns& treeColumns = KPTableColumns::of(&tree);
    EXPECT_EQ(treeColumns.tableColumnWithIdentifier(QStringLiteral("b"))->width(), 140.0);
    EXPECT_TRUE(treeColumns.tableColumnWithIdentifier(QStringLiteral("c"))->isHidden());
    EXPECT_FALSE(treeColumns.tableColumnWithIdentifier(QStringLiteral("d"))->isHidden());
    EXPECT_EQ(tree.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // b is section 2 in this model and was section 1 in the table, so the sorting was found by
    // identifier and not by number.
    EXPECT_EQ(tree.header()->sortIndicatorSection(), 2);
    // Automatic saving is off on the tree: the stored state stays.
    treeColumns.moveColumn(0, 3);
    // The list was read before the tree took the name, so neither applying the state nor moving a
    // column has rewritten it.
    EXPECT_EQ(defaults.arrayForKey(KPTableColumnAutosave::columnsKey(QStringLiteral("autosave-one"))), stored);
}
