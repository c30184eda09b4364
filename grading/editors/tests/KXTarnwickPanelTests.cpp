// The Tarnwick panels over real Tarnwick proxies: the formulas both ways, the resets and clear
// actions, the column layout, the two value transformers, and squares and balls that follow
// the proxy's transactions without writing back.

#include "grading/editors/KXTarnwickPanels.h"
#include "grading/editors/tests/KXEditorsTestSupport.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "ui/colour/KIColorComboViews.h"
#include "utilities/values/KUTuple.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

namespace {

using P = KXTarnwickGradeProxy;

// The clip's defaults differ from the neutral values (exposure 0, white balance 6500, tint 0), so
// the tests can tell a reset to the clip from a reset to neutral.
std::shared_ptr<KXTarnwickGradeProxy> clipProxy()
{
    auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
    proxy->setDefaultExposure(0.3f);
    proxy->setDefaultWhiteBalance(5600);
    proxy->setDefaultTint(4);
    return proxy;
}

// One fixture serves both main panels. The proxy is declared first, so it is ready for the
// constructor and outlives the panel, which is torn down before either is released.
template <typename Panel> struct TarnwickPanel
{
    TarnwickPanel()
    {
        panel->setCurrentGradeProxy(proxy);
        panel->view();
    }
    ~TarnwickPanel() { panel->teardown(); }
    std::shared_ptr<KXTarnwickGradeProxy> proxy = clipProxy();
    std::shared_ptr<Panel> panel = std::make_shared<Panel>();
};

// A failed ASSERT leaves this helper but not the calling test; it keeps the lines below from
// reading a null value.
void expectSquare(const KIColorSquareControlView* square, double x, double y)
{
    ASSERT_TRUE(square && square->currentValue());
    EXPECT_NEAR(square->currentValue()->X(), x, 1e-5);
    EXPECT_NEAR(square->currentValue()->Y(), y, 1e-5);
}

} // namespace

TEST(KXTarnwickValueTransformers, ContrastAndSharpnessScales)
{
    KXTarnwickContrastValueTransformer contrast;
    KXTarnwickSharpnessValueTransformer sharpness;
    // Contrast bends at the middle: the upper half runs from 1 to 4, so 0.75 gives 1 + 0.5 * 3 =
    // 2.5, while the lower half covers just 0.25 to 1. Sharpness is a straight 2 * x - 1, and its
    // reverse turns 0 into 0.5.
    const struct
    {
        const KPValueTransformer* transformer;
        bool reverse;
        double in, out;
    } cases[] = {
        {&contrast, false, 0, 0.25}, {&contrast, false, 0.5, 1}, {&contrast, false, 1, 4},   {&contrast, false, 0.75, 2.5},
        {&contrast, true, 4, 1},     {&contrast, true, 1, 0.5},  {&contrast, true, 0.25, 0}, {&sharpness, false, 0, -1},
        {&sharpness, false, 1, 1},   {&sharpness, true, 0, 0.5}, {&sharpness, true, -1, 0},
    };
    for (const auto& c : cases) {
        const QVariant out = c.reverse ? c.transformer->reverseTransformedValue(c.in) : c.transformer->transformedValue(c.in);
        EXPECT_NEAR(out.toDouble(), c.out, 1e-6) << c.in << (c.reverse ? " reversed" : "");
    }
    // Input that is not a number gives an invalid result instead of 0. That includes text which
    // looks like a number, such as "0.5".
    for (const KPValueTransformer* transformer :
         {static_cast<const KPValueTransformer*>(&contrast), static_cast<const KPValueTransformer*>(&sharpness)}) {
        EXPECT_FALSE(transformer->transformedValue(QStringLiteral("0.5")).isValid());
        EXPECT_FALSE(transformer->reverseTransformedValue(QVariant()).isValid());
        EXPECT_TRUE(transformer->allowsReverseTransformation());
    }
    EXPECT_TRUE(KPValueTransformer::valueTransformerForName(QStringLiteral("KXTarnwickContrastValueTransformer")));
    EXPECT_TRUE(KPValueTransformer::valueTransformerForName(QStringLiteral("KXTarnwickSharpnessValueTransformer")));
}

