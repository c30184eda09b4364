/*
 * Checks the slider's geometry arithmetic on plain numbers and its drawing, wheel, reset and
 * binding behaviour on live sliders. Static and cell-level functions give exact rectangles, while
 * rendered images confirm that the artwork lands where those say. A fake circular cell stands
 * behind the slider in the last test, so the values handed to it can be read directly.
 */
#include "ui/kit/KIArtwork.h"
#include "ui/kit/KISlider.h"

#include "platform/ui/KPBinding.h"

#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Offers one stored key for a binding to write to, starting at 0.
class LevelHolder : public KPObject
{
public:
    LevelHolder() { declareStoredKey(QStringLiteral("level"), 0.0f); }
};

// Stores whatever it is given without altering it, so the tests see exactly what the slider passed
// on.
class FakeCircularCell : public KICircularSliderCellInterface
{
public:
    float totalFloatValue() const override { return total; }
    void setFloatValue(float value) override { total = value; }
    void setSliderBehaviour(qint32 value) override { behaviour = value; }
    KISliderArtwork* sliderArtwork() override { return &artwork; }

    float total = 0;
    qint32 behaviour = 0;
    KISliderArtwork artwork;
};

QPixmap solidPixmap(int width, int height, const QColor& colour)
{
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

TEST(KISlider, GrowsToFitTickMarksOnNumbers)
{
    struct Case
    {
        QList<QRectF> ticks;
        KISliderViewGeometry expected;
    };
    // The frame is in the parent's coordinates and the bounds start at zero; growing at the top
    // moves the frame's y, but the bounds' origin stays at 0.
    const KISliderViewGeometry start{QRectF(10, 50, 100, 20), QRectF(0, 0, 100, 20)};
    // In the first case the lower tick ends at 13 + 7 = 20, exactly the height, and still fits. A
    // tick at −3 moves the frame up from 50 to 47 and makes it 23 high. One ending at 15 + 7 = 22
    // adds 2 below and leaves y alone.
    const Case cases[] = {
        {{QRectF(5, 2, 3, 7), QRectF(50, 13, 3, 7)}, start},
        {{QRectF(5, -3, 3, 7)}, {QRectF(10, 47, 100, 23), QRectF(0, 0, 100, 23)}},
        {{QRectF(5, 15, 3, 7)}, {QRectF(10, 50, 100, 22), QRectF(0, 0, 100, 22)}},
        // Above, then below the grown bounds: 3 on top, then 25 + 4 − 23 = 6 more.
        {{QRectF(5, -3, 3, 7), QRectF(9, 25, 3, 4)}, {QRectF(10, 47, 100, 29), QRectF(0, 0, 100, 29)}},
        {{}, start},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kiSliderGeometryFittingTickMarks(c.ticks, start), c.expected) << c.ticks.size();
}

TEST(KISlider, TickMarksAreCentredAndFittingSlidersKeepTheirSize)
{
    QWidget window;
    KISlider slider(&window);
    slider.setGeometry(10, 20, 160, 22);
    slider.cell()->setTickMarkPosition(KISliderCell::kTickMarkAbove);
    slider.setNumberOfTickMarks(5);
    // Waking from the nib centres the kit's own tick position, while the platform's position keeps
    // the value set above.
    slider.awakeFromNib();
    EXPECT_EQ(slider.cell()->piTickMarkPosition(), KISliderCell::kCenteredTickMarks);
    EXPECT_EQ(slider.cell()->tickMarkPosition(), KISliderCell::kTickMarkAbove); // never handed on
    EXPECT_EQ(slider.geometry(), QRect(10, 20, 160, 22));
    const QSizeF tick = slider.cell()->sliderArtwork()->tickMark.deviceIndependentSize();
    for (const QRectF& rect : slider.tickMarkRects()) {
        const QRectF placed = slider.cell()->placedTickMarkRect(rect, QRectF(slider.rect()));
        // The view is 22 high, so its middle is at 11; half the tick image's height above that is
        // the top edge.
        EXPECT_DOUBLE_EQ(placed.y(), 11 - tick.height() / 2);
        EXPECT_EQ(placed.size(), tick);
    }
    // The tick image's centre stays on the platform's tick.
    const QRectF base = slider.baseTickMarkRects().first();
    // The centre of the platform's tick is taken as 1 to the right of its left edge.
    EXPECT_DOUBLE_EQ(slider.tickMarkRects().first().center().x(), base.x() + 1);

    // Too short for the ticks above: the view grows upwards.
    KISlider shortSlider(&window);
    // Only 12 high and not woken from a nib, so its ticks are not centred by that call; setting
    // their number is enough to make the view grow.
    shortSlider.setGeometry(10, 60, 160, 12);
    shortSlider.cell()->setTickMarkPosition(KISliderCell::kTickMarkAbove);
    shortSlider.setNumberOfTickMarks(3);
    EXPECT_LT(shortSlider.geometry().y(), 60);
    EXPECT_GT(shortSlider.height(), 12);

    // Changing the kit's position back hands a platform value on.
    slider.cell()->setPiTickMarkPosition(KISliderCell::kTickMarkBelow);
    EXPECT_EQ(slider.cell()->tickMarkPosition(), KISliderCell::kTickMarkBelow);
}

TEST(KISlider, DisabledBarIsHalfOpaqueKnobFull)
{
    KISlider slider;
    auto artwork = std::make_unique<KISliderArtwork>();
    // Red for the bar and blue for the knob let one pixel's colour tell which of them was drawn
    // there.
    artwork->track = solidPixmap(20, 6, Qt::red);
    artwork->thumb = solidPixmap(10, 10, Qt::blue);
    artwork->thumb_h = artwork->thumb;
    artwork->setCapInsets({0, 4, 0, 4});
    slider.cell()->setSliderArtwork(std::move(artwork));
    slider.setRange(0, 100);
    // The lowest value keeps the knob at the left end, well away from the bar pixel sampled at x =
    // 80.
    slider.setValue(0);
    slider.resize(120, 22);
    slider.setEnabled(false);
    QImage image(slider.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags leave out the window background that render() draws by default, so the alpha
    // read below comes from the artwork.
    slider.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // The bar: y from round((22 − 6) / 2) = 8, x from 2; far from the knob at the left end.
    EXPECT_NEAR(qAlpha(image.pixel(80, 10)), 128, 2);
    // The image is premultiplied and pixel() returns the stored value, so pure red at half opacity
    // reads about 128, not 255.
    EXPECT_NEAR(qRed(image.pixel(80, 10)), 128, 2);
    // The knob (bottom-left at x − 1, y + 2 without tick marks) is opaque.
    const QRectF knob = slider.knobRect();
    const QPointF corner = slider.cell()->knobImagePoint(knob, false);
    // The corner is the bottom left of the 10 × 10 thumb; 5 right and 5 up lands in its middle.
    const QPoint inside(int(corner.x()) + 5, int(corner.y()) - 5);
    EXPECT_EQ(qAlpha(image.pixel(inside)), 255);
    EXPECT_EQ(qBlue(image.pixel(inside)), 255);
}

TEST(KISlider, KnobPointShiftsWithTickMarks)
{
    KISliderCell cell;
    // Different sizes and a fractional position show that the shift does not depend on the knob's
    // rectangle.
    for (const QRectF& k : {QRectF(0, 0, 21, 21), QRectF(13.5, 4, 15, 17), QRectF(40, 2, 30, 12)}) {
        // For the 21 × 21 knob the point is (2, 20) without tick marks and (3, 18) with them.
        const QPointF plain = cell.knobImagePoint(k, false);
        const QPointF ticked = cell.knobImagePoint(k, true);
        EXPECT_DOUBLE_EQ(ticked.x() - plain.x(), 1);
        EXPECT_DOUBLE_EQ(ticked.y() - plain.y(), -2);
    }
    // 21 × 21 knob, 15 × 15 image: dx = dy = 3.
    EXPECT_EQ(cell.knobImagePoint(QRectF(0, 0, 21, 21), true), QPointF(3, 18));
    // The knob rectangle with tick marks: 2 higher, moved 2 down in a flipped view, up otherwise.
    EXPECT_EQ(KISliderCell::knobRect(QRectF(5, 5, 15, 15), true, true), QRectF(5, 7, 15, 17));
    // Both views get the height 15 + 2 = 17; only the direction of the move differs, y going from
    // 5 to 7 when flipped and to 3 otherwise.
    EXPECT_EQ(KISliderCell::knobRect(QRectF(5, 5, 15, 15), false, true), QRectF(5, 3, 15, 17));
    EXPECT_EQ(KISliderCell::knobRect(QRectF(5, 5, 15, 15), true, false), QRectF(5, 5, 15, 15));
}

TEST(KISlider, WheelDoesNothingAndResetGoesToTheDefault)
{
    KISlider slider;
    slider.resize(120, 22);
    slider.setRange(0, 100);
    slider.setValue(40);
    // An angle delta of 120 is one notch of an ordinary wheel, enough to move a plain Qt slider.
    QWheelEvent wheel(QPointF(60, 11), QPointF(60, 11), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() delivers at once, so the value can be checked on the next line.
    QApplication::sendEvent(&slider, &wheel);
    EXPECT_EQ(slider.value(), 40);
    slider.resetPosition();
    // The default value is 0 until one is set.
    EXPECT_EQ(slider.value(), 0);
    slider.setDefaultValue(25);
    slider.resetPosition();
    EXPECT_EQ(slider.value(), 25);

    // Dragging shows the highlighted thumb while pressed.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(60, 11));
    EXPECT_TRUE(slider.cell()->isPressed());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(60, 11));
    EXPECT_FALSE(slider.cell()->isPressed());
}

TEST(KISlider, CircularCellClampsAndPushesItsTotal)
{
    KISlider slider;
    auto fake = std::make_unique<FakeCircularCell>();
    // Taken before ownership moves to the slider; the pointer is good for as long as the slider
    // keeps this cell.
    FakeCircularCell* cell = fake.get();
    slider.setCircularCell(std::move(fake));
    slider.awakeFromNib();
    EXPECT_EQ(cell->behaviour, 3);

    LevelHolder holder;
    ASSERT_TRUE(KPBinding::bind(&slider, QStringLiteral("totalFloatValue"), &holder, QStringLiteral("level")));
    slider.setTotalFloatValue(1.75f);
    EXPECT_FLOAT_EQ(cell->total, 1.75f);
    // Carries the cell's total to the bound key, so the holder must now read 1.75.
    slider.updateValues();
    EXPECT_FLOAT_EQ(holder.valueForKey(QStringLiteral("level")).toFloat(), 1.75f);
    slider.resetPosition();
    EXPECT_FLOAT_EQ(cell->total, 0.0f);
    KPBinding::unbind(&slider, QStringLiteral("totalFloatValue"));
    // The cell may change, but the holder keeps 1.75: neither the reset to 0 above nor this value
    // reaches it.
    slider.setTotalFloatValue(3.0f);
    slider.updateValues(); // no binding: nothing is pushed
    EXPECT_FLOAT_EQ(holder.valueForKey(QStringLiteral("level")).toFloat(), 1.75f);
}
