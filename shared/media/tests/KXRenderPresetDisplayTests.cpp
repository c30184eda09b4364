// Render presets as live settings of the rendering layer: restoring, derived display values and
// the write-back of changes into the stored configuration.
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderPreset.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/media/KXRenderPresetDisplay.h"
#include "shared/media/tests/KXMediaFactoryTestSupport.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace D = KXRenderPresetDisplay;

// Runs the event loop (where transactions end) until the condition holds or the time is up.
bool kxSpinUntil(const std::function<bool()>& condition, int milliseconds = 2000)
{
    return korvaneSpinUntil(condition, milliseconds);
}

// The dictionary comes from a real settings object that serialises itself, so a stored preset
// starts in the same shape that the write-back later produces. Tests can therefore call this again
// with the same elements and compare the result with what the preset holds.
QVariantMap kxExportConfiguration(const KREnumElementRef& codec, const KREnumElementRef& size)
{
    KRQuicktimeExportSettings settings;
    settings.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(codec));
    settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(size));
    return {{QStringLiteral("export"), settings.serializationDictionary()}};
}

// A temporary library with one media bin, plus helpers to insert presets and to read them back
// from disk. The fixture member is declared before the bin, so the bin reference is released first
// and the library closes last.
struct KXPresetLibrary
{
    KXPresetLibrary() { bin = kxInsertMediaBin(context()); }
    // Lets the transactions of changed settings end while the library is still open.
    ~KXPresetLibrary()
    {
        // The condition is never true, so this spends the full 50 ms in the event loop. It runs in
        // the destructor's body, before the members are destroyed, so a pending write-back still
        // finds its context.
        kxSpinUntil([] { return false; }, 50);
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    KXRenderPresetRef preset(bool inProject, const QVariantMap& configuration)
    {
        // Without a project the folder reference is null. That is the one difference between the
        // two kinds of preset, and it decides whether a changed preset keeps its name.
        auto preset = insertNewRenderPresetWithName(context(), QStringLiteral("Preset"), configuration,
                                                    inProject ? bin->projectFolder() : KXFolderRef());
        // Saved at once so that the row exists in the database before a test reads it, and so that
        // a later save can only come from a change the test made.
        library.context->save();
        return preset;
    }
    // Reads the row from the database file and not from the context, so a difference proves that
    // the change reached the disk. The configuration is a blob, and hex makes it comparable as
    // text.
    QStringList row(const KXRenderPresetRef& preset) const
    {
        return kxSqlite(
            library.dataBasePath,
            QStringLiteral("SELECT ZNAME, hex(ZCONFIGURATION) FROM ZRENDERPRESET WHERE ZUID = '%1'").arg(preset->uid()));
    }
    KXLibraryFixture library;
    KXFolderRef bin;
};

} // namespace

