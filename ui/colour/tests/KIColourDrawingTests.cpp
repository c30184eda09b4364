#include "ui/colour/KICircularSliderCell.h"
#include "ui/colour/YRCircularSlider.h"
#include "ui/colour/YRColorWheel.h"
#include "ui/colour/YRSquare.h"

#include "platform/core/KPKeyedArchiver.h"
#include "ui/kit/KIArtwork.h"

#include <QPainter>
#include <cmath>

#include <gtest/gtest.h>

namespace {

QImage colourCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws a cell as its control does: y up.
template <typename Draw> QImage drawnUpright(int width, int height, Draw draw)
{
    QImage image = colourCanvas(width, height);
    QPainter painter(&image);
    kiFlipPainter(painter, height);
    draw(painter, QRectF(0, 0, width, height));
    return image;
}

QPixmap knobPixmap(int width, int height, const QColor& colour, const QRect& part = {})
{
    QImage image = colourCanvas(width, height);
    QPainter painter(&image);
    painter.fillRect(part.isNull() ? image.rect() : part, colour);
    painter.end();
    return QPixmap::fromImage(image);
}

// The most opaque pixel along a segment of the y-up canvas.
QColor strongestAlong(const QImage& image, const QPointF& from, const QPointF& to)
{
    QColor best(0, 0, 0, 0);
    for (int i = 0; i <= 40; ++i) {
        const QPointF p = from + (to - from) * (i / 40.0);
        const QColor c = image.pixelColor(int(p.x()), image.height() - 1 - int(p.y()));
        if (c.alpha() > best.alpha())
            best = c;
    }
    return best;
}

} // namespace

TEST(YRColorWheelCell, RingImageHuesAndTransparency)
{
    const QImage ring = YRColorWheelCell::colorWheelImage();
    ASSERT_EQ(ring.size(), QSize(640, 640));
    // Straight up at 0.92 of the radius: the hue of wheel angle 0 is 328 degrees.
    const QColor up = ring.pixelColor(320, 320 - int(0.92 * 320));
    EXPECT_EQ(up.alpha(), 255);
    EXPECT_NEAR(up.hsvHueF(), 328.0 / 360.0, 0.01);
    EXPECT_NEAR(up.hsvSaturationF(), 0.92, 0.01);
    // Wheel angle 328 (up and to the left) is red; angle 90 (right) is hue 238, blue.
    const double a = 328 * M_PI / 180;
    const QColor red = ring.pixelColor(int(320 + 0.95 * 320 * std::sin(a)), int(320 - 0.95 * 320 * std::cos(a)));
    EXPECT_GT(red.red(), 240);
    EXPECT_LT(std::max(red.green(), red.blue()), 30);
    EXPECT_NEAR(ring.pixelColor(320 + int(0.92 * 320), 320).hsvHueF(), 238.0 / 360.0, 0.01);
    for (const QPoint p : {QPoint(320, 320), QPoint(320, 320 - int(0.84 * 320)), QPoint(5, 5), QPoint(2, 100)})
        EXPECT_EQ(ring.pixel(p), 0u) << p.x() << "," << p.y();

    const QImage grey = YRColorWheelCell::disabledColorWheelImage();
    const QRgb colour = ring.pixel(320, 40);
    EXPECT_EQ(grey.pixel(320, 40),
              qRgba((qRed(colour) + qGreen(colour) + qBlue(colour)) / 3, (qRed(colour) + qGreen(colour) + qBlue(colour)) / 3,
                    (qRed(colour) + qGreen(colour) + qBlue(colour)) / 3, 255));
    // One ring per process however many wheels draw.
    YRColorWheel first, second;
    first.resize(120, 120);
    second.resize(120, 120);
    (void)first.grab();
    (void)second.grab();
    EXPECT_EQ(YRColorWheelCell::colorWheelImageCount(), 1);
}

TEST(YRColorWheelCell, MarksAndRingAreColouredWhenEnabledAndGreyWhenDisabled)
{
    YRColorWheel wheel;
    wheel.resize(220, 220);
    const auto draw = [&wheel] {
        return drawnUpright(220, 220, [&](QPainter& p, const QRectF& f) { wheel.cell()->drawWithFrame(p, f); });
    };
    // The mark for hue 0 sits at wheel angle 328, between 70 and 85 percent of the radius; its
    // ring segment lies just outside.
    const double a = 328 * M_PI / 180;
    const auto at = [a](double f) { return QPointF(110 + f * 100 * std::sin(a), 110 + f * 100 * std::cos(a)); };
    QImage image = draw();
    QColor mark = strongestAlong(image, at(0.72), at(0.83));
    EXPECT_GT(mark.red(), 200);
    EXPECT_LT(std::max(mark.green(), mark.blue()), 60);
    QColor ring = image.pixelColor(at(0.93).toPoint().x(), 219 - at(0.93).toPoint().y());
    EXPECT_GT(ring.red(), 200);
    EXPECT_LT(ring.green(), 60);

    wheel.setEnabled(false);
    image = draw();
    mark = strongestAlong(image, at(0.72), at(0.83));
    EXPECT_GT(mark.alpha(), 100);
    EXPECT_GT(std::min({mark.red(), mark.green(), mark.blue()}), 200);
    ring = image.pixelColor(at(0.93).toPoint().x(), 219 - at(0.93).toPoint().y());
    EXPECT_LE(std::max({ring.red(), ring.green(), ring.blue()}) - std::min({ring.red(), ring.green(), ring.blue()}), 2);
}

