/*
 * Checks what the Xandorack model configurator puts into a project, both when the project is new
 * and when a migration has to give older projects their default presets again. Each test opens a
 * library fixture, inserts projects into its context, runs the configurator, saves, and reads the
 * result back through the project's children, project info and presets. The helpers in front hold
 * the preset and Editorial expectations that both tests share. The migration reaches the
 * configurator through a static hook, which has to be set before the migration runs and cleared
 * before the local configurator goes away.
 */
#include "app/shell/KXXandorackModelConfigurator.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXSmartFolderInfo.h"
#include "model/migrations/KXPostMigrations85To87.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPAttributedString.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "platform/core/KPPropertyList.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Keeps the order of renderPresets(), so a comparison with this list also catches a wrong order, a
// duplicate or an extra preset.
QStringList kxPresetNames(const KXFolderRef& project)
{
    QStringList names;
    for (const KXRenderPresetRef& preset : project->projectInfo()->renderPresets())
        names.append(preset->name());
    return names;
}

// Gives the first preset of that name from the project's own list, or null when there is none.
KXRenderPresetRef kxPresetNamed(const KXFolderRef& project, const QString& name)
{
    for (const KXRenderPresetRef& preset : project->projectInfo()->renderPresets())
        if (preset->name() == name)
            return preset;
    return nullptr;
}

// The Editorial configuration: enabled, its own copy of the preset, the exports folder on disk.
void kxExpectEditorialConfiguration(const KXFolderRef& project)
{
    const QList<KXRenderConfigurationRef> configurations = project->projectInfo()->renderConfigurations();
    // An ASSERT leaves only this helper: front() is not reached on an empty list, while the
    // calling test goes on.
    ASSERT_EQ(configurations.size(), 1);
    const KXRenderConfigurationRef configuration = configurations.front();
    EXPECT_EQ(configuration->enabled(), std::optional<bool>(true));
    ASSERT_NE(configuration->renderPreset(), nullptr);
    EXPECT_EQ(configuration->renderPreset()->name(), QStringLiteral("Editorial"));
    // This compares object identity. The name is the same as that of the listed preset, but the
    // configuration has to hold a different object.
    EXPECT_NE(configuration->renderPreset(), kxPresetNamed(project, QStringLiteral("Editorial")));
    ASSERT_NE(configuration->destinationPath(), nullptr);
    EXPECT_EQ(configuration->destinationPath()->absolutePath().toStdString(),
              KXXandorackModelConfigurator::exportsFolder().toStdString());
    EXPECT_TRUE(QFileInfo(KXXandorackModelConfigurator::exportsFolder()).isDir());
}

} // namespace

