// The mhl tool writing a 100,000-line history against a plain program that stats the same files
// and writes the same bytes (this program run with "--plain"), and its peak memory at 10,000
// and 100,000 lines; the MHL failure's re-send of a 2,000-file job; a verify job of 1,000 small
// files at width 2 against the same kvnverify command lines run by xargs -P 2. Same run each.
#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchProcess.h"
#include "datastore/KDModelManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXCopyJobOperation.h"
#include "jobs/engine/KXJobOperation.h"
#include "jobs/engine/KXVerifyJobOperation.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tools/KXTaskController.h"
#include "model/KXActivityJob.h"
#include "model/KXCopyTask.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// The texts printed and passed to korvaneBenchGoal below spell these counts out ("100,000 lines",
// "2,000-file job"), so a changed constant needs its texts changed as well.
constexpr int kMHLBenchLines = 100000;
constexpr int kMHLBenchSmallLines = 10000;
constexpr int kMHLBenchResendTasks = 2000;
constexpr int kMHLBenchVerifyFiles = 1000;

// The plain program: every input line's file stat-ed, then the sample's bytes written and synced.
int mhlBenchPlain(const char* input, const char* sample, const char* output)
{
    // The exit code tells where the program stopped: 2 for the input list, 3 for a listed file
    // that cannot be stat-ed, 4 for the copy. The caller tells only zero from non-zero.
    FILE* lines = std::fopen(input, "r");
    if (!lines)
        return 2;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    // getline grows and reuses one buffer, and returns -1 at the end of the input, which ends the
    // loop.
    while ((length = getline(&line, &capacity, lines)) > 0) {
        // "MD5(" path ")= " 32 digits "\n"
        if (length < 4 + 3 + 32 + 1)
            return 2;
        // Counting back from the end finds the closing bracket even if the path holds ")= "
        // itself. For the path "/a/b" the line has 4 + 4 + 3 + 32 + 1 = 44 characters, and 44 - 1
        // - 32 - 3 = 8 is the bracket's index, so line + 4 becomes "/a/b".
        line[length - 1 - 32 - 3] = '\0';
        // The result is thrown away, since just the cost of the call matters. lstat looks at the
        // entry itself and does not follow a symbolic link.
        struct stat info {};
        if (lstat(line + 4, &info) != 0)
            return 3;
    }
    std::free(line);
    std::fclose(lines);
    const int in = open(sample, O_RDONLY);
    const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        return 4;
    std::vector<char> buffer(1 << 16);
    ssize_t got;
    // A write that takes fewer bytes than were read counts as a failure and is not continued.
    while ((got = read(in, buffer.data(), buffer.size())) > 0)
        if (write(out, buffer.data(), size_t(got)) != got)
            return 4;
    // Without the sync the timed run could end with the bytes still in the page cache.
    fsync(out);
    close(out);
    close(in);
    return 0;
}


// A card of lines files (1,000 per folder) and its MD5 input.
QString mhlBenchCard(const QString& base, int lines)
{
    // The line count is part of both names, so cards of two sizes can lie under one base. The
    // callers build the input file's name again from the same count.
    const QString card = base + QStringLiteral("/card%1").arg(lines);
    QFile input(base + QStringLiteral("/input%1.txt").arg(lines));
    input.open(QIODevice::WriteOnly);
    // The digest has the length of a hexadecimal MD5 but is not the hash of the files' content.
    // The files hold one byte, so the work lies in their number.
    const QByteArray digest(32, 'a');
    for (int i = 0; i < lines; ++i) {
        // File 12345 becomes CLIPS012/A001C012345.mov. The padding keeps the order by name equal
        // to the order by number.
        const QString folder = card + QStringLiteral("/CLIPS%1").arg(i / 1000, 3, 10, QLatin1Char('0'));
        // The first file of a folder creates it, and the 999 after it find it there.
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/A001C%1.mov").arg(i, 6, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        // The list is complete on disk once this function returns, because the QFile is closed as
        // it goes out of scope. The tool must not be started before that.
        input.write("MD5(" + QFile::encodeName(path) + ")= " + digest + "\n");
    }
    return card;
}

