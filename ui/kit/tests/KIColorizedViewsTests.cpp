/*
 * Renders widgets into in-memory canvases and reads single pixels to see which colours they paint
 * and where, then checks the fill colours of two HUD button cells without drawing. A colour that
 * was never set must leave the canvas untouched.
 */
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIHUDButton.h"
#include "ui/kit/tests/KITestImages.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {
// Passes DrawChildren without DrawWindowBackground, so the palette's background isn't filled in
// and a pixel changes only where painting code sets it.
QImage grabbed(QWidget& widget)
{
    QImage image = kiTestCanvas(widget.width(), widget.height());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

TEST(KIColorizedViews, ViewsFillOnlyWithTheirColours)
{
    KIColorizedView view;
    view.resize(20, 10);
    EXPECT_FALSE(kiTestAnyPainted(grabbed(view)));
    view.setBackgroundColor(Qt::red);
    EXPECT_EQ(grabbed(view).pixelColor(5, 5), QColor(Qt::red));

    KIColorizedBox box;
    box.resize(20, 10);
    EXPECT_FALSE(kiTestAnyPainted(grabbed(box)));

    KIColorizedGradientBox gradient;
    gradient.resize(20, 10);
    gradient.fillColor = Qt::black;
    gradient.leftBorderColor = Qt::red;
    gradient.rightBorderColor = Qt::green;
    const QImage edges = grabbed(gradient);
    // The box is 20 wide, so the borders are columns 0 and 19, and the neighbours 1 and 18 already
    // show the fill.
    EXPECT_EQ(edges.pixelColor(0, 5), QColor(Qt::red));
    EXPECT_EQ(edges.pixelColor(1, 5), QColor(Qt::black)); // one device pixel
    EXPECT_EQ(edges.pixelColor(19, 5), QColor(Qt::green));
    EXPECT_EQ(edges.pixelColor(18, 5), QColor(Qt::black));

    KIKeyAcceptingWindow window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    EXPECT_TRUE(window.canBecomeKeyWindow());
}

TEST(KIColorizedViews, ThinDividersTakeTheDividerColour)
{
    // Only the divider of width 1 is filled with the divider colour; at 9 the colour is set but
    // must not appear.
    for (int thickness : {1, 9}) {
        KIColorizedSplitView split(Qt::Horizontal);
        split.addWidget(new QLabel(QStringLiteral("left")));
        split.addWidget(new QLabel(QStringLiteral("right")));
        split.setHandleWidth(thickness);
        split.setDividerColor(QColor(0, 0, 255));
        split.resize(200, 40);
        split.show();
        // QSplitter keeps handle 0 hidden, so the divider between the two labels is handle 1.
        QSplitterHandle* handle = split.handle(1);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(split.fillsDivider(), thickness == 1);
        const QImage image = grabbed(*handle);
        bool blue = false;
        // Scans the whole middle row, so the result doesn't depend on which column is painted.
        for (int x = 0; x < image.width(); ++x)
            blue = blue || image.pixelColor(x, image.height() / 2) == QColor(0, 0, 255);
        EXPECT_EQ(blue, thickness == 1) << thickness;
    }
}

TEST(KIHUDButtonCell, FillHooksGreysAndTheDefaultBlue)
{
    KIHUDButtonCell plain;
    KIBrighterHUDButtonCell brighter;
    EXPECT_NEAR(brighter.bezelColors(false).first.redF(), 0.3, 1e-4);
    EXPECT_NEAR(brighter.bezelColors(false).second.redF(), 0.37, 1e-4);
    EXPECT_EQ(brighter.bezelColors(false).first.alphaF(), 1.0);
    EXPECT_LT(plain.bezelColors(false).first.redF(), 0.3);
    const QColor blue = plain.bezelColors(true).first;
    EXPECT_GT(blue.blueF(), blue.redF() + 0.3);
    // The brighter cell changes only the greys; with true both cells give the same blue.
    EXPECT_EQ(brighter.bezelColors(true), plain.bezelColors(true));
}
