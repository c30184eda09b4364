/*
 * Checks the texts, counts, icon names and links that activity jobs and tasks answer for display,
 * partly through valueForKey and partly through the KXJobDisplay and KXTaskDisplay functions. The
 * objects come from KXActivityTestLibrary, which holds the clock at 90 seconds after its start
 * date, so elapsed times, speeds and remaining times come out as fixed strings. The largest test
 * runs a table of builder, key and expected answer; the others cover frame counts, destination
 * lines, restart links, change notifications and the progress of render jobs. A library changes
 * shared settings when it is made and when it is destroyed, so the lifetimes of two libraries
 * affect each other.
 */
#include "extensions/strings/KUStringDuration.h"
#include "jobs/engine/dispatch/KXDispatchStrategies.h"
#include "model/KXChecksumJob.h"
#include "model/KXClock.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXOffloadJob.h"
#include "model/KXRelinkTask.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVerifyJob.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/library/KXActivityDisplay.h"
#include "shared/library/tests/KXActivityTestLibrary.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>

namespace {

// The exported length of the render jobs below: two tasks of 1000 frames at 25 fps are 40 seconds
// each, 80 together. Taking the text from the formatter makes the cases check the 80 seconds and
// not how a duration is spelled.
QString elapsedDurationOf80Seconds()
{
    return KUStringDuration::humanReadableStringForTimeInterval(80);
}

// One row of the table: the object is built, asked for the key, and its answer is compared as
// text. An empty optional and an empty string are different expectations: the first wants an
// invalid QVariant, the second a valid one without characters, as for the scheduled job without
// tasks.
struct KXDisplayCase
{
    const char* name;
    // A builder has to insert into the library it is given, not into the fixture's, because the
    // loop hands in a new one for each row.
    std::function<KPObjectRef(KXActivityTestLibrary&)> make;
    const char* key;
    std::optional<QString> expected; // nothing: the key answers nothing
};

class KXActivityDisplayTest : public ::testing::Test
{
protected:
    // Made anew for each test, since gtest constructs a fixture object per test. While it is the
    // latest library alive, the clock stands at kStart plus 90 seconds.
    KXActivityTestLibrary library;
};

// The offsets are seconds after kStart, and a negative one leaves the date unset. An unfinished
// job is therefore measured up to the clock, a finished one up to its finish date: the finished
// render job makes 2000 frames / 100 s = 20.0 fps, the running one at half progress 1000 / 90 =
// 11.1 fps.
TEST_F(KXActivityDisplayTest, TextsOfJobsAndTasks)
{
    using L = KXActivityTestLibrary;
    const auto failed = KXWorkState::finishedUnsuccessfullyWorkState();
    const auto finished = KXWorkState::finishedSuccessfullyWorkState();
    const auto running = KXWorkState::startedWorkState();
    const auto scheduled = KXWorkState::scheduledWorkState();
    // Started 90 seconds ago and at 0.75, so a quarter is left: 90 / 0.75 * 0.25 = 30 seconds
    // remaining. The bytes come from the tasks: 1.0 MB done plus half of 1.0 MB is 1.5 MB of 2.0
    // MB, and 1,500,000 / 90 gives 16.7 KB/s.
    const auto runningCopyJob = [&](L& l) {
        const KXActivityJobRef job = l.job(QStringLiteral("CopyJob"), running, 0, -1);
        job->setProgress(0.75);
        l.copyTask(job, 1000000, finished, 1.0);
        l.copyTask(job, 1000000, running, 0.5);
        return job;
    };
    // Two failed tasks created at seconds 1 and 2, and a successful one created before both. The
    // job has to answer with the error of the earlier failed task, so the finished task, though
    // oldest, must be passed over.
    const auto failedJob = [&](L& l, const QString& first, const QString& second) {
        const KXActivityJobRef job = l.job(QStringLiteral("CopyJob"), failed, 0, 60);
        l.copyTask(job, 10, failed, 0.2, first, 1);
        l.copyTask(job, 10, failed, 0.2, second, 2);
        l.copyTask(job, 10, finished, 1.0, QString(), 0);
        return job;
    };
    // The task is the same each time and only the entity of its job varies. With the status
    // "verify" the work type is "Scan" under a checksum job, "Verify" under a verify job and an
    // empty text under a copy job.
    const auto verifyingTask = [&](L& l, const QString& jobEntity) {
        const KXActivityJobRef job = l.job(jobEntity, running, 0, -1);
        const KXActivityTaskRef task = l.task(QStringLiteral("VerifyTask"), job, running, 0.3);
        task->setStatus(QStringLiteral("verify"));
        return task;
    };
    // The rows capture the states and builders above by reference. That holds because they are
    // called in the loop of this same function, while those locals still exist.
    const KXDisplayCase cases[] = {
        {"running copy job", runningCopyJob, "transferInformationString",
         QStringLiteral("Elapsed: 1:30 min | Remaining: 30 sec | Transferred: 1.5 MB/2.0 MB | Avg.Speed: 16.7 KB/s")},
        {"running copy job's remaining seconds", runningCopyJob, "remainingTimeForDisplay", QStringLiteral("30")},
        {"scheduled job without tasks", [&](L& l) { return l.job(QStringLiteral("CopyJob"), scheduled, -1, -1); },
         "transferInformationString", QStringLiteral("")},
        {"running job, remaining time unknown",
         [&](L& l) {
             // The job's progress is not set and its task has moved no bytes, so there is nothing
             // to extrapolate from: the remaining part is left out, while the elapsed time and a
             // speed of 0.0 KB/s still appear.
             const KXActivityJobRef job = l.job(QStringLiteral("CopyJob"), running, 0, -1);
             l.copyTask(job, 1000000, running, 0.0);
             return job;
         },
         "transferInformationString", QStringLiteral("Elapsed: 1:30 min | Transferred: 0.0 KB/1.0 MB | Avg.Speed: 0.0 KB/s")},
        {"remaining time unknown", [&](L& l) { return l.job(QStringLiteral("CopyJob"), running, 0, -1); },
         "remainingTimeForDisplay", std::nullopt},
        {"failed job, first failed task's short error",
         [&](L& l) { return failedJob(l, QStringLiteral("A"), QStringLiteral("B")); }, "shortErrorMessage",
         QStringLiteral("A")},
        {"failed job shows its short error", [&](L& l) { return failedJob(l, QStringLiteral("A"), QStringLiteral("B")); },
         "beautifiedStateString", QStringLiteral("A")},
        {"failed job, detailed error", [&](L& l) { return failedJob(l, QStringLiteral("A"), QStringLiteral("B")); },
         "detailedErrorMessage", QStringLiteral("error: A")},
        {"failed job without short errors", [&](L& l) { return failedJob(l, QString(), QString()); }, "shortErrorMessage",
         QStringLiteral("Failed")},
        {"a finished job has no error", [&](L& l) { return l.job(QStringLiteral("CopyJob"), finished, 0, 60); },
         "shortErrorMessage", std::nullopt},
        {"finished copy task",
         [&](L& l) { return l.copyTask(l.job(QStringLiteral("CopyJob"), finished, 0, 60), 2000000, finished, 1.0, {}, 0, 4); },
         "transferInformationString", QStringLiteral("Duration: 4 sec | Transferred: 2.0 MB | Avg.Speed: 500.0 KB/s")},
        {"failed task with both dates",
         [&](L& l) {
             // A failed task reports its duration alone, although half of its 2.0 MB was copied.
             // The 4 seconds depend on copyTask setting the finish date again after the error.
             return l.copyTask(l.job(QStringLiteral("CopyJob"), failed, 0, 60), 2000000, failed, 0.5, QStringLiteral("x"), 0,
                               4);
         },
         "transferInformationString", QStringLiteral("Duration: 4 sec")},
        {"failed task shows its short error",
         [&](L& l) {
             return l.copyTask(l.job(QStringLiteral("CopyJob"), failed, 0, 60), 2000000, failed, 0.5, QStringLiteral("x"), 0,
                               4);
         },
         "beautifiedStateString", QStringLiteral("x")},
        {"finished verify task",
         [&](L& l) {
             const KXActivityTaskRef task =
                 l.task(QStringLiteral("VerifyTask"), l.job(QStringLiteral("VerifyJob"), finished, 0, 60), finished, 1.0, 4);
             // The size of the resource does not enter the expected text, which has the 4 seconds,
             // 0.0 KB and no speed part.
             std::dynamic_pointer_cast<KXVerifyTask>(task)->setVerifyResource(l.resource(5000000));
             return task;
         },
         "transferInformationString", QStringLiteral("Duration: 4 sec | Transferred: 0.0 KB")},
        {"finished render job", [&](L& l) { return l.renderJob(finished, 100, 1.0); }, "transferInformationString",
         QStringLiteral("Duration: 1:40 min | Exported length: ") + elapsedDurationOf80Seconds() +
             QStringLiteral(" | Avg.Speed: 20.0 fps")},
        {"running render job starts without separator", [&](L& l) { return l.renderJob(running, -1, 0.5); },
         "transferInformationString",
         QStringLiteral("Exported length: ") + elapsedDurationOf80Seconds() + QStringLiteral(" | Avg.Speed: 11.1 fps")},
        {"finished render job's frames", [&](L& l) { return l.renderJob(finished, 100, 1.0); }, "processed",
         QStringLiteral("2000 frames / 2000 frames")},
        {"finished render job's speed", [&](L& l) { return l.renderJob(finished, 100, 1.0); }, "avgSpeed",
         QStringLiteral("20.0 FPS")},
        {"running render job's frames", [&](L& l) { return l.renderJob(running, -1, 0.5); }, "processed",
         QStringLiteral("0 frames / 2000 frames")},
        {"render job's work type", [&](L& l) { return l.renderJob(running, -1, 0.5); }, "workTypeText",
         QStringLiteral("Transcode")},
        {"failed render task's speed", [&](L& l) { return l.renderTask(failed); }, "avgSpeed", QStringLiteral("0 FPS")},
        {"running render task's speed", [&](L& l) { return l.renderTask(running); }, "avgSpeed", QStringLiteral("0 FPS")},
        {"failed render task's frames", [&](L& l) { return l.renderTask(failed); }, "processed",
         QStringLiteral("0 frames / 700 frames")},
        {"finished render task's frames", [&](L& l) { return l.renderTask(finished); }, "processed",
         QStringLiteral("700 frames / 700 frames")},
        {"finished render task's speed", [&](L& l) { return l.renderTask(finished); }, "avgSpeed", QStringLiteral("175.0 FPS")},
        {"running render task's speed text",
         [&](L& l) {
             // The current speed is shown with one decimal, so 23.98 becomes 24.0. It is a
             // separate figure from avgSpeed, which stays at 0 FPS for a running render task.
             const KXActivityTaskRef task = l.renderTask(running);
             task->setCurrentSpeed(23.98);
             return task;
         },
         "speedStringForDisplay", QStringLiteral("24.0 FPS")},
        {"running copy job's speed",
         [&](L& l) {
             // Both children get 1 MB/s, the finished one included, yet the job shows 1.0 MB/s:
             // the two speeds are not simply added up to 2.0.
             const KXActivityJobRef job = runningCopyJob(l);
             for (const KXActivityTaskRef& task : job->children())
                 task->setCurrentSpeed(1000000);
             return job;
         },
         "beautifiedStateString", QStringLiteral("1.0 MB/s")},
        {"offload whose oldest task skips verification",
         [&](L& l) {
             // The task created at second 0 skips verification and the one at second 5 does not.
             // The older one decides, so the job is labelled unverified.
             const KXActivityJobRef job = l.job(QStringLiteral("OffloadJob"), running, 0, -1);
             l.skipVerification(l.copyTask(job, 1, running, 0, {}, 0), true);
             l.skipVerification(l.copyTask(job, 1, running, 0, {}, 5), false);
             return job;
         },
         "workTypeText", QStringLiteral("Offload (unverified)")},
        {"offload whose oldest task verifies",
         [&](L& l) {
             // The flags are swapped and the newer task is inserted first, so picking the first
             // inserted task instead of the oldest by creation date would fail here.
             const KXActivityJobRef job = l.job(QStringLiteral("OffloadJob"), running, 0, -1);
             l.skipVerification(l.copyTask(job, 1, running, 0, {}, 5), true);
             l.skipVerification(l.copyTask(job, 1, running, 0, {}, 0), false);
             return job;
         },
         "workTypeText", QStringLiteral("Offload")},
        {"verify task of a checksum job", [&](L& l) { return verifyingTask(l, QStringLiteral("ChecksumJob")); },
         "workTypeText", QStringLiteral("Scan")},
        {"verify task of a verify job", [&](L& l) { return verifyingTask(l, QStringLiteral("VerifyJob")); }, "workTypeText",
         QStringLiteral("Verify")},
        {"verify task of a copy job", [&](L& l) { return verifyingTask(l, QStringLiteral("CopyJob")); }, "workTypeText",
         QStringLiteral("")},
        {"relink task failed before any progress",
         [&](L& l) {
             // This row and the next differ in progress alone. At 0.0 the failed relink task has
             // no work type; at 0.4 it has reached verification and answers "Verify".
             return l.task(QStringLiteral("RelinkTask"), l.job(QStringLiteral("RelinkJob"), failed, 0, 9), failed, 0.0, 4);
         },
         "workTypeText", std::nullopt},
        {"relink task failed after some progress",
         [&](L& l) {
             return l.task(QStringLiteral("RelinkTask"), l.job(QStringLiteral("RelinkJob"), failed, 0, 9), failed, 0.4, 4);
         },
         "workTypeText", QStringLiteral("Verify")},
        {"copy task while copying",
         [&](L& l) {
             // The work type follows the status while the task runs; the finished copy task in the
             // next row has none.
             const KXActivityTaskRef task = l.copyTask(l.job(QStringLiteral("CopyJob"), running, 0, -1), 1, running, 0.1);
             task->setStatus(QStringLiteral("copy"));
             return task;
         },
         "workTypeText", QStringLiteral("Copy")},
        {"finished copy task has no work type",
         [&](L& l) { return l.copyTask(l.job(QStringLiteral("CopyJob"), finished, 0, 9), 1, finished, 1.0, {}, 0, 4); },
         "workTypeText", std::nullopt},
    };
    // A failing EXPECT lets the loop go on to the next row, whereas a failing ASSERT leaves the
    // test function and with it the remaining rows.
    for (const KXDisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A library per row keeps the objects of one row away from the next. Its destructor also
        // takes away the fixed clock and turns state validation back on, which affects the
        // fixture's library too, so nothing after this loop may count on that one's settings.
        KXActivityTestLibrary fresh;
        const KPObjectRef object = c.make(fresh);
        const QVariant value = object->valueForKey(QLatin1String(c.key));
        // Validity has to be looked at before the text, since toString() of an invalid QVariant is
        // empty as well and would pass for an empty answer.
        if (!c.expected) {
            EXPECT_FALSE(value.isValid()) << value.toString().toStdString();
            continue;
        }
        ASSERT_TRUE(value.isValid());
        EXPECT_EQ(value.toString().toStdString(), c.expected->toStdString());
    }
}

// The task has one clip of 500 frames at 25 fps with in and out points at 100 and 299, and two
// configurations, one limited to those points and one not. Frames add up over the configurations,
// 200 + 500 = 700, but the duration is the longer of the two, not their sum.
TEST_F(KXActivityDisplayTest, RenderTaskCountsFramesPerConfigurationAndTakesTheLongestDuration)
{
    const KXActivityTaskRef task = library.renderTask(KXWorkState::startedWorkState());
    EXPECT_EQ(task->valueForKey(QStringLiteral("numberOfFrames")).toULongLong(), 700u);
    // The task is at progress 0.5, yet a running task counts no rendered frames.
    EXPECT_EQ(task->valueForKey(QStringLiteral("numberOfRenderedFrames")).toULongLong(), 0u);
    // 200 frames between the in and out points are 8 seconds, the whole clip 20.
    EXPECT_DOUBLE_EQ(task->valueForKey(QStringLiteral("clipDurationInSeconds")).toDouble(), 20.0);
    const auto render = std::dynamic_pointer_cast<KXRenderTask>(task);
    EXPECT_EQ(task->valueForKey(QStringLiteral("firstSourceVersion")).value<KPObjectRef>(), render->sourceVersions().value(0));
    QList<bool> limits;
    for (const KXRenderConfigurationRef& configuration : render->renderConfigurations())
        limits.append(configuration->renderPreset()->valueForKey(QStringLiteral("limitToInOutPoints")).toBool());
    // Sorting makes the comparison independent of the order in which the configurations are
    // returned; false comes before true.
    std::sort(limits.begin(), limits.end());
    EXPECT_EQ(limits, (QList<bool>{false, true}));
    // A preset without export settings does not limit.
    for (const KXRenderConfigurationRef& configuration : render->renderConfigurations())
        configuration->renderPreset()->setRenderingExportSettings(nullptr);
    // With neither preset limiting any more, both configurations count the whole clip: 500 + 500.
    // This has to come after the checks above, because it changes the task for good.
    EXPECT_EQ(KXTaskDisplay::numberOfFrames(*render), 1000u);
    EXPECT_FALSE(
        render->renderConfigurations().value(0)->renderPreset()->valueForKey(QStringLiteral("limitToInOutPoints")).toBool());
}

// A job has a line for each destination path. A task lists lines only where its destinations need
// telling apart from its own name, and both answer at least one line, so that a row without
// destination lines still has a height.
TEST_F(KXActivityDisplayTest, DestinationLinesOfCopyJobsAndTasks)
{
    const KXVolumeRef cardA = library.volume(QStringLiteral("Shuttle A"));
    const KXVolumeRef cardB = library.volume(QStringLiteral("Shuttle B"));
    const KXActivityJobRef job = library.job(QStringLiteral("CopyJob"), KXWorkState::startedWorkState(), 0, -1);
    auto copyJob = std::dynamic_pointer_cast<KXCopyJob>(job);
    for (const auto& [volume, path] : {std::pair{cardA, "Day 1/"}, std::pair{cardA, "Backup/"}, std::pair{cardB, "Day 1/"}})
        copyJob->addDestinationPathsObject(library.destination(volume, QLatin1String(path)));
    // Three paths on two volumes give three lines: neither the shared volume nor the shared folder
    // name "Day 1/" merges them.
    EXPECT_EQ(job->valueForKey(QStringLiteral("numberOfLines")).toLongLong(), 3);
    // A job without destinations answers 1, not 0.
    EXPECT_EQ(library.job(QStringLiteral("CopyJob"), KXWorkState::startedWorkState(), 0, -1)
                  ->valueForKey(QStringLiteral("numberOfLines"))
                  .toLongLong(),
              1);

    struct Case
    {
        const char* name;
        // A null volume stands for a destination whose volume was deleted.
        QList<std::pair<KXVolumeRef, QString>> destinations;
        QStringList lines;
    };
    // File names equal to the task's name give no lines, on one volume or two. In the renamed case
    // three destinations give two lines, as X_A001.mov occurs twice. A destination without a
    // volume brings lines even though the file names match.
    const Case cases[] = {
        {"same name, one volume", {{cardA, "Day 1/A001.mov"}}, {}},
        {"same name, two volumes", {{cardA, "Day 1/A001.mov"}, {cardB, "Backup/A001.mov"}}, {}},
        {"renamed",
         {{cardA, "Day 1/X_A001.mov"}, {cardB, "Day 1/Y_A001.mov"}, {cardB, "B/X_A001.mov"}},
         {"X_A001.mov", "Y_A001.mov"}},
        {"volume deleted", {{nullptr, "Day 1/A001.mov"}, {cardA, "Day 1/A001.mov"}}, {"A001.mov", "Day 1/A001.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto task =
            std::dynamic_pointer_cast<KXCopyTask>(library.copyTask(job, 1, KXWorkState::startedWorkState(), 0.1));
        // The file names of the destinations are measured against this name, so it is set here
        // beside the cases that rely on it.
        task->setName(QStringLiteral("A001.mov"));
        for (const auto& [volume, path] : c.destinations)
            task->addResolvedDestinationPathsObject(library.destination(volume, path));
        QStringList lines;
        for (const KXCopyDestinationLine& line : KXTaskDisplay::destinationLines(*task))
            lines.append(line.text);
        EXPECT_EQ(lines, c.lines);
        // The template argument is needed because the literal 1 is an int and size() a qsizetype,
        // from which std::max could not deduce one type.
        EXPECT_EQ(task->valueForKey(QStringLiteral("numberOfLines")).toLongLong(), std::max<qsizetype>(1, c.lines.size()));
        const QVariantList sorted = task->valueForKey(QStringLiteral("destinationPathsSortedAlphabetically")).toList();
        // This has to stop the test on a mismatch: first() and last() below need a list that is
        // not empty, and each case has at least one destination.
        ASSERT_EQ(sorted.size(), c.destinations.size());
        // Compares the two ends of the list and not each neighbouring pair. Equality is allowed
        // because a case may have one destination, or two with the same relative path as under
        // "volume deleted".
        EXPECT_LE(std::dynamic_pointer_cast<KXDestinationPath>(sorted.first().value<KPObjectRef>())->relativePath(),
                  std::dynamic_pointer_cast<KXDestinationPath>(sorted.last().value<KPObjectRef>())->relativePath());
    }
}

// Covers the plain row values, then the icon of a job that was restarted from another.
TEST_F(KXActivityDisplayTest, RowsAndStatesOfJobsAndTasks)
{
    const auto finished = KXWorkState::finishedSuccessfullyWorkState();
    const KXActivityJobRef job = library.job(QStringLiteral("CopyJob"), finished, 0, 60);
    const KXActivityTaskRef task = library.copyTask(job, 1, finished, 1.0, {}, 0, 4);
    EXPECT_EQ(job->valueForKey(QStringLiteral("beautifiedStateString")).toString(), QStringLiteral("Complete"));
    EXPECT_EQ(KXJobDisplay::stateImageName(*job), QStringLiteral("activityfinished_tiny"));
    EXPECT_EQ(job->valueForKey(QStringLiteral("correspondingProject")).toString(), QStringLiteral("Feature"));
    // The library gives a project to the job alone, so the task has to reach it through its job.
    EXPECT_EQ(task->valueForKey(QStringLiteral("correspondingProject")).toString(), QStringLiteral("Feature"));
    EXPECT_FALSE(job->valueForKey(QStringLiteral("parent")).isValid());
    EXPECT_EQ(task->valueForKey(QStringLiteral("parent")).value<KPObjectRef>(), job);
    EXPECT_TRUE(task->valueForKey(QStringLiteral("isRead")).toBool());
    EXPECT_EQ(job->valueForKey(QStringLiteral("workTypeText")).toString(), QStringLiteral("Copy"));
    EXPECT_EQ(KXJobDisplay::workTypeImageName(*job), QStringLiteral("tb_copy"));
    // An entity without a work type text of its own falls back to the general "Job".
    EXPECT_EQ(
        library.job(QStringLiteral("ArchiveJob"), finished, 0, 60)->valueForKey(QStringLiteral("workTypeText")).toString(),
        QStringLiteral("Job"));

    // The restart links: the failed job that nobody restarted, one restarted again, a finished one.
    const auto failed = KXWorkState::finishedUnsuccessfullyWorkState();
    const KXActivityJobRef original = library.job(QStringLiteral("CopyJob"), failed, 0, 10);
    const KXActivityJobRef restart = library.job(QStringLiteral("CopyJob"), KXWorkState::startedWorkState(), 20, -1);
    // Asked before the link is set: without an original the job shows the icon of its own running
    // state. The same call after setRestartedFrom must give the restart icon, so the order of
    // these steps is the test.
    EXPECT_EQ(KXJobDisplay::statusOfRestartedFromJobImageName(*restart), QStringLiteral("activityrunning_tiny"));
    restart->setRestartedFrom(original);
    EXPECT_EQ(KXJobDisplay::statusOfRestartedFromJobImageName(*restart), QStringLiteral("activityrestart_tiny"));
}

// Records the key paths it hears.
class KXHeardKeys : public KPObject
{
    KP_OBJECT(KXHeardKeys)
public:
    // Keeps the order and any repeats, so comparing the whole list also checks how often a key was
    // announced.
    void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override
    {
        heard.append(keyPath);
    }
    QStringList heard;
};

// The observed texts are computed, so a change is heard only if the key that was set is declared
// as one they depend on. Setting the state must announce the transfer text, and setting the speed
// must announce the speed text and nothing else.
TEST_F(KXActivityDisplayTest, ObserversOfTaskTextsHearTheKeysTheyDependOn)
{
    const KXActivityTaskRef task =
        library.copyTask(library.job(QStringLiteral("CopyJob"), KXWorkState::startedWorkState(), 0, -1), 1,
                         KXWorkState::startedWorkState(), 0.1);
    // Lives on the stack and is registered by address, so both registrations are removed at the
    // end, before it goes out of scope.
    KXHeardKeys observer;
    task->addObserver(&observer, QStringLiteral("transferInformationString"));
    task->addObserver(&observer, QStringLiteral("speedStringForDisplay"));
    task->setStateIdentifier(KXWorkState::scheduledWorkState()->identifier());
    // Tests for presence only, because a state change may announce further keys or the same one
    // again.
    EXPECT_TRUE(observer.heard.contains(QStringLiteral("transferInformationString")));
    // Emptied so that the exact comparison below sees just what the speed change causes.
    observer.heard.clear();
    task->setCurrentSpeed(5);
    EXPECT_EQ(observer.heard, QStringList{QStringLiteral("speedStringForDisplay")});
    task->removeObserver(&observer, QStringLiteral("transferInformationString"));
    task->removeObserver(&observer, QStringLiteral("speedStringForDisplay"));
}

// Longer clips weigh more: 300 frames done and 30 half done are (300 + 15) / 330, about 0.95,
// where a plain mean of the two tasks would be 0.75. Without frames the weights add up to zero and
// the progress has to be 0.0, not the result of a division by zero.
TEST_F(KXActivityDisplayTest, RenderJobProgressIsTheFrameWeightedMeanOfItsTasks)
{
    struct Case
    {
        const char* name;
        qint64 firstFrames, secondFrames;
        double firstProgress, secondProgress;
        double progress;
    };
    const Case cases[] = {
        {"weighted by frames", 300, 30, 1.0, 0.5, 315.0 / 330.0},
        {"finished", 300, 30, 1.0, 1.0, 1.0},
        {"no frames", 0, 0, 1.0, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXActivityTestLibrary l;
        const KXActivityJobRef job = l.job(QStringLiteral("RenderJob"), KXWorkState::startedWorkState(), 0, -1);
        for (const auto& [frames, progress] : {std::pair{c.firstFrames, c.firstProgress}, {c.secondFrames, c.secondProgress}}) {
            const KXActivityTaskRef task =
                l.task(QStringLiteral("RenderTask"), job, KXWorkState::startedWorkState(), progress);
            std::dynamic_pointer_cast<KXRenderTask>(task)->addSourceVersionsObject(l.clipVersion(frames, 25, -1, -1));
            // One unlimited configuration per task makes its weight exactly the frames of its
            // clip.
            std::dynamic_pointer_cast<KXRenderTask>(task)->addRenderConfigurationsObject(l.configuration(false));
        }
        EXPECT_DOUBLE_EQ(KXJobDispatchStrategy::progressOfJob(*job), c.progress);
    }
}

} // namespace