// The order of the steps matters: the tool's timed runs write the manifest that the plain program
// then copies, and the memory runs start by removing that history.
void mhlBenchTool(const QString& base, const std::string& self, const std::string& mhl)
{
    const QString card = mhlBenchCard(base, kMHLBenchLines);
    const std::string input = QFile::encodeName(base + QStringLiteral("/input%1.txt").arg(kMHLBenchLines)).toStdString();
    const std::string folder = QFile::encodeName(card).toStdString();
    int generation = 0;
    std::string manifest;
    // The timed runs share one card folder, so a run after the first finds the history which the
    // earlier ones left there.
    const double tool = korvaneBenchFastest(3, [&] {
        if (korvaneBenchRunProgram({mhl, "file", "-v", "-f", input, "-o", folder}) != 0)
            std::printf("mhl failed\n");
        ++generation;
    });
    // The first manifest by name serves as the sample, which gives the plain program real history
    // bytes to write.
    const QStringList manifests = QDir(card + QStringLiteral("/ascmhl")).entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name);
    manifest = QFile::encodeName(card + QStringLiteral("/ascmhl/") + manifests.value(0)).toStdString();
    const std::string copy = QFile::encodeName(base + QStringLiteral("/plain.mhl")).toStdString();
    // This executable is started as a new process for the baseline, so the start of a process is
    // part of both times.
    const double plain = korvaneBenchFastest(3, [&] {
        if (korvaneBenchRunProgram({self, "--plain", input, manifest, copy}) != 0)
            std::printf("plain program failed\n");
    });
    std::printf("mhl, %d lines: %.3f s; plain stat and write: %.3f s\n", kMHLBenchLines, tool, plain);
    // The goal is a ratio of two times from the same machine and run: 0.9 s against 0.6 s would be
    // exactly at the limit of 1.5.
    korvaneBenchGoal("mhl history of 100,000 lines against the plain program", tool / plain, "<=", 1.5, "x");

    const QString small = mhlBenchCard(base, kMHLBenchSmallLines);
    long smallPeak = 0, largePeak = 0;
    korvaneBenchRunProgram({mhl, "file", "-v", "-f",
                 QFile::encodeName(base + QStringLiteral("/input%1.txt").arg(kMHLBenchSmallLines)).toStdString(), "-o",
                 QFile::encodeName(small).toStdString()},
                &smallPeak);
    // Both sizes seal a folder without a history: extending one also holds 40 bytes per file the
    // history records (to compare each file's MD5 with the recorded one), printed beside.
    QDir(card + QStringLiteral("/ascmhl")).removeRecursively();
    // This run meets no history and starts one. The next run uses the same arguments but finds
    // that history, which makes it the extending case.
    korvaneBenchRunProgram({mhl, "file", "-v", "-f", input, "-o", folder}, &largePeak);
    long extendingPeak = 0;
    korvaneBenchRunProgram({mhl, "file", "-v", "-f", input, "-o", folder}, &extendingPeak);
    std::printf("mhl peak memory: %ld KiB at 10,000 lines, %ld KiB at 100,000 lines, %ld KiB adding a generation to "
                "a history of 100,000 files\n",
                smallPeak, largePeak, extendingPeak);
    // Ten times the lines may cost at most a tenth more memory: a peak of 20,000 KiB for the small
    // card allows 22,000 KiB for the large one.
    korvaneBenchGoal("mhl peak memory, 100,000 against 10,000 lines", double(largePeak) / double(smallPeak), "<=", 1.1, "x");
}

