/*
 * Exercises the choice of render presets and configurations, and the checks made before a render
 * job may start. The fixture fills a project with presets and enabled configurations; choosers
 * built on the shared selection controller list them, and the wizard's option step turns the
 * enabled ones into its output. Finishing is refused while an enabled configuration exceeds the
 * H.264 limit. Configurations hold copies of presets, so the two lists can change separately. The
 * choosers take their content when they are loaded or reloaded, so objects are inserted before
 * that, and the remembered row lives in the process-wide user defaults.
 */
#include "app/ingest/KXRenderJobCreationWizard.h"
#include "app/ingest/KXRenderPresetChoosers.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/media/KXRenderPresetDisplay.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes a project and selects it, since the choosers find their presets and configurations through
// the current project. The remembered row is removed because user defaults outlive a test and
// would otherwise decide which row the next chooser selects.
struct KXRenderChoosersFixture : ::testing::Test
{
    KXRenderChoosersFixture()
    {
        project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("Feature"));
        selection->setCurrentProject(project);
        KPUserDefaults::standardUserDefaults().removeObjectForKey(
            KXRenderConfigurationChooserViewController::lastSelectionIndexKey);
    }
    // Stores the serialised settings under "export", the same key that presets added through the
    // chooser use. The output size is set to custom so that any width and height can be given,
    // including ones just over the limit.
    KXRenderPresetRef preset(const QString& name, const KREnumElementRef& codec, const QSizeF& size)
    {
        KRQuicktimeExportSettings settings;
        settings.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(codec));
        settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(KREnumOutputSize::custom()));
        settings.setOutputSize(size);
        return XMManagedObjectContext::insertNewRenderPresetWithName(
            library.context.get(), name, {{QStringLiteral("export"), settings.serializationDictionary()}}, project);
    }
    KXRenderConfigurationRef configuration(const KXRenderPresetRef& chosen,
                                           const QString& folder = QStringLiteral("/tmp/out/"))
    {
        auto made =
            XMManagedObjectContext::insertNewRenderConfigurationWithPath(library.context.get(), folder, chosen, project);
        // Only enabled configurations reach the usable list and the wizard's output, so the tests
        // start with them on and switch off the ones they want to exclude.
        made->setEnabled(true);
        return made;
    }
    // No nib is loaded in a test, so awakeFromNib is called by hand. It has to come after the
    // configurations and the stored row are in place, because a new chooser restores its selection
    // from them.
    std::shared_ptr<KXRenderConfigurationChooserViewController> chooser()
    {
        auto made = std::make_shared<KXRenderConfigurationChooserViewController>(selection);
        made->awakeFromNib();
        return made;
    }
    QStringList listedNames(KXRenderPresetChooserViewController& presets) const
    {
        QStringList names;
        for (const QVariant& value : presets.presetArrayController()->arrangedObjects())
            names.append(kpObjectFromValue<KXRenderPreset>(value)->name());
        return names;
    }
    KXLibraryFixture library;
    std::shared_ptr<KXSelectionController> selection = std::make_shared<KXSelectionController>(library.context);
    KXFolderRef project;
};

// Both limits are inclusive and each is tested one pixel beyond: 2048 x 1152 passes, 2049 x 1152
// and 2048 x 1153 do not. ProRes at 4096 x 2160 passes, so the limit belongs to the codec and not
// to the size alone.
TEST_F(KXRenderChoosersFixture, H264IsLimitedTo2048By1152)
{
    struct Case
    {
        const char* what;
        KREnumElementRef codec;
        QSizeF size;
        bool passes;
    } cases[] = {
        {"ProRes at 4096 x 2160", KREnumCodec::proRes422(), {4096, 2160}, true},
        {"H.264 at 2048 x 1152", KREnumCodec::H264(), {2048, 1152}, true},
        {"H.264 at 2049 x 1152", KREnumCodec::H264(), {2049, 1152}, false},
        {"H.264 at 2048 x 1153", KREnumCodec::H264(), {2048, 1153}, false},
    };
    for (const Case& c : cases) {
        const auto made = configuration(preset(QStringLiteral("P"), c.codec, c.size));
        // A negative result means that all given configurations are supported. Otherwise it is the
        // position of the offending one, so the pair below, with the large one second, gives 1.
        EXPECT_EQ(KXRenderJobCreationWizard::indexOfUnsupportedConfiguration({made}) < 0, c.passes) << c.what;
    }
    const auto fine = configuration(preset(QStringLiteral("A"), KREnumCodec::proRes422(), {1920, 1080}));
    const auto large = configuration(preset(QStringLiteral("B"), KREnumCodec::H264(), {3840, 2160}));
    EXPECT_EQ(KXRenderJobCreationWizard::indexOfUnsupportedConfiguration({fine, large}), 1);
}

