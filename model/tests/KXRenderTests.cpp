/*
 * Tests who owns what among render presets, configurations, jobs and tasks. A configuration gets a
 * private copy of the preset it is made from, and a task gets copies of its configurations, so the
 * originals keep their links to the project while the copies have none. The two ownership tests
 * build from a project folder down to the configuration or task and end with a save, which must
 * accept the resulting links. A further test checks that a released preset no longer observes its
 * settings objects.
 */
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {
// Stands in for a live settings object of the rendering layer.
class KXRenderTestsSettings : public KPObject, public KUTransactionObservable
{
public:
    QSet<QString> transactionObservableKeyPaths() const override { return {QStringLiteral("quality")}; }
    // Counts the observers at this object's mediator, which shows from outside whether a preset
    // still listens. The cast is needed because the method is const and the mediator is asked for
    // with a non-const pointer.
    size_t registrations() const
    {
        auto mediator = KUTransactionObservableMediation::transactionMediator(const_cast<KXRenderTestsSettings*>(this));
        return mediator->observers().size();
    }
};

// A named folder with its project info, and a real directory for the rendered files. That
// directory lies inside the fixture's folder and is removed with it, so the library must outlive
// the use of this object.
struct KXRenderTestsProject
{
    explicit KXRenderTestsProject(KXLibraryFixture& library)
    {
        folder = library.insert<KXFolder>(QStringLiteral("Folder"));
        folder->setName(QStringLiteral("Feature"));
        info = library.insert<KXProjectInfo>(QStringLiteral("ProjectInfo"));
        folder->setProjectInfo(info);
        renders = QDir(library.folder).filePath(QStringLiteral("Renders"));
        QDir().mkpath(renders);
    }
    KXFolderRef folder;
    KXProjectInfoRef info;
    QString renders;
};
} // namespace

TEST(KXRenderPresets, ReleasingEndsTheSettingsObservations)
{
    // The settings are made outside the block so that they outlive the preset and the library.
    // Their observer counts can then still be read after both are gone.
    auto exportSettings = std::make_shared<KXRenderTestsSettings>();
    auto importA = std::make_shared<KXRenderTestsSettings>();
    auto importB = std::make_shared<KXRenderTestsSettings>();
    {
        KXLibraryFixture library;
        KXRenderPresetRef preset = insertNewRenderPresetWithName(library.context.get(), QStringLiteral("ProRes"), {}, nullptr);
        // The preset is registered once with each of the three settings objects. The names used
        // for the imports are the same as their keys in the map handed to the preset below.
        KUTransactionObservableMediation::addTransactionObserver(exportSettings.get(), preset.get(), QStringLiteral("exportSettings"));
        KUTransactionObservableMediation::addTransactionObserver(importA.get(), preset.get(), QStringLiteral("KXImportA"));
        KUTransactionObservableMediation::addTransactionObserver(importB.get(), preset.get(), QStringLiteral("KXImportB"));
        preset->setRenderingExportSettings(exportSettings);
        preset->setRenderingImportSettings({{QStringLiteral("KXImportA"), importA}, {QStringLiteral("KXImportB"), importB}});
        // One observer at each of the three objects makes 3.
        ASSERT_EQ(exportSettings->registrations() + importA->registrations() + importB->registrations(), 3u);
        // Turning into a fault leaves them alone.
        ASSERT_TRUE(library.context->save());
        library.context->refreshObject(preset, false);
        EXPECT_EQ(exportSettings->registrations() + importA->registrations() + importB->registrations(), 3u);
        // A preset whose settings were never opened goes without removals.
        insertNewRenderPresetWithName(library.context.get(), QStringLiteral("Plain"), {}, nullptr);
    }
    // At the end of the block the preset reference goes first, then the library with its context.
    // The preset's end must have removed its own observers, since the settings are still alive.
    EXPECT_EQ(exportSettings->registrations(), 0u);
    EXPECT_EQ(importA->registrations(), 0u);
    EXPECT_EQ(importB->registrations(), 0u);
}

TEST(KXRenderPresets, ConfigurationsOwnAPrivatePreset)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXRenderTestsProject project(library);
    // The value is a map within a map, so the comparison further down also covers the inner level
    // of the copied settings.
    const QVariantMap settings{{QStringLiteral("export"), QVariantMap{{QStringLiteral("codec"), QStringLiteral("prores")}}}};
    KXRenderPresetRef preset = insertNewRenderPresetWithName(c, QStringLiteral("ProRes"), settings, project.folder);
    EXPECT_EQ(preset->project(), project.info);
    KXRenderConfigurationRef configuration = insertNewRenderConfigurationWithPath(c, project.renders, preset, project.folder);
    ASSERT_TRUE(configuration && configuration->renderPreset() && configuration->destinationPath());
    // The configuration holds a different preset object with equal settings and no project. This
    // is why the project's preset list below still has just the one inserted above.
    EXPECT_NE(configuration->renderPreset(), preset);
    EXPECT_FALSE(configuration->renderPreset()->project());
    EXPECT_EQ(configuration->renderPreset()->configuration(), settings);
    EXPECT_EQ(configuration->project(), project.info);
    // A new destination has the path but no ingest project; that link has to be set separately, as
    // the next test does.
    EXPECT_FALSE(configuration->destinationPath()->ingestProjectInfo());
    EXPECT_EQ(configuration->destinationPath()->absolutePath(), project.renders);
    EXPECT_EQ(project.info->renderPresets(), QList<KXRenderPresetRef>{preset});
    EXPECT_TRUE(c->save());
}

