/*
 * Checks the rectangle arithmetic of KUViewLayout on plain Frames values, then the ku functions on
 * real Qt widgets. The arithmetic tests hand constant inputs to functions that return new values,
 * so one input serves several expectations. The widget test works in place instead: its steps
 * start from the geometry the previous ones left behind, so moving a step changes the numbers
 * expected after it. Creating its widgets needs a running QApplication.
 */
#include "extensions/appkit/KUViewLayoutExtensions.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using KUViewLayout::Frames;

namespace {

// Picks out one coordinate in list order, so a whole row can be compared in a single expectation.
QList<double> xs(const Frames& f)
{
    QList<double> out;
    for (const QRectF& r : f.subviews)
        out << r.x();
    return out;
}

QList<double> ys(const Frames& f)
{
    QList<double> out;
    for (const QRectF& r : f.subviews)
        out << r.y();
    return out;
}

} // namespace

TEST(KUViewLayout, StacksRowsAndColumns)
{
    // The starting x values are out of order on purpose of the check: placement follows the list,
    // not the old positions. Widths 10, 20 and 30 give x 0, 0 + 10 = 10 and 10 + 20 = 30.
    const Frames row{QRectF(0, 0, 200, 50), {QRectF(5, 7, 10, 5), QRectF(50, 9, 20, 5), QRectF(0, 11, 30, 5)}};
    for (const bool flipped : {true, false}) {
        const Frames placed = KUViewLayout::layoutSubviews(row, 0, false, flipped);
        EXPECT_EQ(xs(placed), (QList<double>{0, 10, 30}));
        EXPECT_EQ(ys(placed), (QList<double>{0, 0, 0}));
        // The third argument keeps the coordinate across the stacking direction; with false, as
        // above, it becomes 0.
        EXPECT_EQ(ys(KUViewLayout::layoutSubviews(row, 0, true, flipped)), (QList<double>{7, 9, 11}));
        EXPECT_EQ(placed.view, row.view);
    }

    // Three heights of 40 need 120 in a view 100 high, so the last subview does not fit.
    const Frames column{QRectF(10, 10, 50, 100), {QRectF(3, 0, 20, 40), QRectF(4, 0, 20, 40), QRectF(5, 0, 20, 40)}};
    // Flipped: downward from 0, the view never resized.
    const Frames down = KUViewLayout::layoutSubviews(column, 1, true, true);
    EXPECT_EQ(ys(down), (QList<double>{0, 40, 80}));
    EXPECT_EQ(xs(down), (QList<double>{3, 4, 5}));
    EXPECT_EQ(down.view, column.view);
    // Not flipped, keeping x: 60 and 20, then the third grows the view by 20, its origin raised.
    const Frames up = KUViewLayout::layoutSubviews(column, 1, true, false);
    // Counted from the top edge: 100 - 40 = 60, 60 - 40 = 20, then 20 - 40 = -20, which is set to
    // 0 while the view takes up the missing 20.
    EXPECT_EQ(ys(up), (QList<double>{60, 20, 0}));
    EXPECT_EQ(up.view, QRectF(10, 30, 50, 120));
    // Not flipped without keeping: every subview at y 0, the view grown by each height.
    const Frames grown = KUViewLayout::layoutSubviews(column, 7, false, false);
    // Layout 7 stacks as a column here: a row would have spread x to 0, 20 and 40.
    EXPECT_EQ(ys(grown), (QList<double>{0, 0, 0}));
    EXPECT_EQ(xs(grown), (QList<double>{0, 0, 0}));
    // Three heights of 40 add 120 to both the origin and the height: 10 becomes 130 and 100
    // becomes 220.
    EXPECT_EQ(grown.view, QRectF(10, 130, 50, 220));
}

