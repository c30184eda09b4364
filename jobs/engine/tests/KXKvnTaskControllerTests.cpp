#include "jobs/engine/tools/KXKvnCopyTaskController.h"
#include "jobs/engine/tools/KXLocalTaskOperation.h"
#include "jobs/engine/tools/internal/KVNFileToolsError.h"
#include "jobs/engine/tools/internal/KXKvnVerifyTaskController.h"
#include "jobs/engine/tools/internal/KXRenderTaskController.h"
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <thread>

namespace {

QString taskRunsControllerFixture(const QString& name)
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR "/engine/tests/fixtures/") + name;
}

KXTaskRef taskRunsMakeTask(const QString& type, const QVariantMap& properties)
{
    return std::make_shared<KXTask>(QString(), type, KXTaskCreatorKorvaneJobs, QDateTime::currentDateTime(),
                                    properties);
}

// The delegate of the operations: every status copy it was handed.
struct TaskRunsStatusRecorder : KXLocalTaskOperationDelegate
{
    // Guards the list while status copies arrive. The tests read the list without it, which relies
    // on the run having ended and its thread having been joined.
    std::mutex mutex;
    QList<QVariantMap> statuses;
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation*, const QVariantMap& statusInfo) override
    {
        std::lock_guard lock(mutex);
        statuses.append(statusInfo);
    }
};

// Runs a task through a local task operation on a thread of its own; the final status.
QVariantMap taskRunsRunOperation(const KXTaskRef& task, std::shared_ptr<TaskRunsStatusRecorder> recorder = nullptr)
{
    if (!recorder)
        recorder = std::make_shared<TaskRunsStatusRecorder>();
    auto operation = std::make_shared<KXLocalTaskOperation>(task, recorder);
    // start() is expected to return only when the run is over, so both checks follow the join
    // directly. Joining here also keeps the captured local alive for as long as the thread uses
    // it.
    std::thread([&] { operation->start(); }).join();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->done());
    // The result comes from the task itself, not from the recorder, so callers can compare the
    // two.
    return task->statusInfo();
}

QString taskRunsOpenSSLDigest(const QString& algorithm, const QString& path)
{
    QProcess openssl;
    // With -r the digest comes first on the line, followed by a space and the file name. Taking
    // the part before the first space therefore works for paths that contain spaces too.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-") + algorithm, QStringLiteral("-r"), path});
    openssl.waitForFinished();
    return QString::fromLatin1(openssl.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// A temporary tools folder whose kvncopy and kvnverify record their arguments and run the real
// tools.
class TaskRunsTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mTools.isValid());
        ASSERT_TRUE(mWork.isValid());
        // Both names link to the same script, and they are the file names the controllers look for
        // in the tools folder.
        for (const char* tool : {"kvncopy", "kvnverify"})
            ASSERT_TRUE(QFile::link(taskRunsControllerFixture(QStringLiteral("taskruns-logging-tool.sh")),
                                    mTools.filePath(QLatin1String(tool))));
        // The old value has to be read before the next line replaces it; TearDown writes it back.
        mSavedToolsDir = qgetenv("KORVANE_TOOLS_DIR");
        qputenv("KORVANE_TOOLS_DIR", QFile::encodeName(mTools.path()));
        qputenv("KORVANE_TEST_REAL_TOOLS_DIR", KORVANE_TOOLS_BUILD_DIR);
        qputenv("KORVANE_TEST_ARGV_LOG", QFile::encodeName(argvLog()));
    }
    void TearDown() override
    {
        qputenv("KORVANE_TOOLS_DIR", mSavedToolsDir);
        // These names are cleared so that a log path or an I/O shim set for one test does not
        // reach the tools started by the next.
        for (const char* name : {"KORVANE_TEST_ARGV_LOG", "KORVANE_TEST_PRELOAD", "KVN_SHIM_MATCH", "KVN_SHIM_WRITE_ENOSPC"})
            qunsetenv(name);
    }
    QString path(const QString& relative) const { return mWork.filePath(relative); }
    QString argvLog() const { return mWork.filePath(QStringLiteral("argv.log")); }
    // Reads back one argument per line. An argument that itself held a line break would show up as
    // two, and a log that does not exist gives an empty list.
    QStringList loggedArguments() const
    {
        QFile log(argvLog());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList arguments = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
        // Each argument ends with a line break, so the split leaves an empty last part: "-v\n-t\n"
        // gives "-v", "-t" and "". That part is no argument and is dropped.
        arguments.removeLast();
        return arguments;
    }
    // Creates the missing folders and fills the file with pseudo-random bytes. The generator is
    // seeded with the size, so two files of equal size have equal content and files of different
    // size get different streams. The failure test relies on the first, the sequence test on the
    // second.
    QString makeFile(const QString& relative, qint64 size)
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator{quint32(size)};
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(generator.generate() & 0xff);
        file.write(bytes);
        return path(relative);
    }

    QTemporaryDir mTools;
    QTemporaryDir mWork;
    QByteArray mSavedToolsDir;
};