TEST(KXRenderPresets, RenderTasksHoldCopiesOfTheirConfigurations)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    KXRenderTestsProject project(library);
    KXRenderPresetRef preset = insertNewRenderPresetWithName(c, QStringLiteral("DNx"), {}, project.folder);
    KXRenderConfigurationRef early = insertNewRenderConfigurationWithPath(c, project.renders, preset, project.folder);
    KXRenderConfigurationRef late = insertNewRenderConfigurationWithPath(c, project.renders, preset, project.folder);
    // Moves one configuration an hour back. The job is then given the later one first, so the
    // sorted list shows that the creation date decides and not the order of the arguments.
    early->setCreationDate(QDateTime::currentDateTimeUtc().addSecs(-3600));
    // Both configurations offload and ingest into the project (as the application sets them up).
    for (const KXRenderConfigurationRef& configuration : {early, late}) {
        // These are the links that the copies must drop further down and the originals must keep.
        configuration->destinationPath()->setIngestProjectInfo(project.info);
        configuration->destinationPath()->setOffloadProjectInfo(project.info);
        configuration->renderPreset()->setProject(project.info);
    }
    KXRenderJobRef job = insertNewRenderJobWithSourceFolder(c, project.folder, {late, early});
    EXPECT_EQ(job->name(), QStringLiteral("Feature"));
    EXPECT_EQ(job->sortedRenderConfigurations(), (QList<KXRenderConfigurationRef>{early, late}));

    // Only this resource has a path. The task takes its name from the last part of it:
    // /Day1/A001C001.mov gives A001C001.mov.
    auto a = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    a->setRelativePath(QStringLiteral("/Day1/A001C001.mov"));
    auto b = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    // One resource and the version are passed twice on purpose. The task keeps each once, in the
    // order of first appearance, so a, b, a becomes a, b.
    KXRenderTaskRef task = insertNewRenderTaskWithVideoResources(c, {a, b, a}, {version, version}, {early, late});
    EXPECT_EQ(task->name(), QStringLiteral("A001C001.mov"));
    EXPECT_EQ(task->sourceResources(), (QList<KXVideoResourceRef>{a, b}));
    EXPECT_EQ(task->sourceVersions(), QList<KXVideoVersionRef>{version});
    const QList<KXRenderConfigurationRef> copies = task->renderConfigurations();
    ASSERT_EQ(copies.size(), 2);
    for (const KXRenderConfigurationRef& copy : copies) {
        EXPECT_NE(copy, early);
        EXPECT_NE(copy, late);
        EXPECT_FALSE(copy->project());
        // The copy belongs to the task alone. Were it still linked to the job, the job would list
        // it next to the originals.
        EXPECT_TRUE(copy->usedInRenderJobs().isEmpty());
        EXPECT_EQ(copy->usedInRenderTasks(), QList<KXRenderTaskRef>{task});
        ASSERT_TRUE(copy->renderPreset() && copy->destinationPath());
        EXPECT_FALSE(copy->renderPreset()->project());
        EXPECT_FALSE(copy->destinationPath()->ingestProjectInfo());
        EXPECT_FALSE(copy->destinationPath()->offloadProjectInfo());
        // The copy loses the project links of its destination but not the path, which the task
        // still needs.
        EXPECT_EQ(copy->destinationPath()->absolutePath(), project.renders);
    }
    // The originals keep their links.
    for (const KXRenderConfigurationRef& original : {early, late}) {
        EXPECT_EQ(original->project(), project.info);
        EXPECT_EQ(original->usedInRenderJobs(), QList<KXRenderJobRef>{job});
        EXPECT_EQ(original->renderPreset()->project(), project.info);
        EXPECT_EQ(original->destinationPath()->ingestProjectInfo(), project.info);
        // The preset's inverse link still names just the original, so the copied configuration has
        // a preset of its own and did not take this one over.
        EXPECT_EQ(original->renderPreset()->usedInRenderConfiguration(), QList<KXRenderConfigurationRef>{original});
    }
    // Four configurations exist by now, two originals and two copies. The project and the job must
    // still count only the originals.
    EXPECT_EQ(project.info->renderConfigurations().size(), 2);
    EXPECT_EQ(job->renderConfigurations().size(), 2);
    // With no resources there is nothing to take a name from: the name stays null, and the save
    // below has to accept this empty task too.
    EXPECT_TRUE(insertNewRenderTaskWithVideoResources(c, {}, {}, {})->name().isNull());
    KPError error;
    EXPECT_TRUE(c->save(&error)) << error.description().toStdString();
}
