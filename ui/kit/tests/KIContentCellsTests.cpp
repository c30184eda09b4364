/*
 * Checks the content values, cells and delegate that show an image with text, or stacked
 * attributed strings, in table columns. A content value travels in a QVariant and becomes a cell's
 * object value; the cell then answers sizes and rectangles and paints into an offscreen image
 * whose pixels are read back. Ordering is checked along three paths that must agree: compare(), an
 * array controller's sort descriptor and the sort key. The last test puts a cell behind a delegate
 * in a shown table and follows the text from the model to the editor and back.
 */
#include "ui/kit/KIContentCells.h"

#include "platform/ui/KPArrayController.h"

#include "ui/kit/tests/KITestImages.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The default red is opaque, so the drawing test can tell image pixels (255, 0, 0) from bare
// canvas, which has alpha 0.
QPixmap square(int side, QColor colour = Qt::red)
{
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

TEST(KICellContents, CompareByTextCaseSensitively)
{
    QList<KIImageAndTextCellContent> contents;
    for (const char* text : {"b", "a", "C"})
        contents.append(KIImageAndTextCellContent::contentWithImage(QIcon(), QString::fromLatin1(text)));
    // Equal texts must give false here, because std::sort needs a strict ordering; hence < 0 and
    // not <= 0.
    std::sort(contents.begin(), contents.end(), [](const auto& x, const auto& y) { return x.compare(y) < 0; });
    // 'C' (67) comes before 'a' (97) by character code; ignoring case would give "abC".
    EXPECT_EQ(contents[0].text + contents[1].text + contents[2].text, QStringLiteral("Cab"));

    const auto strings = [](const char* first) {
        // The second string is the same in every value, so the first alone decides the comparisons
        // below.
        return KIMultipleAttributedStringCellContent::contentWithAttributedStrings(
            {KPAttributedString(QString::fromLatin1(first)), KPAttributedString(QStringLiteral("zzz"))});
    };
    EXPECT_EQ(strings("b").compare(strings("C")), 1);
    EXPECT_EQ(strings("a").compare(strings("a")), 0);
    // A content without strings sorts before one that has some.
    EXPECT_EQ(KIMultipleAttributedStringCellContent().compare(strings("a")), -1);

    // An array controller's sort descriptor on a content column orders as compare() does.
    KPArrayController controller;
    QVariantList rows;
    for (const char* text : {"b", "a", "C"})
        rows.append(QVariantMap{{QStringLiteral("clip"), QVariant::fromValue(KIImageAndTextCellContent::contentWithImage(
                                                             QIcon(), QString::fromLatin1(text)))}});
    controller.setContent(rows);
    controller.setSortDescriptors({KPSortDescriptor(QStringLiteral("clip"))});
    QString arranged;
    for (const QVariant& row : controller.arrangedObjects())
        arranged += row.toMap().value(QStringLiteral("clip")).value<KIImageAndTextCellContent>().text;
    EXPECT_EQ(arranged, QStringLiteral("Cab"));

    // The sort role's key is the text, so that a sorting proxy orders as compare() does.
    EXPECT_EQ(kiSortKeyForValue(QVariant::fromValue(contents[1])), QVariant(QStringLiteral("a")));
    // With several strings the key is the first one; "zzz" takes no part in it.
    EXPECT_EQ(kiSortKeyForValue(QVariant::fromValue(strings("b"))), QVariant(QStringLiteral("b")));
    // A value that is not one of the content types comes back unchanged as its own key.
    EXPECT_EQ(kiSortKeyForValue(QVariant(7)), QVariant(7));
}

TEST(KIImageAndTextCell, BestImageSizeFromTheAvailableSize)
{
    struct Case
    {
        int representation;
        QSizeF available;
        QSizeF expected;
    };
    // A 32-pixel image shrinks to the 16 available, while a 12-pixel one is not enlarged. A zero,
    // even in the width alone as in (0, 16), lifts the limit and gives the natural 32.
    for (const Case& c : {Case{32, QSizeF(16, 16), QSizeF(16, 16)}, Case{12, QSizeF(16, 16), QSizeF(12, 12)},
                          Case{32, QSizeF(0, 16), QSizeF(32, 32)}, Case{32, QSizeF(0, 0), QSizeF(32, 32)}}) {
        KIImageAndTextCell cell;
        cell.setObjectValue(QVariant::fromValue(
            KIImageAndTextCellContent::contentWithImage(QIcon(square(c.representation)), QStringLiteral("A"), c.available)));
        EXPECT_EQ(cell.bestImageSize(), c.expected) << c.representation << " " << c.available.width();
    }
    // Of several representations, the smallest that covers the size.
    QIcon icon;
    // Added out of order, so that the result cannot come from the order of insertion. For 20 both
    // 32 and 64 would cover, and 32 is the smaller.
    icon.addPixmap(square(64));
    icon.addPixmap(square(16));
    icon.addPixmap(square(32));
    EXPECT_EQ(KIImageAndTextCell::bestRepresentationSize(icon, QSizeF(20, 20)), QSize(32, 32));
    // Nothing covers 100, so the largest representation is the fallback.
    EXPECT_EQ(KIImageAndTextCell::bestRepresentationSize(icon, QSizeF(100, 100)), QSize(64, 64));
}

TEST(KIImageAndTextCell, ImageTitleAndEditingGeometry)
{
    KIImageAndTextCell cell;
    cell.setObjectValue(
        QVariant::fromValue(KIImageAndTextCellContent::contentWithImage(QIcon(square(16)), QStringLiteral("A001"))));
    const QRectF row(10, 40, 200, 20);
    // x is 10 + 3 = 13, and y centres the 16-point image in the 20-point row: 40 + (20 - 16) / 2 =
    // 42.
    EXPECT_EQ(cell.imageRectForBounds(row), QRectF(13, 42, 16, 16));
    // The title starts where the image ends, 13 + 16 = 29, and runs to the row's right edge at
    // 210, which leaves 181.
    EXPECT_EQ(cell.titleRectForBounds(row), QRectF(29, 40, 181, 20));
    const QRectF editing = cell.editingFrame(row);
    EXPECT_EQ(editing.x(), 29);
    EXPECT_EQ(editing.width(), 181);
    // Editing keeps the title's x and width; the vertical centring decides only y and height.
    EXPECT_EQ(editing, cell.verticalCenteredFrameFromFrame(QRectF(29, 40, 181, 20)));
    EXPECT_TRUE(cell.hitTest(QPointF(20, 50), row));
    EXPECT_FALSE(cell.hitTest(QPointF(5, 50), row));
    KITextCell plain;
    plain.setStringValue(QStringLiteral("A001"));
    EXPECT_DOUBLE_EQ(cell.cellSize().width(), plain.cellSize().width() + 3 + 16);

    // Drawn: the image at x + 3 and y + 2 in a 20-point row.
    QImage image = kiTestCanvas(220, 80);
    QPainter painter(&image);
    cell.drawWithFrame(&painter, row, nullptr);
    painter.end();
    // The image covers x 13 to 28 and y 42 to 57 inclusive, so these are its opposite corners and
    // the neighbours checked next must stay transparent.
    EXPECT_EQ(image.pixel(13, 42), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(28, 57), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(12, 42)), 0);
    EXPECT_EQ(qAlpha(image.pixel(13, 41)), 0);
    EXPECT_EQ(qAlpha(image.pixel(13, 58)), 0);

    // No content: no image, no text; a plain value is the text, without an image slice.
    cell.setObjectValue(QVariant());
    EXPECT_TRUE(cell.image().isNull());
    EXPECT_TRUE(cell.stringValue().isEmpty());
    cell.setObjectValue(QStringLiteral("plain"));
    EXPECT_EQ(cell.stringValue(), QStringLiteral("plain"));
    EXPECT_EQ(cell.imageRectForBounds(row), QRectF());
    // The 3-point inset remains without an image: 10 + 3 = 13.
    EXPECT_EQ(cell.editingFrame(row).x(), 13);
}

