// The CDL panel over real CDL proxies: the reset actions, and six controls that follow a new
// proxy without writing into it and write the operator's changes.

#include "grading/editors/KXCDLGradePanelViewController.h"
#include "grading/editors/tests/KXEditorsTestSupport.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "ui/colour/KIColorComboViews.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

namespace {

// The order matters: the neutral reset is expected to announce these keys in exactly this
// sequence.
const QStringList kCDLKeys{QStringLiteral("offset"), QStringLiteral("power"), QStringLiteral("slope"),
                           QStringLiteral("saturation")};

std::shared_ptr<KIDExtendedCDLGradeProxy> cdlProxy(float offset, float power, float slope, float saturation)
{
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    // The blue part has the opposite sign, and the slope below keeps green at 1, so a control that
    // mixes up its channels shows a wrong triple.
    proxy->setOffset(KURGBTriple::tripleWithRed(offset, offset, -offset));
    proxy->setPower(KURGBTriple::tripleWithRed(power, power, power));
    proxy->setSlope(KURGBTriple::tripleWithRed(slope, 1, slope));
    proxy->setSaturation(saturation);
    return proxy;
}

} // namespace

TEST(KXCDLGradePanel, ResetsKeepWhatTheyDoNotResetAndNeutralWritesInOrder)
{
    auto panel = std::make_shared<KXCDLGradePanelViewController>();
    struct Case
    {
        const char* what;
        // The actions belong to the general base controller and are called through the CDL panel
        // derived from it.
        void (KXGeneralCDLGradePanelController::*action)(QObject*);
        int channel;
        // The values expected after the action. An expected radius of 0 means that the angle is
        // not compared.
        float angle, radius, level;
    };
    const Case cases[] = {
        {"first lift", &KXGeneralCDLGradePanelController::resetFirstChannelLift, 0, 30, 0.2f, 0},
        {"first angle and radius", &KXGeneralCDLGradePanelController::resetFirstChannelAngleRadius, 0, 0, 0, 0.1f},
        {"second lift", &KXGeneralCDLGradePanelController::resetSecondChannelLift, 1, 30, 0.2f, 0},
        {"third angle and radius", &KXGeneralCDLGradePanelController::resetThirdChannelAngleRadius, 2, 0, 0, 0.1f},
    };
    for (const Case& c : cases) {
        auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
        // Angle, radius and level all start away from neutral, so each case shows both what its
        // reset clears and what it must leave alone.
        const auto start = KUARLTriple::tripleWithAngle(30, 0.2f, 0.1f);
        c.channel == 0   ? proxy->setFirstChannelARL(start)
        : c.channel == 1 ? proxy->setSecondChannelARL(start)
                         : proxy->setThirdChannelARL(start);
        panel->setCurrentGradeProxy(proxy);
        (panel.get()->*c.action)(nullptr);
        const auto arl = c.channel == 0   ? proxy->firstChannelARL()
                         : c.channel == 1 ? proxy->secondChannelARL()
                                          : proxy->thirdChannelARL();
        SCOPED_TRACE(c.what);
        // At radius 0 the angle has no meaning. Otherwise it is brought into 0 to 360 first, so
        // that -330 counts as 30.
        if (c.radius > 0)
            EXPECT_NEAR(std::fmod(arl->x() + 360.0f, 360.0f), c.angle, 0.05f);
        EXPECT_NEAR(arl->y(), c.radius, 1e-4f);
        EXPECT_NEAR(arl->z(), c.level, 1e-4f);
    }

    auto proxy = cdlProxy(0.1f, 1.4f, 0.8f, 0.5f);
    panel->setCurrentGradeProxy(proxy);
    // The recorder is attached after the proxy is set, so the list holds only what the reset
    // itself announces.
    KXAnnouncedKeys announced(proxy.get(), kCDLKeys);
    panel->resetToNeutral();
    // Equality with the whole list means that each key is announced exactly once and in order.
    EXPECT_EQ(announced.announced, kCDLKeys);
    kxExpectTriple(proxy->offset(), 0, 0, 0);
    kxExpectTriple(proxy->power(), 1, 1, 1);
    kxExpectTriple(proxy->slope(), 1, 1, 1);
    EXPECT_EQ(proxy->saturation(), 1.0f);
    // The neutral reset has already put saturation at 1, so it is moved away again to give its own
    // reset something to do.
    proxy->setSaturation(0.3f);
    panel->resetSaturation();
    EXPECT_EQ(proxy->saturation(), 1.0f);

    // With no proxy the actions have nothing to write to and must simply return.
    panel->setCurrentGradeProxy(nullptr);
    using Action = void (KXGeneralCDLGradePanelController::*)(QObject*);
    for (Action action : {Action(&KXGeneralCDLGradePanelController::resetToNeutral),
                          Action(&KXGeneralCDLGradePanelController::resetSaturation),
                          Action(&KXGeneralCDLGradePanelController::resetFirstChannelLift),
                          Action(&KXGeneralCDLGradePanelController::resetThirdChannelAngleRadius)})
        EXPECT_NO_THROW((panel.get()->*action)(nullptr));
}