// Follows one oversized configuration through the wizard: it is listed and enabled like the other,
// and only the attempt to finish raises the alert.
TEST_F(KXRenderChoosersFixture, OversizedH264AlertsOnceAndDoesNotFinish)
{
    const auto fine = configuration(preset(QStringLiteral("A"), KREnumCodec::proRes422(), {1920, 1080}));
    const auto large = configuration(preset(QStringLiteral("B"), KREnumCodec::H264(), {2049, 1152}));
    auto wizard = std::make_shared<KXRenderJobCreationWizard>(selection);
    ASSERT_TRUE(wizard->prepareWizard());
    const auto step = wizard->renderJobOptionsWizardStep();
    EXPECT_EQ(step->finishButtonTitle(), QStringLiteral("Start Render Job"));
    EXPECT_EQ(step->output().value(KXRenderJobOptionsWizardStep::renderConfigurationsKey).toList().size(), 2);
    EXPECT_EQ(step->output().value(KXRenderJobOptionsWizardStep::shouldOverwriteKey), QVariant(false));
    auto scripted = std::make_unique<KPScriptedPresenter>();
    // The installed presenter is owned elsewhere from the next line on. This pointer is good for
    // reading calls until the presenter is replaced by nullptr further down.
    KPScriptedPresenter* presenter = scripted.get();
    KPPresenter::install(std::move(scripted));
    presenter->answerAlert(QStringLiteral("Unsupported Transcoding Configuration"), KPAlertFirstButtonReturn);
    EXPECT_FALSE(wizard->wizardShouldFinish(*wizard->wizardPanelController()));
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    ASSERT_EQ(presenter->calls().size(), 1);
    EXPECT_EQ(presenter->calls().first().alert.informativeText,
              QStringLiteral("H.264 transcoding is limited to 2k (2048 x 1152)\nIf you want to transcode to higher "
                             "resolutions, please use one of the ProRes codecs instead."));
    // Unticked, the oversized one no longer counts.
    step->configurationViewController()->setConfigurationEnabled(large, false);
    EXPECT_TRUE(wizard->wizardShouldFinish(*wizard->wizardPanelController()));
    // Still the single call from the first attempt, so the second one finished without asking.
    EXPECT_EQ(presenter->calls().size(), 1);
    KPPresenter::install(nullptr);
    // With the last configuration switched off the step has nothing to render, so it blocks the
    // way forward and gives an empty output instead of an empty list of configurations.
    step->configurationViewController()->setConfigurationEnabled(fine, false);
    EXPECT_FALSE(step->canProceedToNextStep());
    EXPECT_TRUE(step->output().isEmpty());
}

// A new preset takes the first free name: "Untitled" in an empty project, then "Untitled 2" once
// "Untitled" and "Untitled 1" are both taken.
TEST_F(KXRenderChoosersFixture, NewPresetsAreUniqueUntitledProRes422AtFullHD)
{
    KXRenderPresetChooserViewController presets(selection);
    presets.reloadPresets();
    presets.addRenderPreset();
    EXPECT_EQ(listedNames(presets), QStringList{QStringLiteral("Untitled")});
    preset(QStringLiteral("Untitled 1"), KREnumCodec::proRes422(), {1920, 1080});
    // The preset above was inserted without going through this controller, so the list has to be
    // read again before it can be expected to show it.
    presets.reloadPresets();
    presets.addRenderPreset();
    EXPECT_EQ(listedNames(presets).last(), QStringLiteral("Untitled 2"));
    // Adding also selects the new row, which is how the test gets hold of the new preset.
    const auto added = kpObjectFromValue<KXRenderPreset>(presets.presetArrayController()->selectedObjects().value(0));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->configuration().keys(), QStringList{QStringLiteral("export")});
    const auto settings = KXRenderPresetDisplay::qtExportSettings(*added);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->codecEnum()->selectedElement(), KREnumCodec::proRes422());
    EXPECT_EQ(settings->outputSize(), QSizeF(1920, 1080));

    // One row can be dragged, two cannot.
    KPPasteboard pasteboard;
    EXPECT_FALSE(presets.tableViewWriteRowsWithIndexesToPasteboard({0, 1}, pasteboard));
    EXPECT_TRUE(presets.tableViewWriteRowsWithIndexesToPasteboard({0}, pasteboard));
    EXPECT_TRUE(pasteboard.types().contains(KXRenderPresetDragType));
}