TEST(YRCircularSliderCell, KnobArtworkTurnsWithTheValue)
{
    YRCircularSliderCell cell;
    cell.setMaxValue(4);
    const auto drawn = [&cell] {
        return drawnUpright(40, 40, [&](QPainter& p, const QRectF& f) { cell.drawWithFrame(p, f); });
    };
    // Our registered knob images are drawn; the indicator (white 0.8) is at the top at the
    // minimum and on the left a quarter of the way up the range.
    QImage image = drawn();
    EXPECT_GT(image.pixelColor(20, 40 - 1 - 28).red(), 180);
    EXPECT_GT(image.pixelColor(20, 20).alpha(), 200);
    cell.setFloatValue(1);
    image = drawn();
    EXPECT_GT(image.pixelColor(12, 19).red(), 180);
    EXPECT_LT(image.pixelColor(20, 11).red(), 150);
}

TEST(KICircularSliderCell, DrawsTheFourArtworkImagesAndNothingForMissingOnes)
{
    KICircularSliderCell cell;
    cell.setMaxValue(1);
    auto artwork = std::make_shared<KISliderArtwork>();
    artwork->circularShadow = knobPixmap(28, 28, Qt::red);
    artwork->circularBody = knobPixmap(28, 28, Qt::green, QRect(9, 9, 10, 10));
    artwork->circularShadowInside = knobPixmap(28, 28, Qt::blue, QRect(0, 24, 4, 4));
    artwork->circularIndicator = knobPixmap(3, 3, Qt::white);
    cell.setSliderArtwork(artwork);
    const auto drawn = [&cell] {
        return drawnUpright(40, 40, [&](QPainter& p, const QRectF& f) { cell.drawWithFrame(p, f); });
    };
    // The knob square is (6, 6, 28, 28); the images' top rows are at the knob's top.
    QImage image = drawn();
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::red));   // shadow
    EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::green)); // body
    EXPECT_EQ(image.pixelColor(7, 32), QColor(Qt::blue));   // inner shadow at the image's bottom-left
    EXPECT_EQ(image.pixelColor(20, 11), QColor(Qt::white)); // indicator at (20, 28) y-up
    EXPECT_EQ(image.pixelColor(20, 14), QColor(Qt::red));   // only 3 × 3
    // The body turns with the value: half the range turns it half round about the knob's centre.
    artwork->circularBody = knobPixmap(28, 28, Qt::green, QRect(0, 0, 6, 6));
    cell.setFloatValue(0.5f);
    image = drawn();
    EXPECT_EQ(image.pixelColor(31, 31), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red));

    cell.setSliderArtwork(std::make_shared<KISliderArtwork>());
    image = drawn();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
}

TEST(KICircularSliderCell, KeyedArchivesKeepBehaviourAndTotal)
{
    const auto roundTrip = [](const YRCircularSliderCell& cell, YRCircularSliderCell& into) {
        KPKeyedArchiver archiver;
        cell.encodeWithCoder(archiver);
        KPError error;
        const QByteArray data = archiver.finishEncoding(&error);
        ASSERT_FALSE(data.isEmpty());
        KPKeyedUnarchiver unarchiver(data);
        ASSERT_TRUE(unarchiver.isValid());
        into.initWithCoder(unarchiver);
    };
    YRCircularSliderCell plain;
    plain.setMaxValue(360);
    plain.setFloatValue(725);
    plain.setSliderBehaviour(1);
    YRCircularSliderCell plainBack;
    roundTrip(plain, plainBack);
    EXPECT_EQ(plainBack.sliderBehaviour(), 1);
    EXPECT_EQ(plainBack.totalFloatValue(), 725);
    EXPECT_EQ(plainBack.floatValue(), 5);
    EXPECT_EQ(plainBack.maxValue(), 360);

    KICircularSliderCell kit;
    kit.setMaxValue(2);
    kit.setSliderBehaviour(kYRCircularSliderClamp);
    kit.setFloatValue(1.5f);
    kit.setSliderArtwork(std::make_shared<KISliderArtwork>());
    KICircularSliderCell kitBack;
    kitBack.setSliderArtwork(nullptr);
    roundTrip(kit, kitBack);
    EXPECT_EQ(kitBack.sliderBehaviour(), kYRCircularSliderClamp);
    EXPECT_EQ(kitBack.totalFloatValue(), 1.5f);
    ASSERT_NE(kitBack.sliderArtwork(), nullptr);
    EXPECT_FALSE(kitBack.sliderArtwork()->circularBody.isNull()); // the "slider" artwork again
    // The decoded cell behaves the same: it clamps.
    kitBack.setFloatValue(9);
    EXPECT_EQ(kitBack.totalFloatValue(), 2);

    const auto copy = kit.copy();
    EXPECT_EQ(copy->sharedSliderArtwork(), kit.sharedSliderArtwork());
    EXPECT_EQ(copy->totalFloatValue(), 1.5f);
    const auto plainCopy = plain.copy();
    EXPECT_EQ(plainCopy->totalFloatValue(), 725);
    EXPECT_EQ(plainCopy->maxValue(), 1); // no range: 725 wraps into 0 to 1
}

TEST(YRSquareCell, DrawsOnlyItsIndicatorClampedToTheEdge)
{
    YRSquareCell cell;
    cell.setPositionX(3);
    cell.setPositionY(-3);
    const QImage image = drawnUpright(120, 120, [&](QPainter& p, const QRectF& f) { cell.drawWithFrame(p, f); });
    EXPECT_GT(qAlpha(image.pixel(110, 120 - 1 - 10)), 200);
    EXPECT_EQ(qAlpha(image.pixel(60, 60)), 0);
    EXPECT_EQ(cell.positionX(), 3); // stored unchanged
}
