// The player's display aids: one aid at a time, the values kept in the defaults, the twelve
// filter parameters, the channel buttons and the panel's background.
#include "app/playback/KXDisplaySettingsController.h"
#include "platform/core/KPColor.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KRTimelineItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Counts notifications, so a test can tell one change reported once from the same change reported
// for every setting it touches.
struct KXCountingDelegate : KXDisplaySettingsControllerDelegate
{
    void didChangeDisplaySettings() override { ++changes; }
    int changes = 0;
};

// The shared controller over fresh defaults, its delegate a counter for the test's length.
struct KXDisplaySettingsTest : public ::testing::Test
{
    // The controller is shared and may hold values from an earlier test. The stored keys are
    // removed before awakeFromNib, so that it loads the initial values; the counting delegate
    // comes last, so none of this set-up is counted.
    KXDisplaySettingsTest()
    {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        for (const char* key : {"focusAssistSensitivity", "clippingWhites", "clippingBlacks", "exposureRangeRange",
                                "exposureRangeLuminance", "blackClippingColor", "whiteClippingColor", "rangeClippingColor",
                                "clippingAdjustmentUnitIndex", "visualControlsPanelIsHidden"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        previous = settings.delegate();
        settings.awakeFromNib();
        // The channel has no key in the list above, so clearing the defaults does not reset it.
        settings.setSelectedChannel(0);
        settings.setDelegate(&delegate);
    }
    // The aid and channel are reset while the counter is still the delegate; the earlier delegate
    // is then put back, because the counter is a member and is destroyed with the fixture.
    ~KXDisplaySettingsTest() override
    {
        settings.setFocusAssist(false);
        settings.setSelectedChannel(0);
        settings.setDelegate(previous);
    }
    QVariantMap parameters() { return settings.filterParametersForTimelineItem(item); }
    // Turns the first three components into a list that compares and prints in one expectation;
    // further components are not looked at.
    static QList<double> vector(const QVariant& value)
    {
        const KPVector v = value.value<KPVector>();
        return {v.at(0), v.at(1), v.at(2)};
    }

    KXDisplaySettingsController& settings = KXDisplaySettingsController::sharedController();
    KXDisplaySettingsControllerDelegate* previous = nullptr;
    KXCountingDelegate delegate;
    KRTimelineItem item;
};

} // namespace

TEST_F(KXDisplaySettingsTest, OneAidAtATimeEachChangeToldOnce)
{
    const QStringList aids{KXDisplaySettingsController::kFocusAssist, KXDisplaySettingsController::kClipping,
                           KXDisplaySettingsController::kFalseColor, KXDisplaySettingsController::kExposureRange};
    // Every ordered pair is tried, including an aid switched on when it is already on, which must
    // also be told once.
    for (const QString& on : aids) {
        for (const QString& first : aids) {
            settings.setDisplayValue(first, true);
            // The count is taken after the first aid is on, so the expected step of one covers the
            // whole switch: the old aid going off and the new one coming on are not told
            // separately.
            const int told = delegate.changes;
            settings.setDisplayValue(on, true);
            EXPECT_EQ(delegate.changes, told + 1) << on.toStdString();
            for (const QString& other : aids)
                EXPECT_EQ(settings.valueForKey(other).toBool(), other == on)
                    << on.toStdString() << " after " << first.toStdString();
        }
        settings.setDisplayValue(on, false);
        for (const QString& other : aids)
            EXPECT_FALSE(settings.valueForKey(other).toBool()) << "off: all four off";
    }
}

TEST_F(KXDisplaySettingsTest, SendsTwelveParametersFromTheSettings)
{
    // All off: identity vectors, mode 0, thresholds 0 and 1, no edges, whatever is stored.
    settings.setClippingBlacks(0.2f);
    // With clipping on, both values are sent as stored: whites go out as 0.1, not as 1 - 0.1.
    settings.setClippingWhites(0.1f);
    QVariantMap sent = parameters();
    // The exact size catches a parameter that is added or lost, which the lookups by name below
    // could miss.
    EXPECT_EQ(sent.size(), 12);
    EXPECT_EQ(vector(sent.value("inputRVector")), (QList<double>{1, 0, 0}));
    EXPECT_EQ(vector(sent.value("inputGVector")), (QList<double>{0, 1, 0}));
    EXPECT_EQ(vector(sent.value("inputBVector")), (QList<double>{0, 0, 1}));
    EXPECT_EQ(sent.value("inputClippingMode").toInt(), 0);
    EXPECT_EQ(sent.value("inputPrecisionBlacks").toFloat(), 0.0f);
    EXPECT_EQ(sent.value("inputPrecisionWhites").toFloat(), 1.0f);
    EXPECT_EQ(sent.value("inputEdgeSensitivity").toFloat(), 0.0f);
    // The colours are sent even with every aid off: green for blacks, matching the initial
    // \"#00FF00FF\", and magenta for whites.
    EXPECT_EQ(sent.value("inputColorBlacks").value<KPColor>(), KPColor::calibratedRGB(0, 1, 0));
    EXPECT_EQ(sent.value("inputColorWhites").value<KPColor>(), KPColor::calibratedRGB(1, 0, 1));

    // The expected value is a variant so that integer modes and float thresholds fit in one table;
    // both sides are compared as floats.
    struct Case
    {
        const char* aid;
        const char* key;
        QVariant value;
    };
    // Sensitivity is sent times ten, so 0.3 becomes 3. The table repeats the multiplication in
    // double and narrows the result, which lets the comparison be exact.
    settings.setFocusSensitivity(0.3f);
    // The range values 0.1 and 0.4 are not set in this test; they are the initial
    // exposureRangeRange and exposureRangeLuminance, the latter sent as the range's position.
    const Case cases[] = {
        {"clipping", "inputPrecisionBlacks", 0.2f},
        {"clipping", "inputPrecisionWhites", 0.1f},
        {"focusAssist", "inputEdgeSensitivity", float(double(0.3f) * 10.0)},
        {"falseColor", "inputClippingMode", 2},
        {"exposureRange", "inputClippingMode", 1},
        {"exposureRange", "inputRangeRange", 0.1f},
        {"exposureRange", "inputRangePosition", 0.4f},
    };
    // Nothing is switched off between rows, because turning on an aid turns off the one before:
    // the mode goes from 2 under false colour to 1 under exposure range.
    for (const Case& c : cases) {
        settings.setDisplayValue(QString::fromLatin1(c.aid), true);
        EXPECT_EQ(parameters().value(QString::fromLatin1(c.key)).toFloat(), c.value.toFloat()) << c.key;
    }
    EXPECT_NEAR(parameters().value("inputRangeRange").toFloat(), 0.1f, 0);

    // Each channel view sends its vector three times; another value the zero vectors.
    const QList<double> channels[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Channel n uses entry n - 1. With the same vector in all three places, red, green and blue
    // outputs all take the chosen channel's value.
    for (int channel = 1; channel <= 3; ++channel) {
        settings.setSelectedChannel(channel);
        for (const char* key : {"inputRVector", "inputGVector", "inputBVector"})
            EXPECT_EQ(vector(parameters().value(key)), channels[channel - 1]) << channel << key;
    }
    // Seven is neither the full picture, 0, nor a channel from 1 to 3, so no channel is passed
    // through.
    settings.setSelectedChannel(7);
    EXPECT_EQ(vector(parameters().value("inputGVector")), (QList<double>{0, 0, 0}));

    // The colours the preferences store as "#RRGGBBAA", alpha dropped.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("#336699CC"), QStringLiteral("whiteClippingColor"));
    // The colour was written straight into the defaults and the very next call returns it, so it
    // needs no notification to take effect. The bytes 33, 66 and 99 become 0.2, 0.4 and 0.6.
    EXPECT_EQ(parameters().value("inputColorWhites").value<KPColor>(),
              KPColor::calibratedRGB(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f));
}

TEST_F(KXDisplaySettingsTest, KeepsValuesInTheDefaultsAndRedisplaysThemInANewUnit)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    struct Stored
    {
        const char* key;
        double value;
    };
    // The fixture removed these keys, so the numbers are the initial ones. The tolerance covers
    // floats widened to double: 0.3f is off by about 1.2e-8.
    for (const Stored s :
         {Stored{"focusAssistSensitivity", 0.3}, Stored{"clippingWhites", 0.024}, Stored{"clippingBlacks", 0.024},
          Stored{"exposureRangeRange", 0.1}, Stored{"exposureRangeLuminance", 0.4}})
        EXPECT_NEAR(defaults.doubleForKey(QString::fromLatin1(s.key)), s.value, 1e-7) << s.key;
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("blackClippingColor")), QStringLiteral("#00FF00FF"));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("visualControlsPanelIsHidden")));

    // The setters store at once, with no separate save; calling awakeFromNib again below then
    // plays the part of a new start that reads the values back.
    settings.setFocusSensitivity(0.55f);
    settings.setClippingBlacks(0.05f);
    EXPECT_NEAR(defaults.doubleForKey(QStringLiteral("focusAssistSensitivity")), 0.55, 1e-7);
    EXPECT_NEAR(defaults.doubleForKey(QStringLiteral("clippingBlacks")), 0.05, 1e-7);
    settings.awakeFromNib();
    EXPECT_FLOAT_EQ(settings.focusSensitivity(), 0.55f);
    EXPECT_FALSE(settings.focusAssist()) << "the aids always start off";

    // This base serves both posts: the unit change is told four times, and the colour change once
    // more, giving five. The stored blacks stay 0.05, since a new unit alters how values are
    // displayed and not the values.
    const int told = delegate.changes;
    KPNotificationCenter::defaultCenter().post(QStringLiteral("KvnClippingAdjustmentUnitIndexChanged"));
    EXPECT_EQ(delegate.changes, told + 4);
    EXPECT_FLOAT_EQ(settings.clippingBlacks(), 0.05f);
    KPNotificationCenter::defaultCenter().post(QStringLiteral("KvnClippingColorsChanged"));
    EXPECT_EQ(delegate.changes, told + 5);
}