// Each case gets a fresh preset, makes one change to its live settings and then lets the event
// loop run. A real change must be saved; outside a project it also renames the preset to "Custom".
// A change that leaves the serialised form as it was must touch neither the name nor the file.
TEST(KXRenderPresetDisplay, ChangesOfTheLiveSettingsAreWrittenBack)
{
    KXPresetLibrary lib;
    struct Case
    {
        const char* name;
        bool inProject;
        std::function<void(KXRenderPreset&)> change;
        // Whether the change has to reach the store. It also selects how long the test waits and
        // which set of expectations applies.
        bool writes;
        QString expectedName;
    };
    const auto toH264 = [](KXRenderPreset& p) {
        D::qtExportSettings(p)->codecEnum()->setSelectedElement(KREnumCodec::H264());
    };
    const Case cases[] = {
        {"codec change in a project", true, toH264, true, QStringLiteral("Preset")},
        {"codec change without project", false, toH264, true, QStringLiteral("Custom")},
        {"a change that serialises equal", false,
         [](KXRenderPreset& p) {
             // Both setters run before control returns to the event loop, so by the time the
             // change is examined the bitrate is back at its first value and the dictionary equals
             // the stored one.
             auto settings = D::qtExportSettings(p);
             settings->setEstimatedBitrate(settings->estimatedBitrate() + 1);
             settings->setEstimatedBitrate(settings->estimatedBitrate() - 1);
         },
         false, QStringLiteral("Preset")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto preset = lib.preset(c.inProject, kxExportConfiguration(KREnumCodec::proRes422(), KREnumOutputSize::fullHD()));
        const QStringList before = lib.row(preset);
        ASSERT_EQ(before.size(), 1);
        int saves = 0;
        // Registered after the preset's own save, which would otherwise be counted. The lambda
        // refers to a local counter, so the observer has to be removed before this pass of the
        // loop ends.
        auto token = KPNotificationCenter::defaultCenter().addObserver(KPManagedObjectContextDidSaveNotification, nullptr,
                                                                       [&](const KPNotification&) { ++saves; });
        c.change(*preset);
        // An expected save ends the wait as soon as it arrives, with 2000 ms as the upper limit.
        // That nothing is saved can't be waited for, so that case sits out its whole 100 ms.
        kxSpinUntil([&] { return saves > 0; }, c.writes ? 2000 : 100);
        KPNotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(preset->name(), c.expectedName);
        if (!c.writes) {
            EXPECT_EQ(saves, 0);
            EXPECT_EQ(lib.row(preset), before);
            continue;
        }
        EXPECT_EQ(saves, 1);
        const QVariantMap stored = preset->configuration().value(QStringLiteral("export")).toMap();
        // Three views must agree after the write: the stored dictionary, the live settings, and a
        // copy made from the preset.
        EXPECT_TRUE(D::propertyListsEqual(stored, D::qtExportSettings(*preset)->serializationDictionary()));
        EXPECT_EQ(D::copyQTExportSettings(*preset)->codecEnum()->selectedElement(), KREnumCodec::H264());
        EXPECT_NE(lib.row(preset), before);
        // The import settings are stored beside the export settings.
        EXPECT_TRUE(
            preset->configuration().value(QStringLiteral("import")).toMap().contains(QStringLiteral("KRImportSettings")));
    }
}

// Changes one property on the R3D settings and one on the general import settings, then checks how
// they are split in the store. Each class keeps just the key that was changed on it, although the
// R3D class also has the general property.
TEST(KXRenderPresetDisplay, ARawFormatsChangeStoresOnlyItsOwnKeysUnderItsClass)
{
    KXPresetLibrary lib;
    auto preset = lib.preset(true, kxExportConfiguration(KREnumCodec::proRes422(), KREnumOutputSize::fullHD()));
    const auto live = D::importSettings(*preset);
    ASSERT_TRUE(live.contains(QStringLiteral("KRR3DImportSettings")));
    ASSERT_TRUE(live.contains(QStringLiteral("KRImportSettings")));
    auto r3d = std::dynamic_pointer_cast<KRR3DImportSettings>(live.value(QStringLiteral("KRR3DImportSettings")));
    r3d->setVideoDecodeMode(KRR3DImportSettings::kDecodeModeQuarterGood);
    live.value(QStringLiteral("KRImportSettings"))->setBypassFiltering(true);
    // Both values are awaited in one condition, because they belong to different settings objects
    // and the test should not depend on their being written in the same transaction.
    ASSERT_TRUE(kxSpinUntil([&] {
        const QVariantMap import = preset->configuration().value(QStringLiteral("import")).toMap();
        return import.value(QStringLiteral("KRR3DImportSettings")).toMap().value(QStringLiteral("videoDecodeMode")).toLongLong() ==
                   KRR3DImportSettings::kDecodeModeQuarterGood &&
               import.value(QStringLiteral("KRImportSettings")).toMap().value(QStringLiteral("bypassFiltering")).toBool();
    }));
    const QVariantMap import = preset->configuration().value(QStringLiteral("import")).toMap();
    EXPECT_EQ(import.value(QStringLiteral("KRR3DImportSettings")).toMap().keys(),
              QStringList{QStringLiteral("videoDecodeMode")});
    EXPECT_EQ(import.value(QStringLiteral("KRImportSettings")).toMap().keys(),
              QStringList{QStringLiteral("bypassFiltering")});
    // Writing the import part must leave the export part equal to what the preset was created
    // with.
    EXPECT_TRUE(D::propertyListsEqual(
        preset->configuration().value(QStringLiteral("export")),
        kxExportConfiguration(KREnumCodec::proRes422(), KREnumOutputSize::fullHD()).value(QStringLiteral("export"))));
    // The copies restore each class from its chain's entries, in a repeatable order.
    const auto copies = D::copyImportSettings(*preset);
    ASSERT_TRUE(copies);
    // Two separate calls must list the classes in the same order.
    EXPECT_EQ(copies->keys(), D::copyImportSettings(*preset)->keys());
    auto copy = std::dynamic_pointer_cast<KRR3DImportSettings>(copies->value(QStringLiteral("KRR3DImportSettings")));
    ASSERT_TRUE(copy);
    // This compares pointers: the copy has to be a separate object, so that changing it can't
    // alter the live settings.
    EXPECT_NE(copy, r3d);
    EXPECT_EQ(copy->videoDecodeMode(), KRR3DImportSettings::kDecodeModeQuarterGood);
    // Bypass filtering was set on the general settings object, not on the R3D one. The copy has it
    // because its values are put together from the entries of its base class and its own.
    EXPECT_TRUE(copy->bypassFiltering());
}

// Checks the values computed for display, both through the functions and through key-value access,
// which must give the same results.
TEST(KXRenderPresetDisplay, DisplayValuesAndCustomSize)
{
    KXPresetLibrary lib;
    auto preset = lib.preset(true, kxExportConfiguration(KREnumCodec::proRes422(), KREnumOutputSize::fullHD()));
    EXPECT_EQ(D::outputSizeDescription(*preset), QStringLiteral("1920 x 1080"));
    EXPECT_EQ(D::shortDescription(*preset), KREnumCodec::proRes422()->name() + QStringLiteral(" - 1920 x 1080"));
    EXPECT_EQ(preset->valueForKey(QStringLiteral("shortDescription")).toString(), D::shortDescription(*preset));
    EXPECT_EQ(D::outputSizeName(*preset), KREnumOutputSize::fullHD()->name());
    EXPECT_FALSE(D::hasCustomOutputSize(*preset));

    // A named size ignores the custom sides; the custom element takes them.
    D::setCustomOutputWidth(*preset, 1000);
    // The size is still full HD, so the 1000 set just before has no effect and the width reads
    // 1920.
    EXPECT_EQ(D::customOutputWidth(*preset), 1920.0);
    D::qtExportSettings(*preset)->outputSizeEnum()->setSelectedElement(KREnumOutputSize::custom());
    EXPECT_TRUE(preset->valueForKey(QStringLiteral("hasCustomOutputSize")).toBool());
    // The width goes in by key and the height by function, so both routes are exercised and the
    // description must combine them as 1000 x 500.
    preset->setValueForKey(1000.0, QStringLiteral("customOutputWidth"));
    D::setCustomOutputHeight(*preset, 500);
    EXPECT_EQ(D::outputSizeDescription(*preset), QStringLiteral("1000 x 500"));
    EXPECT_EQ(preset->valueForKey(QStringLiteral("customOutputHeight")).toDouble(), 500.0);
}

// The observer watches the preset, while the changes are made on the settings and on the enums
// inside them. The preset must pass them on under its own derived keys, or bound views would show
// old values.
TEST(KXRenderPresetDisplay, BoundKeysAnnounceTheirDependencies)
{
    KXPresetLibrary lib;
    auto preset = lib.preset(true, kxExportConfiguration(KREnumCodec::proRes422(), KREnumOutputSize::fullHD()));
    auto settings = D::qtExportSettings(*preset);
    struct Observer : KPObject
    {
        QStringList heard;
        void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override
        {
            // One list serves the three keys, so it is cleared between steps. Otherwise a key
            // heard earlier could satisfy a later expectation.
            heard << keyPath;
        }
    };
    auto observer = std::make_shared<Observer>();
    for (const char* key : {"shortDescription", "hasCustomOutputSize", "customOutputWidth"})
        preset->addObserver(observer.get(), QString::fromLatin1(key));
    settings->codecEnum()->setSelectedElement(KREnumCodec::H264());
    EXPECT_TRUE(observer->heard.contains(QStringLiteral("shortDescription")));
    observer->heard.clear();
    settings->outputSizeEnum()->setSelectedElement(KREnumOutputSize::custom());
    EXPECT_TRUE(observer->heard.contains(QStringLiteral("hasCustomOutputSize")));
    observer->heard.clear();
    // The custom element was selected in the step before, so this size takes effect, and it
    // changes both the width and the text built from it.
    settings->setOutputSize(QSizeF(800, 600));
    EXPECT_TRUE(observer->heard.contains(QStringLiteral("customOutputWidth")));
    EXPECT_TRUE(observer->heard.contains(QStringLiteral("shortDescription")));
    // The preset was given a raw pointer, so the observer is taken off each key before its shared
    // pointer goes out of scope.
    for (const char* key : {"shortDescription", "hasCustomOutputSize", "customOutputWidth"})
        preset->removeObserver(observer.get(), QString::fromLatin1(key));
}

TEST(KXRenderPresetDisplay, OtherExportClassesAndMissingConfigurations)
{
    KXPresetLibrary lib;
    KRPreviewExportSettings preview;
    // The stored export settings belong to another class, so there are no live QuickTime settings
    // and the derived values fall back to an empty string, 0 and false. Asking for a copy still
    // yields QuickTime settings, which take over the output size of the stored ones.
    auto other = lib.preset(true, {{QStringLiteral("export"), preview.serializationDictionary()}});
    EXPECT_FALSE(D::qtExportSettings(*other));
    EXPECT_FALSE(other->renderingExportSettings());
    EXPECT_EQ(D::shortDescription(*other), QString());
    EXPECT_EQ(D::customOutputWidth(*other), 0.0);
    EXPECT_FALSE(D::hasCustomOutputSize(*other));
    ASSERT_TRUE(D::copyQTExportSettings(*other));
    EXPECT_EQ(D::copyQTExportSettings(*other)->outputSize(), preview.outputSize());

    // With nothing stored, the copy of the import settings is absent altogether, while the live
    // ones are an empty map. Callers have to test the first before using it.
    auto empty = lib.preset(true, {});
    EXPECT_FALSE(D::copyImportSettings(*empty));
    EXPECT_TRUE(D::importSettings(*empty).isEmpty());
    EXPECT_FALSE(D::qtExportSettings(*empty));
}
