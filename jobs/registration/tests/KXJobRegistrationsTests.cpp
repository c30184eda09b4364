/*
 * Runs the operations that register archive, restore, verify, render, relink and checksum jobs,
 * and checks what they store or refuse. Two tables drive the tests: a row builds an operation from
 * object IDs, from providers or from both, the chain runs it, and common checks then look at the
 * operation, the log and the stored job. The fixture's provider answers in place of earlier
 * operations and counts how often it is asked, which shows whether values given directly take
 * precedence. The library is shared between tests, so the checks compare with earlier counts or
 * use unique names instead of expecting an empty library.
 */
#include "jobs/registration/KXRegisterArchiveJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterRenderJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterVerifyJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterChecksumJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterRelinkJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterRestoreJobsAndTasksOperation.h"
#include "jobs/registration/tests/KXJobObjectsTestSupport.h"
#include "jobs/registration/tests/KXRegistrationTestSupport.h"
#include "model/KXActivityJob.h"
#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXModelErrors.h"
#include "model/KXProjectInfo.h"
#include "model/KXRelinkTask.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTapeSet.h"
#include "model/KXVerifyJob.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"

#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDir>
#include <QProcess>
#include <QUuid>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers every kind of value the registrations ask a provider for, and counts the questions.
class KXJobRegistrationsProvider : public KUOperation,
                                   public KXVideoResourceProvider,
                                   public KXVideoVersionProvider,
                                   public KXTapeSetProvider,
                                   public KXRenderConfigurationProvider,
                                   public KXMediaBinProvider
{
public:
    // Set from outside: provider() fills them from the whole fixture, and a test can then shorten
    // or empty single lists.
    KXObjectIDList resources, versions, tapeSets, configurations;
    KPManagedObjectID bin;
    // Mutable because the getters are const, and atomic so that the count is right whichever
    // thread asks.
    mutable std::atomic<int> asked{0};
    // The comma operator raises the count first and then yields the list on its right.
    KXObjectIDList videoResourceIDs() const override { return ++asked, resources; }
    // Both version getters answer from the same list and raise the same counter, so it does not
    // matter to a test which of them a registration uses.
    KXObjectIDList versionIDs() const override { return ++asked, versions; }
    KXObjectIDList videoVersionIDs() const override { return ++asked, versions; }
    KXObjectIDList tapeSetIDs() const override { return ++asked, tapeSets; }
    KXObjectIDList renderConfigurationIDs() const override { return ++asked, configurations; }
    KPManagedObjectID mediaBinID() const override { return ++asked, bin; }
};

