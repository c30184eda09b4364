/*
 * Checks how render jobs are turned into runs of the kvnrender tool and how its output and exit
 * codes come back as task states. The first tests drive single parts by hand: error texts,
 * progress lines read against a fake clock, and output names. The later ones submit whole jobs
 * from a render library and wait on the event loop until they finish, with a fake tool that plays
 * a scenario or with the real tool. The operation manager, dispatcher, factories, user defaults
 * and environment are shared by the whole process, so the fixture sets them up before each test
 * and puts them back after it.
 */
#include "jobs/engine/tests/KXRenderTestSupport.h"

#include "extensions/strings/KUStringUnique.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/KXRenderOutputNames.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/internal/KXRenderJobOperation.h"
#include "jobs/engine/tools/internal/KVNRenderError.h"
#include "jobs/engine/tools/internal/KXRenderTaskController.h"
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"
#include "model/KXDestinationPath.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXWorkState.h"
#include "model/KXWorkflowInfo.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a bare task without a job behind it. The architecture is part of the task's options but
// must not show up among the tool's arguments.
KXTaskRef renderTestTask(const QStringList& bundles)
{
    return std::make_shared<KXTask>(QString(), KXRenderTaskType, KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(),
                                    QVariantMap{{KXRenderTaskBundlePathsKey, bundles},
                                                {KXRenderTaskArchitectureKey, QStringLiteral("i386")}});
}

TEST(KVNRenderError, TextsByExitCode)
{
    struct Case
    {
        qint32 code;
        const char* longText;
        const char* shortText;
    };
    // Codes 101, 102 and 127 have texts of their own. 100 and 3 stand for the codes without one
    // and share the same fallback, while the error keeps the code it was given.
    const Case cases[] = {
        {101, "File exists at destination.", "File exists"},
        {102, "Access Denied, make sure that you have write permissions on the destination.", "Access Denied"},
        {127, "The tool could not be started.", "Tool missing"},
        {100, "Unknown Error", "Unknown Error"},
        {3, "Unknown Error", "Unknown Error"},
    };
    for (const Case& c : cases) {
        const KVNRenderError error = KVNRenderError::errorWithCode(c.code);
        EXPECT_EQ(error.domain(), QStringLiteral("kvnrender"));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), QLatin1String(c.longText)) << c.code;
        EXPECT_EQ(error.shortDescription(), QLatin1String(c.shortText)) << c.code;
    }
}

// Other tests borrow the render task type for controllers of their own.
void renderTestRegisterController()
{
    KXTaskControllerFactory::registerControllerForType(KXRenderTaskType, [](const KXTaskRef& task) -> KXTaskControllerRef {
        return KXRenderTaskController::create(task);
    });
}

// The second path holds a space and must arrive as one argument, which shows that no shell takes
// the command line apart.
TEST(KXRenderTaskController, StartsTheToolDirectlyWithOnlyTheBundlePaths)
{
    renderTestRegisterController();
    const auto controller = std::dynamic_pointer_cast<KXRenderTaskController>(
        KXTaskControllerFactory::controllerForTask(renderTestTask({"/b/one.bundle", "/b/two bundle"})));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->launchPath().endsWith(QLatin1String("/kvnrender")));
    EXPECT_EQ(controller->arguments(), QStringList({"/b/one.bundle", "/b/two bundle"}));
    // A task of another type gives no controller.
    EXPECT_FALSE(KXRenderTaskController::create(std::make_shared<KXTask>(
        QString(), QStringLiteral("KvnCopyTask"), KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(), QVariantMap())));
}

