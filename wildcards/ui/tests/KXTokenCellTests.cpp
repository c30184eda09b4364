// The token cells: capsule geometry at scales 1 and 2, the darkening rule, the title shadow, the
// arrow, and drawn capsules against colours computed by hand from the gradients.
#include "wildcards/ui/KXTokenAttachmentCell.h"
#include "wildcards/ui/KXTokenFieldCell.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Compares the four edges rather than position and size, so a failure names the edge that moved.
// The tolerance absorbs rounding in sums such as 10.3 + 100.
void kxExpectRect(const QRectF& actual, const QRectF& expected, const char* what)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-9) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 1e-9) << what;
    EXPECT_NEAR(actual.right(), expected.right(), 1e-9) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 1e-9) << what;
}

// A linear gradient from start at the bottom (y1) to end at the top (y0), sampled at y.
QColor kxGradientAt(QColor start, QColor end, double y0, double y1, double y)
{
    // t is 0 at the bottom and 1 at the top. For a layer from 0 to 20 sampled at y = 0.5, t is
    // 0.975, so a red going from 164 to 122 comes out near 123.
    const double t = (y1 - y) / (y1 - y0);
    return QColor::fromRgbF(float(start.redF() + (end.redF() - start.redF()) * t),
                            float(start.greenF() + (end.greenF() - start.greenF()) * t),
                            float(start.blueF() + (end.blueF() - start.blueF()) * t));
}

// Allows each channel to be off by 3 of 255, which leaves room for rounding in the gradient and in
// premultiplied storage. Alpha is not compared.
void kxExpectPixel(const QImage& image, QPoint pixel, QColor expected, const std::string& what)
{
    const QColor actual = image.pixelColor(pixel);
    EXPECT_LE(std::abs(actual.red() - expected.red()), 3) << what << " red " << actual.red() << " vs " << expected.red();
    EXPECT_LE(std::abs(actual.green() - expected.green()), 3)
        << what << " green " << actual.green() << " vs " << expected.green();
    EXPECT_LE(std::abs(actual.blue() - expected.blue()), 3) << what << " blue " << actual.blue() << " vs " << expected.blue();
}

} // namespace

TEST(KXTokenAttachmentCell, CapsulesAreInsetByOneDevicePixelAndAlignedOnlyAwayFromScaleOne)
{
    // Both origins lie off the half-point grid, so alignment shows. At scale 2 the left edge 10.3
    // is 20.6 pixels, rounds to 21 and becomes 10.5; the top 5.2 is 10.4 pixels, rounds to 10 and
    // becomes 5.0.
    const QRectF frame(10.3, 5.2, 100, 20);
    const auto one = KXTokenAttachmentCell::capsulesForFrame(frame, 1.0);
    kxExpectRect(one.outer, frame, "s 1 outer: no alignment");
    kxExpectRect(one.middle, frame.adjusted(1, 1, -1, -1), "s 1 middle");
    kxExpectRect(one.inner, frame.adjusted(2, 2, -2, -2), "s 1 inner");
    const auto two = KXTokenAttachmentCell::capsulesForFrame(frame, 2.0);
    // Half a point a layer, each edge on a device pixel (half points).
    kxExpectRect(two.outer, QRectF(QPointF(10.5, 5.0), QPointF(110.5, 25.0)), "s 2 outer");
    kxExpectRect(two.middle, QRectF(QPointF(11.0, 5.5), QPointF(110.0, 24.5)), "s 2 middle");
    kxExpectRect(two.inner, QRectF(QPointF(11.5, 6.0), QPointF(109.5, 24.0)), "s 2 inner");
}

TEST(KXTokenAttachmentCell, DarkensOnlyForARedComponentStrictlyBetweenTheBounds)
{
    struct Case
    {
        double red;
        bool darkens;
    };
    // The bounds are 0.427 and 0.428, and each bound itself must give false. Green and blue stay
    // the same throughout, so red alone decides the result.
    for (const Case c : {Case{0.4275, true}, Case{0.428, false}, Case{0.427, false}, Case{0.4279, true}, Case{0.87, false}}) {
        KXTokenAttachmentCell cell;
        cell.setTokenBackgroundColor(c.red, 0.5, 0.9);
        EXPECT_EQ(cell.darkensOuterCapsule(), c.darkens) << c.red;
    }
}

TEST(KXTokenAttachmentCell, SelectionChangesShadowBackgroundStyleAndArrowPlace)
{
    // One cell goes through all the states below, so the order of the setter calls matters: scale
    // 2 not selected, scale 2 selected, then scale 1 still selected.
    KXTokenAttachmentCell cell;
    cell.setScale(2.0);
    EXPECT_FALSE(cell.textShadow());
    EXPECT_EQ(cell.interiorBackgroundStyle(), KXTokenAttachmentCell::KXBackgroundStyleRaised);
    // One point left and one down: 50 becomes 49 and 5 becomes 6. Both are on the half-point grid
    // already, so alignment changes nothing here.
    kxExpectRect(cell.pullDownRectForBounds(QRectF(50, 5, 7, 6)), QRectF(49, 6, 7, 6), "not selected: left and down");
    cell.setHighlighted(true);
    const auto shadow = cell.textShadow();
    ASSERT_TRUE(shadow);
    // QColor keeps its channels as 16-bit integers, so 0.3 does not come back exactly; the
    // expected value takes the same round trip.
    EXPECT_EQ(shadow->color.alphaF(), QColor::fromRgbF(0, 0, 0, 0.3f).alphaF());
    // Half a point is one device pixel at scale 2.
    EXPECT_EQ(shadow->offset, QPointF(0, 0.5));
    // Selected, the arrow still moves a point left but no longer down. 50.2 - 1 is 49.2, or 98.4
    // pixels, which rounds to 98 and gives 49.0; at scale 1 below, 49.2 stays as it is.
    kxExpectRect(cell.pullDownRectForBounds(QRectF(50.2, 5, 7, 6)), QRectF(49.0, 5, 7, 6), "selected, aligned at s 2");
    cell.setScale(1.0);
    kxExpectRect(cell.pullDownRectForBounds(QRectF(50.2, 5, 7, 6)), QRectF(49.2, 5, 7, 6), "no alignment at s 1");
}

