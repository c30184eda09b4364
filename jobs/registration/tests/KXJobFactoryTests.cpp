/*
 * Checks how jobs are made from the IDs of saved objects and how a finished job is restarted, with
 * real managed objects in a library of the test's own. The fixture saves three paths and a
 * project; the tests pass their IDs to the factory and load the returned ID back as a typed
 * object. Refused creations are checked from three sides: the null answer, the logged message and
 * the unchanged object counts. The restart tests put tasks into a finished state by hand, since no
 * job is run here, and then compare the new job with the old one.
 */
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/registration/KXJobFactory.h"
#include "jobs/registration/KXJobsContextInserts.h"
#include "model/KXActivityTask.h"
#include "model/KXChecksumJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXOffloadJob.h"
#include "model/KXRelinkJob.h"
#include "model/KXRenderJob.h"
#include "model/KXVerifyJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/store/KPFetchRequest.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// googletest builds a new fixture object for each test, so the library and the file counter start
// afresh. That is what lets a test expect absolute counts, such as 0 jobs after a refused call.
class KXJobFactoryTest : public ::testing::Test
{
protected:
    // Leaves saved objects behind, because the factory is given IDs and not objects. A failed
    // ASSERT here makes googletest skip the test body, so the tests can use the IDs and the
    // project without checking them again.
    void SetUp() override
    {
        // Borrowed from the library, which is a member and so lives as long as the tests use this
        // pointer.
        context = library.context.get();
        // The directories are made first, so the three absolute paths name real folders when they
        // are turned into path objects.
        for (const char* name : {"RAID", "SHUTTLE", "CARD"})
            ASSERT_TRUE(QDir(library.folder).mkpath(QString::fromLatin1(name)));
        raid = KXJobFactory::offloadDestinationPathIDWithAbsolutePath(at("RAID"), context);
        shuttle = KXJobFactory::offloadDestinationPathIDWithAbsolutePath(at("SHUTTLE"), context);
        card = KXJobFactory::pathIDWithAbsolutePath(at("CARD"), context);
        ASSERT_FALSE(raid.isNull() || shuttle.isNull() || card.isNull());
        // Checked ahead of the save at the end of SetUp, so the factory itself must have made the
        // ID permanent.
        ASSERT_FALSE(raid.isTemporaryID());
        project = XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Feature"));
        ASSERT_TRUE(context->save());
    }
    QString at(const char* name) const { return QDir(library.folder).filePath(QString::fromLatin1(name)); }
    qsizetype count(const QString& entity) const { return context->countForFetchRequest(KPFetchRequest(entity)); }
    // The dynamic cast gives null for an object of another class, so EXPECT_TRUE on the result
    // checks the kind of a job as well as its existence.
    template <typename T> std::shared_ptr<T> object(const KPManagedObjectID& id) const
    {
        return std::dynamic_pointer_cast<T>(context->existingObjectWithPermanentID(id));
    }

    // A copy task of a file of the card with one resolved path per destination, in the state.
    KXCopyTaskRef copyTask(const QList<KXDestinationPathRef>& destinations, const QString& state)
    {
        auto version = library.insert<KXVersion>(QStringLiteral("Version"));
        auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        // The counter is raised here and only read below, so the source and the resolved paths
        // carry the same number: the first call in a test gives /A001/file1.mov and
        // /day1/file1.mov, the second file2 in both.
        resource->setRelativePath(QStringLiteral("/A001/file%1.mov").arg(++files));
        auto blob = library.insert<KXGeneralCopyOptionsBlob>(QStringLiteral("GeneralCopyOptionsBlob"));
        QList<KXDestinationPathRef> resolved;
        // Built in the order of the destinations and on their volumes, so entry i of the resolved
        // list belongs to entry i of the destinations.
        for (const KXDestinationPathRef& destination : destinations)
            resolved.append(XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(
                context, destination->volumeInfo(), QStringLiteral("/day1/file%1.mov").arg(files)));
        KXCopyTaskRef task = KorvaneJobs::insertNewCopyTaskWithVersion(context, version, resource, destinations, resolved, blob);
        task->setStateIdentifier(state);
        // Any state but the scheduled one gets both dates, and a failed task an error text as
        // well, so that the fields agree with the state.
        if (state != KXWorkState::scheduledWorkState()->identifier()) {
            task->setStartDate(QDateTime::currentDateTime());
            task->setFinishDate(QDateTime::currentDateTime());
            if (state == failed())
                task->setError(QStringLiteral("Read error"));
        }
        return task;
    }
    // Puts a task that was made elsewhere into the same failed condition that copyTask produces;
    // the verify tasks need it.
    static void fail(const KXActivityTaskRef& task)
    {
        task->setStateIdentifier(failed());
        task->setStartDate(QDateTime::currentDateTime());
        task->setFinishDate(QDateTime::currentDateTime());
        task->setError(QStringLiteral("Read error"));
    }
    static QString failed() { return KXWorkState::finishedUnsuccessfullyWorkState()->identifier(); }
    static QString succeeded() { return KXWorkState::finishedSuccessfullyWorkState()->identifier(); }

