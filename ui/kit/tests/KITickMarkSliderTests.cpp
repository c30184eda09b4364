/*
 * Drives a tick mark slider through value changes, mouse events and artwork queries, and checks
 * its value, its notices and where its thumb stands. The value changes at once and is reported to
 * the delegate and the observers, while the thumb follows through a queue of animations as the
 * tests advance their clock. Advances add up, so an expectation depends on those before it in the
 * same test. The fixture wires slider, delegate, observations and clock together.
 */
#include "ui/kit/KITickMarkSlider.h"

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/tests/main/KPTestClock.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : KITickMarkSliderDelegate
{
    QList<quint64> switched;
    QStringList titles;
    std::optional<QString> titleForTickMarkAtIndex(quint64 index) override
    {
        if (titles.isEmpty())
            return std::nullopt;
        return titles.value(qsizetype(index));
    }
    void tickMarkSliderDidSwitchToIndex(KITickMarkSlider*, quint64 index) override { switched.append(index); }
};

// A slider 300 wide: track from 30 to 270, so 80 points between neighbouring ticks of four.
struct TickMarkSlider : ::testing::Test
{
    void SetUp() override
    {
        slider = std::make_unique<KITickMarkSlider>();
        slider->resize(300, 40);
        slider->setDelegate(&delegate);
        valueObservation = kpObserve(slider.get(), kValue, KPKeyValueObservingOptionNew,
                                     [this](const QString&, KPObject*, const KPKeyValueChange& change) {
                                         observedValues.append(change.newValue.toULongLong());
                                     });
        queueObservation = kpObserve(slider.get(), kThumbAnimationQueue, 0,
                                     [this](const QString&, KPObject*, const KPKeyValueChange&) { ++queueChanges; });
    }

    // Takes fractions too: with ticks 0 and 1 at 30 and 110, a value of 0.5 gives 70.
    double tickX(double value) const { return slider->artwork()->thumbPositionAtValue(value, false).x(); }
    double thumbX() const { return slider->thumbPresentationRect().center().x(); }

    // Members die in reverse order: the observations end before the slider, and the slider goes
    // before its delegate and the clock.
    KPTestClock clock;
    RecordingDelegate delegate;
    std::unique_ptr<KITickMarkSlider> slider;
    KPKeyValueObservation valueObservation;
    KPKeyValueObservation queueObservation;
    QList<quint64> observedValues;
    int queueChanges = 0;
};

// Within a frame of the clock (1/60 s) of the expected share of the way.
constexpr double kFrameShare = (1.0 / 60.0) / 0.25;

} // namespace

TEST(KITickMarkSlider, StepDurations)
{
    // The duration is that of one glide between neighbouring ticks, not of the whole jump: three
    // glides of 0.0867 and two stops of 0.06 make 0.38 seconds from 0 to 3.
    EXPECT_FLOAT_EQ(KITickMarkSlider::animationStepDurationFrom(0, 1), 0.25f);
    EXPECT_FLOAT_EQ(KITickMarkSlider::animationStepDurationFrom(3, 1), 0.1425f);
    EXPECT_NEAR(KITickMarkSlider::animationStepDurationFrom(0, 3), 0.0866667, 1e-6);
}

TEST_F(TickMarkSlider, TheSameValueSendsAndQueuesNothing)
{
    slider->setValue(0);
    EXPECT_TRUE(delegate.switched.isEmpty());
    EXPECT_TRUE(observedValues.isEmpty());
    EXPECT_EQ(queueChanges, 0);
    EXPECT_FALSE(slider->isAnimating());
}

TEST_F(TickMarkSlider, OneStepGlidesInAQuarterSecond)
{
    EXPECT_DOUBLE_EQ(tickX(1) - tickX(0), 80.0);
    slider->setValue(1);
    EXPECT_EQ(delegate.switched, QList<quint64>{1});
    EXPECT_EQ(observedValues, QList<quint64>{1});
    EXPECT_TRUE(slider->isAnimating());
    clock.advance(0.125);
    EXPECT_NEAR(thumbX(), tickX(0.5), 80 * kFrameShare);
    // Comes to 0.235 seconds in all, just short of the end at 0.25; the next advance reaches
    // 0.265.
    clock.advance(0.11);
    EXPECT_TRUE(slider->isAnimating());
    clock.advance(0.03);
    EXPECT_FALSE(slider->isAnimating());
    EXPECT_DOUBLE_EQ(thumbX(), tickX(1));
    EXPECT_EQ(slider->countOfThumbAnimationQueue(), 0);
}

