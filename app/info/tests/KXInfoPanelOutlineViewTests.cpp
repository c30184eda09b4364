// The information outline: backgrounds from the delegate, pinned separator bars, the focus rule
// and the separator bar's drawing.

#include "app/info/KXInfoPanelOutlineView.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Gives the empty area, odd rows and even rows a colour each, so one sampled pixel tells which
// answer the view painted with.
class KXOutlineTestDelegate : public KXInfoPanelOutlineViewDelegate
{
public:
    QColor outlineViewBackgroundColor(KXInfoPanelOutlineView*) override { return QColor(10, 10, 10); }
    // An invalid item stands for the area that holds no row. That area is expected to be asked for
    // as row 0, which gives red; blue in a picture would mean another row number was passed.
    QColor outlineViewColorOfRowByItem(KXInfoPanelOutlineView*, const QModelIndex& item, int row) override
    {
        if (!item.isValid())
            return row == 0 ? QColor(200, 0, 0) : QColor(0, 0, 255);
        return row % 2 ? QColor(60, 60, 60) : QColor(90, 90, 90);
    }
    QString outlineViewTitleForSeparator(KXInfoPanelOutlineView*, const QVariant& separator) override
    {
        return separator.toString();
    }
};

// Sections of rows, each headed by a separator row whose item is its title.
struct KXInfoPanelOutlineTest : public ::testing::Test
{
    // The model is flat: a section's header stands at row s * (rowsPerSection + 1), so with 12
    // rows per section the second header is row 13.
    void fill(int sections, int rowsPerSection)
    {
        QVariantList separators;
        for (int s = 0; s < sections; ++s) {
            const QString title = QStringLiteral("Section %1").arg(s);
            auto* header = new QStandardItem(title);
            // The same title goes under the item role and into the separators list, which ties
            // this row to its separator.
            header->setData(title, KXInfoPanelOutlineView::KXInfoPanelItemRole);
            model.appendRow(header);
            separators.append(title);
            for (int r = 0; r < rowsPerSection; ++r)
                model.appendRow(new QStandardItem(QStringLiteral("Row %1.%2").arg(s).arg(r)));
        }
        outline.setModel(&model);
        outline.setHeaderHidden(true);
        outline.setUniformRowHeights(true);
        outline.setSeparators(separators);
        outline.setInfoDelegate(&delegate);
        outline.resize(300, 200);
        outline.show();
        // Lets the show and layout events run, so that the row rectangles read by the tests are
        // real.
        QApplication::processEvents();
    }
    QImage paintBackground(const QRectF& clip)
    {
        // The image has the size of the viewport, so its pixels have the same coordinates as
        // visualRect(). White differs from all the delegate's colours and marks what was not
        // painted.
        QImage image(outline.viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        outline.drawBackgroundInClipRect(painter, clip);
        return image;
    }

    // Members are destroyed in reverse order, so the outline goes before the delegate and the
    // model it was given by address.
    KXOutlineTestDelegate delegate;
    QStandardItemModel model;
    KXInfoPanelOutlineView outline;
};

} // namespace

// Works on plain rectangles without a view. In the third case a bar pinned at 0 would end at 24
// while the next begins at 10, so it moves up by 14 to -14. In the fourth the bar pinned at 0
// pushes the earlier one to 0 - 24 = -24.
TEST(KXInfoPanelSeparatorPlacement, PinsTheLastScrolledBarUntilTheNextPushesIt)
{
    struct Case
    {
        QList<QRectF> rows;
        QList<double> barTops;
    };
    const QList<Case> cases = {
        // Nothing scrolled: every bar on its own row.
        {{QRectF(0, 0, 300, 24), QRectF(0, 100, 300, 24)}, {0, 100}},
        // The first row above the top stays pinned at the top.
        {{QRectF(0, -60, 300, 24), QRectF(0, 100, 300, 24)}, {0, 100}},
        // The next bar reaches it: pushed up by exactly the overlap.
        {{QRectF(0, -60, 300, 24), QRectF(0, 10, 300, 24)}, {-14, 10}},
        // Two above the top: the later one is pinned, the earlier one pushed out above it.
        {{QRectF(0, -200, 300, 24), QRectF(0, -60, 300, 24), QRectF(0, 150, 300, 24)}, {-24, 0, 150}},
    };
    for (const Case& c : cases) {
        const QList<QRectF> bars = KXInfoPanelOutlineView::separatorBarRects(c.rows, 0);
        // There must be one bar for each row, in row order, because the loop uses the same index
        // for bars, tops and rows.
        ASSERT_EQ(bars.size(), c.barTops.size());
        for (qsizetype i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i].y(), c.barTops[i]) << "bar " << i << " of case " << (&c - cases.data());
            EXPECT_EQ(bars[i].height(), c.rows[i].height());
        }
    }
}