// Lines fed to a controller whose clock moves one second per line; each case names the status
// after its last line.
TEST(KXRenderTaskController, ProgressLinesGiveProgressActivityAndSpeed)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        std::optional<double> progress;
        std::optional<float> speed; // none: no speed written at all
        // Counts the lines that wrote a speed, so a line that writes the same value again would be
        // noticed.
        int speedWrites;
        // Whether the controller has a first measure to reckon later speeds from.
        bool clockStarted;
    };
    // Speed is new frames over the time since the last measure. In "half after zero" the clock
    // starts at 1001 s with 0 frames, and 50 frames at 1002 s give 50 per second. An INFO line
    // starts the clock as well, so 120 frames one second later give 120, while progress stops at
    // 1.0. A total of 0 gives progress 0 and no division. A repeated count writes no new speed,
    // and the first count without a clock only starts it.
    const QList<Case> cases{
        {"half after zero", {"PROGRESS: 0 of 100 frames", "PROGRESS: 50 of 100 frames"}, 0.5, 50.0f, 1, true},
        {"more than the total", {"INFO: transcoding (a)", "PROGRESS: 120 of 100 frames"}, 1.0, 120.0f, 1, true},
        {"no total", {"PROGRESS: 0 of 0 frames"}, 0.0, std::nullopt, 0, true},
        {"one count twice", {"INFO: start", "PROGRESS: 10 of 100 frames", "PROGRESS: 10 of 100 frames"}, 0.1, 10.0f, 1, true},
        {"error line", {"ERROR: disk full"}, std::nullopt, std::nullopt, 0, false},
        {"unreadable counts", {"PROGRESS: many of lots frames"}, std::nullopt, std::nullopt, 0, true},
        {"new frames before any clock", {"PROGRESS: 30 of 100 frames"}, 0.3, std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KXTaskRef task = renderTestTask({});
        auto controller = KXRenderTaskController::create(task);
        // A fixed start that moves only by hand, so the speeds come out exact however long the
        // test takes.
        auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
        controller->setClock([&now] { return now; });
        int speedWrites = 0;
        for (const QString& line : c.lines) {
            now += std::chrono::seconds(1);
            // The speed is taken out before each line and put back if the line wrote none.
            // Comparing the old value with the new one would miss a line that writes the same
            // speed again.
            const bool hadSpeed = task->statusInfo().contains(KXTaskStatusInfoSpeedKey);
            const QVariant before = task->valueOfStatusInfoForKey(KXTaskStatusInfoSpeedKey);
            task->setValueForStatusInfoKey(QVariant(), KXTaskStatusInfoSpeedKey);
            controller->handleLine(line);
            if (task->valueOfStatusInfoForKey(KXTaskStatusInfoSpeedKey).isValid())
                ++speedWrites;
            else if (hadSpeed)
                task->setValueForStatusInfoKey(before, KXTaskStatusInfoSpeedKey);
        }
        const QVariantMap status = task->statusInfo();
        EXPECT_EQ(speedWrites, c.speedWrites);
        if (c.speed) {
            EXPECT_FLOAT_EQ(status.value(KXTaskStatusInfoSpeedKey).toFloat(), *c.speed);
        }
        // Progress and activity go together: a line that gives no progress must not claim that the
        // task renders.
        if (c.progress) {
            EXPECT_DOUBLE_EQ(status.value(KXTaskStatusInfoProgressKey).toDouble(), *c.progress);
            EXPECT_EQ(status.value(KXTaskStatusInfoActivityKey).toString(), QStringLiteral("render"));
        } else {
            EXPECT_FALSE(status.value(KXTaskStatusInfoProgressKey).isValid());
            EXPECT_FALSE(status.value(KXTaskStatusInfoActivityKey).isValid());
        }
        EXPECT_EQ(controller->lastSpeedMeasure().has_value(), c.clockStarted);
    }
}

