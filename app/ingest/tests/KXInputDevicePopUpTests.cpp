/*
 * Checks the pop-up button that offers the input devices: its entries and their order, when it
 * tells its delegate of a selection, and how the two-line titles are built and painted. The
 * fixture installs a device manager, connects button and delegate, then wakes the controller. A
 * test therefore begins with the automatic entry selected and one notice already recorded, which
 * later counts include.
 */
#include "app/ingest/KXInputDevicePopUpButtonController.h"
#include "app/ingest/tests/KXInputDeviceTestSupport.h"
#include "app/wizards/KXAutoInputDeviceDummy.h"
#include "platform/ui/KPTextDrawing.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace {

// Records the delegate's calls; answers "Searching…" for the automatic entry.
class KXPopUpDelegateRecorder : public KXInputDevicePopUpButtonControllerDelegate
{
public:
    QString titleForAutoInputDevice() override { return QStringLiteral("Searching…"); }
    void inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(KXInputDevicePopUpButtonController*,
                                                                      const KIDInputDeviceRef& device) override
    {
        told.append(device);
    }
    // The devices in the order they were told; a null entry means that nothing is selected.
    QList<KIDInputDeviceRef> told;
};

// The menu as text: device names, "-" for a separator.
QStringList kxMenuText(const KXInputDevicePopUpButtonController& controller)
{
    QStringList text;
    // A separator is a null device in the list, so positions in this text equal the indexes of the
    // button.
    for (const KIDInputDeviceRef& device : controller.menuDevices())
        text << (device ? device->name() : QStringLiteral("-"));
    return text;
}

class KXInputDevicePopUp : public ::testing::Test
{
protected:
    // A controller in a loaded view over the devices Zeta, Alpha, Beta and the generic one.
    void SetUp() override
    {
        mController.setInputDevicePopUpButton(&mButton);
        mController.setDelegate(&mDelegate);
        // Comes last, because waking the controller makes the first selection, and button and
        // delegate must be there to receive it.
        mController.awakeFromNib();
    }

    KIDInputDeviceRef mZeta = std::make_shared<KXTestInputDevice>(QStringLiteral("popup.zeta"), QStringLiteral("Zeta"));
    KIDInputDeviceRef mAlpha = std::make_shared<KXTestInputDevice>(QStringLiteral("popup.alpha"), QStringLiteral("Alpha"));
    KIDInputDeviceRef mBeta = std::make_shared<KXTestInputDevice>(QStringLiteral("popup.beta"), QStringLiteral("Beta"),
                                                                  QStringLiteral("ProRes reels"));
    KIDInputDeviceRef mGeneric =
        std::make_shared<KXTestInputDevice>(QStringLiteral("popup.generic"), QStringLiteral("Generic"));
    // Declared before the controller, so the manager is installed before the controller is built
    // and removed after it is gone. The devices are passed out of order on purpose of the check:
    // the menu must list them by name.
    KXTestInputDeviceManagerScope mDevices{{mZeta, mAlpha, mBeta}, mGeneric};
    QComboBox mButton;
    KXPopUpDelegateRecorder mDelegate;
    KXInputDevicePopUpButtonController mController;
};

} // namespace

TEST_F(KXInputDevicePopUp, OffersTheEntriesInOrderAndTurnsThemOff)
{
    ASSERT_EQ(mDelegate.told.size(), 1);
    EXPECT_EQ(mDelegate.told.first(), mController.autoInputDevice());
    EXPECT_EQ(mController.selectedInputDevice(), mController.autoInputDevice());
    EXPECT_EQ(kxMenuText(mController), QStringList({"Auto", "-", "Generic", "-", "Alpha", "Beta", "Zeta"}));
    EXPECT_EQ(mButton.currentIndex(), 0);
    EXPECT_EQ(mButton.width(), 340);

    // The entry already selected tells nothing.
    emit mButton.activated(0);
    EXPECT_EQ(mDelegate.told.size(), 1);

    mController.setShowAutoInputDevice(false);
    // Without the automatic entry the selection moves to the first named device, not to the
    // generic one above it.
    EXPECT_EQ(mController.selectedInputDevice(), mAlpha);
    ASSERT_EQ(mDelegate.told.size(), 2);
    EXPECT_EQ(kxMenuText(mController), QStringList({"Generic", "-", "Alpha", "Beta", "Zeta"}));
    // Generic is 0 and the separator 1, so Alpha is at 2.
    EXPECT_EQ(mButton.currentIndex(), 2);

    // Turning the generic entry off keeps the selection and the menu until the owner updates.
    mController.setShowGenericInputDevice(false);
    EXPECT_EQ(mDelegate.told.size(), 2);
    EXPECT_EQ(kxMenuText(mController), QStringList({"Generic", "-", "Alpha", "Beta", "Zeta"}));
    mController.update();
    EXPECT_EQ(kxMenuText(mController), QStringList({"Alpha", "Beta", "Zeta"}));
    // Alpha is still selected, but its index falls from 2 to 0 as the generic entry and its
    // separator leave the menu.
    EXPECT_EQ(mButton.currentIndex(), 0);

    emit mButton.activated(2);
    EXPECT_EQ(mController.selectedInputDevice(), mZeta);
    EXPECT_EQ(mDelegate.told.last(), mZeta);
}

