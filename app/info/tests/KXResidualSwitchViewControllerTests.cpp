/*
 * Checks that the pane's switch has no labels and one track colour whether it is on or off, first
 * in its colour fields and then in the pixels it paints.
 */
#include "app/info/KXResidualInformationViewController.h"
#include "app/info/KXResidualSwitchViewController.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(KXResidualSwitch, OneDarkColourInBothStatesAndNoLabels)
{
    KXResidualInformationViewController pane;
    ASSERT_NE(pane.residualSwitchViewController, nullptr);
    KXResidualSwitch* control = pane.residualSwitchViewController->switchControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), pane.view());

    const QColor expected = KXResidualSwitchViewController::switchColor();
    // A third of white lowered by 0.15 in brightness: a grey of about 0.18.
    EXPECT_NEAR(expected.valueF(), 1.0 / 3 - 0.15, 0.005);
    EXPECT_EQ(expected.hsvSaturationF(), 0.0f);
    EXPECT_EQ(control->onColor, expected);
    EXPECT_EQ(control->offColor, expected);
    EXPECT_TRUE(control->onLabel.isEmpty());
    EXPECT_TRUE(control->offLabel.isEmpty());

    // The track shows the same colour on either side.
    control->resize(control->sizeHint());
    for (bool on : {false, true}) {
        control->setChecked(on);
        const QImage image = control->grab().toImage();
        // The sample is taken six pixels from the left edge when on and from the right edge when
        // off, which is the end the knob has left free.
        const QPoint trackPoint = on ? QPoint(6, image.height() / 2) : QPoint(image.width() - 6, image.height() / 2);
        EXPECT_EQ(image.pixelColor(trackPoint).rgb(), expected.rgb()) << on;
    }
}
