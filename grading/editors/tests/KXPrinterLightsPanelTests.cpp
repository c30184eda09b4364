// The curve views and the printer-lights panel over real look proxies: only the operator's
// edits store a curve, a drag stores at most once per displayed frame and once at release, and
// the panel follows a new proxy without writing.

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KXAlexaLookPanels.h"
#include "grading/editors/tests/KXEditorsTestSupport.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "platform/core/KPUserDefaults.h"
#include "ui/colour/KIColorComboViews.h"

#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QTest>

namespace {

// A stored curve shows up in these three proxy properties, so an empty list from a watcher on them
// means that no curve was written.
const QStringList kToneMapKeys{QStringLiteral("toneMapData"), QStringLiteral("toneMapEditElements"),
                               QStringLiteral("toneMapChannelCount")};

struct CountingDelegate : KGCurveViewDelegate
{
    void curveHasChangedInCurveView(KGCurveView*) override { ++calls; }
    int calls = 0;
};

// The proxy is declared before the panel, so it exists when the constructor hands it over and is
// released after the panel.
struct PrinterLightsPanel
{
    PrinterLightsPanel()
    {
        // The index lives in shared user defaults and a new controller starts from it, so a value
        // left by another test would change the segment counts. The key is removed before the
        // controller is built, and again in the destructor.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("gradeControlPointIndex"));
        panel = std::make_shared<KXAlexaPrinterLightsPanelViewController>();
        panel->setCurrentGradeProxy(proxy);
        panel->view();
    }
    ~PrinterLightsPanel()
    {
        panel->teardown();
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("gradeControlPointIndex"));
    }
    std::shared_ptr<KIDAlexaLookGradeProxy> proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    std::shared_ptr<KXAlexaPrinterLightsPanelViewController> panel;
};

} // namespace