TEST(KUViewLayout, SortsTrimsAndSizes)
{
    // The results are indexes into this list. By x the order is 10, 20, 30, which is entries 1, 2,
    // 0; by y downward it is 50, 20, 5, the same entries.
    const QList<QRectF> frames{QRectF(30, 5, 1, 1), QRectF(10, 50, 1, 1), QRectF(20, 20, 1, 1)};
    EXPECT_EQ(KUViewLayout::sortedWithLayout(frames, 0), (QList<int>{1, 2, 0}));
    EXPECT_EQ(KUViewLayout::sortedWithLayout(frames, 1), (QList<int>{1, 2, 0})); // largest y first
    // Layout 2 leaves the list order alone.
    EXPECT_EQ(KUViewLayout::sortedWithLayout(frames, 2), (QList<int>{0, 1, 2}));
    // Narrowed to float: origins that differ only past float precision compare equal.
    EXPECT_EQ(KUViewLayout::sortedWithLayout({QRectF(1.00000001, 0, 1, 1), QRectF(1.0, 0, 1, 1)}, 0), (QList<int>{0, 1}));

    // Subviews spanning x 20 to 120 and y 30 to 80.
    const Frames spread{QRectF(7, 9, 300, 200), {QRectF(20, 30, 50, 10), QRectF(70, 60, 50, 20)}};
    // The bounding box of 100 by 50 gains the border on both sides, giving 110 by 60. The subviews
    // move by 5 - 20 = -15 and 5 - 30 = -25, so their distances to each other stay the same.
    const Frames trimmed = KUViewLayout::trimToSubviews(spread, QSizeF(5, 5));
    EXPECT_EQ(trimmed.view, QRectF(7, 9, 110, 60));
    EXPECT_EQ(trimmed.subviews, (QList<QRectF>{QRectF(5, 5, 50, 10), QRectF(55, 35, 50, 20)}));
    // Without subviews there is no bounding box to fit, so the view must come back unchanged.
    const Frames lonely{QRectF(1, 2, 3, 4), {}};
    EXPECT_EQ(KUViewLayout::trimToSubviews(lonely, QSizeF(5, 5)).view, lonely.view);
    EXPECT_EQ(KUViewLayout::sizeToSubviews(lonely, 0, true), lonely.view);

    // Layout 0 fits both dimensions, 1 the width alone and 2 the height alone.
    EXPECT_EQ(KUViewLayout::sizeToSubviews(spread, 0, false), QRectF(7, 9, 100, 50));
    EXPECT_EQ(KUViewLayout::sizeToSubviews(spread, 1, false), QRectF(7, 9, 100, 200));
    EXPECT_EQ(KUViewLayout::sizeToSubviews(spread, 2, false), QRectF(7, 9, 300, 50));
    // Flipped, 200 high: the edge at y + height stays, so the origin moves by 150, for width only too.
    EXPECT_EQ(KUViewLayout::sizeToSubviews(spread, 0, true), QRectF(7, 159, 100, 50));
    EXPECT_EQ(KUViewLayout::sizeToSubviews(spread, 1, true), QRectF(7, 159, 100, 200));

    const QRectF own(33, 44, 70, 80);
    // Layout 2 fills the height: 300 - 2 * 10 = 280, with the width of 70 kept. The origin comes
    // from the border, not from the old position.
    EXPECT_EQ(KUViewLayout::sizeToSuperview(own, QSizeF(500, 300), 2, QSizeF(0, 10)), QRectF(0, 10, 70, 280));
    // Layout 1 fills the width, 500 - 2 * 4 = 492. The y origin becomes 0, although the border
    // height is 10 and the old y was 44.
    EXPECT_EQ(KUViewLayout::sizeToSuperview(own, QSizeF(500, 300), 1, QSizeF(4, 10)), QRectF(4, 0, 492, 80));
    EXPECT_EQ(KUViewLayout::sizeToSuperview(own, QSizeF(500, 300), 0, QSizeF(4, 10)), QRectF(4, 10, 492, 280));
    EXPECT_EQ(KUViewLayout::sizeToSuperview(own, QSizeF(0, 0), 0, QSizeF(0, 0)), QRectF(0, 0, 0, 0));

    // The upper edge is at y + height here, 44 + 80 = 124, and setting that corner again must give
    // back the same rectangle.
    EXPECT_EQ(KUViewLayout::upperLeftCorner(own), QPointF(33, 124));
    EXPECT_EQ(KUViewLayout::withUpperLeftCorner(own, KUViewLayout::upperLeftCorner(own)), own);
    EXPECT_EQ(KUViewLayout::rectText(QRectF(0, 1.5, 100, 50)), QStringLiteral("{{0, 1.5}, {100, 50}}"));
}