TEST_F(KXInfoPanelOutlineTest, ScrolledSectionsKeepTheirBarOnTop)
{
    fill(3, 12);
    QList<KXInfoPanelOutlineView::SeparatorBar> bars = outline.separatorBars();
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0].barRect.y(), 0) << "the first separator at the top, nothing scrolled";
    const int rowHeight = outline.visualRect(model.index(1, 0)).height();
    ASSERT_GT(rowHeight, 0);
    // The scroll value is taken as pixels, so this moves four rows out above the top, the first
    // header among them.
    outline.verticalScrollBar()->setValue(rowHeight * 4);
    QApplication::processEvents();
    bars = outline.separatorBars();
    EXPECT_LT(bars[0].rowRect.y(), 0);
    EXPECT_EQ(bars[0].barRect.y(), 0) << "pinned while its section scrolls under it";
    // Scroll until the second separator's row overlaps the pinned bar.
    const int secondTop = outline.visualRect(model.index(13, 0)).y();
    outline.verticalScrollBar()->setValue(outline.verticalScrollBar()->value() + secondTop - rowHeight / 2);
    QApplication::processEvents();
    bars = outline.separatorBars();
    EXPECT_EQ(bars[1].barRect.y(), bars[1].rowRect.y());
    EXPECT_EQ(bars[0].barRect.y(), bars[1].barRect.y() - bars[0].barRect.height()) << "pushed up by the overlap";
}

TEST_F(KXInfoPanelOutlineTest, TheAreaBelowTheLastRowTakesTheEmptyColourAlsoWhenClipped)
{
    fill(1, 2);
    const QRect last = outline.visualRect(model.index(2, 0));
    // QRect::bottom() is the last pixel row inside the rectangle, so one more is the first pixel
    // row below the last item.
    const int bottom = last.bottom() + 1;
    ASSERT_LT(bottom + 20, outline.viewport()->height());
    // The second clip starts two pixels inside the last row, so the drawing has to find the right
    // row although the clip does not begin at a row's edge.
    for (const QRectF& clip : {QRectF(QPointF(0, 0), QSizeF(outline.viewport()->size())),
                               QRectF(0, last.y() + 2, 300, outline.viewport()->height() - last.y() - 2)}) {
        const QImage image = paintBackground(clip);
        EXPECT_EQ(image.pixelColor(50, bottom + 10), QColor(200, 0, 0)) << clip.y();
        EXPECT_EQ(image.pixelColor(50, int(clip.bottom()) - 1), QColor(200, 0, 0));
        EXPECT_EQ(image.pixelColor(50, last.y() + 3), QColor(90, 90, 90)) << "the last row's own colour (row 2)";
    }
}

TEST_F(KXInfoPanelOutlineTest, FocusMovingElsewhereClearsTheSelection)
{
    fill(1, 3);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    outline.setParent(&window);
    layout->addWidget(&outline);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    window.show();
    // Focus only moves inside an active window, and the outline must hold it first for the line
    // edit to take it away.
    QApplication::setActiveWindow(&window);
    outline.setFocus();
    outline.selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_FALSE(outline.selectionModel()->selectedRows().isEmpty());
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(outline.selectionModel()->selectedRows().isEmpty());
    // The window deletes its children when it goes out of scope. The outline is a member of the
    // fixture, so it must leave the window before that.
    outline.setParent(nullptr);
}

TEST(KXInfoPanelSeparatorBar, DrawsTheModesBackgroundShadowAndTitle)
{
    const QRectF bar(0, 0, 200, 24);
    const auto draw = [&](qint32 mode, const QString& text) {
        QImage image(200, 24, QImage::Format_ARGB32);
        // The green ground shows through wherever nothing is drawn, and no grey can be mistaken
        // for it.
        image.fill(QColor(0, 128, 0));
        QPainter painter(&image);
        KXInfoPanelOutlineView::drawSeparatorInRect(painter, bar, mode, text);
        return image;
    };
    // Mode 0 against its reference: the gradient from grey 0.399 at the top to 0.304 above the
    // shadow, the shadow darkening the band of 3 below.
    const QImage zero = draw(0, QString());
    const auto near = [](const QColor& colour, double grey) {
        return std::abs(colour.redF() - grey) < 0.02 && std::abs(colour.greenF() - grey) < 0.02 &&
               std::abs(colour.blueF() - grey) < 0.02;
    };
    EXPECT_TRUE(near(zero.pixelColor(100, 0), 0.399)) << zero.pixelColor(100, 0).name().toStdString();
    EXPECT_TRUE(near(zero.pixelColor(100, 20), 0.304)) << zero.pixelColor(100, 20).name().toStdString();
    // With a height of 24 the shadow takes pixel rows 21 to 23. It lies directly on the green, so
    // its effect is a green lower than 128.
    EXPECT_LT(zero.pixelColor(100, 21).greenF(), QColor(0, 128, 0).greenF()) << "the shadow's top is dark";
    const QImage one = draw(1, QString());
    EXPECT_TRUE(near(one.pixelColor(100, 10), 0.844)) << one.pixelColor(100, 10).name().toStdString();

    // Another mode draws no background; the title is still white at (10, 6).
    const QImage other = draw(7, QStringLiteral("General"));
    EXPECT_EQ(other.pixelColor(150, 10), QColor(0, 128, 0));
    // The shape of the letters depends on the font, so a single near-white pixel anywhere in the
    // title's area is enough.
    bool white = false;
    for (int y = 6; y < 21 && !white; ++y)
        for (int x = 10; x < 80 && !white; ++x)
            white = other.pixelColor(x, y).lightnessF() > 0.9;
    EXPECT_TRUE(white);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(other.pixelColor(12, y), QColor(0, 128, 0)) << "nothing above the title's top " << y;
}