// Three outputs of one name after each set of taken names, against the rivals rule over the
// taken names and the outputs before.
TEST(KXRenderOutputNames, AgreesWithTheRivalsRule)
{
    struct Case
    {
        QString name;
        QStringList rivals;
    };
    // Names that may or may not count as rivals: other case, a leading or double space, a number
    // after a number, a minus sign, a tail without a number. No results are listed, since
    // uniqueStringWithRivals supplies them and the test demands only that both agree.
    const QList<Case> cases{
        {"A001", {}},
        {"A001", {"A001"}},
        {"A001", {"A001", "A001 3"}},
        {"A001", {"a001 7", " A001 2"}},
        {"A001", {"A001 x", "A0011", "A001-2"}},
        {"A001", {"A001 2 5", "A001  9"}},
        {"A001", {"A001 -4"}},
        {"Take 2", {"take 2 4", "Take 2", "Take 3"}},
        {"Take 2", {"Take 2 1 7"}},
    };
    for (const Case& c : cases) {
        // The folder holds no files, so the names added by hand are the only ones taken.
        QTemporaryDir empty;
        KXRenderOutputNames names;
        for (const QString& rival : c.rivals)
            names.addTakenName(empty.path(), rival);
        QStringList taken = c.rivals;
        // Each result joins the taken names, so the second and third output have to avoid the ones
        // before. With nothing taken, three outputs of A001 still need three different names.
        for (int k = 0; k < 3; ++k) {
            const QString expected = KUStringUnique::uniqueStringWithRivals(c.name, taken);
            EXPECT_EQ(names.takeUniqueName(empty.path(), c.name), expected) << taken.join(u'|').toStdString();
            taken.append(expected);
        }
    }
}