TEST(KXTarnwickMainGradePanel, ColumnsShareTheWidthLeftOfTheButtonsDownToTheMinimum)
{
    // Four columns share what the buttons leave: (1000 - 200) / 4 = 200. Column i starts at i *
    // width + 1, which puts the buttons at 801.
    const KXTarnwickColumns wide = kxTarnwickColumnLayout(1000, 200);
    EXPECT_EQ(wide.width, 200);
    EXPECT_EQ(wide.saturationTintX, 201);
    EXPECT_EQ(wide.contrastX, 401);
    EXPECT_EQ(wide.sharpenX, 601);
    EXPECT_EQ(wide.buttonsX, 801);
    // An even share would be (800 - 200) / 4 = 150, so the minimum of 178 applies and the buttons
    // start at 4 * 178 + 1 = 713.
    const KXTarnwickColumns narrow = kxTarnwickColumnLayout(800, 200);
    EXPECT_EQ(narrow.width, 178);
    EXPECT_EQ(narrow.buttonsX, 713);

    TarnwickPanel<KXTarnwickMainGradePanelController> f;
    f.panel->view()->show();
    f.panel->view()->resize(1000, 210);
    // The positions below hold for a button container 200 wide, so the test stops if it has
    // another width.
    ASSERT_EQ(f.panel->buttonContainer()->width(), 200);
    // The container's own y and height are put into the expected rectangle, so x and width alone
    // are tested.
    EXPECT_EQ(f.panel->contrastContainer()->geometry(),
              QRect(401, f.panel->contrastContainer()->y(), 200, f.panel->contrastContainer()->height()));
    EXPECT_EQ(f.panel->buttonContainer()->x(), 801);
    f.panel->view()->resize(800, 210);
    EXPECT_EQ(f.panel->sharpenContainer()->width(), 178);
    EXPECT_EQ(f.panel->sharpenContainer()->x(), 3 * 178 + 1);
}