TEST_F(TaskRunsTools, CopiesAFileAndASequenceWithTheRealTool)
{
    // The space and the parentheses in the name show that the path reaches the tool as a single
    // argument, with no shell splitting it.
    const QString file = makeFile(QStringLiteral("card/take (2).mov"), 3 * 1024 * 1024);
    QStringList frames;
    // The frames are 4097 to 4116 bytes long, so each has its own seed and its own digest. A hash
    // list in the wrong frame order would therefore not match.
    for (int frame = 1; frame <= 20; ++frame)
        frames << makeFile(QStringLiteral("card/frame%1.dpx").arg(frame, 4, 10, QLatin1Char('0')), 4096 + frame);
    // The trailing slash marks a folder: the copies are expected as d1/take (2).mov and d2/take
    // (2).mov.
    const QStringList destinations{path(QStringLiteral("d1")) + QLatin1Char('/'), path(QStringLiteral("d2")) + QLatin1Char('/')};

    struct Run
    {
        QVariantMap properties;
        QStringList arguments;
        // Listed in the order in which the hashes are expected in the final status.
        QStringList sources;
        QStringList copies;
    };
    // The second run names its frames by a pattern: frame1-20#### covers frame0001.dpx to
    // frame0020.dpx. Its extra properties turn into options ahead of the hash type, sequenceFlag
    // into -s and preservePathLevels 0 into "-p 0", so a level of zero is still passed on. For the
    // copies, one frame from each destination is checked as a sample.
    const QList<Run> runs{
        {{{"sourcePath", file}, {"destinationPaths", destinations}, {"hashMode", "sha1"}},
         QStringList{"-v", "-t", "sha1", file} + destinations,
         {file},
         {path("d1/take (2).mov"), path("d2/take (2).mov")}},
        {{{"sourcePath", path("card/frame1-20####.dpx")}, {"destinationPaths", destinations}, {"sequenceFlag", true},
          {"preservePathLevels", 0}, {"hashMode", "sha1"}},
         QStringList{"-v", "-s", "-p", "0", "-t", "sha1", path("card/frame1-20####.dpx")} + destinations,
         frames,
         {path("d1/frame0001.dpx"), path("d2/frame0020.dpx")}},
    };
    for (const Run& run : runs) {
        const KXTaskRef task = taskRunsMakeTask(KXKvnCopyTaskType, run.properties);
        auto recorder = std::make_shared<TaskRunsStatusRecorder>();
        const QVariantMap status = taskRunsRunOperation(task, recorder);
        EXPECT_EQ(status.value(KXTaskStatusInfoExitCodeKey).toInt(), 0) << status.value("error").value<KPError>().localizedDescription().toStdString();
        // This holds for the second run only because the log then contains that run's arguments
        // and nothing from the first.
        EXPECT_EQ(loggedArguments(), run.arguments);

        float last = 0.0f;
        bool sawCopyProgress = false;
        for (const QVariantMap& copy : recorder->statuses) {
            // A status without a progress value reads as 0. Once progress has risen, each later
            // copy must therefore still carry it, or the comparison with the last value fails.
            const float progress = copy.value(KXTaskStatusInfoProgressKey).toFloat();
            EXPECT_GE(progress, last);
            last = progress;
            // The tool reports its copied bytes at once and then every half second.
            if (copy.value(KXTaskStatusInfoActivityKey).toString() == QLatin1String("copy") && copy.contains(KXTaskStatusInfoProgressKey)) {
                sawCopyProgress = true;
                // Copying may fill no more than the first half of the range; the rest is left for
                // what follows it, and the last status must reach exactly 1.
                EXPECT_LE(progress, 0.5f);
            }
        }
        EXPECT_TRUE(sawCopyProgress);
        EXPECT_EQ(last, 1.0f);

        const QStringList finished = status.value(KXTaskStatusInfoCopySuccesfulDestinationFilePaths).toStringList();
        for (const QString& copy : run.copies)
            EXPECT_TRUE(finished.contains(copy)) << copy.toStdString();
        // Both kinds of hash are expected although hashMode asks for sha1 alone. They are computed
        // from the sources with openssl, independently of the copy tool.
        QStringList md5, sha1;
        for (const QString& source : run.sources) {
            md5 << taskRunsOpenSSLDigest(QStringLiteral("md5"), source);
            sha1 << taskRunsOpenSSLDigest(QStringLiteral("sha1"), source);
        }
        EXPECT_EQ(status.value(KXTaskStatusInfoVerifyMD5Hashes).toStringList(), md5);
        EXPECT_EQ(status.value(KXTaskStatusInfoVerifySHA1Hashes).toStringList(), sha1);
        EXPECT_FALSE(status.contains(KXTaskStatusInfoLastToolError));
    }
}