// Choosing a preset gives the configuration its own copy, so later changes to the project's list
// cannot alter a job that is already set up. The pop-up still has to recognise which listed preset
// the copy came from.
TEST_F(KXRenderChoosersFixture, ConfigurationsKeepTheirOwnCopiesAndThePopUpShowsTwoLiners)
{
    const auto chosen = preset(QStringLiteral("Dailies"), KREnumCodec::proRes422(), {1920, 1080});
    const auto other = preset(QStringLiteral("Web"), KREnumCodec::H264(), {1280, 720});
    auto made = chooser();
    made->addRenderConfigurationWithPath(QStringLiteral("/tmp/renders"));
    const auto added =
        kpObjectFromValue<KXRenderConfiguration>(made->configurationArrayController()->selectedObjects().value(0));
    ASSERT_TRUE(added);
    EXPECT_TRUE(made->enabledExportConfigurations().isEmpty()); // no preset yet
    int selected = 0;
    QList<KXRenderPresetMenuItem> items = made->presetMenuForConfiguration(added, &selected);
    ASSERT_EQ(items.size(), 2);
    // Without a preset the menu has no row to mark, which is reported as -1 and not as row 0.
    EXPECT_EQ(selected, -1);
    const KPAttributedString& title = items.first().attributedTitle;
    EXPECT_EQ(title.string(),
              QStringLiteral(" \n\tDailies\n\t") + KXRenderPresetDisplay::shortDescription(*chosen) + QStringLiteral("\n "));
    // The text starts with a space, a line break and a tab, so the name begins at index 3 and
    // index 4 lies inside it. Counted from the end, the last two characters are a line break and a
    // space, so length minus 4 falls within the description line.
    const KPTextAttributes name = title.attributesAt(4);
    ASSERT_TRUE(name.font);
    EXPECT_TRUE(name.font->bold);
    EXPECT_EQ(name.font->size, 15);
    EXPECT_EQ(title.attributesAt(title.length() - 4).font->size, 12);
    ASSERT_TRUE(title.attributesAt(0).paragraphStyle);
    EXPECT_EQ(title.attributesAt(0).paragraphStyle->tabStops, QList<double>{8.0});
    EXPECT_EQ(items.first().representedObject.value(QStringLiteral("preset")), kpObjectValue(chosen));

    made->choosePresetFromMenu(items.first().representedObject);
    ASSERT_TRUE(added->renderPreset());
    EXPECT_NE(added->renderPreset(), chosen);
    // The copy belongs to no project. That keeps it out of the project's preset list and lets it
    // survive when the listed preset is deleted.
    EXPECT_FALSE(added->renderPreset()->project());
    EXPECT_EQ(made->enabledExportConfigurations(), QList<KXRenderConfigurationRef>{added});
    made->presetMenuForConfiguration(added, &selected);
    // The copy is a different object from the listed preset, yet the menu marks row 0, so the
    // match cannot rest on object identity.
    EXPECT_EQ(selected, 0);

    // Deleting the listed preset leaves the configuration's copy.
    KXRenderPresetChooserViewController presets(selection);
    presets.reloadPresets();
    presets.presetArrayController()->setSelectionIndexes({0});
    presets.deleteRenderPreset();
    EXPECT_EQ(listedNames(presets), QStringList{QStringLiteral("Web")});
    ASSERT_TRUE(added->renderPreset());
    EXPECT_EQ(added->renderPreset()->name(), QStringLiteral("Dailies"));
    (void)other;
}

// A configuration is usable while it is enabled and the volume of its destination is online. The
// one without a volume depends on its tick alone.
TEST_F(KXRenderChoosersFixture, UsableListFollowsEnabledAndVolumes)
{
    const auto dailies = preset(QStringLiteral("Dailies"), KREnumCodec::proRes422(), {1920, 1080});
    const auto first = configuration(dailies, QStringLiteral("/tmp/a/"));
    const auto second = configuration(dailies, QStringLiteral("/tmp/b/"));
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setMountPath(QStringLiteral("/media/SHUTTLE"));
    second->destinationPath()->setVolumeInfo(volume);
    auto made = chooser();
    EXPECT_EQ(made->enabledExportConfigurations(), (QList<KXRenderConfigurationRef>{first, second}));
    made->setConfigurationEnabled(first, false);
    EXPECT_EQ(made->enabledExportConfigurations(), QList<KXRenderConfigurationRef>{second});
    volume->setIsOffline(true);
    // The chooser goes over its list again on this notification, so the test posts it after each
    // change of the offline flag.
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification, nullptr);
    EXPECT_TRUE(made->enabledExportConfigurations().isEmpty());
    volume->setIsOffline(false);
    KPNotificationCenter::defaultCenter().post(KXMountedVolumesChangedNotification, nullptr);
    // Only the second one returns. The first was switched off by hand, and a volume coming back
    // does not switch it on again.
    EXPECT_EQ(made->enabledExportConfigurations(), QList<KXRenderConfigurationRef>{second});
}