TEST(KXTarnwickMainGradePanel, SquaresAndBallsWriteTheirFormulas)
{
    TarnwickPanel<KXTarnwickMainGradePanelController> f;
    auto& panel = *f.panel;
    // The contrast square has a different slope on each side of its middle. A quarter below takes
    // contrast from 1 down by 0.15 and soft contrast down by 0.3; a quarter above takes them up by
    // 0.1375 and 0.8. The second coordinate is the dissolve time unchanged.
    const struct
    {
        const char* what;
        // On the sharpen square the sign of a mix picks the effect: 0.5 gives a sharpen of 1.5 and
        // no blur, -0.5 gives a blur of 9 and no sharpen. The unused one is set to 0, so crossing
        // the middle leaves nothing behind.
        std::function<void()> move;
        // The shadows ball is scaled by 0.3, so 0.5 becomes 0.15. The highlights ball maps 0 to 1
        // onto 0.6 to 1, so its neutral value lies at the top of that range.
        std::vector<std::pair<P::Property, float>> expected;
    } cases[] = {
        {"saturation/tint centre",
         [&] { panel.transferValuesFromSaturationTint(0.5f, 0.5f); },
         {{P::Saturation, 1}, {P::Tint, 0}}},
        {"exposure/white balance",
         [&] { panel.transferValuesFromExposureWhiteBalance(0.3f, 0.5f); },
         {{P::WhiteBalance, 6500}, {P::Exposure, 0}}},
        {"contrast below the middle",
         [&] { panel.transferValuesFromContrast(0.25f, 0.3f); },
         {{P::Contrast, 0.85f}, {P::SoftContrast, 0.7f}, {P::DissolveTime, 0.3f}}},
        {"contrast above the middle",
         [&] { panel.transferValuesFromContrast(0.75f, 0.3f); },
         {{P::Contrast, 1.1375f}, {P::SoftContrast, 1.8f}}},
        {"sharpen",
         [&] { panel.transferValuesFromSharpen(0.25f, 0.75f); },
         {{P::HighlightMix, 0.5f},
          {P::HighlightBlur, 0},
          {P::HighlightSharpen, 1.5f},
          {P::ShadowsMix, -0.5f},
          {P::ShadowsBlur, 9},
          {P::ShadowsSharpen, 0}}},
        {"shadows ball",
         [&] { panel.transferValuesFromShadowsBall(KURGBTriple::tripleWithRed(0.5f, 0, -0.5f)); },
         {{P::ShadowsRed2, 0.15f}, {P::ShadowsGreen2, 0}, {P::ShadowsBlue2, -0.15f}}},
        {"highlights ball at 0",
         [&] { panel.transferValuesFromHighlightsBall(KURGBTriple::tripleWithRed(0, 0, 0)); },
         {{P::HighlightsRed2, 0.6f}, {P::HighlightsGreen2, 0.6f}, {P::HighlightsBlue2, 0.6f}}},
        {"highlights ball at 1",
         [&] { panel.transferValuesFromHighlightsBall(KURGBTriple::tripleWithRed(1, 1, 1)); },
         {{P::HighlightsRed2, 1}, {P::HighlightsGreen2, 1}, {P::HighlightsBlue2, 1}}},
    };
    // The cases run in order on one proxy, and what they leave there is still set when the
    // controls are read back below.
    for (const auto& c : cases) {
        c.move();
        for (const auto& [property, value] : c.expected)
            EXPECT_NEAR(f.proxy->value(property), value, 1e-5) << c.what << " " << P::propertyName(property).toStdString();
    }

    // The proxy to the controls.
    f.proxy->setTint(50);
    f.proxy->setSaturation(1.5f);
    f.proxy->setContrast(1.1375f);
    f.proxy->setDissolveTime(0.4f);
    f.proxy->setWhiteBalance(3000);
    f.proxy->setShadowsRed2(0.15f);
    // Called directly, so the controls can be checked without waiting for the transaction.
    panel.transferCurrentGradeProxy();
    // Tint 50 lands at 0.5 + 50 / 200 and saturation 1.5 at 1.5 / 2, both 0.75.
    expectSquare(panel.saturationTintControl(), 0.75, 0.75);
    expectSquare(panel.contrastControl(), 0.75, 0.4);
    // The position is (white balance - 3500) / 10000, so 3000 would give -0.05.
    EXPECT_EQ(panel.exposureWhiteBalanceControl()->currentValue()->X(), 0) << "below 3500 the square stops at 0";
    // Red was set just above, while the blue of -0.15 is left from the shadows ball case; both are
    // divided by 0.3 again.
    kxExpectTriple(panel.shadowsBallControl()->colorTriple(), 0.5f, 0, -0.15f / 0.3f);
}

TEST(KXTarnwickMainGradePanel, ResetsRestoreTheClipAndClearsKeepTheFirstSet)
{
    TarnwickPanel<KXTarnwickMainGradePanelController> f;
    auto& panel = *f.panel;
    f.proxy->setExposure(2);
    f.proxy->setWhiteBalance(8000);
    panel.exposureWhiteBalanceControl()->reset();
    EXPECT_EQ(f.proxy->exposure(), 0.3f);
    EXPECT_EQ(f.proxy->whiteBalance(), 5600.0f);
    // The clip's values give x = (5600 - 3500) / 10000 = 0.21 and y = 0.5 + 0.3 / 10 = 0.53, so
    // the square follows the reset as well.
    expectSquare(panel.exposureWhiteBalanceControl(), 0.21, 0.53);
    f.proxy->setTint(30);
    f.proxy->setSaturation(1.8f);
    panel.saturationTintControl()->reset();
    // Tint goes back to the clip's 4, while saturation, which has no clip value here, goes to 1.
    EXPECT_EQ(f.proxy->tint(), 4.0f);
    EXPECT_EQ(f.proxy->saturation(), 1.0f);
    panel.contrastControl()->reset();
    EXPECT_NEAR(f.proxy->contrast(), 1, 1e-6);
    EXPECT_NEAR(f.proxy->softContrast(), 1, 1e-6);
    EXPECT_NEAR(f.proxy->dissolveTime(), 0.5, 1e-6);
    panel.sharpenControl()->reset();
    EXPECT_EQ(f.proxy->highlightMix(), 0.0f);
    EXPECT_EQ(f.proxy->shadowsBlur(), 0.0f);

    // Parameters of both sets are changed first, so the clears below can show what they touch and
    // what they leave.
    f.proxy->setContrast(1.3f);
    f.proxy->setHighlightSharpen(2);
    f.proxy->setShadowsRed2(0.2f);
    f.proxy->setHighlightsBlue2(0.7f);
    f.proxy->setHaze2(0.4f);
    f.proxy->setExposure(1.5f);
    panel.clearShadows();
    EXPECT_EQ(f.proxy->shadowsRed2(), 0.0f);
    EXPECT_EQ(f.proxy->highlightsBlue2(), 0.7f);
    panel.clearHighlights();
    // Neutral for highlights is 1, not 0 as for shadows.
    EXPECT_EQ(f.proxy->highlightsBlue2(), 1.0f);
    panel.clearAll();
    // Exposure returns to the clip's value and haze to 0.
    EXPECT_EQ(f.proxy->exposure(), 0.3f);
    EXPECT_EQ(f.proxy->haze2(), 0.0f);
    EXPECT_EQ(f.proxy->contrast(), 1.3f) << "the first set stays";
    EXPECT_EQ(f.proxy->highlightSharpen(), 2.0f);

    // The switches pick their column's page.
    panel.switchOfColumn(2)->setCurrentIndex(1);
    EXPECT_EQ(panel.tabViewOfColumn(2)->currentIndex(), 1);
    // Column 1 must keep its page, as each switch acts on its own column.
    EXPECT_EQ(panel.tabViewOfColumn(1)->currentIndex(), 0);
}