TEST(KXTokenAttachmentCell, TheArrowIsSevenBySixPointsInBothStates)
{
    KXTokenAttachmentCell cell;
    for (const double scale : {1.0, 2.0}) {
        cell.setScale(scale);
        for (const bool highlighted : {false, true}) {
            const QImage arrow = cell.arrowInHighlightedState(highlighted);
            // 7 by 6 pixels at scale 1 and 14 by 12 at scale 2. The size in points, checked next,
            // stays the same only if the image carries the matching device pixel ratio.
            EXPECT_EQ(arrow.size(), QSize(int(7 * scale), int(6 * scale)));
            EXPECT_EQ(arrow.deviceIndependentSize(), QSizeF(7, 6));
            // Inside both triangles: the one filled last shows.
            const QPoint middle(int(3 * scale), int(2 * scale));
            // The centre of the sampled pixel row, in points: 2.5 at scale 1 and 2.25 at scale 2.
            // For the plain arrow at 2.5, t is 3.5 / 6, so red falls from 111 to about 80.
            const double y = (2 + 0.5 / scale);
            const QColor expected =
                highlighted ? QColor(246, 249, 254) : kxGradientAt({111, 140, 222}, {58, 91, 203}, 0, 6, y);
            kxExpectPixel(arrow, middle, expected, highlighted ? "highlighted" : "plain");
        }
        EXPECT_EQ(cell.pullDownImage().size(), cell.arrowInHighlightedState(false).size());
    }
}

TEST(KXTokenAttachmentCell, DrawnCapsulesShowTheirGradientsAtScalesOneAndTwo)
{
    struct Layer
    {
        const char* what;
        QPointF at; // in points
        QColor start, end;
        double y0, y1; // the layer's rectangle, in points
    };
    // Each pair gives a layer's bottom and top colour. When not selected, a is the inner layer, b
    // the outer and c the middle one.
    const QColor a0(217, 228, 254), a1(195, 212, 250), b0(164, 184, 230), b1(122, 128, 199), c0(226, 234, 254),
        c1(206, 221, 250);
    // The selected set: d is the inner layer, e the outer and f the middle one.
    const QColor d0(80, 127, 251), d1(65, 107, 236), e0(51, 95, 248), e1(42, 47, 233), f0(92, 137, 251), f1(76, 116, 236);
    for (const double s : {1.0, 2.0}) {
        for (const bool selected : {false, true}) {
            QImage image(QSize(int(100 * s), int(20 * s)), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(s);
            image.fill(Qt::white);
            {
                // The painter lives in its own block so that it has finished with the image before
                // pixels are read.
                QPainter painter(&image);
                KXTokenAttachmentCell cell;
                cell.setScale(s);
                cell.setHighlighted(selected);
                cell.drawTokenWithFrame(painter, QRectF(0, 0, 100, 20), nullptr);
            }
            // One device pixel in points, which is also the thickness of a layer's visible rim.
            // Half a pixel down falls in the outer rim, one and a half in the middle one, and
            // 10.25 well inside the inner layer. x = 50 keeps clear of the rounded ends.
            const double px = 1 / s;
            const Layer layers[] = {
                {"outer", {50, 0.5 * px}, selected ? e0 : b0, selected ? e1 : b1, 0, 20},
                {"middle", {50, 1.5 * px}, selected ? f0 : c0, selected ? f1 : c1, px, 20 - px},
                {"inner", {50, 10.25}, selected ? d0 : a0, selected ? d1 : a1, 2 * px, 20 - 2 * px},
            };
            for (const Layer& layer : layers) {
                const QPoint pixel(int(layer.at.x() * s), int(layer.at.y() * s));
                // Goes back from the whole pixel to its centre, where the gradient is evaluated.
                // The inner sample at 10.25 lands in row 10 at scale 1, centre 10.5, and in row 20
                // at scale 2, centre 10.25.
                const double y = (pixel.y() + 0.5) / s;
                kxExpectPixel(image, pixel, kxGradientAt(layer.start, layer.end, layer.y0, layer.y1, y),
                              std::string(layer.what) + (selected ? " selected" : "") + " s " + std::to_string(int(s)));
            }
        }
    }
}

TEST(KXTokenFieldCell, HandsOutAnAttachmentCellWithTheTextObjectFontAndBlackText)
{
    KXTokenFieldCell field;
    QFont font(QStringLiteral("DejaVu Sans"), 11);
    field.setFont(font);
    KXTokenAttachmentCell proposed;
    proposed.setStringValue(QStringLiteral("Scene"));
    // Red, so that the black checked below can only come from the field cell's set-up and not from
    // the proposed cell. The title, by contrast, must be carried over.
    proposed.setTextColor(Qt::red);
    const auto cell = field.setUpTokenAttachmentCell(proposed, QStringLiteral("token"));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->stringValue(), QStringLiteral("Scene"));
    EXPECT_EQ(cell->representedObject(), QVariant(QStringLiteral("token")));
    EXPECT_EQ(cell->font(), font);
    EXPECT_EQ(cell->textColor(), QColor(Qt::black));
}
