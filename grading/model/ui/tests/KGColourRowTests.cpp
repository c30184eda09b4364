/*
 * Checks that a row of colour controls and a CDL proxy stay in step through their bindings. The
 * fixture gives each channel's two views their limits and binds them to the same proxy key. The
 * test then works in both directions: it drags the power wheel and reads the proxy, and sets the
 * slope on the proxy and reads the sliders.
 */
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPBinding.h"
#include "ui/colour/KIColorComboViews.h"
#include "ui/colour/tests/KIColourTestSupport.h"
#include "utilities/colour/KUTriple.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The row of colour controls of a CDL panel, bound to offset, power and slope with the class's
// bounds and defaults.
struct CDLColourRow
{
    CDLColourRow()
    {
        // The index ties the lists together: 0 is offset and "First", 1 is power and "Second", 2
        // is slope and "Third".
        const QString keys[] = {QStringLiteral("offset"), QStringLiteral("power"), QStringLiteral("slope")};
        const QString channels[] = {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
        for (int i = 0; i < 3; ++i) {
            for (KIColorControlView* view : {static_cast<KIColorControlView*>(row.colorControlComboViews()[i]),
                                             static_cast<KIColorControlView*>(row.colorTextViews()[i])}) {
                // Builds class key paths such as "minFirstChannelRGB" for the lower bound of
                // offset.
                const auto bound = [&](const char* prefix) {
                    return kpObjectFromValue<KUTriple>(
                        proxy->classValueForKeyPath(QLatin1String(prefix) + channels[i] + QStringLiteral("ChannelRGB")));
                };
                view->setMinColorTriple(bound("min"));
                view->setMaxColorTriple(bound("max"));
                view->setDefaultColorTriple(bound("default"));
                // Binding comes last, so the limits and the default are in place before the view
                // is tied to the proxy.
                KPBinding::bind(view, QStringLiteral("colorTriple"), proxy.get(), keys[i]);
            }
        }
    }
    // Declared before the row, so the row and its bound views are destroyed first.
    std::shared_ptr<KIDExtendedCDLGradeProxy> proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    KIColorBallRackController row{{QStringLiteral("Offset"), QStringLiteral("Power"), QStringLiteral("Slope")}};
};

} // namespace

TEST(KIColorBallRackController, ARowBoundToACDLProxyEditsPowerAndFollowsSlope)
{
    KIRecordingCursor cursor;
    CDLColourRow f;
    KIColorControlComboView* power = f.row.colorControlComboViews()[1];
    ASSERT_EQ(power->className(), QStringLiteral("KILogarithmicFlippedColorControlComboView"));
    EXPECT_NEAR(power->colorBallView()->colorTriple()->z(), 0, 1e-5); // power 1: level 0

    int powerSets = 0;
    const KPKeyValueObservation observation =
        kpObserve(f.proxy.get(), QStringLiteral("secondChannelRGB"), 0,
                  [&](const QString&, KPObject*, const KPKeyValueChange&) { ++powerSets; });
    f.row.colorBallRackView()->show();
    YRColorWheel* wheel = power->colorBallView()->colorWheel();
    const QPoint press(30, 40);
    QTest::mousePress(wheel, Qt::LeftButton, {}, press);
    const int afterPress = powerSets;
    // The press itself may or may not set a value, so the later counts are taken relative to this
    // one.
    EXPECT_LE(afterPress, 1);
    for (int step = 1; step <= 3; ++step) {
        // Each move goes 200 points further, so no position repeats and each must cause exactly
        // one change.
        QTest::mouseMove(wheel, press + QPoint(200 * step, 0));
        EXPECT_EQ(powerSets, afterPress + step) << step;
    }
    QTest::mouseRelease(wheel, Qt::LeftButton, {}, press);
    EXPECT_FALSE(f.proxy->power()->isEqual(KURGBTriple::tripleWithRed(1, 1, 1).get()));
    EXPECT_TRUE(power->colorTriple()->isEqual(f.proxy->power().get()));
    // The text combo of the same channel shows the new power.
    EXPECT_TRUE(f.row.colorTextViews()[1]->rgbTextComboView()->colorTriple()->isEqual(f.proxy->power().get()));

    // Three different values, so a mix-up of channels would show.
    f.proxy->setSlope(KURGBTriple::tripleWithRed(1.5f, 1.25f, 0.75f));
    KIRGBColorSliderView* slopeSliders = f.row.colorControlComboViews()[2]->rgbColorSliderView();
    EXPECT_NEAR(slopeSliders->redSlider()->doubleValue(), 1.5, 1e-6);
    EXPECT_NEAR(slopeSliders->greenSlider()->doubleValue(), 1.25, 1e-6);
    EXPECT_NEAR(slopeSliders->blueSlider()->doubleValue(), 0.75, 1e-6);
    // Still the three changes from the drag: setting the slope must not write to the power.
    EXPECT_EQ(powerSets, afterPress + 3);
}