TEST(KXTarnwickMainGradePanel, ControlsFollowTransactionsWithoutWritingBack)
{
    KXQuietCursor cursor;
    TarnwickPanel<KXTarnwickMainGradePanelController> f;
    auto& panel = *f.panel;
    QStringList keys;
    // Watching the proxy's whole property list means that a stray write to an unrelated parameter
    // is caught too.
    for (int p = 0; p < P::PropertyCount; ++p)
        keys << P::propertyName(P::Property(p));
    KXAnnouncedKeys writes(f.proxy.get(), keys);
    // A change from elsewhere reaches the squares through the transaction, and writes nothing.
    f.proxy->setTint(50);
    f.proxy->setSaturation(1.5f);
    EXPECT_TRUE(
        korvaneSpinUntil([&] { return std::fabs(panel.saturationTintControl()->currentValue()->X() - 0.75f) < 1e-5; }, 2000));
    // The square is up to date by now; the extra wait gives a write back from it time to appear in
    // the list.
    QTest::qWait(30);
    // The list holds the test's own two writes, in order. A control that echoed its new value
    // would add a third entry.
    EXPECT_EQ(writes.announced, (QStringList{QStringLiteral("tint"), QStringLiteral("saturation")}));

    // A new proxy is shown without writing into either; the same proxy again does nothing.
    auto other = clipProxy();
    other->setContrast(1.1375f);
    KXAnnouncedKeys otherWrites(other.get(), keys);
    writes.announced.clear();
    panel.setCurrentGradeProxy(other);
    expectSquare(panel.contrastControl(), 0.75, 0.5);
    EXPECT_TRUE(otherWrites.announced.isEmpty());
    EXPECT_TRUE(writes.announced.isEmpty());
    // With the flag set, the square is moved away from the proxy's value so that a later refresh
    // can be told apart from none.
    panel.setDontUpdateByKVO(true);
    panel.contrastControl()->setCurrentValue(KUTuple::tupleWithXY(0.1f, 0.1f));
    panel.setDontUpdateByKVO(false);
    panel.setCurrentGradeProxy(other);
    // The square still shows 0.1, so setting the same proxy again did not refresh it.
    expectSquare(panel.contrastControl(), 0.1, 0.1);
    otherWrites.announced.clear();
    panel.transferCurrentGradeProxy();
    // The return to 0.75 also shows that moving the square under the flag left the proxy's
    // contrast at 1.1375.
    expectSquare(panel.contrastControl(), 0.75, 0.5);
    EXPECT_TRUE(otherWrites.announced.isEmpty());
    EXPECT_TRUE(writes.announced.isEmpty());

    // A drag on the sharpen square writes its parameters.
    panel.view()->show();
    YRSquare* square = panel.sharpenControl()->squareWidget();
    ASSERT_TRUE(square);
    const QPoint press = square->rect().center();
    QTest::mousePress(square, Qt::LeftButton, {}, press);
    // The centre stands for a mix of 0, and the move is diagonal, so both coordinates change and
    // the highlight mix leaves 0.
    QTest::mouseMove(square, press + QPoint(30, -30));
    QTest::mouseRelease(square, Qt::LeftButton, {}, press + QPoint(30, -30));
    EXPECT_TRUE(otherWrites.announced.contains(QStringLiteral("highlightMix")))
        << otherWrites.announced.join(' ').toStdString();
    EXPECT_NE(other->highlightMix(), 0.0f);
}