// Gives each test its own library and its own tools folder, and ends by letting the rendering
// queue run empty while both still exist.
class KXRenderJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registrations outlive a test. One test below registers a job operation through a lambda
        // that refers to its local variable, so the plain ones are registered anew before each
        // test.
        renderTestRegisterController();
        KXJobOperationFactory::registerJobOperationForJobClass(
            QStringLiteral("KXRenderJob"), [](const KXActivityJob& job) { return std::make_shared<KXRenderJobOperation>(job); });
        // The dispatcher is shared, so a clock or timer factory set by another test is cleared
        // here.
        KXWorkDispatcher::sharedDispatcher().setClock({});
        KXWorkDispatcher::sharedDispatcher().setTimerFactory({});
        kxRenderTestSetProviderAnswersNothing(false);
        ASSERT_TRUE(tools.isValid());
        // Tools are looked up in the folder this variable names. Pointing it at an empty temporary
        // folder lets each test decide which kvnrender is found, or that none is.
        mSavedToolsDir = qgetenv("KORVANE_TOOLS_DIR");
        qputenv("KORVANE_TOOLS_DIR", QFile::encodeName(tools.path()));
    }
    void TearDown() override
    {
        qputenv("KORVANE_TOOLS_DIR", mSavedToolsDir);
        kxRenderTestSetProviderAnswersNothing(false);
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXEnforce64TranscodingForProResKey);
        // Operations still in the queue work on the library's objects, so they have to end before
        // the members are destroyed.
        library.spinUntil([] { return KXOperationManager::sharedManager().renderingJobOperationQueue().operationCount() == 0; });
        KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    }
    // Puts the fake tool in place with its scenario file beside it. QFile::copy does not
    // overwrite, so a tool already there must be removed first. A failed assertion leaves only
    // this function, not the test that called it.
    void installTool(const QStringList& scenario)
    {
        const QString tool = tools.filePath(QStringLiteral("kvnrender"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/engine/tests/fixtures/fake-kvnrender"), tool));
        QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
        QFile file(tools.filePath(QStringLiteral("kvnrender.scenario")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario.join(u'\n').toUtf8() + "\n");
    }
    // Reads what the fake tool noted about its runs. No file gives an empty list, as when the tool
    // never ran.
    QStringList toolCalls() const
    {
        QFile file(tools.filePath(QStringLiteral("kvnrender.calls")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The job is handed over by its object ID, so it has to be saved before, which makeJob does.
    // The submission runs directly on this thread and the wait then keeps the event loop going.
    // False means that the job did not finish in time.
    bool runJob(const KXRenderJobRef& job)
    {
        auto submit = std::make_shared<KXSubmitJobOperation>(job->objectID());
        submit->main();
        return library.spinUntil([&] { return job->isFinished(); });
    }
    // A job of one task per clip name, created a minute apart (the last one newest).
    KXRenderJobRef jobOfClips(const QStringList& names, const QString& destination,
                              QList<KXRenderTaskRef>* madeTasks = nullptr)
    {
        // One configuration serves all tasks, so their outputs go into the same folder and have to
        // compete for names.
        KXRenderConfigurationRef configuration = library.makeConfiguration(QStringLiteral("ProRes"), destination);
        QList<KXRenderTaskRef> tasks;
        const QDateTime base = QDateTime::currentDateTime();
        for (qsizetype k = 0; k < names.size(); ++k)
            tasks.append(library.makeTask({library.makeVersion(library.makeClip(names[k]))}, {configuration},
                                          base.addSecs(60 * k)));
        if (madeTasks)
            *madeTasks = tasks;
        return library.makeJob(tasks, {configuration});
    }

    KXRenderLibrary library;
    QTemporaryDir tools;
    QByteArray mSavedToolsDir;
};

// Calls the naming pass directly on an operation that is never run, so only the paths in the model
// are checked.
TEST_F(KXRenderJobTest, NamesEveryOutputUniquelyInItsFolder)
{
    struct Case
    {
        const char* name;
        QStringList clips;     // one task each, the last one newest
        QStringList existing;  // files in the folder before
        QStringList expected;  // the output files, by task
    };
    // The newest task is named first and keeps the plain name, so of two A001 clips the older one
    // becomes "A001 1". With A001.mov and "A001 2.mov" present the next number is 3, not the free
    // 1. A file ending in .MOV is no rival of one ending in .mov. Slashes in a clip name become
    // dashes, so "../A/001" cannot lead out of the folder.
    const QList<Case> cases{
        {"two clips of one name into an empty folder", {"A001", "A001"}, {}, {"A001 1.mov", "A001.mov"}},
        {"numbers already taken", {"A001"}, {"A001.mov", "A001 2.mov", "A001.MOV"}, {"A001 3.mov"}},
        {"upper-case extension not counted", {"A001"}, {"A001.MOV"}, {"A001.mov"}},
        {"a slash stays in the folder", {"../A/001"}, {}, {"..-A-001.mov"}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that the files of one case are no rivals in the next.
        const QString folder = QStringLiteral("/Renders%1").arg(round++);
        QDir().mkpath(library.destination(folder));
        for (const QString& file : c.existing)
            QFile(library.destination(folder) + u'/' + file).open(QIODevice::WriteOnly);
        QList<KXRenderTaskRef> tasks;
        KXRenderJobRef job = jobOfClips(c.clips, folder, &tasks);
        auto operation = std::make_shared<KXRenderJobOperation>(*job);
        QList<KXActivityTaskRef> newestFirst;
        // The tasks were made oldest first and are handed over in reverse, because the order of
        // the list decides who gets the plain name.
        for (auto it = tasks.crbegin(); it != tasks.crend(); ++it)
            newestFirst.append(*it);
        operation->uniquifyDestinationPathsForTasks(newestFirst);
        for (qsizetype k = 0; k < tasks.size(); ++k) {
            // Read from the task's own configuration, because two tasks made from one
            // configuration must still end up with different paths.
            const KXDestinationPathRef path = tasks[k]->renderConfigurations().first()->destinationPath();
            EXPECT_EQ(path->relativePath(), folder + u'/' + c.expected[k]);
            EXPECT_EQ(path->absolutePath(), library.destination(folder) + u'/' + c.expected[k]);
        }
    }

    // Two configurations of one task into one folder; a task without versions before it is
    // skipped and the pass goes on.
    KXRenderConfigurationRef first = library.makeConfiguration(QStringLiteral("ProRes"), QStringLiteral("/Both"));
    KXRenderConfigurationRef second = library.makeConfiguration(QStringLiteral("DNx"), QStringLiteral("/Both"));
    KXRenderTaskRef empty = library.makeTask({}, {first}, QDateTime::currentDateTime());
    KXRenderTaskRef both = library.makeTask({library.makeVersion(library.makeClip(QStringLiteral("B002")))}, {first, second},
                                            QDateTime::currentDateTime());
    KXRenderJobRef job = library.makeJob({empty, both}, {first, second});
    auto operation = std::make_shared<KXRenderJobOperation>(*job);
    operation->uniquifyDestinationPathsForTasks({empty, both});
    QStringList outputs;
    for (const KXRenderConfigurationRef& configuration : both->renderConfigurations())
        outputs.append(configuration->destinationPath()->relativePath());
    // Sorted, since the test does not care which of the two configurations gets the plain name.
    outputs.sort();
    EXPECT_EQ(outputs, QStringList({"/Both/B002 1.mov", "/Both/B002.mov"}));
    // The skipped task keeps the bare folder as its destination, without a file name.
    EXPECT_EQ(empty->renderConfigurations().first()->destinationPath()->relativePath(), QStringLiteral("/Both"));
}

// One task may hold clips from several import plugins, and a single plugin that needs i386 decides
// for the whole task.
TEST_F(KXRenderJobTest, ArchitectureByImportPlugin)
{
    struct Case
    {
        QStringList plugins;
        bool enforce64;
        const char* expected;
    };
    const QString alexa = QStringLiteral("com.korvane.importPlugin.arri.alexa");
    const QString c300 = QStringLiteral("com.korvane.importPlugin.canon.c300");
    const QString red = QStringLiteral("com.korvane.importPlugin.red");
    // The preference moves only the alexa clips from i386 to x86_64. The c300 clips stay on i386
    // even then, also when mixed with red ones, and red alone gives x86_64 without the preference.
    const QList<Case> cases{
        {{alexa}, false, "i386"}, {{alexa}, true, "x86_64"}, {{c300}, false, "i386"},
        {{c300}, true, "i386"},   {{red, c300}, true, "i386"}, {{red}, false, "x86_64"},
    };
    KXRenderConfigurationRef configuration = library.makeConfiguration(QStringLiteral("ProRes"), QStringLiteral("/Arch"));
    for (const Case& c : cases) {
        // Read from the user defaults when the architecture is asked for, so it is set before each
        // call. TearDown removes it.
        KPUserDefaults::standardUserDefaults().setBool(c.enforce64, KXEnforce64TranscodingForProResKey);
        QList<KXVideoVersionRef> versions;
        for (const QString& plugin : c.plugins)
            versions.append(library.makeVersion(library.makeClip(QStringLiteral("C"), plugin)));
        KXRenderTaskRef task = library.makeTask(versions, {configuration}, QDateTime::currentDateTime());
        EXPECT_EQ(KXRenderJobOperation::architectureForTask(*task), QLatin1String(c.expected))
            << c.plugins.join(u',').toStdString() << c.enforce64;
    }
}

TEST_F(KXRenderJobTest, StatusesOfARunningTask)
{
    KXRenderJobRef job = jobOfClips({"A001"}, QStringLiteral("/Status"));
    // The limit is taken when the operation is constructed, so the preference can be removed right
    // after and does not reach other tests.
    KPUserDefaults::standardUserDefaults().setInteger(3, KXMaxConcurrentRenderTaskCountKey);
    auto operation = std::make_shared<KXRenderJobOperation>(*job);
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXMaxConcurrentRenderTaskCountKey);
    EXPECT_EQ(operation->taskQueue().maxConcurrentOperationCount(), 3);
    const QString uid = job->children().first()->uid();
    // A progress of exactly 0 does not yet count as started; 0.01 does.
    EXPECT_FALSE(operation->activityStatusForStatusInfo(uid, {{KXTaskStatusInfoProgressKey, 0.0}})
                     .contains(KXActivityTaskStatusIsStarted));
    const QVariantMap running = operation->activityStatusForStatusInfo(
        uid, {{KXTaskStatusInfoProgressKey, 0.01}, {KXTaskStatusInfoSpeedKey, 24.0f}, {KXTaskStatusInfoActivityKey, "render"}});
    EXPECT_TRUE(running.value(KXActivityTaskStatusIsStarted).toBool());
    EXPECT_FLOAT_EQ(running.value(KXActivityTaskStatusSpeed).toFloat(), 24.0f);
    EXPECT_EQ(running.value(KXActivityTaskStatusStatus).toString(), QStringLiteral("render"));

    struct Case
    {
        int code;
        const char* error;
        const char* shortError;
    };
    // The long text carries the exit code in brackets and the short one does not. Code 100 shows
    // that this also holds for the fallback text.
    const Case cases[] = {
        {101, "File exists at destination. (101)", "File exists"},
        {102, "Access Denied, make sure that you have write permissions on the destination. (102)", "Access Denied"},
        {100, "Unknown Error (100)", "Unknown Error"},
    };
    for (const Case& c : cases) {
        // A new operation for each case, because an operation remembers which tasks have ended and
        // would not report a second failure for the same uid.
        auto failing = std::make_shared<KXRenderJobOperation>(*job);
        const QVariantMap ended = failing->activityStatusForStatusInfo(uid, {{KXTaskStatusInfoExitCodeKey, c.code}});
        EXPECT_TRUE(ended.value(KXActivityTaskStatusIsFinished).toBool());
        EXPECT_TRUE(ended.value(KXActivityTaskStatusIsFailed).toBool());
        EXPECT_EQ(ended.value(KXActivityTaskStatusError).toString(), QLatin1String(c.error));
        EXPECT_EQ(ended.value(KXActivityTaskStatusShortError).toString(), QLatin1String(c.shortError));
        // The same exit code again ends nothing twice.
        const QVariantMap again = failing->activityStatusForStatusInfo(uid, {{KXTaskStatusInfoExitCodeKey, c.code}});
        EXPECT_TRUE(again.value(KXActivityTaskStatusIsFinished).toBool());
        EXPECT_FALSE(again.contains(KXActivityTaskStatusIsFailed));
        // The count stays at 1 after the repeated status. Counting the task twice could make a job
        // look finished while others still run.
        EXPECT_EQ(failing->finishedChildOperationCount(), 1);
    }
}

// Records, for every status that carries an exit code, whether the task's bundles still exist.
class KXRenderWatchingOperation : public KXRenderJobOperation
{
public:
    using KXRenderJobOperation::KXRenderJobOperation;
    // Looks at the disk before passing the status on, so it sees the state in which the exit code
    // arrives and not what the base class does with it.
    QVariantMap activityStatusForStatusInfo(const QString& uid, const QVariantMap& statusInfo) override
    {
        if (statusInfo.contains(KXTaskStatusInfoExitCodeKey)) {
            // Guards the counters in case statuses arrive on different threads. The lock ends with
            // this block, before the base class is called.
            std::lock_guard lock(mutex);
            // An operation without bundles gives an empty list here, so nothing is counted.
            for (const QString& bundle : renderBundles().value_or(QHash<QString, QStringList>()).value(uid))
                bundlesLeftAtExit += QFileInfo::exists(bundle) ? 1 : 0;
            ++exitStatuses;
        }
        return KXRenderJobOperation::activityStatusForStatusInfo(uid, statusInfo);
    }
    std::mutex mutex;
    int exitStatuses = 0;
    int bundlesLeftAtExit = 0;
};

// The protocol between the job engine and kvnrender, against the fake tool playing a scenario and
// against the real tool rendering real bundles of a small source movie: the same outcomes.
class KXRenderToolProtocolTest : public KXRenderJobTest, public testing::WithParamInterface<const char*>
{
protected:
    bool realTool() const { return QLatin1String(GetParam()) == QLatin1String("real"); }
    // The source is cleared first, so that a later test does not get real bundles even if this one
    // ended early.
    void TearDown() override
    {
        kxRenderTestSetRealBundleSource({});
        KXRenderJobTest::TearDown();
    }
    // Installs the tool under test: the fake with its scenario, or the real one (the scenario is
    // what the fake plays in its place). False when the real tool cannot run here.
    bool useTool(const QStringList& scenario, bool occupyExportPaths = false)
    {
        // Both copying and linking fail when the name is taken. Removing a link leaves the tool it
        // points to in place.
        QFile::remove(tools.filePath(QStringLiteral("kvnrender")));
        if (!realTool()) {
            installTool(scenario);
            return true;
        }
        // The movie is made once and shared by the tests of this process. If ffmpeg failed, the
        // next call tries again, and -y lets it replace a partial file.
        static QTemporaryDir sources;
        static bool made = false;
        const QString movie = sources.filePath(QStringLiteral("source.mov"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (!made && !ffmpeg.isEmpty())
            made = QProcess::execute(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x90:r=24",
                                              "-frames:v", "24", "-c:v", "prores_ks", movie}) == 0;
        if (!made)
            return false;
        // Size and frame count have to match what ffmpeg was told above: 160 by 90 and 24 frames,
        // one second at 24 fps.
        kxRenderTestSetRealBundleSource({movie, 160, 90, 24, occupyExportPaths});
        return QFile::link(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnrender"),
                           tools.filePath(QStringLiteral("kvnrender")));
    }
};

// The second argument makes the tests end in "fake" and "real" instead of an index.
INSTANTIATE_TEST_SUITE_P(Tools, KXRenderToolProtocolTest, testing::Values("fake", "real"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(KXRenderToolProtocolTest, ASuccessfulRunMarksTheClipsTranscodedAndRemovesTheBundles)
{
    std::shared_ptr<KXRenderWatchingOperation> watching;
    // Replaces the registration from SetUp to get hold of the operation that the submission
    // creates. The lambda refers to the local variable, so it must not be called after this test.
    KXJobOperationFactory::registerJobOperationForJobClass(QStringLiteral("KXRenderJob"), [&watching](const KXActivityJob& job) {
        watching = std::make_shared<KXRenderWatchingOperation>(job);
        return watching;
    });
    // The ERROR line in the middle must not fail the task: the exit code alone decides the
    // outcome.
    if (!useTool({"PROGRESS: 0 of 100 frames", "INFO: transcoding (A001)", "PROGRESS: 50 of 100 frames", "ERROR: ignored",
                  "PROGRESS: 100 of 100 frames", "INFO: transcoding finished (A001)", "exit 0"}))
        GTEST_SKIP() << "ffmpeg is not installed";
    QList<KXRenderTaskRef> tasks;
    KXRenderJobRef job = jobOfClips({"A001", "A002"}, QStringLiteral("/Good"), &tasks);
    // A second version in the first task shows that all source clips of a task are marked, not
    // just the one that names the output. The job was already saved, hence the save below.
    tasks.first()->addSourceVersionsObject(library.makeVersion(library.makeClip(QStringLiteral("A001B"))));
    library.context->save();
    ASSERT_TRUE(runJob(job));
    EXPECT_EQ(job->state(), KXWorkState::finishedSuccessfullyWorkState());
    for (const KXRenderTaskRef& task : tasks) {
        EXPECT_EQ(task->state(), KXWorkState::finishedSuccessfullyWorkState());
        for (const KXVideoVersionRef& version : task->sourceVersions())
            EXPECT_EQ(version->videoClip()->workflowInfo()->transcoded(), std::optional<bool>(true));
    }
    if (realTool()) {
        // Each run rendered its bundle to its task's movie.
        for (const char* movie : {"/Good/A001.mov", "/Good/A002.mov"})
            EXPECT_TRUE(QFileInfo(library.destination(QString::fromLatin1(movie))).size() > 0) << movie;
    } else {
        // Each run saw only its existing bundle as its argument.
        const QStringList calls = toolCalls();
        ASSERT_EQ(calls.size(), 6) << calls.join(u'\n').toStdString();
        for (int run = 0; run < 2; ++run) {
            EXPECT_TRUE(calls[run * 3].startsWith(QLatin1String("arg ") + kxRenderTestBundleRoot()));
            EXPECT_EQ(calls[run * 3 + 1], QStringLiteral("exists"));
            EXPECT_EQ(calls[run * 3 + 2], QStringLiteral("end"));
        }
    }
    ASSERT_TRUE(watching);
    // At least one exit status for each of the two tasks; the same exit code may be reported more
    // than once.
    EXPECT_GE(watching->exitStatuses, 2);
    // The bundles have to be deleted before the exit code is passed on, not just by the end of the
    // job.
    EXPECT_EQ(watching->bundlesLeftAtExit, 0);
    EXPECT_TRUE(QDir(kxRenderTestBundleRoot()).isEmpty());
}

// The real kvnrender on real bundles: the task succeeds and its movie holds every source frame.
TEST_F(KXRenderJobTest, TheRealToolRendersTheBundlesOfATask)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    QTemporaryDir sources;
    const KXRenderTestSource source{sources.filePath(QStringLiteral("source.mov")), 160, 90, 24};
    ASSERT_EQ(QProcess::execute(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "testsrc2=s=160x90:r=24", "-frames:v", "24",
                                         "-c:v", "prores_ks", source.moviePath}),
              0);
    ASSERT_TRUE(
        QFile::link(QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnrender"), tools.filePath(QStringLiteral("kvnrender"))));
    kxRenderTestSetRealBundleSource(source);
    QList<KXRenderTaskRef> tasks;
    KXRenderJobRef job = jobOfClips({"A001"}, QStringLiteral("/Real"), &tasks);
    library.context->save();
    const bool finished = runJob(job);
    // Set back before the assertions, because a failing ASSERT leaves the test at once and this
    // fixture's TearDown does not clear the source.
    kxRenderTestSetRealBundleSource({});
    ASSERT_TRUE(finished);
    EXPECT_EQ(tasks.first()->state(), KXWorkState::finishedSuccessfullyWorkState());
    const QString movie = library.destination(QStringLiteral("/Real")) + QStringLiteral("/A001.mov");
    QProcess probe;
    // Counting makes ffprobe decode the stream and does not rely on the number in the file's
    // header, so 24 means that 24 frames can be read.
    probe.start(ffprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", movie});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("prores,160,90,24"));
    EXPECT_TRUE(QDir(kxRenderTestBundleRoot()).isEmpty());
}

// Each case breaks one link of the chain from provider to tool, and the same texts have to reach
// the task with either tool.
TEST_P(KXRenderToolProtocolTest, FailuresEndTasksWithTheRenderTexts)
{
    struct Case
    {
        const char* name;
        bool tool;
        bool providerAnswers;
        const char* error;
        const char* shortError;
    };
    // The first case fails in the tool with 101. The second has no tool to start and ends with
    // 127. In the third the tool is in place, but the job stops before it because no bundle paths
    // came, so the text carries no exit code.
    const Case cases[] = {
        {"destination exists", true, true, "File exists at destination. (101)", "File exists"},
        {"no tool in the tools folder", false, true, "The tool could not be started. (127)", "Tool missing"},
        {"no bundles from the provider", true, false, "Got no render bundle paths", "Internal error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without a tool and without a source, so nothing from the case before
        // can make it pass.
        QFile::remove(tools.filePath(QStringLiteral("kvnrender")));
        kxRenderTestSetRealBundleSource({});
        // The real tool meets a file that appeared at its export path after the job named it.
        if (c.tool && !useTool({"PROGRESS: 0 of 10 frames", "ERROR: file exists", "exit 101"}, true))
            GTEST_SKIP() << "ffmpeg is not installed";
        kxRenderTestSetProviderAnswersNothing(!c.providerAnswers);
        QList<KXRenderTaskRef> tasks;
        KXRenderJobRef job = jobOfClips({"F001"}, QStringLiteral("/Fail"), &tasks);
        ASSERT_TRUE(runJob(job));
        EXPECT_EQ(job->state(), KXWorkState::finishedUnsuccessfullyWorkState());
        EXPECT_EQ(tasks.first()->error(), QLatin1String(c.error));
        EXPECT_EQ(tasks.first()->shortError(), QLatin1String(c.shortError));
        // Compared with true and not with false, since a clip that was never marked may have no
        // value at all.
        EXPECT_NE(tasks.first()->sourceVersions().first()->videoClip()->workflowInfo()->transcoded(), std::optional<bool>(true));
        // Bundles are removed after a failure too, not only after a successful run.
        EXPECT_TRUE(QDir(kxRenderTestBundleRoot()).isEmpty());
    }
}

} // namespace
