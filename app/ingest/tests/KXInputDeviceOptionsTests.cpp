/*
 * Checks how the import and copy options of an input device are restored from the user defaults,
 * edited, and stored again under the key of that device. The fixture clears the keys of its three
 * devices and subscribes a log appender, so a test begins without their presets and can count what
 * is logged. A python3 process writes and reads some of the stored data, which checks the format
 * independently of the program's own reader and writer. The last test edits the options through
 * their view, whose controller stores the preset when it is destroyed.
 */
#include "app/ingest/KXInputDeviceOptionsController.h"
#include "app/ingest/KXInputDeviceOptionsViewController.h"
#include "app/ingest/tests/KXInputDeviceTestSupport.h"
#include "inputdevice/KIDImportItems.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QProcess>

namespace {

// The two default sets must equal those KXTestInputDevice gives its option controllers. The edited
// sets differ from them in every value, so a restored set can't be mistaken for the defaults.
const QVariantMap kKXImportDefaults{{QStringLiteral("flag"), true}, {QStringLiteral("mode"), QStringLiteral("fast")}};
const QVariantMap kKXCopyDefaults{{QStringLiteral("verify"), false}};
const QVariantMap kKXEditedImport{{QStringLiteral("flag"), false}, {QStringLiteral("mode"), QStringLiteral("safe")}};
const QVariantMap kKXEditedCopy{{QStringLiteral("verify"), true}};

QVariantMap kxImportOptions(const KXInputDeviceOptionsController& controller)
{
    return controller.importOptionsController()->options()->dictionaryRepresentation();
}

QVariantMap kxCopyOptions(const KXInputDeviceOptionsController& controller)
{
    return controller.theCopyOptionsController()->options()->dictionaryRepresentation();
}

// The preset of a device as Python's plistlib reads it from the defaults file, as JSON.
QString kxStoredPresetJson(const QString& key)
{
    // The other process reads the file itself, so the defaults are synchronized before it starts.
    KPUserDefaults::standardUserDefaults().synchronize();
    QProcess python;
    // Sorted keys make the JSON text comparable as a string. A device without a preset gives
    // "null", and a preset stored as raw data can't be turned into JSON and ends in the failure
    // text.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,plistlib,sys\nwith open(sys.argv[1],'rb') as f: "
                                 "print(json.dumps(plistlib.load(f).get(sys.argv[2]), sort_keys=True))"),
                  KPUserDefaults::standardUserDefaults().filePath(), key});
    // The failure text equals none of the expected JSON, so a missing or hanging python3 shows up
    // in the comparison.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("python3 failed");
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// Writes a value with Python's plistlib as XML or binary data, as another program would store it.
QByteArray kxPythonPlistData(const char* format)
{
    QProcess python;
    // The format name completes the plistlib constant: "XML" gives FMT_XML, "BINARY" gives
    // FMT_BINARY. The written values are the edited sets above.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import plistlib,sys\nsys.stdout.buffer.write(plistlib.dumps({'copyOptions': "
                                              "{'verify': True}, 'importOptions': {'flag': False, 'mode': 'safe'}}, "
                                              "fmt=plistlib.FMT_%1))")
                                   .arg(QString::fromLatin1(format))});
    // Empty data stands for failure; the caller asserts that it got some before storing it.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return python.readAllStandardOutput();
}

class KXInputDevicePresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown() leaves presets in the shared defaults, so they have to be removed here or one
        // test would load what another saved.
        for (const KIDInputDeviceRef& device : {mAlpha, mBeta, mNoCopy})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(KXInputDeviceOptionsController::presetKey(*device));
        mAppender = std::make_shared<KUUnitTestAppender>(0);
        KULogger::sharedLogger().subscribe(mAppender);
    }
    // The shared logger outlives the test and would otherwise keep this appender subscribed.
    void TearDown() override { KULogger::sharedLogger().unsubscribe(mAppender); }

    QString key(const KIDInputDeviceRef& device) const { return KXInputDeviceOptionsController::presetKey(*device); }

    KIDInputDeviceRef mAlpha = std::make_shared<KXTestInputDevice>(QStringLiteral("test.alpha"), QStringLiteral("Alpha"));
    KIDInputDeviceRef mBeta = std::make_shared<KXTestInputDevice>(QStringLiteral("test.beta"), QStringLiteral("Beta"));
    KIDInputDeviceRef mNoCopy =
        std::make_shared<KXTestInputDevice>(QStringLiteral("test.nocopy"), QStringLiteral("No Copy"), QString(), false);
    std::shared_ptr<KUUnitTestAppender> mAppender;
};

} // namespace