TEST(KXTarnwickMainGradePanel2, CompactFormulasResetsAndSliders)
{
    TarnwickPanel<KXTarnwickMainGradePanelController2> f;
    auto& panel = *f.panel;
    // Exposure here is 1 in the middle, with a different slope on each side: a quarter down takes
    // off 0.45, a quarter up adds 4. The white balance depends on x alone and stays at 6500.
    const struct
    {
        float x, y;
        float exposure;
    } exposures[] = {{0.3f, 0.5f, 1.0f}, {0.3f, 0.25f, 0.55f}, {0.3f, 0.75f, 5.0f}};
    for (const auto& c : exposures) {
        panel.transferValuesFromExposureWhiteBalance(c.x, c.y);
        EXPECT_NEAR(f.proxy->exposure(), c.exposure, 1e-5) << c.y;
        EXPECT_NEAR(f.proxy->whiteBalance(), 6500, 1e-3);
    }
    panel.transferExposureWhiteBalance();
    // The last case left exposure at 5, which maps back to 0.75.
    expectSquare(panel.exposureWhiteBalanceControl(), 0.3, 0.75);
    panel.transferValuesFromContrast(0.75f, 0.9f);
    EXPECT_NEAR(f.proxy->softContrast(), 1.8, 1e-5);
    panel.transferValuesFromSharpen(0.4f, 0.9f);
    // Both sharpens take twice the x value, 2 * 0.4 = 0.8.
    EXPECT_NEAR(f.proxy->highlightSharpen(), 0.8, 1e-6);
    EXPECT_NEAR(f.proxy->shadowsSharpen(), 0.8, 1e-6);
    EXPECT_EQ(f.proxy->highlightMix(), 1.0f);
    panel.transferCurrentGradeProxy();
    // The compact squares carry one value each, so the 0.9 passed as y is not kept and y comes
    // back as 0.
    expectSquare(panel.contrastControl(), 0.75, 0);
    expectSquare(panel.sharpenControl(), 0.4, 0);

    panel.exposureWhiteBalanceControl()->reset();
    EXPECT_EQ(f.proxy->exposure(), 0.3f);
    EXPECT_EQ(f.proxy->whiteBalance(), 5600.0f);
    // The exposure square's reset brings back the clip's tint as well, while the saturation
    // square's reset below sets tint to 0, unlike in the first panel.
    EXPECT_EQ(f.proxy->tint(), 4.0f);
    panel.saturationTintControl()->reset();
    EXPECT_EQ(f.proxy->saturation(), 1.0f);
    EXPECT_EQ(f.proxy->tint(), 0.0f);

    f.proxy->setSoftContrast(2);
    f.proxy->setExposure(3);
    KXAnnouncedKeys writes(f.proxy.get(), {QStringLiteral("exposure"), QStringLiteral("softContrast")});
    // No slider has index 7, so the call must leave the proxy alone.
    panel.resetSlider(7);
    EXPECT_TRUE(writes.announced.isEmpty());
    panel.resetSlider(2);
    EXPECT_EQ(f.proxy->softContrast(), 1.0f);
    panel.resetSlider(0);
    // Slider 0 returns to the clip's exposure, whereas slider 2 above returns to the neutral 1.
    EXPECT_EQ(f.proxy->exposure(), 0.3f);
    f.proxy->setHighlightSharpen(1);
    panel.clearColors();
    // Sharpening is cleared here too, while clearAll() of the first panel leaves it as it is.
    EXPECT_EQ(f.proxy->highlightSharpen(), 0.0f);
}