TEST_F(TaskRunsTools, FailuresCarryTheirCodesAndTexts)
{
    const QString source = makeFile(QStringLiteral("card/a.mov"), 256 * 1024);
    const QString sha1 = taskRunsOpenSSLDigest(QStringLiteral("sha1"), source);
    // Same size as the source and so the same bytes, until one bit is flipped below.
    const QString flipped = makeFile(QStringLiteral("copy/a.mov"), 256 * 1024);
    {
        // The inner block closes the file, which writes the changed byte out before a tool reads
        // it.
        QFile file(flipped);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(1000);
        char byte;
        file.getChar(&byte);
        // getChar moved the position on to 1001, so it is set back to overwrite the byte just
        // read.
        file.seek(1000);
        file.putChar(char(byte ^ 0x01));
    }
    const QString shim = QStringLiteral(KVN_IO_SHIM_PATH);

    struct Failure
    {
        QString type;
        QVariantMap properties;
        QByteArrayList environment;
        int exitCode;
        QString contains;
    };
    // The cases come in contrasting pairs. Copying into card/ resolves to the source itself, and
    // forceOverwrite takes the run past the check for an existing name, so it ends with 201. For
    // /dev/full the same flag gives 201, not a regular file, while without it the run stops
    // earlier with 107. The 212 case makes writes below full/ fail through the preloaded shim.
    const QList<Failure> failures{
        {KXKvnVerifyTaskType, {{"verifyTaskMode", 1}, {"verifyingResourcePath", flipped}, {"originalHashValue", sha1}}, {}, 109,
         QStringLiteral("Verify of destination file failed, wrong hash. (109)")},
        {KXKvnCopyTaskType, {{"sourcePath", source}, {"destinationPaths", QStringList{path("card/")}}, {"forceOverwrite", true}, {"hashMode", "sha1"}},
         {}, 201, QStringLiteral("Can't open destination file. (201): destination file #1 (") + source + QStringLiteral(") is the source file")},
        {KXKvnCopyTaskType, {{"sourcePath", source}, {"destinationPaths", QStringList{path("full/")}}, {"hashMode", "sha1"}},
         {"KORVANE_TEST_PRELOAD=" + shim.toUtf8(), "KVN_SHIM_MATCH=" + path("full").toUtf8(), "KVN_SHIM_WRITE_ENOSPC=1"}, 212,
         QStringLiteral("No space left on device or file too large for file system. (212): ")},
        {KXKvnCopyTaskType, {{"sourcePath", source}, {"destinationPaths", QStringList{"/dev/full"}}, {"forceOverwrite", true}, {"hashMode", "sha1"}},
         {}, 201, QStringLiteral("is not a regular file")},
        {KXKvnCopyTaskType, {{"sourcePath", source}, {"destinationPaths", QStringList{"/dev/full"}}, {"hashMode", "sha1"}},
         {}, 107, QStringLiteral("Destination filename already exists. (107)")},
        {KXKvnCopyTaskType, {{"sourcePath", "/proc/self/mem"}, {"destinationPaths", QStringList{path("mem/")}}, {"hashMode", "sha1"}},
         {}, 220, QStringLiteral("Unexpected abort during read. (220): unexpected read error during read")},
    };
    for (const Failure& failure : failures) {
        // Entries have the form NAME=value and are cut at the first equals sign, so a value may
        // contain further ones.
        for (const QByteArray& entry : failure.environment)
            qputenv(entry.left(entry.indexOf('=')).constData(), entry.mid(entry.indexOf('=') + 1));
        const QVariantMap status = taskRunsRunOperation(taskRunsMakeTask(failure.type, failure.properties));
        // Removed before the checks so that the next case runs without the shim.
        for (const QByteArray& entry : failure.environment)
            qunsetenv(entry.left(entry.indexOf('=')).constData());
        const int code = status.value(KXTaskStatusInfoExitCodeKey).toInt();
        EXPECT_EQ(code, failure.exitCode) << failure.contains.toStdString();
        const QString toolText = status.value(KXTaskStatusInfoLastToolError).toString();
        // The text depends on the error domain, so copy and verify codes are each looked up in
        // their own before the tool's last message is added.
        const QString description =
            failure.type == KXKvnCopyTaskType
                ? KVNToolRunErrorDescription(*KVNCopyError::errorWithDomain(KVNCopyErrorDomain, code), toolText)
                : KVNToolRunErrorDescription(*KVNVerifyError::errorWithDomain(KVNVerifyErrorDomain, code), toolText);
        EXPECT_TRUE(description.contains(failure.contains)) << description.toStdString();
        // For a wrong hash the whole text must match, so nothing from the tool may be appended to
        // it.
        if (code == 109) {
            EXPECT_EQ(description, failure.contains);
        }
        if (code == 212) {
            EXPECT_TRUE(description.contains(QStringLiteral("No space left on device;"))) << description.toStdString();
        }
        EXPECT_EQ(status.value(KXTaskStatusInfoErrorKey).value<KPError>().code(), code);
        EXPECT_TRUE(status.contains(KXTaskStatusInfoTerminationDateKey));
    }
    // Catches a run that took its hash type for a file name and wrote it beside /dev/full.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dev/sha1")));

    // A verification without a hash value is refused before any run.
    QFile::remove(argvLog());
    const QVariantMap refused = taskRunsRunOperation(
        taskRunsMakeTask(KXKvnVerifyTaskType, {{"verifyTaskMode", 1}, {"verifyingResourcePath", source}}));
    EXPECT_EQ(refused.value(KXTaskStatusInfoExitCodeKey).toInt(), 105);
    EXPECT_EQ(refused.value(KXTaskStatusInfoVerifyTaskMode).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(argvLog()));

    // A tool that is not there ends the run at once with 127.
    QTemporaryDir empty;
    // Left set on purpose at this point, as TearDown restores the variable.
    qputenv("KORVANE_TOOLS_DIR", QFile::encodeName(empty.path()));
    const QVariantMap missing = taskRunsRunOperation(
        taskRunsMakeTask(KXKvnCopyTaskType, {{"sourcePath", source}, {"destinationPaths", QStringList{path("d/")}}, {"hashMode", "sha1"}}));
    EXPECT_EQ(missing.value(KXTaskStatusInfoExitCodeKey).toInt(), 127);
    EXPECT_TRUE(missing.value(KXTaskStatusInfoErrorKey).value<KPError>().localizedDescription().startsWith(
        QStringLiteral("Could not start ") + empty.path() + QStringLiteral("/kvncopy: ")));
    EXPECT_EQ(KVNCopyError::errorWithDomain(KVNCopyErrorDomain, 127)->shortDescription(), QStringLiteral("Tool missing"));
}