TEST_F(KXInputDevicePresets, StoredValuesRestoreEachSetOrItsDefaults)
{
    EXPECT_FALSE(KXInputDeviceOptionsController::create(nullptr));
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    {
        const auto fresh = KXInputDeviceOptionsController::create(mAlpha);
        EXPECT_EQ(kxImportOptions(*fresh), kKXImportDefaults);
        EXPECT_EQ(kxCopyOptions(*fresh), kKXCopyDefaults);
    }
    // With half a preset stored, the copy options come from it and the import options fall back to
    // their defaults on their own.
    defaults.setObject(QVariantMap{{QStringLiteral("copyOptions"), kKXEditedCopy}}, key(mAlpha));
    {
        const auto copyOnly = KXInputDeviceOptionsController::create(mAlpha);
        EXPECT_EQ(kxCopyOptions(*copyOnly), kKXEditedCopy);
        EXPECT_EQ(kxImportOptions(*copyOnly), kKXImportDefaults);
    }
    // A preset may also be stored as serialized property list data instead of a dictionary, and
    // both encodings must load alike.
    for (const char* format : {"XML", "BINARY"}) {
        SCOPED_TRACE(format);
        const QByteArray data = kxPythonPlistData(format);
        ASSERT_FALSE(data.isEmpty());
        defaults.setObject(data, key(mAlpha));
        const auto fromData = KXInputDeviceOptionsController::create(mAlpha);
        EXPECT_EQ(kxCopyOptions(*fromData), kKXEditedCopy);
        EXPECT_EQ(kxImportOptions(*fromData), kKXEditedImport);
    }
    // A missing preset, a partial one and one stored as data are all normal input and log nothing.
    EXPECT_TRUE(mAppender->receivedLogItems().isEmpty());

    // Three kinds of damage: a value of the wrong type, bytes that don't parse, and a dictionary
    // whose copy options are a list. In the last one the import options are merely absent, which
    // is not logged, so there too exactly one item is expected.
    const QVariant damaged[] = {QStringLiteral("a preset"), QByteArray("not a property list"),
                                QVariantMap{{QStringLiteral("copyOptions"), QVariantList{1, 2}}}};
    for (const QVariant& value : damaged) {
        SCOPED_TRACE(value.typeName());
        // Cleared for each value, so that the count of 1 below belongs to this value alone.
        mAppender->clearLog();
        defaults.setObject(value, key(mAlpha));
        const auto fallback = KXInputDeviceOptionsController::create(mAlpha);
        EXPECT_EQ(kxCopyOptions(*fallback), kKXCopyDefaults);
        EXPECT_EQ(kxImportOptions(*fallback), kKXImportDefaults);
        ASSERT_EQ(mAppender->receivedLogItems().size(), 1);
        EXPECT_EQ(mAppender->receivedLogItems().first()->logLevel(), 0);
        EXPECT_EQ(mAppender->receivedLogItems().first()->moduleName(), QStringLiteral("xandorack"));
    }
}

TEST_F(KXInputDevicePresets, SavedPresetsLoadBackAndNeverMix)
{
    {
        // Alpha is edited but beta is saved with its defaults right after it; a key or an options
        // object shared by the two would show in the stored presets. The block ends the life of
        // the saving controller, so the later ones start from what was stored.
        const auto alpha = KXInputDeviceOptionsController::create(mAlpha);
        alpha->importOptionsController()->options()->setDictionaryRepresentation(kKXEditedImport);
        alpha->theCopyOptionsController()->options()->setDictionaryRepresentation(kKXEditedCopy);
        alpha->saveDefaults();
        KXInputDeviceOptionsController::create(mBeta)->saveDefaults();
    }
    EXPECT_EQ(kxStoredPresetJson(key(mAlpha)),
              QStringLiteral(R"({"copyOptions": {"verify": true}, "importOptions": {"flag": false, "mode": "safe"}})"));
    EXPECT_EQ(kxStoredPresetJson(key(mBeta)),
              QStringLiteral(R"({"copyOptions": {"verify": false}, "importOptions": {"flag": true, "mode": "fast"}})"));
    const auto alpha = KXInputDeviceOptionsController::create(mAlpha);
    EXPECT_EQ(kxImportOptions(*alpha), kKXEditedImport);
    EXPECT_EQ(kxCopyOptions(*alpha), kKXEditedCopy);
    EXPECT_EQ(kxImportOptions(*KXInputDeviceOptionsController::create(mBeta)), kKXImportDefaults);

    // The commands of the items, in their order, carry the restored options.
    QList<KIDClipImportItemRef> items;
    // Three items must give three commands, one for each.
    for (int index = 0; index < 3; ++index)
        items << std::make_shared<KIDClipImportItem>();
    alpha->importOptionsController()->setImportItems(items);
    const QList<KIDImportOptionsCommandRef> commands = alpha->importOptionsController()->commands();
    ASSERT_EQ(commands.size(), 3);
    for (const KIDImportOptionsCommandRef& command : commands) {
        // The list holds the base command type; the options are reached through the device
        // command.
        auto* device = dynamic_cast<KIDDeviceImportOptionsCommand*>(command.get());
        ASSERT_TRUE(device);
        EXPECT_EQ(device->options(), kKXEditedImport);
    }
}

