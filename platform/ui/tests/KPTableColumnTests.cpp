/*
 * Checks the column objects that stand for the sections of a view's header. Widths and hiding are
 * set on a column and read from the QHeaderView, and a resize of the header is read back from the
 * column. The second test moves a tree's columns and changes its outline column, catching the
 * notification and the key-value change that follow. Both tests take their three columns from one
 * model, which supplies identifiers and tool tips as header data.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPTableColumn.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// The columns cover different cases: the first has a title alone, which then serves as its
// identifier, the second has an identifier under its own role, and the third has a tool tip.
struct ColumnModel : QStandardItemModel
{
    ColumnModel()
    {
        setColumnCount(3);
        setHorizontalHeaderLabels({QStringLiteral("Clip"), QStringLiteral("Reel"), QStringLiteral("Scene")});
        setHeaderData(1, Qt::Horizontal, QStringLiteral("reel"), KPTableColumns::KPTableColumnIdentifierRole);
        setHeaderData(2, Qt::Horizontal, QStringLiteral("The scene"), Qt::ToolTipRole);
    }
};

TEST(KPTableColumn, WidthStaysWithinItsLimitsAndTheHeaderFollows)
{
    ColumnModel model;
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->setStretchLastSection(false);
    // Lowered so that the column's limits, and not the header's own minimum, decide the widths
    // below.
    table.horizontalHeader()->setMinimumSectionSize(1);
    KPTableColumns& columns = KPTableColumns::of(&table);
    // One object belongs to a view, so the column pointers and limits are the same wherever the
    // view is asked for them.
    EXPECT_EQ(&KPTableColumns::of(&table), &columns);
    ASSERT_EQ(columns.tableColumns().size(), 3);
    KPTableColumn* clip = columns.tableColumns()[0];
    EXPECT_EQ(clip->identifier(), QStringLiteral("Clip"));
    EXPECT_EQ(columns.tableColumns()[1]->identifier(), QStringLiteral("reel"));
    EXPECT_EQ(columns.tableColumns()[2]->headerToolTip(), QStringLiteral("The scene"));

    QList<double> widths;
    KPKeyValueObservation observation = kpObserve(
        clip, QStringLiteral("width"), KPKeyValueObservingOptionNew,
        [&](const QString&, KPObject*, const KPKeyValueChange& change) { widths.append(change.newValue.toDouble()); });
    clip->setMinWidth(50);
    clip->setMaxWidth(150);
    clip->setWidth(400);
    EXPECT_EQ(clip->width(), 150);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 150);
    // A higher minimum and a lower maximum drag the width along.
    clip->setMaxWidth(120);
    EXPECT_EQ(clip->width(), 120);
    clip->setWidth(60);
    clip->setMinWidth(80);
    EXPECT_EQ(clip->width(), 80);
    // Observers see the width after limiting: 400 arrives as 150, the lower maximum makes it 120,
    // 60 is set as it is, and the higher minimum makes it 80. The first limits of 50 and 150 left
    // the width alone and so sent nothing.
    EXPECT_EQ(widths, (QList<double>{150, 120, 60, 80}));
    // A drag of the header's divider is held to the limits too.
    table.horizontalHeader()->resizeSection(0, 10);
    EXPECT_EQ(clip->width(), 80);
    // The header had already taken 10, so the limited width has to be written back to it, or the
    // column and its section would differ.
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 80);

    clip->setHidden(true);
    EXPECT_TRUE(table.horizontalHeader()->isSectionHidden(0));
    clip->setHidden(false);
    // The section comes back with the width it had before it was hidden.
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 80);
}

TEST(KPTableColumns, MovesAreInDisplayOrderAndTreesAnnounceThem)
{
    ColumnModel model;
    QTreeView outline;
    outline.setModel(&model);
    KPTableColumns& columns = KPTableColumns::of(&outline);
    // Kept to compare pointers: a move reorders the same column objects and makes no new ones.
    const QList<KPTableColumn*> original = columns.tableColumns();
    QList<QVariantMap> moves;
    KPNotificationObservation observation(KPOutlineViewColumnDidMoveNotification, &outline,
                                          [&](const KPNotification& notification) { moves.append(notification.userInfo); });
    columns.moveColumn(0, 2);
    EXPECT_EQ(columns.tableColumns(), (QList<KPTableColumn*>{original[1], original[2], original[0]}));
    // The index is the display position, 2, although Clip is still column 0 of the model.
    EXPECT_EQ(columns.columnWithIdentifier(QStringLiteral("Clip")), 2);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value(KPOldColumnKey).toInt(), 0);
    EXPECT_EQ(moves[0].value(KPNewColumnKey).toInt(), 2);

    // The outline column is the tree position's, announced with the old column.
    EXPECT_EQ(columns.outlineTableColumn(), original[0]);
    KPObject* old = nullptr;
    // The old value arrives as an object reference inside a variant and is unwrapped to a plain
    // pointer for the comparison.
    KPKeyValueObservation outlineObservation = kpObserve(
        &columns, QStringLiteral("outlineTableColumn"), KPKeyValueObservingOptionOld,
        [&](const QString&, KPObject*, const KPKeyValueChange& change) { old = change.oldValue.value<KPObjectRef>().get(); });
    columns.setOutlineTableColumn(original[1]);
    // The tree position counts model columns: original[1] is column 1 there, although the move has
    // put it at display place 0.
    EXPECT_EQ(outline.treePosition(), 1);
    EXPECT_EQ(old, original[0]);

    // A table has no outline column and posts no tree moves.
    QTableView table;
    table.setModel(&model);
    KPTableColumns& tableColumns = KPTableColumns::of(&table);
    EXPECT_EQ(tableColumns.outlineTableColumn(), nullptr);
    tableColumns.moveColumn(0, 1);
    EXPECT_EQ(moves.size(), 1);
}

} // namespace