    KXLibraryFixture library;
    KDManagedObjectContext* context = nullptr;
    KPManagedObjectID raid, shuttle, card;
    KXFolderRef project;
    // Number of the last file named by copyTask, which keeps the paths of the tasks within one
    // test distinct.
    int files = 0;
};

} // namespace

// The two failures of offload and copy jobs are checked before anything is inserted: no job
// and no destination-path copies stay behind (the copies were made first, and stayed saved).
TEST_F(KXJobFactoryTest, OffloadAndCopyJobsRefuseMissingInputsWithoutLeavingCopies)
{
    // This ID was valid once: the path is saved, its ID taken, then the object is deleted and the
    // deletion saved. Unlike a null ID, it looks usable, and only a lookup can show that the
    // object is gone.
    KXDestinationPathRef gone = XMManagedObjectContext::insertNewPathWithFilePath(context, at("RAID"));
    ASSERT_TRUE(context->save());
    const KPManagedObjectID goneID = gone->objectID();
    context->deleteObject(gone);
    ASSERT_TRUE(context->save());
    const KPManagedObjectID folder = KUManagedObjectCopying::permanentObjectID(project);

    // One refused call: which of the two factory functions to use, its arguments and the exact
    // message it must log. A null source ID stands for a missing source.
    struct Case
    {
        const char* what;
        bool offload;
        KPManagedObjectID source;
        QList<KPManagedObjectID> destinations;
        QString message;
    };
    // In the first row one of the two destinations still exists, yet the whole job is refused; a
    // job with just the remaining destination is not made. An empty list of destinations ends in
    // the same message as a vanished one.
    const Case cases[] = {
        {"vanished destination", true, card, {raid, goneID}, "could not create offload job, destination path count is null."},
        {"no destinations", true, card, {}, "could not create offload job, destination path count is null."},
        {"nil source", true, {}, {raid, shuttle}, "could not create offload job, source path id is nil."},
        {"copy, vanished destination", false, folder, {goneID}, "could not create copy job, destination path count is null."},
        {"copy, nil source", false, {}, {raid}, "could not create copy job, source folder id is nil."},
    };
    // Not zero at this point, since SetUp saved paths of its own, so the loop compares with this
    // number.
    const qsizetype paths = count(QStringLiteral("DestinationPath"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new collector per row, so that a message from an earlier row cannot satisfy a later
        // one.
        auto appender = std::make_shared<KXCollectingAppender>();
        appender->start();
        // The source is a path for an offload job and a folder for a copy job; the flag picks the
        // function that fits.
        const KPManagedObjectID job = c.offload ? KXJobFactory::offloadJobIDWithSourcePathID(c.source, c.destinations, context)
                                                : KXJobFactory::copyJobIDWithSourceFolderID(c.source, c.destinations, context);
        appender->stop();
        EXPECT_TRUE(job.isNull());
        EXPECT_EQ(appender->levelOfMessage(c.message), 0);
        EXPECT_EQ(count(QStringLiteral("ActivityJob")), 0);
        EXPECT_EQ(count(QStringLiteral("DestinationPath")), paths) << "no copies left behind";
        // A refusal must also close what it opened. A pending transaction or a held lock would
        // carry over into the next row, which uses the same context.
        EXPECT_TRUE(context->transactions().isEmpty());
        EXPECT_EQ(context->lockCount(), 0u);
    }
}

// Source and destinations are treated differently: the job refers to the given source path object
// itself, while its destinations are new objects copied from the given ones.
TEST_F(KXJobFactoryTest, EveryJobGetsNewDestinationPathObjects)
{
    // The same IDs are used twice, so that any sharing between two jobs would show up as a common
    // path object.
    const KPManagedObjectID first = KXJobFactory::offloadJobIDWithSourcePathID(card, {raid, shuttle}, context);
    const KPManagedObjectID second = KXJobFactory::offloadJobIDWithSourcePathID(card, {raid, shuttle}, context);
    ASSERT_FALSE(first.isNull() || second.isNull());
    EXPECT_FALSE(first.isTemporaryID());
    const auto one = object<KXOffloadJob>(first);
    const auto two = object<KXOffloadJob>(second);
    // No name was passed in; CARD is the last component of the source path.
    EXPECT_EQ(one->name(), QStringLiteral("CARD"));
    EXPECT_EQ(one->sourcePath(), object<KXDestinationPath>(card));
    const KXDestinationPathRef given = object<KXDestinationPath>(raid);
    ASSERT_EQ(one->destinationPaths().size(), 2);
    for (const KXDestinationPathRef& path : one->destinationPaths()) {
        EXPECT_NE(path, given);
        EXPECT_NE(path, object<KXDestinationPath>(shuttle));
        EXPECT_FALSE(two->destinationPaths().contains(path)) << "each job its own copies";
        // The copies start out tied neither to an offload project nor to copy tasks.
        EXPECT_FALSE(path->offloadProjectInfo());
        EXPECT_TRUE(path->usedByCopyTasks().isEmpty());
    }
    // Changing the given path after the job was made shows that the job holds the values and not a
    // reference: the old relative path must still be found on one of its destinations.
    const QString before = given->relativePath();
    given->setRelativePath(QStringLiteral("/elsewhere"));
    // A search and not a fixed index, so the test does not depend on the order of the destinations
    // in the job.
    bool copied = false;
    for (const KXDestinationPathRef& path : one->destinationPaths())
        if (path->volumeInfo() == given->volumeInfo() && path->relativePath() == before)
            copied = true;
    EXPECT_TRUE(copied) << "the copy keeps the attributes and the volume of the path it was made from";

    // The copy job follows the same rule with a folder as its source: the folder is referenced,
    // the destination is copied.
    const KPManagedObjectID copyJob =
        KXJobFactory::copyJobIDWithSourceFolderID(KUManagedObjectCopying::permanentObjectID(project), {raid}, context);
    ASSERT_FALSE(copyJob.isNull());
    EXPECT_EQ(object<KXCopyJob>(copyJob)->sourceFolder(), project);
    EXPECT_NE(object<KXCopyJob>(copyJob)->destinationPaths().value(0), given);
}

// The source folder of a verify job is optional: the second call passes a null ID and still gets a
// job. A render job, in contrast, is refused when its list of configurations is empty.
TEST_F(KXJobFactoryTest, VerifyChecksumRenderAndRelinkJobs)
{
    const KPManagedObjectID folder = KUManagedObjectCopying::permanentObjectID(project);
    const auto verify = object<KXVerifyJob>(KXJobFactory::verifyJobIDWithName(QStringLiteral("Check"), folder, context));
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->name(), QStringLiteral("Check"));
    EXPECT_EQ(verify->sourceFolder(), project);
    EXPECT_TRUE(object<KXVerifyJob>(KXJobFactory::verifyJobIDWithName(QStringLiteral("Free"), {}, context)));
    EXPECT_TRUE(object<KXChecksumJob>(KXJobFactory::checksumJobIDWithSourceDestinationPathID(card, context)));
    EXPECT_TRUE(object<KXActivityJob>(KXJobFactory::relinkJobIDWithName(QStringLiteral("Relink"), at("CARD"), folder, folder, context)));

    auto appender = std::make_shared<KXCollectingAppender>();
    appender->start();
    // Counted before the refused call, to show that the call adds no configuration object although
    // its source folder is valid.
    const qsizetype configurations = count(QStringLiteral("RenderConfiguration"));
    EXPECT_TRUE(KXJobFactory::renderJobIDWithSourceFolderID(folder, {}, context).isNull());
    appender->stop();
    // The message is built from the number of configurations, here 0, and the folder's own
    // description, so the expected text has to be composed at run time.
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("could not create render job. [renderConfigurations count] = 0, sourceFolder = %1")
                                           .arg(project->description())),
              0);
    EXPECT_EQ(count(QStringLiteral("RenderConfiguration")), configurations);
    EXPECT_EQ(count(QStringLiteral("RenderJob")), 0);
}