TEST(KITextCells, VerticalCentringAndStackedStrings)
{
    // A negative descent adds to the height, 12 + 4 = 16, and the spare 6 points split evenly: 10
    // + 3 = 13.
    EXPECT_EQ(KITextCell::verticalCenteredFrame(QRectF(0, 10, 100, 22), 12, -4), QRectF(0, 13, 100, 16));
    // An odd remainder puts the text at 3.5 to 19.5, which widens to whole points, 3 to 20, hence
    // the height of 17.
    EXPECT_EQ(KITextCell::verticalCenteredFrame(QRectF(0, 0, 100, 23), 12, -4), QRectF(0, 3, 100, 17));
    KIVerticalCenteredTextCell centred;
    const QRectF frame(0, 0, 100, 40);
    EXPECT_EQ(centred.editingFrame(frame), centred.verticalCenteredFrameFromFrame(frame));
    EXPECT_GT(centred.editingFrame(frame).y(), 0);

    // The heights add up to 40 of 60, so the stack starts 10 below the top at 110, and each next
    // top adds the height before it.
    EXPECT_EQ(KIMultipleAttributedStringCell::stringTops(QRectF(5, 100, 80, 60), {14, 14, 12}),
              (QList<double>{110, 124, 138}));
    // One spare point would give a margin of 0.5; it is dropped and the stack starts at 0.
    EXPECT_EQ(KIMultipleAttributedStringCell::stringTops(QRectF(0, 0, 80, 41), {14, 14, 12}), (QList<double>{0, 14, 28}));

    KIMultipleAttributedStringCell cell;
    cell.setObjectValue(QVariant::fromValue(KIMultipleAttributedStringCellContent::contentWithAttributedStrings(
        {KPAttributedString::withFont(QStringLiteral("Clip A001"), QStringLiteral("Helvetica"), 14)})));
    ASSERT_TRUE(cell.content().has_value());
    QImage drawn = kiTestCanvas(120, 60);
    QPainter painter(&drawn);
    cell.drawWithFrame(&painter, QRectF(0, 0, 120, 60), nullptr);
    painter.end();
    EXPECT_TRUE(kiTestAnyPainted(drawn));

    // A plain string as value clears the content: nothing is drawn.
    cell.setObjectValue(QStringLiteral("plain"));
    EXPECT_FALSE(cell.content().has_value());
    QImage none = kiTestCanvas(120, 60);
    painter.begin(&none);
    cell.drawWithFrame(&painter, QRectF(0, 0, 120, 60), nullptr);
    painter.end();
    EXPECT_FALSE(kiTestAnyPainted(none));
}