// The objects of the fixture in the tests' shared library, and the project's media bins "Day 1"
// and an unnamed one.
class KXJobRegistrationsTest : public ::testing::Test, protected KXJobObjectsFixture
{
protected:
    void SetUp() override
    {
        KDManagedObjectContext* c = main.get();
        // The library outlives a single test, so a new UUID in the project name and in the search
        // folder keeps the objects of the tests apart.
        const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_TRUE(make(c, KXRegistrationTestModelManager::libraryFolder(), "Feature " + unique));
        day = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, "Day 1");
        // Inserted with a name and then given a null one, to see what a job that takes its name
        // from this bin ends up with.
        unnamed = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, "unnamed");
        unnamed->setName(QString());
        ASSERT_TRUE(c->save());
        // The registrations are given the ID of the project info object, not that of the project
        // folder.
        info = project->projectInfo()->objectID();
        // Just a path is composed here. Neither the folder nor the files in it are created, and
        // the relink registrations below are expected to accept that.
        found = QDir(KXRegistrationTestModelManager::libraryFolder()).filePath("found-" + unique);
        // One path for each of the three resources, as the relink registration wants as many paths
        // as resources.
        paths = QStringList{found + "/one.mov", found + "/two.mov", found + "/three.mov"};
    }

    // Gives a new provider on each call, filled with three resources, three versions, two tape
    // sets, two configurations and the bin "Day 1". A test that wants other answers changes the
    // lists before handing the provider over.
    std::shared_ptr<KXJobRegistrationsProvider> provider()
    {
        auto p = std::make_shared<KXJobRegistrationsProvider>();
        p->resources = kxJobObjectIDs(resources);
        p->versions = kxJobObjectIDs(versions);
        p->tapeSets = kxJobObjectIDs(tapeSets);
        p->configurations = kxJobObjectIDs(configurations);
        p->bin = day->mediaBinInfo()->objectID();
        chain.append(p); // the registrations hold providers weakly: the chain keeps them
        return p;
    }
    // The rows of the jobs, tasks and render configurations in the library file, counted by the
    // sqlite3 program.
    std::string storedRows()
    {
        // A separate process reads the library file itself, so objects that exist only in a
        // context and were not saved do not count.
        QProcess sqlite;
        sqlite.start("sqlite3", {"-readonly", QDir(KXRegistrationTestModelManager::libraryFolder()).filePath("Library.kxdb"),
                                 "SELECT (SELECT COUNT(*) FROM ZACTIVITYJOB), (SELECT COUNT(*) FROM ZACTIVITYTASK), "
                                 "(SELECT COUNT(*) FROM ZRENDERCONFIGURATION), (SELECT COUNT(*) FROM ZDESTINATIONPATH);"});
        if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0)
            return "sqlite3 failed";
        // By default sqlite3 prints the four counts on one line with bars between them, such as
        // 5|12|4|9. The text is only compared with an earlier one and not taken apart.
        return sqlite.readAllStandardOutput().trimmed().toStdString();
    }

    KDManagedObjectContextRef main = KXRegistrationTestModelManager::mainContext();
    KXFolderRef day, unnamed;
    KPManagedObjectID info;
    QString found;
    QStringList paths;
    QList<KPOperationRef> chain;
};

} // namespace