TEST(KGCurveDisplayView, DrawsAtMostEightySamplesAndFallsBackToItsDefault)
{
    KGCurveDisplayView view;
    view.resize(110, 90);
    // The build's filter units give the look filter's default tone map.
    const QByteArray fallback = KGCurveDisplayView::defaultToneMapData();
    // 2048 bytes are 1024 samples of two bytes. The test stops here on a wrong size, because two
    // empty arrays would pass the next comparison as equal.
    ASSERT_EQ(fallback.size(), 2048) << "the filter units are built";
    EXPECT_EQ(view.defaultCurveData(), fallback);
    QImage image(view.size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    view.setCurveData(KGCurveDisplayView::linearToneMapLUTUnsignedShortData());
    view.drawRect(painter);
    ASSERT_EQ(view.drawnCurve().size(), 80u);
    // The identity runs from the lower left to just below the upper right (4092 of 4095).
    EXPECT_EQ(view.drawnCurve().front(), QPointF(2.5, 2.5));
    // The plot starts 2.5 in from the corner and spans the 110 by 90 view less 7 each way, so 103
    // by 83. The last sample lands at x 105.5 and y 2.5 + 0.99927 * 83, about 85.44.
    EXPECT_NEAR(view.drawnCurve().back().x(), 2.5 + 103, 1e-9);
    EXPECT_NEAR(view.drawnCurve().back().y(), 2.5 + 4092.0 / 4095.0 * 83, 1e-9);

    view.setCurveData(QByteArray());
    view.drawRect(painter);
    EXPECT_EQ(view.curveData(), fallback) << "drawing without data takes the default as the data";
    // The data must be emptied again along with the default, because the draw above stored the
    // default in it.
    view.setDefaultCurveData(QByteArray());
    view.setCurveData(QByteArray());
    view.drawRect(painter);
    EXPECT_TRUE(view.drawnCurve().empty()) << "axes only";
    QByteArray one(2, '\0');
    view.setCurveData(one);
    view.drawRect(painter);
    EXPECT_TRUE(view.drawnCurve().empty()) << "a curve of one sample draws no line";
}

TEST(KGCurveView, OnlyTheOperatorsEditsTellTheDelegateAndADragAtMostOncePerFrame)
{
    // The test moves time by hand with advance(), so it decides when a frame is due. Declared
    // first, the clock outlives the view.
    KPTestClock clock;
    KGCurveView view;
    view.resize(420, 320);
    CountingDelegate delegate;
    view.setDelegate(&delegate);
    ASSERT_EQ(view.numberOfPoints(), 3);

    // Code that sets a curve tells nobody, and a redraw neither.
    view.setNumberOfPoints(4);
    view.applyCurveElements({0.0f, 0.0f, 0.5f, 0.4f, 1.0f, 1.0f});
    view.setDefaultCurvePoints({QPointF(0, 0), QPointF(0.3, 0.2), QPointF(1, 1)});
    view.approximateDefaultCurve();
    view.repaint();
    QImage image(view.size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    view.drawRect(painter);
    // Setting the count, the elements and the default points, fitting the default and painting
    // have all run by now. A call from one of them would look like an operator's edit and get
    // stored.
    EXPECT_EQ(delegate.calls, 0);

    // The same count keeps a dragged curve; another resets it to the diagonal.
    view.setNumberOfPoints(4);
    // Four equal segments put the first joint of the diagonal at 1/4, so this press hits it.
    const QPoint inner = kxWidgetPoint(&view, QPointF(0.25, 0.25));
    QTest::mousePress(&view, Qt::LeftButton, {}, inner);
    EXPECT_TRUE(view.dragging());
    // Index 0 is the end point of the first segment, not the start of the curve.
    EXPECT_EQ(view.draggingIndex(), 0);
    // Widget y grows downward, so the negative offset raises the joint. The clock stands still
    // meanwhile, and the five moves wait as one pending change.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(&view, inner + QPoint(step * 4, -step * 10));
    EXPECT_EQ(delegate.calls, 0) << "nothing before the next frame";
    // One frame at 60 per second, plus a millisecond of margin.
    clock.advance(1.0 / 60.0 + 0.001);
    EXPECT_EQ(delegate.calls, 1);
    clock.advance(0.1);
    EXPECT_EQ(delegate.calls, 1) << "no change, no call";
    // These moves stay pending because the clock is not advanced, so the second call has to come
    // from the release.
    for (int step = 6; step <= 8; ++step)
        QTest::mouseMove(&view, inner + QPoint(step * 4, -step * 10));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, inner + QPoint(32, -80));
    EXPECT_EQ(delegate.calls, 2) << "the release stores the last position";
    EXPECT_FALSE(view.dragging());
    EXPECT_EQ(view.draggingIndex(), -1);
    // The release must also settle the pending frame; one left over would raise the count to 3
    // here.
    clock.advance(0.1);
    EXPECT_EQ(delegate.calls, 2);
    const QPointF moved = view.curveElements()[0].endPoint();
    // The joint was dragged 80 pixels up, a quarter of the view's height of 320, so a rise above
    // 0.2 leaves some room.
    EXPECT_GT(moved.y(), 0.25 + 0.2);
    view.setNumberOfPoints(4);
    EXPECT_EQ(view.curveElements()[0].endPoint(), moved);
    view.setNumberOfPoints(2);
    EXPECT_EQ(view.curveElements()[0].endPoint(), QPointF(0.5, 0.5));

    // The operator's point count and reset tell the delegate.
    view.userSetNumberOfPoints(5);
    EXPECT_EQ(delegate.calls, 3);
    view.userSetNumberOfPoints(5);
    EXPECT_EQ(delegate.calls, 3);
    view.resetCurve();
    EXPECT_EQ(delegate.calls, 4);
    // The default points set earlier are a start and two more points. They make two segments,
    // which replace the operator's five.
    EXPECT_EQ(view.numberOfPoints(), 2);
}

TEST(KGCurveView, TheReferenceCurveOnlyWithItsUserDefault)
{
    KGCurveView view;
    view.resize(420, 320);
    view.setFilterNameForDefaultLUT(QStringLiteral("KorvaneAlexaFennick"));
    QImage image(view.size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Set to false rather than left unset, so that the first check does not depend on a registered
    // default.
    defaults.setBool(false, QStringLiteral("curveEditShowAlexaDefault"));
    view.drawRect(painter);
    EXPECT_TRUE(view.drawnReferenceCurve().empty());
    defaults.setBool(true, QStringLiteral("curveEditShowAlexaDefault"));
    // Nothing but the user default has changed since the last draw, so the view has to pick up the
    // setting when it draws.
    view.drawRect(painter);
    ASSERT_EQ(view.drawnReferenceCurve().size(), 80u);
    // Reference points are kept in curve coordinates that end at 1, unlike the drawn curve of
    // KGCurveDisplayView, which is in view coordinates.
    EXPECT_EQ(view.drawnReferenceCurve().back().x(), 1.0);
    // The setting is still on, so an unknown filter name alone must leave the curve out and drop
    // the 80 points drawn before.
    view.setFilterNameForDefaultLUT(QStringLiteral("NoSuchFilter"));
    view.drawRect(painter);
    EXPECT_TRUE(view.drawnReferenceCurve().empty());
    defaults.removeObjectForKey(QStringLiteral("curveEditShowAlexaDefault"));
}

TEST(KXAlexaPrinterLightsPanel, OpeningTheCurveWindowStoresNothingAndADragStoresTheCurve)
{
    KPTestClock clock;
    PrinterLightsPanel f;
    KXAnnouncedKeys writes(f.proxy.get(), kToneMapKeys);
    EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Alexa Default"));
    f.panel->editCurve();
    KGCurveView* curve = f.panel->curveEditView();
    ASSERT_TRUE(curve);
    EXPECT_TRUE(f.panel->curveEditWindow()->isVisible());
    EXPECT_FALSE(curve->allowBoundaryEdit());
    ASSERT_EQ(curve->numberOfPoints(), 3) << "the default shape";
    // A diagonal of three segments would have its first joint at x 0.3333, so this value tells the
    // default shape from a plain reset.
    EXPECT_NEAR(curve->curveElements()[0].endPoint().x(), 0.2454184, 1e-7);
    curve->repaint();
    EXPECT_TRUE(writes.announced.isEmpty());
    EXPECT_TRUE(f.proxy->toneMapData().isEmpty());
    EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Alexa Default"));

    const QPoint joint = kxWidgetPoint(curve, curve->curveElements()[0].endPoint());
    QTest::mousePress(curve, Qt::LeftButton, {}, joint);
    QTest::mouseMove(curve, joint + QPoint(10, -20));
    // The clock is not advanced during the drag, so the checks below rest on the store made at
    // release.
    QTest::mouseRelease(curve, Qt::LeftButton, {}, joint + QPoint(10, -20));
    EXPECT_EQ(f.proxy->toneMapChannelCount(), 1);
    EXPECT_EQ(f.proxy->toneMapData().size(), 4096 * 2);
    EXPECT_EQ(f.proxy->toneMapData(), curve->LUTDataOfLength(4096));
    EXPECT_EQ(f.proxy->toneMapEditElements(), curve->editElements());
    // The elements are the start point and one end point per segment, each as x and y: 2 + 2 * 3 =
    // 8 numbers.
    EXPECT_EQ(f.proxy->toneMapEditElements().size(), 8);
    EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Custom"));
    EXPECT_EQ(f.panel->toneMapLUTView()->curveData(), f.proxy->toneMapData());

    // Another proxy while the window stays open: shown at once, nothing written to either.
    auto other = std::make_shared<KIDAlexaLookGradeProxy>();
    // Set before the watcher is attached, so the test's own write is not counted.
    other->setPrinterLights(KURGBTriple::tripleWithRed(0.5f, 0.1f, -0.2f));
    KXAnnouncedKeys otherWrites(other.get(),
                                kToneMapKeys + QStringList{QStringLiteral("printerLights"), QStringLiteral("saturation")});
    writes.announced.clear();
    f.panel->setCurrentGradeProxy(other);
    curve->repaint();
    // Half a second of test time gives a store put off to the next frame the chance to show
    // itself.
    clock.advance(0.5);
    EXPECT_TRUE(writes.announced.isEmpty());
    EXPECT_TRUE(otherWrites.announced.isEmpty());
    EXPECT_TRUE(other->toneMapData().isEmpty());
    EXPECT_EQ(f.panel->toneMapLutNameLabel()->text(), QStringLiteral("Alexa Default"));
    kxExpectTriple(f.panel->printerLightsRackController()->colorControlComboViews()[0]->colorTriple(), 0.5f, 0.1f, -0.2f);

    // Reopening the first shows its edited points again.
    f.panel->setCurrentGradeProxy(f.proxy);
    const QVariantList edited = f.proxy->toneMapEditElements();
    // This puts the view out of step with the proxy, so the match below shows that editCurve()
    // reads the stored points again.
    curve->setNumberOfPoints(5);
    f.panel->editCurve();
    EXPECT_EQ(curve->editElements(), edited);
}

TEST(KXAlexaPrinterLightsPanel, SegmentCountsFollowThePointIndexAndItsUserDefault)
{
    PrinterLightsPanel f;
    EXPECT_EQ(f.panel->gradeControlPointIndex(), 1) << "the registered default";
    KGCurveView* curve = f.panel->curveEditView();
    f.proxy->setToneMapData(KIDAlexaLookGradeProxy::linearToneMapData());
    // Five differs from the expected three, so a view that editCurve() left alone would not pass.
    curve->setNumberOfPoints(5);
    f.panel->editCurve();
    EXPECT_EQ(curve->numberOfPoints(), 3) << "data without points: index + 2 segments";

    auto* field = f.panel->view()->findChild<QSpinBox*>(QStringLiteral("gradeControlPointIndexField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value(), 1);
    field->setValue(4); // as the operator's arrows do
    EXPECT_EQ(f.panel->gradeControlPointIndex(), 4);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("gradeControlPointIndex")), 4);
    // The open curve follows the index at once, without another editCurve(): 4 + 2 = 6 segments,
    // stored below as 2 + 2 * 6 = 14 numbers.
    EXPECT_EQ(curve->numberOfPoints(), 6);
    EXPECT_EQ(f.proxy->toneMapEditElements().size(), 14) << "the operator's new curve is stored";
    // This controller gets no proxy and no index, so the 4 has to come from the user default.
    auto later = std::make_shared<KXAlexaPrinterLightsPanelViewController>();
    EXPECT_EQ(later->gradeControlPointIndex(), 4);
}

TEST(KXAlexaPrinterLightsPanel, TheBallStaysWithinOneAndNeutralZeroesPrinterLightsBeforePower)
{
    PrinterLightsPanel f;
    const auto rack = f.panel->printerLightsRackController();
    ASSERT_EQ(rack->colorControlComboViews().size(), 1);
    EXPECT_EQ(rack->colorBallRackView()->parentWidget(), f.panel->printerLightsContainerView());
    // The text view and the ball must share their limits. The casts give the list one element
    // type, without which it could not be deduced.
    for (auto* control : {static_cast<KIColorControlView*>(rack->colorTextViews()[0]),
                          static_cast<KIColorControlView*>(rack->colorControlComboViews()[0])}) {
        kxExpectTriple(control->minColorTriple(), -1, -1, -1);
        kxExpectTriple(control->maxColorTriple(), 1, 1, 1);
    }
    f.proxy->setPrinterLights(KURGBTriple::tripleWithRed(0.5f, -0.25f, 0.1f));
    kxExpectTriple(rack->colorControlComboViews()[0]->colorTriple(), 0.5f, -0.25f, 0.1f);
    // The reset runs the other way, from the control into the proxy.
    rack->colorControlComboViews()[0]->reset();
    kxExpectTriple(f.proxy->printerLights(), 0, 0, 0);

    f.proxy->setOffset(KURGBTriple::tripleWithRed(0.1f, 0.1f, 0.1f));
    f.proxy->setPrinterLights(KURGBTriple::tripleWithRed(0.2f, 0, 0));
    f.proxy->setPower(KURGBTriple::tripleWithRed(1.2f, 1, 1));
    f.proxy->setSlope(KURGBTriple::tripleWithRed(0.9f, 1, 1));
    f.proxy->setSaturation(0.4f);
    // The watcher is attached after the values are set, so its list holds what resetToNeutral()
    // announces and nothing earlier.
    KXAnnouncedKeys order(f.proxy.get(), {QStringLiteral("offset"), QStringLiteral("printerLights"), QStringLiteral("power"),
                                          QStringLiteral("slope"), QStringLiteral("saturation")});
    f.panel->resetToNeutral();
    // Comparing whole lists checks the count as well as the order, so a property announced twice
    // would fail.
    EXPECT_EQ(order.announced, (QStringList{QStringLiteral("offset"), QStringLiteral("printerLights"),
                                            QStringLiteral("power"), QStringLiteral("slope"), QStringLiteral("saturation")}));
    f.panel->setCurrentGradeProxy(nullptr);
    EXPECT_NO_THROW(f.panel->resetToNeutral());
    EXPECT_NO_THROW(f.panel->resetSecondChannelLift());
}

TEST(KXAlexaPrimariesPanel, BallsTakeTheLookClassBoundsAndFollowANewProxyWithoutWriting)
{
    auto panel = std::make_shared<KXAlexaPrimariesPanelViewController>();
    auto first = std::make_shared<KIDAlexaLookGradeProxy>();
    first->setPower(KURGBTriple::tripleWithRed(1.3f, 1.2f, 1.1f));
    panel->setCurrentGradeProxy(first);
    ASSERT_TRUE(panel->view());
    EXPECT_EQ(panel->title(), QStringLiteral("Primaries"));
    EXPECT_TRUE(panel->identifier().startsWith(QStringLiteral("__KXAlexaPrimariesPanelViewController_")));
    EXPECT_TRUE(panel->identifier().endsWith(QStringLiteral("__identifier__")));
    const auto rack = panel->colorBallRackController();
    ASSERT_EQ(rack->colorControlComboViews().size(), 3);
    EXPECT_EQ(rack->colorBallRackView()->parentWidget(), panel->shadowsMidsHighsContainerView());
    // The rows are offset, power and slope, in the order of the balls. Offset runs evenly about 0,
    // while power and slope run from half to double about 1.
    const struct
    {
        float minimum, maximum, reset;
    } rows[3] = {{-0.5f, 0.5f, 0}, {0.5f, 2, 1}, {0.5f, 2, 1}};
    for (int i = 0; i < 3; ++i)
        for (auto* control : {static_cast<KIColorControlView*>(rack->colorTextViews()[i]),
                              static_cast<KIColorControlView*>(rack->colorControlComboViews()[i])}) {
            kxExpectTriple(control->minColorTriple(), rows[i].minimum, rows[i].minimum, rows[i].minimum);
            kxExpectTriple(control->maxColorTriple(), rows[i].maximum, rows[i].maximum, rows[i].maximum);
            kxExpectTriple(control->defaultColorTriple(), rows[i].reset, rows[i].reset, rows[i].reset);
        }
    kxExpectTriple(rack->colorTextViews()[1]->colorTriple(), 1.3f, 1.2f, 1.1f);

    auto second = std::make_shared<KIDAlexaLookGradeProxy>();
    second->setSlope(KURGBTriple::tripleWithRed(0.8f, 0.9f, 1.0f));
    const QStringList keys{QStringLiteral("offset"), QStringLiteral("power"), QStringLiteral("slope")};
    KXAnnouncedKeys firstWrites(first.get(), keys);
    KXAnnouncedKeys secondWrites(second.get(), keys);
    panel->setCurrentGradeProxy(second);
    kxExpectTriple(rack->colorControlComboViews()[2]->colorTriple(), 0.8f, 0.9f, 1.0f);
    // The second proxy's power was not set, so 1 here shows that the first proxy's 1.3, 1.2 and
    // 1.1 do not linger.
    kxExpectTriple(rack->colorControlComboViews()[1]->colorTriple(), 1, 1, 1);
    EXPECT_TRUE(firstWrites.announced.isEmpty());
    EXPECT_TRUE(secondWrites.announced.isEmpty());
    rack->colorControlComboViews()[2]->reset();
    kxExpectTriple(second->slope(), 1, 1, 1);
    panel->teardown();
}

TEST(KGCurveView, ApproximatingWithoutDefaultPointsChangesNothing)
{
    KGCurveView view;
    view.resize(420, 320);
    view.setNumberOfPoints(4);
    const QVariantList before = view.editElements();
    view.approximateDefaultCurve();
    // With default points this reset would replace the curve, as in the drag test; without them
    // the four segments must survive.
    view.resetCurve();
    EXPECT_EQ(view.editElements(), before);
    // Three numbers are a start point and half of a pair, so no segment has an end point.
    view.applyCurveElements({0.0f, 0.0f, 1.0f});
    EXPECT_EQ(view.numberOfPoints(), 0) << "two or three numbers give a curve without segments";
    // The table keeps the requested length even without segments: three samples of two bytes.
    EXPECT_EQ(view.LUTDataOfLength(3).size(), 6);
}