// No copy tool runs here. The job and its tasks are put in the started state by hand, and the
// statuses are handed straight to the operation.
void mhlBenchResend(KXLibraryFixture& library)
{
    auto job = library.insert<KXActivityJob>(QStringLiteral("CopyJob"));
    job->setUid(CreateUUID());
    job->setState(KXWorkState::startedWorkState());
    job->setStartDate(QDateTime::currentDateTime());
    QStringList uids;
    for (int i = 0; i < kMHLBenchResendTasks; ++i) {
        auto task = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
        task->setUid(CreateUUID());
        task->setState(KXWorkState::startedWorkState());
        task->setStartDate(QDateTime::currentDateTime());
        job->addChildrenObject(task);
        // The uid is the key under which a status finds its task, so the list stands in for the
        // running tasks.
        uids.append(task->uid());
    }
    library.context->save();
    auto operation = std::make_shared<KXCopyJobOperation>(*job);
    KXWorkDispatcher& dispatcher = KXWorkDispatcher::sharedDispatcher();
    // Ten progress statuses of every task, as a job's runs send them.
    for (int step = 1; step <= 10; ++step)
        for (const QString& uid : std::as_const(uids))
            operation->handleStatusInfo({{KXTaskStatusInfoProgressKey, step / 10.0}}, uid, QVariant());
    // Flushing here applies the waiting progress statuses before the counter is read. Otherwise
    // their batches would be counted as part of the re-send.
    dispatcher.updateTaskTimerFired();
    const quint64 before = dispatcher.appliedBatchCount();
    const qsizetype resent = operation->resendStatusesAsMHLFailure();
    dispatcher.updateTaskTimerFired();
    // Work that the flush posted to the main event loop gets its turn before the counter and the
    // task states are read.
    QCoreApplication::processEvents();
    const quint64 batches = dispatcher.appliedBatchCount() - before;
    int failed = 0;
    for (const KXActivityTaskRef& task : job->children())
        failed += task->state() == KXWorkState::finishedUnsuccessfullyWorkState() ? 1 : 0;
    std::printf("MHL failure re-send of a %d-task job: %lld statuses in %llu batches, %d tasks failed\n",
                kMHLBenchResendTasks, static_cast<long long>(resent), static_cast<unsigned long long>(batches), failed);
    // The limit is one status per task. The loop above sent 10 x 2,000 = 20,000 progress statuses,
    // so repeating them all would miss the goal by far.
    korvaneBenchGoal("MHL failure re-send, statuses of a 2,000-file job", double(resent), "<=", kMHLBenchResendTasks);
    korvaneBenchGoal("MHL failure re-send, batches", double(batches), "<=", 2);
}