// A controller that adds nothing to the base class's end of a run.
class TaskRunsPlainController : public KXTaskController
{
public:
    // The tool path is returned unchanged as the launch path, so a test picks the program by the
    // string it passes in.
    TaskRunsPlainController(KXTaskRef task, QString tool) : KXTaskController(std::move(task)), mTool(std::move(tool)) {}
    QString launchPath() const override { return mTool; }

private:
    QString mTool;
};

// Borrows one task type and registers several controllers for it in turn. The registration
// outlives the test, so the last statement has to give the type its usual controller again.
TEST(KXLocalTaskOperation, EndsEveryRunWithAFinalStatus)
{
    const QString type = QStringLiteral("KvnRenderTask");
    for (const char* tool : {"/bin/true", "/bin/false"}) {
        // The second pass registers over the first without removing it, and that must succeed too.
        ASSERT_TRUE(KXTaskControllerFactory::registerControllerForType(type, [tool](const KXTaskRef& task) {
            return std::make_shared<TaskRunsPlainController>(task, QLatin1String(tool));
        }));
        auto recorder = std::make_shared<TaskRunsStatusRecorder>();
        const KXTaskRef task = taskRunsMakeTask(type, {});
        const QVariantMap status = taskRunsRunOperation(task, recorder);
        if (QLatin1String(tool) == QLatin1String("/bin/true")) {
            // The expected sequence for a tool that succeeds: progress 1, then the termination
            // date, then the exit code, then the complete status once more. A QVariantMap keeps
            // its keys sorted, so the lists are alphabetical and do not show the order of arrival.
            ASSERT_EQ(recorder->statuses.size(), 4);
            EXPECT_EQ(recorder->statuses[0].keys(), QStringList{"progress"});
            EXPECT_EQ(recorder->statuses[0].value("progress").toFloat(), 1.0f);
            EXPECT_EQ(recorder->statuses[1].keys(), (QStringList{"progress", "terminationDate"}));
            EXPECT_EQ(recorder->statuses[2].keys(), (QStringList{"exitCode", "progress", "terminationDate"}));
            EXPECT_EQ(recorder->statuses[3], recorder->statuses[2]);
            EXPECT_EQ(status.value("exitCode").toInt(), 0);
        } else {
            // /bin/false exits with 1, and the base class turns that into a general error whose
            // code is the same number.
            const KPError error = status.value("error").value<KPError>();
            EXPECT_EQ(error.domain(), QStringLiteral("NSGenericException"));
            EXPECT_EQ(error.code(), 1);
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("Task exited unexpectedly."));
        }
    }
    // Registering a null factory removes the controller, which puts this type among those without
    // one in the loop below.
    EXPECT_TRUE(KXTaskControllerFactory::registerControllerForType(type, nullptr));

    // No controller for the type: the operation still ends, failed.
    for (const char* noController : {"KvnChangerListTask", "KvnRenderTask", "SomethingElse"}) {
        const KXTaskRef task = taskRunsMakeTask(QLatin1String(noController), {});
        EXPECT_FALSE(KXTaskControllerFactory::controllerForTask(task));
        const QVariantMap status = taskRunsRunOperation(task);
        EXPECT_EQ(status.value("exitCode").toInt(), 127);
        EXPECT_TRUE(status.value("error").value<KPError>().localizedDescription().startsWith(QStringLiteral("Could not start ")));
    }
    // A type the factory does not know cannot be registered at all, unlike the borrowed one above.
    EXPECT_FALSE(KXTaskControllerFactory::registerControllerForType(QStringLiteral("SomethingElse"),
                                                                    [](const KXTaskRef&) { return KXTaskControllerRef(); }));

    // A cancelled operation that never started sends nothing; a running one stops its tool.
    auto recorder = std::make_shared<TaskRunsStatusRecorder>();
    // The task has no properties, which does not matter because it is cancelled before it starts.
    auto waiting = std::make_shared<KXLocalTaskOperation>(taskRunsMakeTask(KXKvnCopyTaskType, {}), recorder);
    waiting->cancel();
    waiting->start();
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(recorder->statuses.isEmpty());

    class TaskRunsSleepController : public TaskRunsPlainController
    {
    public:
        using TaskRunsPlainController::TaskRunsPlainController;
        // Thirty seconds is far beyond the three allowed below, so a quick end can only come from
        // the cancel.
        QStringList arguments() const override { return {QStringLiteral("30")}; }
    };
    ASSERT_TRUE(KXTaskControllerFactory::registerControllerForType(type, [](const KXTaskRef& task) {
        return std::make_shared<TaskRunsSleepController>(task, QStringLiteral("/bin/sleep"));
    }));
    auto running = std::make_shared<KXLocalTaskOperation>(taskRunsMakeTask(type, {}), recorder);
    std::thread runner([&] { running->start(); });
    // Cancelling too early would repeat the case of an operation that never started, so this waits
    // until a controller and its task wrapper exist.
    while (!running->taskController() || !running->taskController()->taskWrapper())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = std::chrono::steady_clock::now();
    running->cancel();
    runner.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_TRUE(running->isCancelled());
    // A tool ended by a signal reports the signal's number as its exit code.
    EXPECT_EQ(running->task()->valueOfStatusInfoForKey("exitCode").toInt(), SIGTERM);
    // The borrowed type gets its own controller back.
    EXPECT_TRUE(KXTaskControllerFactory::registerControllerForType(type, [](const KXTaskRef& task) -> KXTaskControllerRef {
        return KXRenderTaskController::create(task);
    }));
}

} // namespace