TEST_F(KXInputDevicePopUp, TheAutomaticEntryShowsTheSearchThenTheDetectedDevice)
{
    // The title reads " \n\tfirst\n\tsecond\n ", so split at the line breaks, section 1 is the
    // first line and section 2 the second, each with its leading tab.
    const auto secondLine = [this] {
        const KPAttributedString title = mController.menuTitles().value(0);
        return title.string().section(QLatin1Char('\n'), 2, 2);
    };
    EXPECT_EQ(mController.menuTitles().value(0).string().section(QLatin1Char('\n'), 1, 1),
              QStringLiteral("\tAutomatic detection"));
    EXPECT_EQ(secondLine(), QStringLiteral("\tSearching…"));
    mController.autoInputDevice()->setMostCommonInputDevice(mBeta);
    mController.updateAutoInputDeviceMenuItem();
    EXPECT_EQ(secondLine(), QStringLiteral("\tBeta: ProRes reels"));
    EXPECT_EQ(mButton.itemText(0), QStringLiteral("Automatic detection"));
    // The painted second line is what an assistive technology reads as the description, of the
    // item and of the button while the item is chosen; a device's item describes its subtitle.
    EXPECT_EQ(mButton.accessibleDescription(), QStringLiteral("Beta: ProRes reels"));
    EXPECT_EQ(mButton.itemData(0, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Beta: ProRes reels"));
    // Counting separators, the menu is Auto 0, Generic 2, Alpha 4, Beta 5.
    emit mButton.activated(5);
    ASSERT_EQ(mController.selectedInputDevice(), mBeta);
    EXPECT_EQ(mButton.accessibleDescription(), QStringLiteral("ProRes reels"));
}

TEST_F(KXInputDevicePopUp, AnEmptyManagerSelectsNothing)
{
    const QStringList before = kxMenuText(mController);
    // Replaces the fixture's manager for the rest of the test, so no device is left to take over
    // from the automatic entry.
    const KXTestInputDeviceManagerScope empty({}, nullptr);
    mController.setShowAutoInputDevice(false);
    EXPECT_FALSE(mController.selectedInputDevice());
    ASSERT_EQ(mDelegate.told.size(), 2);
    // Losing the selection is a change as well, told with a null device, while the menu keeps its
    // old entries.
    EXPECT_FALSE(mDelegate.told.last());
    EXPECT_EQ(kxMenuText(mController), before);
}

TEST(KXInputDevicePopUpTitles, TheTwoLineTitleRuns)
{
    const KPAttributedString title =
        KXInputDevicePopUpButtonController::twoLinerWithFirstLine(QStringLiteral("Alpha"), QStringLiteral("Cards"));
    EXPECT_EQ(title.string(), QStringLiteral(" \n\tAlpha\n\tCards\n "));
    struct Run
    {
        qsizetype location;
        double size;
        bool bold;
    };
    // Positions in " \n\tAlpha\n\tCards\n ": 0 is the padding line, 2 the tab before Alpha, 8 the
    // line break after it, 15 the break after Cards. A line break thus carries the attributes of
    // the text that follows it, and each check samples the first character of a run.
    const Run runs[] = {{0, 3, false}, {2, 15, true}, {8, 12, false}, {15, 3, false}};
    for (const Run& run : runs) {
        const KPTextAttributes attributes = title.attributesAt(run.location);
        ASSERT_TRUE(attributes.font) << run.location;
        EXPECT_EQ(attributes.font->size, run.size) << run.location;
        EXPECT_EQ(attributes.font->bold, run.bold) << run.location;
        ASSERT_TRUE(attributes.paragraphStyle);
        EXPECT_EQ(attributes.paragraphStyle->tabStops, QList<double>{8.0});
    }
}

TEST(KXInputDevicePopUpTitles, BothLinesStartAtTheTabStop)
{
    // The texts need letters without detached dots or accents; those could leave a blank row
    // inside a line and be taken for the gap between the lines.
    const KPAttributedString title =
        KXInputDevicePopUpButtonController::twoLinerWithFirstLine(QStringLiteral("Beta"), QStringLiteral("ProRes reels"));
    QImage image(240, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        KPTextDrawing::draw(painter, title, QRectF(0, 0, 240, 60));
    }
    // The leftmost ink of the rows above and below the gap between the two lines.
    QList<int> inkedRows;
    QList<int> leftmost;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Gray runs from 0 for black to 255 for white; below 160 counts as ink, which passes
            // over faint smoothed edges. The first such pixel ends the row, so inkedRows and
            // leftmost stay the same length.
            if (qGray(image.pixel(x, y)) < 160) {
                inkedRows << y;
                leftmost << x;
                break;
            }
        }
    }
    ASSERT_FALSE(inkedRows.isEmpty());
    // Index into inkedRows where the second line starts. Inked rows 10, 11, 12, 20, 21 give 3, as
    // 20 is more than 12 + 1; entries 0 to 2 then belong to the first line. A single block of ink
    // leaves -1 and fails the assertion.
    qsizetype gap = -1;
    for (qsizetype i = 1; i < inkedRows.size(); ++i)
        if (inkedRows[i] > inkedRows[i - 1] + 1)
            gap = i;
    ASSERT_GT(gap, 0) << "two lines of ink";
    const int first = *std::min_element(leftmost.begin(), leftmost.begin() + gap);
    const int second = *std::min_element(leftmost.begin() + gap, leftmost.end());
    // The tab stop is at 8; the two extra pixels leave room for the space a glyph has on its left.
    EXPECT_GE(first, 8);
    EXPECT_LE(first, 10);
    EXPECT_GE(second, 8);
    EXPECT_LE(second, 10);
}
