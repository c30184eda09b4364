/*
 * Builds the clipping, format options and LUT folder panes and checks them by reading back
 * widgets, stored defaults and posted notifications. The defaults, the clipping unit and the
 * installed presenter outlive a test, so keys are removed before a pane is built, and the unit and
 * presenter are put back at the end. Choices and answers are fed in through the widgets and a
 * scripted presenter, with signals emitted by hand where Qt sends them only for real user input.
 */
#include "app/ingest/KXInputDeviceOptionsViewController.h"
#include "app/ingest/KXInputDevicePopUpButtonController.h"
#include "app/ingest/tests/KXInputDeviceTestSupport.h"
#include "app/shell/KXClippingValueTransformer.h"
#include "app/shell/KXPreferencesFormatOptionsViewController.h"
#include "app/shell/KXPreferencesVisualControlsViewController.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Counts the posts of the visual controls' two notifications and of the defaults' changes.
struct KXVisualControlsPosts
{
    // Counting begins at construction, so earlier posts are not included. The callbacks capture
    // this, so an instance has to stay where it was built for as long as it observes.
    KXVisualControlsPosts()
        : unitObservation(KXClippingAdjustmentUnitIndexChangedNotification, nullptr,
                          [this](const KPNotification&) { ++unit; }),
          colorObservation(KXClippingColorsChangedNotification, nullptr, [this](const KPNotification&) { ++colors; }),
          writeObservation(KPUserDefaultsDidChangeNotification, &KPUserDefaults::standardUserDefaults(),
                           [this](const KPNotification&) { ++writes; })
    {
    }
    // The counters are declared before the observations: they are initialised before a callback
    // can run and are destroyed only after the observations are gone.
    int unit = 0;
    int colors = 0;
    int writes = 0;
    KPNotificationObservation unitObservation;
    KPNotificationObservation colorObservation;
    KPNotificationObservation writeObservation;
};

} // namespace

TEST(KXPreferencesVisualControls, WritesMissingDefaultsOnceAndAnnouncesEachChange)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    for (const QString& key :
         {KXClippingAdjustmentUnitIndexKey, KXBlackClippingColorKey, KXWhiteClippingColorKey, KXRangeClippingColorKey})
        defaults.removeObjectForKey(key);
    // Created after the keys are removed, which keeps those removals out of the write count.
    KXVisualControlsPosts posts;
    {
        // The inner scope destroys the first pane before the second is built, so the later counts
        // come from one live pane.
        KXPreferencesVisualControlsViewController first;
        ASSERT_TRUE(first.view());
    }
    EXPECT_EQ(defaults.objectForKey(KXClippingAdjustmentUnitIndexKey), QVariant(qlonglong(0)));
    EXPECT_EQ(defaults.stringForKey(KXBlackClippingColorKey), QStringLiteral("#00FF00FF"));
    EXPECT_EQ(defaults.stringForKey(KXWhiteClippingColorKey), QStringLiteral("#FF00FFFF"));
    EXPECT_EQ(defaults.stringForKey(KXRangeClippingColorKey), QStringLiteral("#00FF00FF"));
    // One post for each missing key: one unit key gives one unit post, and three colour keys give
    // three colour posts.
    EXPECT_EQ(posts.unit, 1);
    EXPECT_EQ(posts.colors, 3);

    // A fresh counter for the second pane. All four keys now exist, so building it must neither
    // write nor post.
    KXVisualControlsPosts again;
    KXPreferencesVisualControlsViewController second;
    ASSERT_TRUE(second.view());
    EXPECT_EQ(again.writes, 0);
    EXPECT_EQ(again.unit + again.colors, 0);

    // The change is made in the defaults and not through the pane, yet it must be announced once,
    // and only by the notification of its own kind.
    defaults.setString(QStringLiteral("#FF0000FF"), KXWhiteClippingColorKey);
    EXPECT_EQ(again.colors, 1);
    EXPECT_EQ(again.unit, 0);
    defaults.setInteger(3, KXClippingAdjustmentUnitIndexKey);
    EXPECT_EQ(again.unit, 1);
    EXPECT_EQ(again.colors, 1);
    // Unit 3 scales to 12 bits: 0.5 * 4095 = 2047.5, which rounds up to 2048.
    EXPECT_EQ(KXClippingValueTransformer().transformedValue(0.5), QVariant(QStringLiteral("2048/12bit")));
    // The pop-up follows the key.
    auto* unit = second.view()->findChild<QComboBox*>(QStringLiteral("clippingUnitPopUp"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->currentIndex(), 3);
    // The unit is set through a static call and would carry over into later tests, so it goes back
    // to percent.
    KXClippingValueTransformer::setUnit(0);
}

TEST(KXPreferencesVisualControls, ClippingTextsByUnit)
{
    struct Case
    {
        int unit;
        double value;
        const char* text;
    };
    // The bit units scale by 2^bits - 1 and round to the nearest whole number: 0.5 * 255 = 127.5
    // gives 128, and 0.002 * 1023 = 2.046 gives 2. Exact halves go up, as 12.5% shown as 13%
    // proves, where rounding to even would give 12%. Units outside 1 to 5, such as 6 and -1, come
    // out as percent.
    const Case cases[] = {{0, 0.5, "50%"},        {1, 0.5, "128/8bit"},    {2, 1.0, "1023/10bit"}, {3, 0.5, "2048/12bit"},
                          {4, 0.5, "8192/14bit"}, {5, 0.5, "32768/16bit"}, {6, 0.5, "50%"},        {-1, 0.5, "50%"},
                          {0, 0.125, "13%"},      {1, 0.0, "0/8bit"},      {2, 0.002, "2/10bit"}};
    const KXClippingValueTransformer transformer;
    for (const Case& entry : cases) {
        KXClippingValueTransformer::setUnit(entry.unit);
        EXPECT_EQ(transformer.transformedValue(entry.value).toString(), QString::fromLatin1(entry.text))
            << "unit " << entry.unit << ", " << entry.value;
    }
    // Text is not converted even when it reads as a number. Both it and a null variant give an
    // invalid result.
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("0.5")).isValid());
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    KXClippingValueTransformer::setUnit(0);
}