TEST(KICellDelegate, EditsInTheCellsEditingFrameAndWritesTheTextBack)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(KIImageAndTextCellContent::contentWithImage(
                                         QIcon(square(16)), QStringLiteral("A001"))));
    model.setData(model.index(1, 0), QStringLiteral("B002"));
    QTableView table;
    table.setModel(&model);
    // The view does not take ownership of a column delegate, so the table is passed as its parent
    // to delete it.
    auto* delegate = new KICellDelegate(std::make_unique<KIImageAndTextCell>(), &table);
    table.setItemDelegateForColumn(0, delegate);
    table.resize(300, 200);
    table.horizontalHeader()->resizeSection(0, 200);
    table.verticalHeader()->resizeSection(0, 24);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    table.edit(model.index(0, 0));
    auto* editor = table.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("A001"));
    const QRect cell = table.visualRect(model.index(0, 0));
    // The editor starts at the title, after the 3-point inset and the 16-point image, and so
    // leaves the image visible.
    EXPECT_EQ(editor->geometry().x(), cell.x() + 3 + 16);
    EXPECT_LT(editor->geometry().height(), cell.height());
    editor->setText(QStringLiteral("A001 renamed"));
    // Called directly, so the write-back does not depend on a key press or a loss of focus.
    delegate->setModelData(editor, &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), QStringLiteral("A001 renamed"));
}