TEST_F(KXDisplaySettingsTest, ChannelButtonsShowTheSelectedChannel)
{
    // Row n is the look with channel n selected: its nth image carries the \"_s\" ending and the
    // other three are plain.
    const QStringList expected[] = {
        {"color_button_rgb_s.png", "color_button_r.png", "color_button_g.png", "color_button_b.png"},
        {"color_button_rgb.png", "color_button_r_s.png", "color_button_g.png", "color_button_b.png"},
        {"color_button_rgb.png", "color_button_r.png", "color_button_g_s.png", "color_button_b.png"},
        {"color_button_rgb.png", "color_button_r.png", "color_button_g.png", "color_button_b_s.png"},
    };
    // Four is one past the last channel and has no images.
    EXPECT_TRUE(KXDisplaySettingsController::channelButtonImageNames(4).isEmpty());
    QWidget* panel = settings.panel();
    ASSERT_TRUE(panel);
    // The fixture starts on channel 0, so counting down makes every click a real change, the last
    // one returning to 0.
    for (int tag = 3; tag >= 0; --tag) {
        const int told = delegate.changes;
        settings.channelButton(tag)->click();
        EXPECT_EQ(settings.selectedChannel(), tag);
        EXPECT_EQ(delegate.changes, told + 1);
        QStringList shown;
        // The buttons carry the name of their image as a property, so no pixels need comparing.
        for (int button = 0; button < 4; ++button)
            shown << settings.channelButton(button)->property("imageName").toString();
        EXPECT_EQ(shown, expected[tag]) << tag;
    }
    // The aid boxes set the aids, and follow changes made elsewhere.
    settings.aidButton(KXDisplaySettingsController::kClipping)->click();
    EXPECT_TRUE(settings.clipping());
    // This change comes from the setting and not from a click. Since one aid excludes the others,
    // two boxes have to follow it: one clears and one is checked.
    settings.setFalseColor(true);
    EXPECT_FALSE(settings.aidButton(KXDisplaySettingsController::kClipping)->isChecked());
    EXPECT_TRUE(settings.aidButton(KXDisplaySettingsController::kFalseColor)->isChecked());
    settings.setFalseColor(false);
}