TEST(KXPreferencesFormatOptions, OffersOnlyTheRealDevicesAndKeepsEachDevicesEdits)
{
    const KIDInputDeviceRef alpha =
        std::make_shared<KXTestInputDevice>(QStringLiteral("pane.alpha"), QStringLiteral("Alpha"));
    const KIDInputDeviceRef beta = std::make_shared<KXTestInputDevice>(QStringLiteral("pane.beta"), QStringLiteral("Beta"));
    const KIDInputDeviceRef zeta = std::make_shared<KXTestInputDevice>(QStringLiteral("pane.zeta"), QStringLiteral("Zeta"));
    // The devices are passed out of order so that the pop-up's Alpha, Beta, Zeta shows sorting.
    // The generic device is passed separately and must not be offered.
    const KXTestInputDeviceManagerScope devices(
        {zeta, alpha, beta}, std::make_shared<KXTestInputDevice>(QStringLiteral("pane.generic"), QStringLiteral("Generic")));
    // Presets are stored per device, for example under pane.alpha.importPreset. One left from an
    // earlier run could change the starting state of the check box.
    for (const KIDInputDeviceRef& device : {alpha, beta, zeta})
        KPUserDefaults::standardUserDefaults().removeObjectForKey(device->identifier() + QStringLiteral(".importPreset"));

    KXPreferencesFormatOptionsViewController pane;
    ASSERT_TRUE(pane.view());
    const std::shared_ptr<KXInputDevicePopUpButtonController> popUp = pane.inputDevicePopUpButtonController();
    ASSERT_TRUE(popUp);
    QComboBox* button = popUp->inputDevicePopUpButton();
    ASSERT_TRUE(button);
    QStringList shown;
    for (int index = 0; index < button->count(); ++index)
        shown << button->itemText(index);
    EXPECT_EQ(shown, QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    EXPECT_EQ(button->width(), 340);
    // With nothing chosen yet, the first device in the sorted list is selected and its options are
    // shown.
    EXPECT_EQ(popUp->selectedInputDevice(), alpha);
    ASSERT_TRUE(pane.optionsViewController());
    EXPECT_EQ(pane.optionsViewController()->inputDevice(), alpha);

    // Looked up anew on each call, because choosing a device replaces the options view and a kept
    // pointer would refer to the previous device's check box.
    const auto flagOfShownDevice = [&pane]() -> QCheckBox* {
        return pane.formatView()->findChild<QCheckBox*>(QStringLiteral("flag"));
    };
    // QComboBox emits activated only for user interaction, not for setCurrentIndex, so the signal
    // is emitted by hand.
    const auto choose = [button](int index) {
        button->setCurrentIndex(index);
        emit button->activated(index);
    };
    ASSERT_TRUE(flagOfShownDevice());
    flagOfShownDevice()->click();
    choose(1);
    EXPECT_EQ(pane.optionsViewController()->inputDevice(), beta);
    // The shown device's view must be the only direct child, which proves that the previous
    // device's view was taken out and not just covered.
    EXPECT_EQ(pane.formatView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly),
              QList<QWidget*>{pane.optionsViewController()->view()});
    ASSERT_TRUE(flagOfShownDevice());
    // The flag starts out checked. The click cleared it for Alpha only, so Beta still shows it
    // checked, and going back to Alpha finds it cleared.
    EXPECT_TRUE(flagOfShownDevice()->isChecked());
    choose(0);
    ASSERT_TRUE(flagOfShownDevice());
    EXPECT_FALSE(flagOfShownDevice()->isChecked());
}

TEST(KXPreferencesFormatOptions, TheLUTFolderIsTypedChosenOrEmptied)
{
    // Serves both as the defaults key and as the object name of the line edit.
    const QString key = QStringLiteral("ircpLUTFolderPath");
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(key);
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // The move hands the presenter over, so a plain pointer is kept for scripting it. It is not
    // used once the presenter is replaced at the end.
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    {
        // The pane lives in an inner scope so that it is destroyed before the scripted presenter
        // is uninstalled.
        KXPreferencesFormatOptionsViewController pane;
        ASSERT_TRUE(pane.view());
        auto* field = pane.view()->findChild<QLineEdit*>(key);
        auto* choose = pane.view()->findChild<QPushButton*>(QStringLiteral("chooseLUTFolderButton"));
        ASSERT_TRUE(field && choose);
        // With no stored key the field shows the default folder under application support.
        EXPECT_EQ(field->text(), KPFolders::applicationSupportDirectory() + QStringLiteral("/SpeedGradeNX/LUTs"));
        // The answer has to be queued before the click, since the click runs the handler at once
        // and the checks follow directly.
        presenter->answerOpenPanel({KPModalResponseOK, {QStringLiteral("/srv/luts")}});
        choose->click();
        EXPECT_EQ(presenter->calls().value(0).text, QStringLiteral("Choose SpeedGrade LUT Folder"));
        EXPECT_EQ(field->text(), QStringLiteral("/srv/luts"));
        EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("/srv/luts"));
        field->setText(QString());
        emit field->editingFinished();
        // An emptied field is stored as an empty string and the key stays. A folder emptied on
        // purpose can thus be told from one never set, which shows the default path.
        EXPECT_EQ(defaults.objectForKey(key), QVariant(QString()));
    }
    KPPresenter::install(nullptr);
    defaults.removeObjectForKey(key);
}