TEST_F(KXInputDevicePresets, ADeviceWithoutCopyOptionsKeepsItsImportOptions)
{
    {
        const auto noCopy = KXInputDeviceOptionsController::create(mNoCopy);
        // The device returns no copy options controller, so saving has to cope with a null one.
        EXPECT_FALSE(noCopy->theCopyOptionsController());
        noCopy->importOptionsController()->options()->setDictionaryRepresentation(kKXEditedImport);
        noCopy->saveDefaults();
    }
    // The copy options are left out of the preset altogether, not stored as an empty set.
    EXPECT_EQ(kxStoredPresetJson(key(mNoCopy)), QStringLiteral(R"({"importOptions": {"flag": false, "mode": "safe"}})"));
    EXPECT_EQ(kxImportOptions(*KXInputDeviceOptionsController::create(mNoCopy)), kKXEditedImport);
}

TEST_F(KXInputDevicePresets, TheViewSitsInTheBoxAndThePresetIsStoredWhenItGoes)
{
    // Held by pointer so that the test can destroy the controller at a chosen moment and look at
    // what that stores.
    auto options = std::make_unique<KXInputDeviceOptionsViewController>(mAlpha);
    ASSERT_TRUE(options->view());
    QGroupBox* box = options->importOptionsView();
    ASSERT_TRUE(box);
    // Direct children only: the option view's own controls lie deeper and would spoil the count of
    // 1.
    const QList<QWidget*> shown = box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->pos(), QPoint(0, 0));
    EXPECT_GE(box->width(), shown.first()->width());
    EXPECT_GE(box->height(), shown.first()->height());

    // The controls edit the options.
    auto* flag = shown.first()->findChild<QCheckBox*>(QStringLiteral("flag"));
    auto* mode = shown.first()->findChild<QComboBox*>(QStringLiteral("mode"));
    ASSERT_TRUE(flag && mode);
    EXPECT_TRUE(flag->isChecked());
    flag->click();
    // Setting the index in code doesn't emit activated(), which Qt sends for a user's choice, so
    // it is emitted by hand. Index 1 is "safe"; with the click that turned the flag off, this
    // gives the edited import set.
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    EXPECT_EQ(kxImportOptions(*options->inputDeviceOptionsController()), kKXEditedImport);
    // The edits are held in the controller so far; no preset exists before it goes.
    EXPECT_FALSE(KPUserDefaults::standardUserDefaults().objectForKey(key(mAlpha)).isValid());
    // A QPointer becomes null when its widget is deleted, which shows below that the view went
    // with its controller.
    QPointer<QWidget> shownView = shown.first();
    options.reset();
    EXPECT_TRUE(shownView.isNull());
    // The untouched copy options are stored too, with their default.
    EXPECT_EQ(kxStoredPresetJson(key(mAlpha)),
              QStringLiteral(R"({"copyOptions": {"verify": false}, "importOptions": {"flag": false, "mode": "safe"}})"));

    // No fields: no view, an empty box that is still laid out; no device: no options.
    const KIDInputDeviceRef bare =
        std::make_shared<KXTestInputDevice>(QStringLiteral("test.bare"), QStringLiteral("Bare"), QString(), true, false);
    KXInputDeviceOptionsViewController empty(bare);
    ASSERT_TRUE(empty.view());
    EXPECT_TRUE(empty.importOptionsView()->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(empty.view()->layout());
    KXInputDeviceOptionsViewController none(nullptr);
    ASSERT_TRUE(none.view());
    EXPECT_FALSE(none.inputDeviceOptionsController());
    EXPECT_TRUE(none.importOptionsView()->findChildren<QWidget*>().isEmpty());
    KPUserDefaults::standardUserDefaults().removeObjectForKey(key(bare));
}