TEST_F(KXDisplaySettingsTest, ThePanelIsDrawnAtTheTwoOpacitiesOfItsAlphaValue)
{
    KXDisplaySettingsHUDContentView view;
    EXPECT_FLOAT_EQ(view.alphaValue(), 0.8f);
    EXPECT_NEAR(view.bodyOpacity(), 0.9, 1e-6);
    EXPECT_NEAR(view.bandOpacity(), 0.3, 1e-6);
    view.resize(200, 120);
    QImage picture(view.size(), QImage::Format_ARGB32);
    // Starting from full transparency, the alpha read back is what the view painted and nothing
    // else.
    picture.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, which would otherwise be
    // painted beneath the panel and spoil the opacities.
    view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    // Both points lie midway across, away from the rounded corners; y = 8 falls in the band at the
    // top and y = 80 in the body below it.
    const QColor body = picture.pixelColor(100, 80), band = picture.pixelColor(100, 8);
    EXPECT_NEAR(body.alphaF(), 0.9, 0.01);
    EXPECT_NEAR(body.redF(), 0.1, 0.01);
    // The band over the body: 0.3 of grey 0.3 over 0.9 of grey 0.1.
    const double alpha = 0.3 + 0.9 * 0.7;
    EXPECT_NEAR(band.alphaF(), alpha, 0.01);
    // The alpha is 0.3 + 0.63 = 0.93. The image format is not premultiplied, so the weighted grey
    // is divided by it: (0.09 + 0.063) / 0.93, about 0.165.
    EXPECT_NEAR(band.redF(), (0.3 * 0.3 + 0.1 * 0.9 * 0.7) / alpha, 0.01);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "the rounded corner stays clear";
}

TEST_F(KXDisplaySettingsTest, ServesTheDisplaySettingsRoleWithItsThreeFilters)
{
    // A null chain means the filters cannot be had in this run, so the test is skipped and not
    // failed.
    const auto chain = settings.filterForTimelineItem(item);
    if (!chain)
        GTEST_SKIP() << "the clipping filter unit is not loaded";
    const QStringList inputs = chain->inputKeys();
    // Apart from the image, these are names that filterParametersForTimelineItem also sends; a
    // parameter reaches the chain only under a matching input key.
    for (const char* key : {"inputImage", "inputRVector", "inputPrecisionWhites", "inputEdgeSensitivity"})
        EXPECT_TRUE(inputs.contains(QString::fromLatin1(key))) << key;
}