TEST(KXXandorackModelConfigurator, ANewProjectGetsItsFoldersDestinationsAndPresets)
{
    // The program declares the configurator for the model's role.
    QFile plist(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../program/XandorackInfo.plist"));
    ASSERT_TRUE(plist.open(QIODevice::ReadOnly));
    // A plist without extension info becomes an empty map here, so it shows up as a failed class
    // name comparison below instead of the reading of an empty optional.
    const QVariantMap info =
        KUExtensionRegistry::extensionInfoFromInfoDictionary(kpPropertyListFromData(plist.readAll()).toMap())
            .value_or(QVariantMap());
    EXPECT_EQ(info.value(KXModelConfiguratorRole).toMap().value(KUExtensionClassNameKey).toString(),
              QStringLiteral("KXXandorackModelConfigurator"));

    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature"));
    KXXandorackModelConfigurator configurator;
    configurator.configureNewProject(project);
    // This call alone brings both the presets and the Editorial configuration, as the migration
    // test shows by calling nothing else on its projects.
    configurator.insertDefaultRenderingPresetsIntoProject(project);
    ASSERT_TRUE(context->save());

    QList<KXFolderRef> smart;
    for (const KXFolderRef& child : project->children())
        if (child->folderType() == KXFolderTypeSmartFolder)
            smart.append(child);
    // The order is taken from sortIndex, so the expectations don't depend on the order in which
    // children() returns the folders.
    std::sort(smart.begin(), smart.end(),
              [](const KXFolderRef& a, const KXFolderRef& b) { return a->sortIndex() < b->sortIndex(); });
    const std::pair<QString, QString> expectedSmart[] = {
        {QStringLiteral("Versions without Backup"), QStringLiteral("videoClip.resources.@count < 2")},
        {QStringLiteral("★★★★★"), QStringLiteral("videoClip.userInfo.rating = 5")},
        {QStringLiteral("Registered today"),
         QStringLiteral("videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\"")},
        {QStringLiteral("Flagged"), QStringLiteral("owner.userInfo.flag == 1")},
    };
    // Has to be an ASSERT, because the loop below indexes four entries.
    ASSERT_EQ(smart.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(smart[i]->name(), expectedSmart[i].first);
        // Predicates are compared as plain text, so spacing and the choice between = and == count.
        EXPECT_EQ(smart[i]->smartFolderInfo()->predicateString(), expectedSmart[i].second);
    }

    const QString desktop = KXXandorackModelConfigurator::desktopFolder();
    const QString movies = KXXandorackModelConfigurator::moviesFolder();
    ASSERT_TRUE(desktop.startsWith(QDir::homePath()));
    // A destination carries two forms of the same folder: the path template with its tokens, and
    // the text for display. For a folder /home/u/Movies the second one reads "/home/u/Movies
    // (Preserving Folder Structure)", with three spaces.
    const auto expectPath = [](const KXDestinationPathRef& path, const QString& folder) {
        EXPECT_EQ(path->relativePath(), folder + "/$sourceFolderName%u%$/$sourceFolderStructure$/");
        EXPECT_EQ(path->attributedRelativePath().value<KPAttributedString>().string(),
                  folder + "   (Preserving Folder Structure)");
    };
    const QList<KXDestinationPathRef> offload = project->projectInfo()->offloadDestinationPaths();
    ASSERT_EQ(offload.size(), 2);
    expectPath(offload[0], desktop);
    expectPath(offload[1], movies);
    const QList<KXDestinationPathRef> ingest = project->projectInfo()->ingestDestinationPaths();
    ASSERT_EQ(ingest.size(), 1);
    expectPath(ingest[0], movies);

    EXPECT_EQ(kxPresetNames(project), (QStringList{"Post", "Editorial", "Proxy", "TV", "720p", "Mobile"}));
    const std::pair<const char*, const char*> comments[] = {
        {"Post", ""},
        {"Editorial", "Optimized for editorial in e.g. Final Cut Pro"},
        {"Proxy", "Editorial format optimized for fast export and small file size"},
        {"TV", "Optimized for playback on HD capable TVs"},
        {"720p", "Optimized for playback on tablets like the iPad"},
        {"Mobile", "Optimized for playback on smart phones"},
    };
    for (const auto& [name, comment] : comments)
        EXPECT_EQ(kxPresetNamed(project, QString::fromUtf8(name))->comment(), QString::fromUtf8(comment)) << name;
    // The Post preset's decode modes reach its stored configuration.
    const KXRenderPresetRef post = kxPresetNamed(project, QStringLiteral("Post"));
    // Reads the configuration afresh at each call. A missing level gives an empty map and finally
    // 0, so it can be polled before the value has been stored.
    const auto stored = [&post](const char* settings) {
        return post->configuration()
            .value(QStringLiteral("import"))
            .toMap()
            .value(QString::fromLatin1(settings))
            .toMap()
            .value(QStringLiteral("videoDecodeMode"))
            .toLongLong();
    };
    QDeadlineTimer deadline(5000);
    // The value may need passes of the event loop to arrive. Running out of the five seconds is no
    // failure in itself; the expectations below report it.
    while (stored("KRR3DImportSettings") != 1145459280 && !deadline.hasExpired())
        QApplication::processEvents();
    EXPECT_EQ(stored("KRArriRawImportSettings"), 1);
    EXPECT_EQ(stored("KRR3DImportSettings"), 1145459280);
    EXPECT_EQ(KRR3DImportSettings::kDecodeModeFullPremium, 1145459280u);
    kxExpectEditorialConfiguration(project);
}

TEST(KXXandorackModelConfigurator, TheRenderPresetMigrationRestoresTheDefaults)
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    KXXandorackModelConfigurator configurator;
    QList<KXFolderRef> projects;
    for (const char* name : {"Feature", "Commercial"}) {
        projects.append(XMManagedObjectContext::insertNewProjectWithName(context, QString::fromLatin1(name)));
        configurator.insertDefaultRenderingPresetsIntoProject(projects.back());
    }
    // A preset of the user's own in the first project only. The final list has no "Mine", so the
    // migration has to replace the presets and not just add to them.
    XMManagedObjectContext::insertNewRenderPresetWithName(context, QStringLiteral("Mine"), {}, projects[0]);
    ASSERT_TRUE(context->save());
    // The tests' bundle declares the recording configurator for the role; it hands on to ours.
    KXTestConfigurator::insertPresets = [&configurator](const KXFolderRef& project) {
        configurator.insertDefaultRenderingPresetsIntoProject(project);
    };
    KDAddProcessingInfoPostMigration().migrateRenderPresetsWithContext(*context);
    // The hook is static and its lambda refers to the local configurator, so it must not stay set
    // after this test.
    KXTestConfigurator::insertPresets = nullptr;
    ASSERT_TRUE(context->save());
    for (const KXFolderRef& project : projects) {
        SCOPED_TRACE(project->name().toStdString());
        EXPECT_EQ(kxPresetNames(project), (QStringList{"Post", "Editorial", "Proxy", "TV", "720p", "Mobile"}));
        // Each project already had an Editorial configuration from the set-up. Finding exactly one
        // again shows that the migration leaves no second one behind.
        kxExpectEditorialConfiguration(project);
    }
}