void mhlBenchVerify(KXLibraryFixture& library, const QString& base, const QString& kvnverify)
{
    // The engine gets the same width as xargs -P 2, and it is set before the operation is created.
    KPUserDefaults::standardUserDefaults().setInteger(2, KXMaxConcurrentTaskCountKey);
    const QString folder = base + QStringLiteral("/verify");
    QDir().mkpath(folder);
    QStringList commandLines;
    auto job = library.insert<KXActivityJob>(QStringLiteral("VerifyJob"));
    job->setUid(CreateUUID());
    job->setState(KXWorkState::scheduledWorkState());
    for (int i = 0; i < kMHLBenchVerifyFiles; ++i) {
        const QString path = folder + QStringLiteral("/F%1.mov").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Length and letter both follow the index, so no two files share their content or a hash:
        // file 27 holds 4,123 times the letter b.
        const QByteArray bytes(4096 + i, char('a' + i % 26));
        file.write(bytes);
        // Closing writes out the buffered bytes, which both verifiers read back through the path
        // later.
        file.close();
        const QString sha1 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto resource = XMManagedObjectContext::insertNewResourceWithPath(library.context.get(), path, false);
        resource->setOwner(clip);
        // The clip carries the expected hashes that belong to the task's resource, while the xargs
        // line below gets the same SHA-1 as text.
        clip->addHashInfosObject(XMManagedObjectContext::insertNewHashInfoWithMD5Hash(
            library.context.get(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()), sha1));
        auto task = library.insert<KXVerifyTask>(QStringLiteral("VerifyTask"));
        task->setUid(CreateUUID());
        task->setCreationDate(QDateTime::currentDateTime());
        task->setState(KXWorkState::scheduledWorkState());
        task->setVerifyResource(resource);
        job->addChildrenObject(task);
        // Three arguments per file match the "-n 3" below. Adding one here without changing that
        // count would shift the arguments of all later runs.
        commandLines << QStringLiteral("-vv") << path << QStringLiteral("SHA1:") + sha1;
    }
    library.context->save();

    QFile list(base + QStringLiteral("/verify-arguments.txt"));
    list.open(QIODevice::WriteOnly);
    list.write(commandLines.join(QLatin1Char('\n')).toUtf8() + '\n');
    list.close();
    QElapsedTimer timer;
    timer.start();
    QProcess xargs;
    xargs.setStandardOutputFile(QProcess::nullDevice());
    // Splitting at newlines alone keeps spaces and quotes in a path intact. The 3,000 lines make
    // 1,000 runs of kvnverify, two at a time.
    xargs.start(QStringLiteral("xargs"), {QStringLiteral("-P"), QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("3"),
                                          QStringLiteral("-d"), QStringLiteral("\n"), QStringLiteral("-a"), list.fileName(),
                                          kvnverify});
    xargs.waitForFinished(600000);
    const double baseline = timer.elapsed() / 1000.0;

    timer.restart();
    auto operation = std::make_shared<KXVerifyJobOperation>(*job);
    KXOperationManager::sharedManager().genericJobOperationQueue().addOperation(operation);
    // This thread has to keep its event loop turning, because a plain wait would hold back events
    // posted to it while the operation works.
    while (!operation->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The last statuses are applied before the clock stops, so their cost is in the engine's time
    // and the states read below are up to date.
    KXWorkDispatcher::sharedDispatcher().updateTaskTimerFired();
    const double engine = timer.elapsed() / 1000.0;
    int passed = 0;
    for (const KXActivityTaskRef& task : job->children()) {
        if (task->state() == KXWorkState::finishedSuccessfullyWorkState())
            ++passed;
        else
            std::printf("verify task not passed: %s %s\n", qPrintable(task->stateIdentifier()), qPrintable(task->error()));
    }
    std::printf("verify job of %d files at width 2: %.2f s (%d passed); xargs -P 2 kvnverify: %.2f s\n",
                kMHLBenchVerifyFiles, engine, passed, baseline);
    korvaneBenchGoal("verify job of 1,000 files against xargs -P 2", engine / baseline, "<=", 1.3, "x");
}
} // namespace

int main(int argc, char** argv)
{
    // The baseline branches off before the temporary folders and the Qt application are set up, so
    // its time holds none of that.
    if (argc == 5 && std::strcmp(argv[1], "--plain") == 0)
        return mhlBenchPlain(argv[2], argv[3], argv[4]);
    // Nothing reaches the user's folders, settings or desktop.
    QByteArray home = QDir::tempPath().toUtf8() + "/korvane-mhl-bench-XXXXXX";
    // mkdtemp replaces the X characters inside home's own buffer, so home holds the real folder
    // name from here on.
    if (!mkdtemp(home.data()))
        return 1;
    // Each variable gets a folder named after itself. They are set before the application object
    // exists, so that nothing can look up the real folders first.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        setenv(variable, (home + "/" + variable).constData(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-korvane-bench-bus", 1);
    QCoreApplication app(argc, argv);
    const QString base = KPFolders::makeTemporaryFolder(QStringLiteral("mhl-bench"));
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    if (!qEnvironmentVariableIsSet("KORVANE_MHL_BENCH_SKIP_TOOL"))
        mhlBenchTool(base, self, KORVANE_TOOLS_BUILD_DIR "/mhl");
    {
        KXLibraryFixture library;
        KXJobsModelAccess::setModelManager(library.manager.get());
        mhlBenchResend(library);
        mhlBenchVerify(library, base, QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvnverify"));
        // The access class was given a plain pointer, so it is cleared while the library, which
        // owns the manager, still lives.
        KXJobsModelAccess::setModelManager(nullptr);
    }
    QDir(base).removeRecursively();
    QDir(QString::fromUtf8(home)).removeRecursively();
    return 0;
}