// With three configurations the valid rows are 0 to 2. A stored 2 is restored, while 5, 3 and -1
// fall back to row 0.
TEST_F(KXRenderChoosersFixture, RememberedSelectionAndRemoval)
{
    const auto dailies = preset(QStringLiteral("Dailies"), KREnumCodec::proRes422(), {1920, 1080});
    for (int i = 0; i < 3; ++i)
        configuration(dailies, QStringLiteral("/tmp/%1/").arg(i));
    library.context->processPendingChanges();
    for (const auto& [stored, expected] : {std::pair{5, 0}, std::pair{2, 2}, std::pair{3, 0}, std::pair{-1, 0}}) {
        KPUserDefaults::standardUserDefaults().setInteger(stored,
                                                          KXRenderConfigurationChooserViewController::lastSelectionIndexKey);
        // A new chooser is built for each stored value because the row is read when the chooser
        // loads.
        EXPECT_EQ(chooser()->configurationArrayController()->selectionIndex(), expected) << stored;
    }
    auto made = chooser();
    made->selectRow(0);
    made->removeRenderConfiguration();
    EXPECT_EQ(made->configurationArrayController()->arrangedObjects().size(), 2);
    // The next configuration moves up into row 0 and becomes the selected one, so removal can be
    // repeated without selecting again, as the two calls below do until the list is empty.
    EXPECT_EQ(made->configurationArrayController()->selectionIndex(), 0);
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().integerForKey(
                  KXRenderConfigurationChooserViewController::lastSelectionIndexKey),
              0);
    made->removeRenderConfiguration();
    made->removeRenderConfiguration();
    EXPECT_TRUE(made->configurationArrayController()->arrangedObjects().isEmpty());
    EXPECT_FALSE(made->selectionIsNotEmpty());
    made->removeRenderConfiguration(); // nothing selected: nothing happens
}

// The export tab is there in each case, and raw tabs are added for the formats of the clips. The
// devices come as an unordered set, so the controller itself has to fix the tab order: export,
// arriRaw, r3d. The ALEXA identifier shares its "arri" part with ARRIRAW but must not bring up
// that tab.
TEST(KXRenderPresetDetail, RawTabsOfTheClipsFormatsOnly)
{
    struct Case
    {
        const char* what;
        QSet<QString> devices;
        QStringList tabs;
    } cases[] = {
        {"ALEXA only", {QStringLiteral("com.korvane.importPlugin.arri.alexa")}, {QStringLiteral("export")}},
        {"RED", {QStringLiteral("com.korvane.importPlugin.r3d")}, {QStringLiteral("export"), QStringLiteral("r3d")}},
        {"ARRIRAW and RED",
         {QStringLiteral("com.korvane.importPlugin.arri.arriraw"), QStringLiteral("com.korvane.importPlugin.r3d")},
         {QStringLiteral("export"), QStringLiteral("arriRaw"), QStringLiteral("r3d")}},
    };
    for (const Case& c : cases) {
        auto detail = std::make_shared<KXRenderPresetDetailViewController>();
        // Asking for the view comes first, so that the view exists before its tabs are set and
        // read.
        ASSERT_TRUE(detail->view());
        detail->setClipInputDeviceIdentifiers(std::make_shared<const QSet<QString>>(c.devices));
        EXPECT_EQ(detail->tabIdentifiers(), c.tabs) << c.what;
        // Removed tabs stay removed; a stale identifier is ignored.
        detail->setClipInputDeviceIdentifiers(
            std::make_shared<const QSet<QString>>(QSet<QString>{QStringLiteral("com.korvane.importPlugin.r3d")}));
        detail->hideTabWithIdentifier(QStringLiteral("dng"));
        EXPECT_FALSE(detail->tabIdentifiers().contains(QStringLiteral("arriRaw"))) << c.what;
    }
}

} // namespace
