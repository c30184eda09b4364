/*
 * Paints the pie chart, the badge, the tab bar button and the tab bar background into transparent
 * images and checks single pixels, so alpha 0 means that nothing was painted there. Pixels inside
 * flat areas are compared exactly, while blended edges and gradients go through close() with a
 * tolerance. Text has no predictable pixels, so boxOf() reduces it to the rectangle its colour
 * covers. Sizes, origins and radii are also checked as plain numbers, without painting.
 */
#include "app/shell/KXBadgeDrawing.h"
#include "app/shell/KXDisplayTabBarButton.h"
#include "app/shell/KXTabBarBackgroundBox.h"
#include "app/shell/PieChartView.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The image is as large as the widget, so the caller must resize first, and pixel coordinates
// equal widget coordinates. Leaving out DrawWindowBackground keeps unpainted areas transparent.
QImage renderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill the alpha checks would read garbage.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Each channel, alpha included, may differ by up to the tolerance: with 3, a red of 252 matches
// 255 and 251 does not.
bool close(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// The bounding box of the pixels that are near a colour.
QRect boxOf(const QImage& image, const QColor& color, int tolerance = 60)
{
    // Uniting with a null rectangle gives the other one, so the first match starts the box and no
    // match leaves it empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (close(image.pixelColor(x, y), color, tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(PieChartView, SegmentsFollowOneAnotherCounterClockwiseFromTheStartAngle)
{
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    PieChartView view;
    view.resize(100, 100);
    view.setSegments({KXPieChartViewSegment::segmentWithValue(0.5, red), KXPieChartViewSegment::segmentWithValue(0.25, green),
                      KXPieChartViewSegment::segmentWithValue(0.25, blue)});
    // 90 degrees is the top. Red's half runs from 90 to 270 down the left side, green from 270 to
    // 360, blue from 0 to 90.
    view.setStartAngle(90);
    QImage image = renderWidget(view);
    EXPECT_EQ(image.pixelColor(20, 30), red);
    EXPECT_EQ(image.pixelColor(20, 70), red);
    EXPECT_EQ(image.pixelColor(70, 70), green); // lower right
    EXPECT_EQ(image.pixelColor(70, 30), blue);  // upper right

    // Values summing to 0.75 from 0: the upper half, the lower-left quarter, and the lower-right
    // quarter stays empty.
    view.setStartAngle(0);
    // Blue's zero takes no angle, so green starts at 180, where red ends, and stops at 270.
    view.setSegments({KXPieChartViewSegment::segmentWithValue(0.5, red), KXPieChartViewSegment::segmentWithValue(0.0, blue),
                      KXPieChartViewSegment::segmentWithValue(0.25, green)});
    image = renderWidget(view);
    EXPECT_EQ(image.pixelColor(30, 30), red);
    EXPECT_EQ(image.pixelColor(70, 30), red);
    EXPECT_EQ(image.pixelColor(30, 70), green);
    EXPECT_EQ(image.pixelColor(70, 70).alpha(), 0);
}

TEST(PieChartView, RadiiInAWideViewAndTheBorder)
{
    // Half the shorter side is 50. A border 1 wide around radius 49.5 covers 49 to 50, just
    // outside the segments.
    const PieChartView::Geometry geometry = PieChartView::geometryForBounds(QRectF(0, 0, 200, 100));
    EXPECT_EQ(geometry.center, QPointF(100, 50));
    EXPECT_EQ(geometry.segmentRadius, 49);
    EXPECT_EQ(geometry.borderRadius, 49.5);

    PieChartView view;
    view.resize(200, 100);
    view.setSegments({KXPieChartViewSegment::segmentWithValue(1.0, QColor(255, 0, 0))});
    EXPECT_EQ(view.borderWidth(), 0);
    QImage image = renderWidget(view);
    // Column 147 is 47 from the centre at 100, inside radius 49; column 149 spans 49 to 50, where
    // only the border can paint.
    EXPECT_TRUE(close(image.pixelColor(147, 50), QColor(255, 0, 0), 8));
    EXPECT_EQ(image.pixelColor(149, 50).alpha(), 0); // no border by default
    EXPECT_EQ(image.pixelColor(160, 50).alpha(), 0);

    // The default clear colour draws an invisible border; a colour makes it show at 49.5.
    view.setBorderWidth(1);
    image = renderWidget(view);
    EXPECT_EQ(image.pixelColor(149, 50).alpha(), 0);
    view.setBorderColor(QColor(0, 0, 255));
    image = renderWidget(view);
    EXPECT_TRUE(close(image.pixelColor(149, 50), QColor(0, 0, 255), 8));
    EXPECT_EQ(image.pixelColor(151, 50).alpha(), 0);
}

TEST(PieChartView, SegmentsGivenAtCreationAreSortedSmallestFirst)
{
    // The constructor sorts, but setSegments() keeps the given order: in the first test red, the
    // largest, still comes first.
    const PieChartView view({KXPieChartViewSegment::segmentWithValue(0.5, Qt::red),
                             KXPieChartViewSegment::segmentWithValue(0.1, Qt::green),
                             KXPieChartViewSegment::segmentWithValue(0.4, Qt::blue)});
    ASSERT_EQ(view.segments().size(), 3);
    EXPECT_EQ(view.segments()[0]->value(), 0.1);
    EXPECT_EQ(view.segments()[1]->value(), 0.4);
    EXPECT_EQ(view.segments()[2]->value(), 0.5);
    EXPECT_EQ(view.startAngle(), 0);
}

TEST(KXBadgeDrawing, SizeFollowsTheCountsText)
{
    // A height of 14 with a width of at least 14 means that a short number never makes a badge
    // narrower than it is high.
    for (const int count : {0, 1, 7, 42, 1000, -3}) {
        const QSizeF size = KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(count);
        EXPECT_EQ(size.height(), 14) << count;
        EXPECT_GE(size.width(), 14) << count;
    }
    EXPECT_GT(KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(1000).width(),
              KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(1).width());
    EXPECT_GT(KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(-3).width(),
              KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(3).width());
}

TEST(KXBadgeDrawing, NumberIsCentredInTheGivenRectangle)
{
    const auto draw = [](int count) {
        QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        KXBadgeDrawing::drawBadgeInRect(painter, QRectF(0, 0, 60, 30), count);
        return image;
    };
    const QImage three = draw(3);
    const QImage minusThree = draw(-3);
    // The number is centred at 15, so a background 14 high around it would span 8 to 22. Red at
    // row 2 shows that it stretches with the rectangle.
    EXPECT_EQ(three.pixelColor(30, 2), QColor(255, 0, 0));
    const QRect digits = boxOf(three, Qt::white);
    const QRect signedDigits = boxOf(minusThree, Qt::white);
    ASSERT_FALSE(digits.isEmpty());
    // The minus sign widens the white text to the left, and the number stays centred.
    EXPECT_GT(signedDigits.width(), digits.width() + 2);
    // QRectF keeps the half pixels that QRect::center() would cut off.
    EXPECT_NEAR(QRectF(digits).center().x(), 30, 1.5);
    EXPECT_NEAR(QRectF(signedDigits).center().x(), 30, 1.5);
    EXPECT_NEAR(QRectF(digits).center().y(), 15, 2.5);
}

TEST(KXDisplayTabBarButton, OffAndOnLooks)
{
    QImage icon(7, 6, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(255, 0, 0));
    QImage alternate(7, 6, QImage::Format_ARGB32_Premultiplied);
    alternate.fill(QColor(0, 0, 255));
    KXDisplayTabBarButton button;
    button.resize(40, 34);
    button.setText(QStringLiteral("Info"));
    button.setImage(icon);
    button.setAlternateImage(alternate);

    QImage off = renderWidget(button);
    // No background, the image at the rounded centre (33 / 2 rounds to 17) 2 points down.
    EXPECT_EQ(off.pixelColor(1, 10).alpha(), 0);
    // The icon covers columns 17 to 23 and rows 2 to 7, so columns 16 and 24 are its first empty
    // neighbours.
    EXPECT_EQ(off.pixelColor(17, 2), QColor(255, 0, 0));
    EXPECT_EQ(off.pixelColor(23, 7), QColor(255, 0, 0));
    EXPECT_EQ(off.pixelColor(16, 4).alpha(), 0);
    EXPECT_EQ(off.pixelColor(24, 4).alpha(), 0);
    EXPECT_FALSE(boxOf(off, QColor::fromRgbF(0.3f, 0.3f, 0.3f), 20).isEmpty());
    // The grey of 0.3 is about 77 per channel, outside black's tolerance of 40, so the two caption
    // colours cannot be confused.
    EXPECT_TRUE(boxOf(off, Qt::black, 40).isEmpty());

    button.setChecked(true);
    QImage on = renderWidget(button);
    // The rounded translucent gradient: lighter at the top, clear in the rounded corner.
    EXPECT_LT(on.pixelColor(0, 0).alpha(), 40);
    // Column 1 is left of the icon, so it shows the background alone.
    const QColor top = on.pixelColor(1, 10);
    const QColor bottom = on.pixelColor(1, 30);
    EXPECT_NEAR(top.alphaF(), 0.4, 0.01);
    EXPECT_GT(top.red(), bottom.red());
    EXPECT_EQ(on.pixelColor(17, 2), QColor(0, 0, 255));
    const QRect blackCaption = boxOf(on, Qt::black, 40);
    ASSERT_FALSE(blackCaption.isEmpty());
    EXPECT_NEAR(QRectF(blackCaption).center().x(), 20, 1);
    EXPECT_GE(blackCaption.top(), 34 - 12);
}

TEST(KXDisplayTabBarButton, CaptionAtTheUnroundedCentreIconAtTheRoundedOne)
{
    // (40 - 21) / 2 stays 9.5 for the caption, while the icon's (40 - 7) / 2 = 16.5 becomes 17. A
    // width of 8 gives 16 without rounding.
    EXPECT_EQ(KXDisplayTabBarButton::captionOrigin(QSizeF(40, 34), 21), QPointF(9.5, 22));
    EXPECT_EQ(KXDisplayTabBarButton::iconOrigin(QSizeF(40, 34), QSizeF(7, 6)), QPointF(17, 2));
    EXPECT_EQ(KXDisplayTabBarButton::iconOrigin(QSizeF(40, 34), QSizeF(8, 6)), QPointF(16, 2));
}

TEST(KXTabBarBackgroundBox, GradientWithATopShadow)
{
    KXTabBarBackgroundBox box;
    box.resize(50, 40);
    const QImage image = renderWidget(box);
    // 0.672 is about 171 of 255, the colour at the bottom end of the gradient.
    EXPECT_TRUE(close(image.pixelColor(10, 39), QColor::fromRgbF(0.672f, 0.672f, 0.672f)));
    EXPECT_GT(image.pixelColor(10, 6).red(), image.pixelColor(10, 39).red());
    // The shadow darkens the top edge and is gone 5 points down.
    EXPECT_LT(image.pixelColor(10, 0).red(), image.pixelColor(10, 6).red() - 40);
    // The shadow darkens the gradient without making the box translucent.
    EXPECT_EQ(image.pixelColor(10, 0).alpha(), 255);
}

} // namespace