// Restarting repeats the failed restartable tasks (every restartable one with the flag) in a new
// job that the old one names in restartedBy; the new tasks share version, source resource,
// destination paths and the very same resolved paths. Nothing to repeat answers nil.
TEST_F(KXJobFactoryTest, CopyAndOffloadRestartsRepeatTheFailedTasksOrAnswerNothing)
{
    const KPManagedObjectID folder = KUManagedObjectCopying::permanentObjectID(project);
    const auto copyJob = object<KXCopyJob>(KXJobFactory::copyJobIDWithSourceFolderID(folder, {raid, shuttle}, context));
    ASSERT_TRUE(copyJob);
    // Set by hand so that there is a project for the restart to carry over.
    copyJob->setProject(project->projectInfo());
    // One successful and one failed task with the same destinations, so the number of repeated
    // tasks tells which were picked: 1 without the flag, 2 with it.
    const KXCopyTaskRef good = copyTask(copyJob->destinationPaths(), succeeded());
    const KXCopyTaskRef bad = copyTask(copyJob->destinationPaths(), failed());
    copyJob->setChildren({good, bad});
    // The job is given the finished, failed state that fits its failed task.
    copyJob->setStateIdentifier(failed());
    copyJob->setStartDate(QDateTime::currentDateTime());
    copyJob->setFinishDate(QDateTime::currentDateTime());
    KPError saveError;
    ASSERT_TRUE(context->save(&saveError)) << saveError.description().toStdString();

    const auto restarted = std::dynamic_pointer_cast<KXCopyJob>(KXJobFactory::jobByRestartingJob(copyJob, false));
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(copyJob->restartedBy().contains(restarted));
    EXPECT_EQ(restarted->project(), copyJob->project());
    EXPECT_EQ(restarted->sourceFolder(), project);
    ASSERT_EQ(restarted->children().size(), 1);
    const auto again = std::dynamic_pointer_cast<KXCopyTask>(restarted->children().value(0));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->version(), bad->version());
    EXPECT_EQ(again->sourceResource(), bad->sourceResource());
    EXPECT_EQ(again->generalCopyOptions(), bad->generalCopyOptions());
    // Sorting shared pointers orders them by address, so two sorted lists are equal when they hold
    // the same objects, in whatever order they came. Copies with equal values would not pass.
    auto sorted = [](QList<KXDestinationPathRef> paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(sorted(again->resolvedDestinationPaths()), sorted(bad->resolvedDestinationPaths()));
    // The repeated task keeps pointing at the destination paths of the old task, while the new job
    // gets copies of its own, as the loop below checks.
    EXPECT_EQ(sorted(again->destinationPaths()), sorted(bad->destinationPaths()));
    // Restarts are linked between tasks as well as between jobs. The successful task was not
    // repeated and so gets no link.
    EXPECT_TRUE(bad->restartedBy().contains(again));
    EXPECT_TRUE(good->restartedBy().isEmpty());
    for (const KXDestinationPathRef& path : restarted->destinationPaths())
        EXPECT_FALSE(copyJob->destinationPaths().contains(path));

    // A job that already has a restart can be restarted again.
    const auto all = std::dynamic_pointer_cast<KXCopyJob>(KXJobFactory::jobByRestartingJob(copyJob, true));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->children().size(), 2) << "with the flag, the successful task too";

    // Without failures and without the flag, or with only failed tasks that cannot be restarted:
    // nothing, and nothing inserted.
    bad->setStateIdentifier(succeeded());
    bad->setError(QString());
    ASSERT_TRUE(context->save());
    // Taken after the restarts above, which have added jobs of their own.
    const qsizetype jobs = count(QStringLiteral("ActivityJob"));
    EXPECT_FALSE(KXJobFactory::jobByRestartingJob(copyJob, false));
    // Until here both tasks counted as successful. Now one has failed again but loses its resolved
    // paths, which makes it not restartable. The factory must then answer null instead of
    // returning a job with an empty list of children.
    bad->setStateIdentifier(failed());
    bad->setError(QStringLiteral("Read error"));
    bad->setResolvedDestinationPaths({});
    ASSERT_FALSE(bad->isRestartable());
    EXPECT_FALSE(KXJobFactory::jobByRestartingJob(copyJob, false)) << "no job without tasks";
    EXPECT_EQ(count(QStringLiteral("ActivityJob")), jobs);

    // An offload restart has its own copy of the source path and no file-ignore predicate.
    const auto offload = object<KXOffloadJob>(KXJobFactory::offloadJobIDWithSourcePathID(card, {raid}, context));
    ASSERT_TRUE(offload);
    offload->setFileIgnorePredicate(QStringLiteral("name BEGINSWITH '.'"));
    // Failed but with its resolved paths in place, so this time there is a task to repeat.
    const KXCopyTaskRef lost = copyTask(offload->destinationPaths(), failed());
    offload->setChildren({lost});
    const auto restartedOffload = std::dynamic_pointer_cast<KXOffloadJob>(KXJobFactory::jobByRestartingJob(offload, false));
    ASSERT_TRUE(restartedOffload);
    ASSERT_TRUE(restartedOffload->sourcePath());
    // A different object with the same relative path and volume, so later changes to the old job's
    // source path do not reach the new job.
    EXPECT_NE(restartedOffload->sourcePath(), offload->sourcePath());
    EXPECT_EQ(restartedOffload->sourcePath()->relativePath(), offload->sourcePath()->relativePath());
    EXPECT_EQ(restartedOffload->sourcePath()->volumeInfo(), offload->sourcePath()->volumeInfo());
    EXPECT_FALSE(restartedOffload->fileIgnorePredicate().isValid());
    EXPECT_EQ(restartedOffload->children().size(), 1);
}