TEST(KXCDLGradePanel, ControlsFollowANewProxyWithoutWritingAndWriteTheOperatorsChanges)
{
    // It replaces the shared cursor for the whole test, because the drag further down would
    // otherwise hide and move the real pointer; its destructor puts the previous one back.
    KXQuietCursor cursor;
    auto panel = std::make_shared<KXCDLGradePanelViewController>();
    EXPECT_EQ(panel->identifier(), QStringLiteral("__KXCDLGradePanelViewController__rocks_so_hard__"));
    EXPECT_EQ(panel->color(), QColor::fromRgbF(0.918f, 0.71f, 0.312f, 1.0f));
    auto first = cdlProxy(0.1f, 1.4f, 0.8f, 0.5f);
    auto second = cdlProxy(-0.2f, 0.7f, 1.5f, 1.2f);
    panel->setCurrentGradeProxy(first);
    QWidget* view = panel->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(panel->title(), QStringLiteral("CDL"));
    const auto rack = panel->colorBallRackController();
    ASSERT_EQ(rack->colorTextViews().size(), 3);
    ASSERT_EQ(rack->colorControlComboViews().size(), 3);
    EXPECT_EQ(rack->colorBallRackView()->parentWidget(), panel->shadowsMidsHighsContainerView());
    view->show();

    // Both recorders are in place before the proxies are switched, so a control that writes its
    // value back while it is refreshed is caught on either proxy.
    KXAnnouncedKeys firstWrites(first.get(), kCDLKeys);
    KXAnnouncedKeys secondWrites(second.get(), kCDLKeys);
    panel->setCurrentGradeProxy(second);
    // The text view and the ball of a row are different classes; the cast to their common base
    // lets one loop check both.
    for (auto* control : {static_cast<KIColorControlView*>(rack->colorTextViews()[0]),
                          static_cast<KIColorControlView*>(rack->colorControlComboViews()[0])})
        kxExpectTriple(control->colorTriple(), -0.2f, -0.2f, 0.2f);
    kxExpectTriple(rack->colorTextViews()[1]->colorTriple(), 0.7f, 0.7f, 0.7f);
    kxExpectTriple(rack->colorControlComboViews()[2]->colorTriple(), 1.5f, 1, 1.5f);
    EXPECT_NEAR(panel->saturationSlider()->value(), 1.2, 1e-6);
    // Switching back shows that the controls follow a proxy they have shown before, not just a new
    // one.
    panel->setCurrentGradeProxy(first);
    kxExpectTriple(rack->colorControlComboViews()[1]->colorTriple(), 1.4f, 1.4f, 1.4f);
    EXPECT_NEAR(panel->saturationSlider()->value(), 0.5, 1e-6);
    // Two switches have refreshed the controls by now, and neither proxy may have received a write
    // from them.
    EXPECT_TRUE(firstWrites.announced.isEmpty()) << firstWrites.announced.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(secondWrites.announced.isEmpty()) << secondWrites.announced.join(QLatin1Char(' ')).toStdString();

    // The bounds of each row, and what each row's own reset restores.
    struct Row
    {
        float minimum, maximum, reset;
    };
    // The rows are offset, power and slope. Offset is added, so its neutral value is 0; power and
    // slope are neutral at 1.
    const Row rows[3] = {{-0.5f, 0.5f, 0}, {0.5f, 2, 1}, {0.5f, 2, 1}};
    for (int i = 0; i < 3; ++i) {
        for (auto* control : {static_cast<KIColorControlView*>(rack->colorTextViews()[i]),
                              static_cast<KIColorControlView*>(rack->colorControlComboViews()[i])}) {
            kxExpectTriple(control->minColorTriple(), rows[i].minimum, rows[i].minimum, rows[i].minimum);
            kxExpectTriple(control->maxColorTriple(), rows[i].maximum, rows[i].maximum, rows[i].maximum);
        }
        // The reset goes through the control, so the values checked after the loop show that an
        // operator's change reaches the current proxy.
        rack->colorTextViews()[i]->reset();
    }
    kxExpectTriple(first->offset(), 0, 0, 0);
    kxExpectTriple(first->power(), 1, 1, 1);
    kxExpectTriple(first->slope(), 1, 1, 1);

    // A drag on the shadows ball writes the offset.
    firstWrites.announced.clear();
    YRColorWheel* wheel = rack->colorControlComboViews()[0]->colorBallView()->colorWheel();
    ASSERT_TRUE(wheel);
    const QPoint press = wheel->rect().center();
    QTest::mousePress(wheel, Qt::LeftButton, {}, press);
    // The press is at the wheel's centre, and the move of 300 pixels is long enough to leave no
    // doubt that it counts as a drag.
    QTest::mouseMove(wheel, press + QPoint(300, 0));
    QTest::mouseRelease(wheel, Qt::LeftButton, {}, press + QPoint(300, 0));
    EXPECT_TRUE(firstWrites.announced.contains(QStringLiteral("offset")));
    // The reset above left the offset at zero, so any size here comes from the drag. Absolute
    // values are summed because channels of opposite sign could cancel out.
    EXPECT_GT(std::fabs(first->offset()->x()) + std::fabs(first->offset()->y()) + std::fabs(first->offset()->z()), 1e-4f);
    // The second proxy was shown earlier but is no longer current, so the drag must not reach it.
    EXPECT_FALSE(secondWrites.announced.contains(QStringLiteral("offset")));

    // Typing into the shadows text view's first field writes the offset's red.
    QList<QLineEdit*> fields;
    // The search also returns line edits that are hidden inside the text view; only those the
    // operator could see are kept.
    for (QLineEdit* edit : rack->colorTextViews()[0]->rgbTextComboView()->findChildren<QLineEdit*>())
        if (edit->isVisibleTo(rack->colorTextViews()[0]))
            fields << edit;
    ASSERT_FALSE(fields.isEmpty());
    // The order of the search follows the object tree, not the layout, so the fields are sorted
    // from top to bottom to find red first.
    std::sort(fields.begin(), fields.end(), [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
    fields.first()->setFocus();
    // With the old text selected, the typed digits replace it instead of being inserted into it.
    fields.first()->selectAll();
    QTest::keyClicks(fields.first(), QStringLiteral("0.25"));
    QTest::keyClick(fields.first(), Qt::Key_Return);
    EXPECT_NEAR(first->offset()->red(), 0.25f, 1e-6f);

    // Typing into the saturation field writes the saturation.
    QLineEdit* field = panel->saturationSlider()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1.250"));
    // Return commits the typed text, which the proxy is then expected to hold.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_NEAR(first->saturation(), 1.25f, 1e-6f);
    // Teardown must also let go of the proxy, which the next line checks.
    panel->teardown();
    EXPECT_EQ(panel->currentGradeProxy(), nullptr);
}