TEST_F(TickMarkSlider, ThreeStepsStopOnTheTicksBetween)
{
    // The thumb glides, stops, glides, stops and glides. With d near 0.0867 the stops run from
    // 0.087 to 0.147 and from 0.233 to 0.293 seconds, and the last glide ends at 0.38.
    slider->setValue(3);
    const double d = KITickMarkSlider::animationStepDurationFrom(0, 3);
    clock.advance(d + 0.03); // in the first stop
    EXPECT_NEAR(thumbX(), tickX(1), 0.5);
    clock.advance(0.06 + d); // in the second stop: 2d + 0.09
    EXPECT_NEAR(thumbX(), tickX(2), 0.5);
    clock.advance(0.38 - (2 * d + 0.09) - 0.02);
    EXPECT_TRUE(slider->isAnimating());
    EXPECT_LT(thumbX(), tickX(3));
    clock.advance(0.04);
    EXPECT_FALSE(slider->isAnimating());
    EXPECT_DOUBLE_EQ(thumbX(), tickX(3));
}

TEST_F(TickMarkSlider, QuickChangesPlayInOrderWithAPause)
{
    // Both calls come before any frame, so the second must queue behind the first instead of
    // replacing it.
    slider->setValue(1);
    slider->setValue(2);
    // The first leaves the queue at its first frame.
    ASSERT_EQ(slider->countOfThumbAnimationQueue(), 2);
    // The waiting animation begins at 1, the value the first call set, although the thumb still
    // stands on tick 0.
    const QVariantMap waiting = slider->objectInThumbAnimationQueueAtIndex(1);
    EXPECT_EQ(waiting.value(kThumbAnimationQueueOldValue).toULongLong(), 1u);
    EXPECT_EQ(waiting.value(kThumbAnimationQueueNewValue).toULongLong(), 2u);
    EXPECT_FLOAT_EQ(waiting.value(kThumbAnimationQueueAnimationDuration).toFloat(), 0.25f);

    clock.advance(0.02);
    EXPECT_EQ(slider->countOfThumbAnimationQueue(), 1);
    clock.advance(0.25); // the first has ended; the pause runs until 0.25 + 0.06
    EXPECT_DOUBLE_EQ(thumbX(), tickX(1));
    EXPECT_TRUE(slider->isAnimating());
    clock.advance(0.03);
    EXPECT_DOUBLE_EQ(thumbX(), tickX(1));
    // The second glide starts at 0.31 seconds, so its middle is at 0.435 and its end at 0.56; the
    // 0.14 that follows reaches 0.575.
    clock.advance(0.435 - 0.30); // halfway through the second
    EXPECT_NEAR(thumbX(), tickX(1.5), 80 * 2 * kFrameShare);
    clock.advance(0.14);
    EXPECT_FALSE(slider->isAnimating());
    EXPECT_DOUBLE_EQ(thumbX(), tickX(2));

    // A jump queued behind a step waits where the step ended.
    slider->setValue(3);
    slider->setValue(0);
    // At 0.27 the step from 2 to 3 has ended and the jump still waits for 0.31. It then takes 0.38
    // and ends at 0.69, before the 0.87 reached below.
    clock.advance(0.27);
    EXPECT_DOUBLE_EQ(thumbX(), tickX(3));
    clock.advance(0.6);
    EXPECT_FALSE(slider->isAnimating());
    EXPECT_DOUBLE_EQ(thumbX(), tickX(0));
}