// The rows cover inputs given as ID lists, inputs from providers, and both at once. Each operation
// runs in a chain of its own, and the job it registered is then read through the main context.
TEST_F(KXJobRegistrationsTest, EachRegistersOneJobOfItsOwnKind)
{
    const KXObjectIDList res = kxJobObjectIDs(resources), ver = kxJobObjectIDs(versions),
                         conf = kxJobObjectIDs(configurations);
    auto other = provider(); // answers differently from the own lists, and must not be asked
    // These answers would be noticed if they were used: one resource, no tape sets and the unnamed
    // bin do not fit the task counts, names or source folders that the rows expect.
    other->resources = {res[0]};
    other->tapeSets = {};
    other->bin = unnamed->mediaBinInfo()->objectID();
    // Offers one resource where the first archive row has two. With two tape sets in both rows,
    // the expected number of tasks falls from 6 to 4.
    auto single = provider();
    single->resources = {res[0]};
    // The checksum job is expected to be named after the last component of this path, CARD01.
    const QString scan = QDir(KXRegistrationTestModelManager::libraryFolder()).filePath("CARD01");
    QDir().mkpath(scan);
    const KPManagedObjectID none;
    // A missing project is no refusal for verify and checksum: they log a message like this one
    // and still register a job, with no project set. Render and relink do refuse it, as the next
    // test shows.
    const QString noProjectText = "KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued projectInfoId";
    const struct
    {
        const char* name;
        // A function and not a finished operation, so that an operation is built only when its row
        // is reached.
        std::function<std::shared_ptr<KXRegisterJobsAndTasksOperation>()> make;
        const char* jobClass;
        QString jobName;
        // False for the archive and restore rows, whose jobs stay unscheduled; true for verify,
        // render, relink and checksum.
        bool scheduled;
        bool withProject;
        // For verify, relink and checksum this is one task per resource, so 3 for the whole
        // fixture. Render also gives 3 for three resources with their versions, whatever the
        // number of configurations.
        qsizetype tasks;
        // Holds checks that fit one kind of job only. An empty std::function tests false, so rows
        // without one are skipped by the loop.
        std::function<void(const KXActivityJobRef&)> check = {};
        // An empty text means that the log is not checked for this row, not that nothing may be
        // logged.
        QString log = {};
    } cases[] = {
        {"archive, own lists over providers",
         [&] {
             // The operation gets its own lists first and the providers after that, so a provider
             // set later must not replace a list that is already there.
             auto op = std::make_shared<KXRegisterArchiveJobsAndTasksOperation>(KXObjectIDList{res[0], res[1]},
                                                                                kxJobObjectIDs(tapeSets), info);
             op->setVideoResourceProvider(other);
             op->setTapeSetProvider(other);
             return op;
         },
         "KXArchiveJob", "archive", false, true, 6},
        {"archive from providers",
         [&] { return std::make_shared<KXRegisterArchiveJobsAndTasksOperation>(single, provider(), info); },
         "KXArchiveJob", "archive", false, true, 4},
        {"restore",
         [&] {
             // Two archives and two destinations give 6 tasks. The next row passes empty lists and
             // still expects 2, so empty input is accepted and part of the tasks does not depend
             // on it.
             return std::make_shared<KXRegisterRestoreJobsAndTasksOperation>(kxJobObjectIDs(archives),
                                                                             kxJobObjectIDs(destinations), info);
         },
         "KXRestoreJob", "restore", false, true, 6},
        {"restore of nothing without project",
         [&] { return std::make_shared<KXRegisterRestoreJobsAndTasksOperation>(KXObjectIDList(), KXObjectIDList(), none); },
         "KXRestoreJob", "restore", false, false, 2},
        {"verify, source folder over the bin provider",
         [&] {
             // The folder given here is "Day 1" while the provider offers the unnamed bin, so the
             // job's name and its source folder both tell which one was used.
             auto op = std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(res, info, day->objectID());
             op->setVideoResourceProvider(other);
             op->setSourceFolderProvider(other);
             return op;
         },
         "KXVerifyJob", "Day 1", true, true, 3,
         [&](const KXActivityJobRef& job) { EXPECT_EQ(std::dynamic_pointer_cast<KXVerifyJob>(job)->sourceFolder(), day); }},
        {"verify from a media bin provider: the bin's folder is the source",
         [&] { return std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(provider(), info, provider()); },
         "KXVerifyJob", "Day 1", true, true, 3,
         [&](const KXActivityJobRef& job) { EXPECT_EQ(std::dynamic_pointer_cast<KXVerifyJob>(job)->sourceFolder(), day); }},
        {"verify of an unnamed bin without project",
         [&] { return std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(res, none, unnamed->objectID()); },
         "KXVerifyJob", "", true, false, 3, {}, noProjectText},
        {"render",
         [&] { return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(res, conf, info, day->objectID(), ver); },
         "KXRenderJob", "Day 1", true, true, 3,
         [&](const KXActivityJobRef& job) {
             // The job and each task hold copies of their own that belong to no project.
             QList<KXRenderConfigurationRef> held = std::dynamic_pointer_cast<KXRenderJob>(job)->renderConfigurations();
             // The configurations of the tasks join those of the job in one list, so that the same
             // checks cover both.
             for (const KXActivityTaskRef& task : job->children())
                 held += std::dynamic_pointer_cast<KXRenderTask>(task)->renderConfigurations();
             // Two for the job and two for each of its three tasks: 2 + 3 * 2 = 8.
             EXPECT_EQ(held.size(), 8);
             for (const KXRenderConfigurationRef& copy : held) {
                 EXPECT_FALSE(configurations.contains(copy));
                 EXPECT_FALSE(copy->project());
                 EXPECT_FALSE(copy->renderPreset()->project());
             }
             // Copying must not detach the originals: they and their presets still belong to the
             // project after the job has been registered.
             for (const KXRenderConfigurationRef& original : configurations) {
                 EXPECT_EQ(original->project(), project->projectInfo());
                 EXPECT_EQ(original->renderPreset()->project(), project->projectInfo());
             }
         }},
        {"render from providers",
         [&] {
             // One object can fill all four provider roles, as the class implements each of the
             // interfaces. The project is still passed as an ID.
             auto p = provider();
             return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(p, p, info, p, p);
         },
         "KXRenderJob", "Day 1", true, true, 3},
        {"render, own lists over providers",
         [&] {
             // One resource with one version gives one task although two configurations are
             // passed, so the configurations do not multiply the tasks.
             auto op = std::make_shared<KXRegisterRenderJobsAndTasksOperation>(KXObjectIDList{res[0]}, conf, info, day->objectID(),
                                                                               KXObjectIDList{ver[0]});
             op->setVideoResourceProvider(other);
             op->setVideoVersionProvider(other);
             op->setSourceFolderProvider(other);
             op->setRenderConfigurationProvider(other);
             return op;
         },
         "KXRenderJob", "Day 1", true, true, 1},
        {"relink of an unnamed bin, replacing",
         [&] {
             // The unnamed bin leads to an empty job name here as well. The last argument is the
             // replace flag, which each task has to carry.
             return std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(res, info, found, unnamed->objectID(), paths, true);
         },
         "KXRelinkJob", "", true, true, 3,
         [&](const KXActivityJobRef& job) {
             for (const KXActivityTaskRef& task : job->children())
                 EXPECT_EQ(std::dynamic_pointer_cast<KXRelinkTask>(task)->replaceMissing(), true);
         }},
        {"relink, not replacing",
         [&] { return std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(res, info, found, day->objectID(), paths, false); },
         "KXRelinkJob", "Day 1", true, true, 3,
         [&](const KXActivityJobRef& job) {
             // The opposite value of the flag, which shows that the tasks take it from the
             // argument and not from a fixed default.
             for (const KXActivityTaskRef& task : job->children())
                 EXPECT_EQ(std::dynamic_pointer_cast<KXRelinkTask>(task)->replaceMissing(), false);
         }},
        {"checksum of a folder",
         [&] { return std::make_shared<KXRegisterChecksumJobsAndTasksOperation>(provider(), scan, info); },
         "KXChecksumJob", "CARD01", true, true, 3},
        {"checksum without project",
         [&] { return std::make_shared<KXRegisterChecksumJobsAndTasksOperation>(provider(), scan, none); },
         "KXChecksumJob", "CARD01", true, false, 3, {},
         "KXRegisterChecksumJobsAndTasksOperation needs dependency to fill nil-valued projectInfoId"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<KXRegisterJobsAndTasksOperation> op = row.make();
        // Started after the operation was built, so only messages from the run itself are
        // collected.
        auto log = std::make_shared<KXCollectingAppender>();
        log->start();
        ASSERT_TRUE(kxRegistrationRunChain({op}));
        log->stop();
        EXPECT_FALSE(op->isFailed()) << qPrintable(op->error().localizedFailureReason());
        if (!row.log.isEmpty()) {
            EXPECT_EQ(log->levelOfMessage(row.log), 0);
        }
        ASSERT_FALSE(op->jobID().isNull());
        // The operation hands out just an ID; finding the job through the main context shows that
        // the registration has become visible there.
        const auto job = std::dynamic_pointer_cast<KXActivityJob>(main->existingObjectWithID(op->jobID()));
        ASSERT_TRUE(job);
        EXPECT_EQ(job->className(), QString::fromLatin1(row.jobClass));
        EXPECT_EQ(job->name(), row.jobName);
        // Qt treats a null QString as equal to an empty one, so the comparison above would accept
        // a null name for the unnamed bin. This line demands an empty but non-null name.
        EXPECT_FALSE(job->name().isNull());
        EXPECT_EQ(job->stateIdentifier(), row.scheduled ? QString("com.korvane.workState.scheduled")
                                                        : QString("com.korvane.workState.unscheduled"));
        // A default-constructed reference is null, so rows without a project expect none at all
        // and not some substitute.
        EXPECT_EQ(job->project(), row.withProject ? project->projectInfo() : KXProjectInfoRef());
        EXPECT_EQ(job->children().size(), row.tasks);
        if (row.check)
            row.check(job);
    }
    // Checked once after the loop, because the archive, verify and render rows share this
    // provider.
    EXPECT_EQ(other->asked.load(), 0) << "own values win over providers";
}

// Refusals come at two stages: an input was not supplied, or the inputs are there but do not lead
// to a job or its tasks, as with a deleted resource or a resource in place of a destination. Both
// must end alike, with a failed operation, a null job ID and nothing stored.
TEST_F(KXJobRegistrationsTest, EveryRefusalLeavesNoJobAndFailsTheOperation)
{
    // Resources, versions and paths are three each and belong together by position. Rows that cut
    // the versions or the paths to two with mid(0, 2) leave the third resource without a partner,
    // and the registration is refused as a whole instead of covering the first two.
    const KXObjectIDList res = kxJobObjectIDs(resources), ver = kxJobObjectIDs(versions),
                         conf = kxJobObjectIDs(configurations), sets = kxJobObjectIDs(tapeSets);
    const KPManagedObjectID none, folder = day->objectID();
    // A null operation reference takes the place of a provider that was not set.
    const KPOperationRef noProvider;
    // std::nullopt and an empty list are different inputs. A render with nullopt for the resources
    // is told that none were given, while one with an empty list of configurations gets further
    // and ends in "could not create renderJob".
    const struct
    {
        const char* name;
        std::function<std::shared_ptr<KXRegisterJobsAndTasksOperation>()> make;
        // Expected word for word in the log and as the failure reason of the operation. The class
        // name inside is part of the match, also in relink and checksum rows whose text names
        // KXRegisterVerifyAndTasksOperation.
        QString text;
        // Set in rows where two inputs are missing at once. Only the first may be reported: a
        // relink with neither source path nor verify paths logs the text about the source path and
        // not the other.
        QString notLogged = {};
    } cases[] = {
        {"archive without resources", [&] { return std::make_shared<KXRegisterArchiveJobsAndTasksOperation>(noProvider, provider(), info); },
         "KXRegisterArchiveJobsAndTasksOperation needs dependency to fill nil-valued videoResourceIDs"},
        {"archive without tape sets", [&] { return std::make_shared<KXRegisterArchiveJobsAndTasksOperation>(provider(), noProvider, info); },
         "KXRegisterArchiveJobsAndTasksOperation needs dependency to fill nil-valued tapeSetIDs"},
        {"archive of a resource that is gone",
         [&] { return std::make_shared<KXRegisterArchiveJobsAndTasksOperation>(KXObjectIDList{res[0], goneResourceID}, sets, info); },
         "KXRegisterArchiveJobsAndTasksOperation could not create the archive tasks"},
        {"restore to a resource",
         [&] { return std::make_shared<KXRegisterRestoreJobsAndTasksOperation>(kxJobObjectIDs(archives), KXObjectIDList{res[0]}, info); },
         "KXRegisterRestoreJobsAndTasksOperation could not create the restore tasks"},
        {"verify without resources", [&] { return std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(std::nullopt, info, folder); },
         "KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued verifyingResourceIDs"},
        {"verify without source folder", [&] { return std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(res, info, none); },
         "KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued sourceFolder"},
        {"verify of a resource that is gone",
         [&] { return std::make_shared<KXRegisterVerifyJobsAndTasksOperation>(KXObjectIDList{goneResourceID}, info, folder); },
         "KXRegisterVerifyAndTasksOperation could not create the verify tasks"},
        {"render without resources",
         [&] { return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(std::nullopt, conf, info, folder, ver); },
         "no videoResourceIDs given"},
        {"render without versions",
         [&] { return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(res, conf, info, folder, std::nullopt); },
         "no videoVersionIDs given"},
        {"render without source folder",
         [&] { return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(res, conf, info, none, ver); }, "no sourceFolder given"},
        {"render without project", [&] { return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(res, conf, none, folder, ver); },
         "no project ID given"},
        {"render without configurations",
         [&] { return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(res, KXObjectIDList(), info, folder, ver); },
         "could not create renderJob"},
        {"render of three resources and two versions",
         [&] { return std::make_shared<KXRegisterRenderJobsAndTasksOperation>(res, conf, info, folder, ver.mid(0, 2)); },
         "could not create render tasks"},
        {"relink without resources",
         [&] { return std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(std::nullopt, info, found, folder, paths, false); },
         "KXRegisterVerifyAndTasksOperation needs verifyingResourceIDs"},
        {"relink without source path and verify paths",
         [&] { return std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(res, info, QString(), folder, std::nullopt, false); },
         "KXRegisterVerifyAndTasksOperation needs sourcePath", "KXRegisterVerifyAndTasksOperation needs verifyPaths"},
        {"relink without project",
         [&] { return std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(res, none, found, folder, paths, false); },
         "KXRegisterVerifyAndTasksOperation needs projectInfoId"},
        {"relink with fewer paths than resources",
         [&] { return std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(res, info, found, folder, paths.mid(0, 2), false); },
         "KXRegisterVerifyAndTasksOperation needs verifyPaths"},
        {"relink without source folder",
         [&] { return std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(res, info, found, none, paths, false); },
         "KXRegisterVerifyAndTasksOperation needs sourceFolderID"},
        {"checksum without provider and scan path",
         [&] { return std::make_shared<KXRegisterChecksumJobsAndTasksOperation>(noProvider, QString(), info); },
         "KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued generating resource IDs",
         "KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued absolute scan directory"},
        {"checksum without scan path",
         [&] { return std::make_shared<KXRegisterChecksumJobsAndTasksOperation>(provider(), QString(), info); },
         "KXRegisterVerifyAndTasksOperation needs dependency to fill nil-valued absolute scan directory"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Counted anew for each row, since the shared library may already hold jobs and tasks from
        // other tests.
        const std::string rowsBefore = storedRows();
        const std::shared_ptr<KXRegisterJobsAndTasksOperation> op = row.make();
        // A plain operation that waits for the registration, to show what becomes of the steps
        // after a refusal.
        auto dependant = std::make_shared<KUOperation>();
        dependant->addDependency(op);
        auto log = std::make_shared<KXCollectingAppender>();
        log->start();
        // Running the chain counts as a success even though op is meant to fail; the failure is
        // read from the operation itself below.
        ASSERT_TRUE(kxRegistrationRunChain({op, dependant}));
        log->stop();
        EXPECT_EQ(log->levelOfMessage(row.text), 0);
        if (!row.notLogged.isEmpty()) {
            EXPECT_FALSE(log->containsMessage(row.notLogged));
        }
        // Fatal, because the checks of the error make sense only for an operation that has failed.
        ASSERT_TRUE(op->isFailed());
        EXPECT_EQ(op->error().domain(), KXErrorDomain);
        EXPECT_EQ(op->error().code(), 0);
        EXPECT_EQ(op->error().localizedFailureReason(), row.text);
        EXPECT_TRUE(op->jobID().isNull());
        EXPECT_TRUE(dependant->isDropped()) << "the chain stops at the failed registration";
        // A refusal can come late, as the texts about tasks that could not be created show.
        // Whatever was inserted by then must not reach the file, so the four counts have to be the
        // same as before the run.
        EXPECT_EQ(storedRows(), rowsBefore) << "no job, task, configuration copy or path left in the file";
    }
}
