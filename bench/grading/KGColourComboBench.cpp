// One drag step of a colour ball inside a control combo bound to a three-way grade proxy,
// offscreen: the ball's step through the bindings (ball, combo, proxy, sliders) against a
// hand-written path that converts the ARL triple to RGB once, sets the proxy's channel and
// updates the ball and the three sliders. Counts the proxy sets and the repaints of a step.
#include "bench/KorvaneBenchGoal.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPBinding.h"
#include "ui/colour/KIColorComboViews.h"
#include "utilities/colour/KUColourValueTransformers.h"
#include "utilities/colour/KUTriple.h"

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace {

// The steps of one timed chunk; the printed milliseconds are for a whole chunk of 200, not for a
// single step.
constexpr int kSteps = 200;
// The rounds of the timing loop at the end, each of which times one bound chunk and one
// hand-written chunk.
constexpr int kRounds = 20;

// Counts paint events, and which widgets received them.
class ComboBenchPaintCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted.insert(watched);
        }
        // False lets the event travel on, so a watched widget still paints itself and the count
        // does not change what is timed.
        return false;
    }
    int count = 0;
    QSet<QObject*> painted;
};

// The filter goes on the root and on the children that exist at this moment, found at any depth. A
// child made after the call is not counted, so the combos have to be built first.
void comboBenchWatch(QWidget* root, ComboBenchPaintCounter& counter)
{
    root->installEventFilter(&counter);
    for (QWidget* child : root->findChildren<QWidget*>())
        child->installEventFilter(&counter);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name while QApplication is built, so the variable has to be set before
    // that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    QWidget window;
    window.resize(460, 320);
    auto* combo = new KIColorControlComboView(&window);
    auto* neighbour = new KIColorControlComboView(&window);
    neighbour->move(230, 0);
    for (KIColorControlComboView* view : {combo, neighbour}) {
        view->setMinColorTriple(
            kpObjectFromValue<KUTriple>(proxy->classValueForKeyPath(QStringLiteral("minFirstChannelRGB"))));
        view->setMaxColorTriple(
            kpObjectFromValue<KUTriple>(proxy->classValueForKeyPath(QStringLiteral("maxFirstChannelRGB"))));
    }
    KPBinding::bind(combo, QStringLiteral("colorTriple"), proxy.get(), QStringLiteral("firstChannelRGB"));
    // The neighbour shares the proxy but is bound to another key. A set of the first channel that
    // disturbed the other channels' observers would show up as repaints here.
    KPBinding::bind(neighbour, QStringLiteral("colorTriple"), proxy.get(), QStringLiteral("thirdChannelRGB"));
    window.show();
    // The first paints after show() are handled here, before the counters are installed, so they
    // are in no count.
    QCoreApplication::processEvents();

    int proxySets = 0;
    // The observation stays on through the timed loops as well, which is why the sets of one step
    // are taken as a difference and not from the total.
    const KPKeyValueObservation sets = kpObserve(proxy.get(), QStringLiteral("firstChannelRGB"), 0,
                                                 [&](const QString&, KPObject*, const KPKeyValueChange&) { ++proxySets; });
    ComboBenchPaintCounter comboPaints, neighbourPaints;
    comboBenchWatch(combo, comboPaints);
    comboBenchWatch(neighbour, neighbourPaints);

    KIColorBallView* ball = combo->colorBallView();
    YRColorWheel* wheel = ball->colorWheel();
    KIRGBColorSliderView* sliders = combo->rgbColorSliderView();
    // One running number for the counted step and for both timed paths. Consecutive steps differ
    // in angle and radius, so neither path gets the same wheel position twice in a row.
    int step = 0;
    // The wheel moves as a drag step moves it, then tells its delegate, as the cell does.
    const auto wheelAt = [](int i) { return std::pair<float, float>(float((i * 7) % 360), 0.2f + 0.3f * float(i % 2)); };
    // Handling the events inside the loop puts the repaints a step causes into the measured time.
    const auto ballSteps = [&] {
        for (int i = 0; i < kSteps; ++i, ++step) {
            const auto [angle, radius] = wheelAt(step);
            wheel->setAngle(angle);
            wheel->setRadius(radius);
            ball->colorWheelDidChangeValues(wheel);
            QCoreApplication::processEvents();
        }
    };
    const KURGBToARLTripleValueTransformer transformer;
    const KXAngleShiftValueTransformer shift(COLOR_BALL_ANGLE_SHIFT);
    const auto handSteps = [&] {
        for (int i = 0; i < kSteps; ++i, ++step) {
            const auto [angle, radius] = wheelAt(step);
            wheel->setAngle(angle);
            wheel->setRadius(radius);
            // The wheel's angle is turned back by the ball's angle shift before the triple is
            // made; the level is not part of the wheel and comes from the level slider.
            const auto arl = KUARLTriple::tripleWithAngle(shift.reverseTransformedFloat(angle), radius,
                                                          ball->levelSlider()->totalFloatValue());
            // The transformer is named for RGB to ARL, so its reverse direction gives the RGB
            // triple that the proxy takes. This is the one conversion of the hand-written step.
            const auto rgb = kpObjectFromValue<KURGBTriple>(transformer.reverseTransformedValue(kpObjectValue(arl)));
            proxy->setFirstChannelRGB(rgb);
            // The wheel is asked to repaint explicitly, because this path does not go through the
            // ball's delegate method.
            wheel->update();
            ball->levelSlider()->setTotalFloatValue(arl->level());
            sliders->redSlider()->setDoubleValue(rgb->red());
            sliders->greenSlider()->setDoubleValue(rgb->green());
            sliders->blueSlider()->setDoubleValue(rgb->blue());
            QCoreApplication::processEvents();
        }
    };

    // One measured step first, for the counts.
    const int setsBefore = proxySets;
    // Only the combo's counter is set back. The neighbour's runs from its installation, and no
    // events are processed between that and this step.
    comboPaints.count = 0;
    // This uses up step 0, at angle 0 and radius 0.2; the first timed chunk starts at step 1, at
    // angle 7 and radius 0.5.
    const auto [angle, radius] = wheelAt(step++);
    wheel->setAngle(angle);
    wheel->setRadius(radius);
    ball->colorWheelDidChangeValues(wheel);
    // Widget updates are queued as paint events, so the counters may be read only after the queue
    // has been worked off.
    QCoreApplication::processEvents();
    const int setsPerStep = proxySets - setsBefore;
    const int comboRepaints = comboPaints.count;
    const int neighbourRepaints = neighbourPaints.count;

    // Short alternating chunks: the machine's load falls on both alike.
    double bound = 1e9, hand = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        bound = std::min(bound, korvaneBenchFastest(1, ballSteps));
        hand = std::min(hand, korvaneBenchFastest(1, handSteps));
    }
    std::printf("%d ball steps through the bindings: %.2f ms; by hand: %.2f ms; per step: %d proxy set(s), %d repaints "
                "in the combo, %d outside it\n",
                kSteps, bound * 1e3, hand * 1e3, setsPerStep, comboRepaints, neighbourRepaints);
    bool ok = korvaneBenchGoal("combo ball step / hand-written step", bound / hand, "<=", 3.0);
    // The goal stands before "&& ok", so it is still evaluated when an earlier one was missed.
    ok = korvaneBenchGoal("proxy sets per step", setsPerStep, "<=", 1) && ok;
    ok = korvaneBenchGoal("repaints outside the combo per step", neighbourRepaints, "<=", 0) && ok;
    return ok ? 0 : 1;
}