TEST_F(TickMarkSlider, ClicksJumpPressOrDrag)
{
    const double y = slider->artwork()->trackRect().center().y();
    // Far from the thumb at 0: jump to the nearest tick (250 → 2.75 → 3).
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(250, int(y)));
    EXPECT_TRUE(slider->isPressed());
    EXPECT_EQ(slider->value(), 3u);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(250, int(y)));
    EXPECT_FALSE(slider->isPressed());
    // Lets the glide finish, since the presses below are aimed at a thumb resting on tick 3.
    clock.advance(1.0);

    // Within half a segment before the thumb at the last tick but off the thumb: nothing.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(int(tickX(3)) - 30, int(y)));
    // At x 240 the press is 30 left of the thumb's centre, less than the 40 of half a segment, so
    // the nearest tick is still 3.
    EXPECT_FALSE(slider->isPressed());
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(int(tickX(3)) - 30, int(y)));
    // On the thumb's edge: pressed only.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(int(tickX(3)) - 9, int(y)));
    EXPECT_TRUE(slider->isPressed());
    EXPECT_EQ(slider->value(), 3u);
    // Dragging moves tick by tick.
    QTest::mouseMove(slider.get(), QPoint(int(tickX(2)) + 10, int(y)));
    // x 200 lies at (200 - 30) / 80 = 2.125, nearest to tick 2; x 50 in the next move lies at
    // 0.25, nearest to tick 0.
    EXPECT_EQ(slider->value(), 2u);
    QTest::mouseMove(slider.get(), QPoint(int(tickX(0)) + 20, int(y)));
    EXPECT_EQ(slider->value(), 0u);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(int(tickX(0)), int(y)));
    EXPECT_EQ(delegate.switched, (QList<quint64>{3, 2, 0}));

    // Outside the track and the thumb: nothing.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(150, 1));
    EXPECT_FALSE(slider->isPressed());
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(150, 1));
}

TEST_F(TickMarkSlider, ValuesAreClampedToTheTicks)
{
    slider->setNumberOfTickMarks(5);
    // With five ticks the last index is 4, so 7 becomes 4, and the delegate and the observers are
    // told the clamped value.
    slider->setValue(7);
    EXPECT_EQ(slider->value(), 4u);
    slider->setNumberOfTickMarks(3);
    EXPECT_EQ(slider->value(), 2u);
    EXPECT_EQ(delegate.switched, (QList<quint64>{4, 2}));
    EXPECT_EQ(observedValues, (QList<quint64>{4, 2}));
    EXPECT_LE(slider->thumbLayer()->position().x(), slider->artwork()->trackRect().right());

    // With no ticks there is no last index, and count minus one would wrap round in unsigned
    // arithmetic, so the value has to stay at 0.
    slider->setNumberOfTickMarks(0);
    EXPECT_EQ(slider->value(), 0u);
    slider->setValue(7);
    EXPECT_EQ(slider->value(), 0u);
    // One tick: at the track's left end, the thumb on it.
    slider->setNumberOfTickMarks(1);
    clock.advance(2.0);
    EXPECT_DOUBLE_EQ(thumbX(), slider->artwork()->trackRect().left());
}