TEST(KUViewLayout, OnWidgets)
{
    QWidget superview;
    superview.resize(400, 300);
    auto* view = new QWidget(&superview);
    view->setGeometry(10, 20, 200, 100);
    auto* a = new QPushButton(view);
    auto* b = new QLabel(view);
    auto* c = new QLineEdit(view);
    a->setGeometry(50, 5, 10, 10);
    b->setGeometry(0, 7, 20, 10);
    c->setGeometry(9, 9, 30, 10);
    // A grandchild of view: the layout steps must not count it, while the recursive functions
    // further down must find it.
    auto* nested = new QPushButton(b);

    kuLayoutSubviews(view, 0, true);
    EXPECT_EQ(a->geometry(), QRect(0, 5, 10, 10));
    EXPECT_EQ(b->geometry(), QRect(10, 7, 20, 10));
    EXPECT_EQ(c->geometry(), QRect(30, 9, 30, 10));
    // Keeping is off by default, so x returns to 0 and heights of 10 give y 0, 10 and 20.
    kuLayoutSubviews(view, 1);
    EXPECT_EQ(c->geometry(), QRect(0, 20, 30, 10));
    EXPECT_EQ(view->geometry(), QRect(10, 20, 200, 100)); // widgets are flipped: no growth
    EXPECT_EQ(kuSubviewsSortedWithLayout(view, 1), (QList<QWidget*>{c, b, a}));

    // The column measures 30 by 30, so borders of 2 and 3 on both sides give 34 by 36.
    kuTrimToSubviews(view, QSizeF(2, 3));
    EXPECT_EQ(view->geometry(), QRect(10, 20, 34, 36));
    EXPECT_EQ(a->geometry(), QRect(2, 3, 10, 10));
    kuTrimToSubviews(view); // no border
    EXPECT_EQ(view->geometry(), QRect(10, 20, 30, 30));
    EXPECT_EQ(a->geometry(), QRect(0, 0, 10, 10));
    kuSizeToSuperview(view, 0, QSizeF(10, 10));
    EXPECT_EQ(view->geometry(), QRect(10, 10, 380, 280));

    // The view comes first, and nested follows its parent b before the sibling c.
    EXPECT_EQ(kuAllSubviews(view), (QList<QWidget*>{view, a, b, nested, c}));
    kuDisableAllSubcontrols(&superview);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(nested->isEnabled());
    EXPECT_FALSE(c->isEnabled());
    // Enabling reaches the receiver itself when it is a control.
    a->setEnabled(false);
    kuEnableAllSubcontrols(a);
    // Qt reports a child as disabled while its parent is, so this also needs the plain view to
    // have been left enabled above.
    EXPECT_TRUE(a->isEnabled());

    const QStringList lines = kuSubviewDescription(view).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<QWidget: 0x"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" {{10, 10}, {380, 280}}")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\t<QPushButton: 0x")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("\t\t<QPushButton: 0x")));

    kuSetUpperLeftCorner(view, kuUpperLeftCorner(view));
    EXPECT_EQ(view->geometry(), QRect(10, 10, 380, 280));

    kuRemoveAllSubviews(view);
    EXPECT_EQ(kuAllSubviews(view), QList<QWidget*>{view});

    // Pinned subviews fill the view, and follow it.
    auto* pinned = new QLabel;
    kuAddConstrainedBasedSubview(view, pinned);
    // Qt holds back resize events for hidden widgets, so the window is shown and events are
    // processed before the geometry is read.
    superview.show();
    view->resize(120, 60);
    QApplication::processEvents();
    EXPECT_EQ(pinned->parentWidget(), view);
    EXPECT_EQ(pinned->geometry(), QRect(0, 0, 120, 60));
}