// A verify job can be restarted, while a checksum job and a plain activity job give no new job,
// even with the flag set.
TEST_F(KXJobFactoryTest, VerifyRestartsAndOtherKindsAnswerNothing)
{
    const auto verify =
        object<KXVerifyJob>(KXJobFactory::verifyJobIDWithName(QStringLiteral("Check"), KUManagedObjectCopying::permanentObjectID(project), context));
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    const KXVerifyTaskRef task = XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(context, resource);
    // Marked failed by hand, which is what makes the task eligible for a restart without the flag.
    fail(task);
    verify->setChildren({task});
    const auto restarted = std::dynamic_pointer_cast<KXVerifyJob>(KXJobFactory::jobByRestartingJob(verify, false));
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->name(), QStringLiteral("Check"));
    EXPECT_EQ(restarted->sourceFolder(), project);
    ASSERT_EQ(restarted->children().size(), 1);
    // The task under the new job must point at the same resource object, not at a copy of it.
    EXPECT_EQ(std::dynamic_pointer_cast<KXVerifyTask>(restarted->children().value(0))->verifyResource(), resource);
    EXPECT_TRUE(verify->restartedBy().contains(restarted));

    const auto checksum = object<KXChecksumJob>(KXJobFactory::checksumJobIDWithSourceDestinationPathID(card, context));
    // This failed task is made just like the one that was repeated for the verify job. The null
    // answer below therefore comes from the kind of the job and not from a lack of failed tasks.
    const KXVerifyTaskRef checked = XMManagedObjectContext::insertNewVerifyTaskWithVideoResource(context, resource);
    fail(checked);
    checksum->setChildren({checked});
    EXPECT_FALSE(KXJobFactory::jobByRestartingJob(checksum, true));
    EXPECT_FALSE(KXJobFactory::jobByRestartingJob(XMManagedObjectContext::insertNewActivityJobWithName(context, QStringLiteral("plain")), true));
}