TEST_F(TickMarkSlider, TitlesBelowOrAbove)
{
    KITickMarkSliderArtwork* artwork = slider->artwork();
    const QRectF bounds(slider->rect());
    const double band = artwork->titleBandHeight();
    EXPECT_GT(band, slider->titleOffset());
    const QRectF below = artwork->sliderRectForRect(bounds);
    EXPECT_EQ(below, QRectF(0, 0, 300, 40 - band));

    slider->setTickMarkTitlePosition(0);
    const QRectF above = artwork->sliderRectForRect(bounds);
    EXPECT_EQ(above, QRectF(0, band, 300, 40 - band)); // the slider keeps the bottom
    const QSizeF text(20, 10);
    const QPointF point = artwork->titlePoint(QRectF(100, 20, 2, 8), above, text);
    // The title is centred on the tick: the middle, 100 + 1, less half of 20 gives 91. Its 10
    // points of height end one point above the slider's rectangle; in the other position they
    // start one point under it.
    EXPECT_EQ(point, QPointF(91, band - 1 - 10));
    slider->setTickMarkTitlePosition(1);
    EXPECT_EQ(artwork->titlePoint(QRectF(100, 20, 2, 8), below, text), QPointF(91, 40 - band + 1));

    // Titles come from the slider's delegate only.
    EXPECT_FALSE(artwork->titleAtIndex(0));
    delegate.titles = {QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_EQ(artwork->titleAtIndex(1), QStringLiteral("B"));
    slider->setDelegate(nullptr);
    EXPECT_FALSE(artwork->titleAtIndex(1));
}

TEST_F(TickMarkSlider, TitleAttributesComeFromTheSlidersDelegate)
{
    // The slider answers for its artwork: no attributes of its delegate's, none at all, so the
    // platform's defaults apply (the artwork's own never do).
    delegate.titles = {QStringLiteral("A")};
    EXPECT_TRUE(slider->artwork()->titleAttributes().isEmpty());
    slider->setDelegate(nullptr);
    EXPECT_TRUE(slider->artwork()->titleAttributes().isEmpty());

    struct Styled : RecordingDelegate
    {
        std::optional<KPTextAttributes> titleAttributesForTickMarkSlider(KITickMarkSlider*) override
        {
            KPTextAttributes attributes;
            attributes.font = KPTextFont{QStringLiteral("Helvetica"), 20};
            return attributes;
        }
    } styled;
    const double plainBand = slider->artwork()->titleBandHeight();
    slider->setDelegate(&styled);
    EXPECT_EQ(slider->artwork()->titleAttributes().font, (KPTextFont{QStringLiteral("Helvetica"), 20}));
    EXPECT_GT(slider->artwork()->titleBandHeight(), plainBand);
    // styled is local and dies before the fixture's slider, so the slider must let go of it here.
    slider->setDelegate(nullptr);

    // An artwork whose delegate does not answer uses its own defaults.
    KITickMarkSliderArtwork bare;
    const KPTextAttributes defaults = bare.titleAttributes();
    ASSERT_TRUE(defaults.font && defaults.shadow && defaults.foregroundColor);
    EXPECT_EQ(defaults.font->size, 11);
    EXPECT_EQ(defaults.shadow->blurRadius, 2.0);
    EXPECT_EQ(*defaults.foregroundColor, KPColor::calibratedRGB(0, 0, 0, 1));
    EXPECT_EQ(bare.numberOfTickMarks(), 0u);
    EXPECT_EQ(bare.tickMarkTitlePosition(), 1);
}

TEST_F(TickMarkSlider, AGlidePaintsOnlyTheThumb)
{
    struct PaintRecorder : QObject
    {
        QList<QRegion> regions;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                regions.append(static_cast<QPaintEvent*>(event)->region());
            return false;
        }
    } recorder;
    slider->show();
    // The first full paint has to be over before the recorder is installed, or it would count as
    // part of the glide.
    QApplication::processEvents();
    slider->installEventFilter(&recorder);
    const QRect start = slider->thumbPresentationRect().toAlignedRect();
    slider->setValue(2);
    // 30 frames are 0.5 seconds, longer than a two-step jump: two glides of 0.1425 and one stop of
    // 0.06 make 0.345.
    for (int i = 0; i < 30; ++i) {
        clock.advance(1.0 / 60.0);
        // Delivers each frame's paint; otherwise Qt would merge the pending updates into one
        // larger region.
        QApplication::processEvents();
    }
    ASSERT_FALSE(recorder.regions.isEmpty());
    QRegion path(start.adjusted(-1, -1, 1, 1));
    path += slider->thumbPresentationRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect glide = path.boundingRect();
    for (const QRegion& region : recorder.regions) {
        EXPECT_TRUE(glide.contains(region.boundingRect()))
            << region.boundingRect().x() << " " << region.boundingRect().width();
        // A repaint of the whole slider would be 40 high and fail against the limit of 22.
        EXPECT_LT(region.boundingRect().height(), slider->height() / 2 + 2);
    }
}

TEST(KITickMarkSlider, GoingAwayMidGlideLeavesNothingBehind)
{
    KPTestClock clock;
    {
        KITickMarkSlider slider;
        slider.resize(300, 40);
        slider.setValue(1);
        slider.setValue(3);
        clock.advance(0.26); // the step has ended; the jump waits out its pause
        EXPECT_TRUE(slider.isAnimating());
    }
    // Runs past the end of everything that was queued, so a callback still aimed at the destroyed
    // slider would fire here.
    clock.advance(1.0);
    EXPECT_EQ(clock.pendingCount(), 0);
    {
        KITickMarkSlider slider;
        slider.resize(300, 40);
        slider.setValue(2);
        clock.advance(0.05); // in the middle of the glide
    }
    clock.advance(1.0);
    EXPECT_EQ(clock.pendingCount(), 0);
}
