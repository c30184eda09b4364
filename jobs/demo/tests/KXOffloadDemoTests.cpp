// Black-box tests of korvane-offload-demo: the program runs as a child process with its own
// TMPDIR, and what it leaves on disk and in its library is read back afterwards.

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "jobs/engine/KXCopyBundle.h"
#include "jobs/engine/KXInterruptedJobs.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCopyTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFolders.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <sched.h>

#include <gtest/gtest.h>

namespace {
const QString kDemoPath = QStringLiteral(KORVANE_BIN_DIR "/korvane-offload-demo");

// waitForDemo fills it once the process is gone. When exitedNormally is false, exitCode carries no
// result of the program, so tests that care about a crash have to look at both.
struct KXDemoResult
{
    bool exitedNormally = false;
    int exitCode = -1;
    QString output; // standard output and standard error together
};

QProcessEnvironment demoEnvironment(const QString& tmp, const QProcessEnvironment& extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    // Inserted last, so an entry of extra replaces an inherited variable of the same name, and
    // would replace TMPDIR too. The kill test relies on this to give the demo its own
    // XDG_CACHE_HOME.
    environment.insert(extra);
    return environment;
}

// Returns without waiting for the program to end. Anything that must hold at the start, such as
// the child process modifier of runDemoOnMount, has to be set on demo before this call, and the
// TMPDIR folder must be in the environment because it becomes the working directory as well.
void startDemo(QProcess& demo, const QStringList& arguments, const QProcessEnvironment& environment)
{
    demo.setProgram(kDemoPath);
    demo.setArguments(arguments);
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setWorkingDirectory(environment.value(QStringLiteral("TMPDIR"))); // relative folders land there
    demo.start();
}

// Waits five minutes unless told otherwise, then kills the program, so a demo that hangs comes
// back with exitedNormally false instead of blocking the test run. The output holds just what has
// not been read yet: lines that waitForWorkingFolder took earlier are missing here, and callers
// put them in front themselves.
KXDemoResult waitForDemo(QProcess& demo, int timeoutMs = 300000)
{
    if (!demo.waitForFinished(timeoutMs)) {
        demo.kill();
        // The killed process still has to be collected; until then QProcess has no exit status to
        // give and may not have the last of the output.
        demo.waitForFinished();
    }
    return {demo.exitStatus() == QProcess::NormalExit, demo.exitCode(), QString::fromLocal8Bit(demo.readAll())};
}

KXDemoResult runDemo(const QStringList& arguments, const QString& tmp)
{
    QProcess demo;
    startDemo(demo, arguments, demoEnvironment(tmp));
    return waitForDemo(demo);
}

// Matches at the start of a line, leading blanks included: "    destination " finds the indented
// lines and would miss the same words further to the right. The order of the output is kept.
QStringList linesStartingWith(const QString& output, const QString& start)
{
    QStringList found;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(start))
            found.append(line);
    return found;
}

// Bundles are folders, so the filter asks for directories, and for hidden ones in case a name
// starts with a dot. A folder that does not exist yet gives an empty list, which lets callers poll
// for the first bundle. The paths found begin with the folder as passed in.
QStringList copyBundlesBelow(const QString& folder)
{
    QStringList bundles;
    QDirIterator it(folder, {QStringLiteral("*.") + KXCopyBundleExtension}, QDir::Dirs | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        bundles.append(it.next());
    return bundles;
}

// The working folder the demo prints first, read while it runs; empty when it ended before.
QString waitForWorkingFolder(QProcess& demo, QString& output)
{
    const QString prefix = QStringLiteral("working folder ");
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // Takes complete lines, so a path that has arrived halfway is not mistaken for the folder.
        // What is read leaves the process's buffer, hence the copy in output: with "working folder
        // /tmp/x\n" the caller gets "/tmp/x", and the line itself stays available for later
        // messages and checks.
        while (demo.canReadLine()) {
            const QString line = QString::fromLocal8Bit(demo.readLine());
            output += line;
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed();
        }
        // waitForReadyRead returns false both after a silent second and when the process ends. The
        // state tells the two apart: a demo that is just quiet is asked again until the 60 seconds
        // are over, one that has ended gives the empty result at once.
        if (demo.state() == QProcess::NotRunning || !demo.waitForReadyRead(1000))
            if (demo.state() == QProcess::NotRunning)
                return QString();
    }
    return QString();
}

// The copy tasks of a library the demo left, opened in this process.
struct KXDemoLibrary
{
    // Opens the library with the last of the installed model files, or with an empty model path
    // when none is installed. The tests that run the demo open it after the demo has ended, so
    // that they read what it left behind and not a library in use.
    explicit KXDemoLibrary(const QString& path)
    {
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(path, models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
    }
    // Fetches the objects of the entity and keeps those whose C++ class is T or derives from it.
    // Others are dropped without a word, so a wrong pairing of T and entity shows up as an empty
    // list and loops over it check nothing.
    template <typename T> QList<std::shared_ptr<T>> all(const QString& entity)
    {
        QList<std::shared_ptr<T>> objects;
        for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(entity)))
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                objects.append(typed);
        return objects;
    }
    // Declared before context, so that it is destroyed after it: members go in reverse order, and
    // the context was registered with this manager. Tests that close the library early keep the
    // same order by hand.
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
};

// Slow reads of the card's files in the copy tool, so that a signal meets the offload while it copies.
QProcessEnvironment slowCardReads()
{
    QProcessEnvironment slow;
    // The dynamic linker loads the shim into the demo and, as the environment is inherited, into
    // the tools it starts; the copy tool is the one that matters here.
    slow.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KVN_IO_SHIM_PATH));
    // The upper-case CARD folder is part of the source path alone. A copy lies at
    // SHUTTLE_A/Card/DPX/, which does not contain this text, so it is the reading of the card that
    // is slowed and not that of the copies.
    slow.insert(QStringLiteral("KVN_SHIM_MATCH"), QStringLiteral("/CARD/Card/DPX/"));
    slow.insert(QStringLiteral("KVN_SHIM_READ_DELAY_MS"), QStringLiteral("40"));
    return slow;
}

// Starts the demo with slow card reads and returns its working folder; copying tells whether the
// engine made a copy bundle in the destination (the copy tool then runs) within two minutes.
QString startCopyingDemo(QProcess& demo, const QString& destination, QString& output, bool& copying)
{
    startDemo(demo, {}, demoEnvironment(KPFolders::makeTemporaryFolder(QStringLiteral("demo-copying")), slowCardReads()));
    const QString folder = waitForWorkingFolder(demo, output);
    // The test for an empty folder comes first: without it the search would start at "/SHUTTLE_A"
    // in the root of the file system. The outcome is handed back in copying instead of being
    // asserted here, because the caller still has to stop the demo and collect its output.
    copying = !folder.isEmpty() &&
              korvaneSpinUntil([&] { return !copyBundlesBelow(folder + QLatin1Char('/') + destination).isEmpty(); }, 120000);
    return folder;
}
} // namespace

TEST(KXOffloadDemo, RefusesArgumentsThatNameNoDestinationAndPrintsItsUsage)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* told; // besides the usage line
    };
    // Help is a success with code 0, refused arguments end with 2. In the last case "./A/" is a
    // different text from "A" but the same folder once the path is resolved, so a plain comparison
    // of strings would let it through.
    const Case cases[] = {
        {"help", {"--help"}, 0, "Offloads a generated sample card"},
        {"empty argument", {"", "B"}, 2, "an empty argument names no destination folder"},
        {"option", {"A", "-v"}, 2, "unknown option \"-v\""},
        {"a folder twice", {"A", "B", "./A/"}, 2, "the destination folder \"./A/\" is given twice"},
    };
    // Shared by the four runs, each of which must leave it empty. A file made by one case would
    // therefore fail that case and the ones after it.
    const QString tmp = KPFolders::makeTemporaryFolder(QStringLiteral("demo-arguments"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KXDemoResult result = runDemo(c.arguments, tmp);
        EXPECT_TRUE(result.exitedNormally);
        EXPECT_EQ(result.exitCode, c.exitCode) << qPrintable(result.output);
        EXPECT_EQ(linesStartingWith(result.output, QStringLiteral("usage: korvane-offload-demo ")).size(), 1)
            << qPrintable(result.output);
        EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.told))) << qPrintable(result.output);
        EXPECT_TRUE(QDir(tmp).isEmpty()) << "nothing is made for arguments that are refused";
    }
}

// A demo started without a private home (as scripts/setup.sh starts it) keeps its thumbnails and
// settings inside its working folder: the user's home stays untouched.
TEST(KXOffloadDemo, WithoutAPrivateHomeItWritesNothingUnderTheUsersHome)
{
    const QString tmp = KPFolders::makeTemporaryFolder(QStringLiteral("demo-home"));
    const QString home = tmp + QStringLiteral("/user-home");
    QDir().mkpath(home);
    QProcessEnvironment environment = demoEnvironment(tmp);
    // The test process may have these variables set, and the demo would inherit them. With them
    // gone, HOME is what remains to point at a home folder, and it names the empty one made above.
    for (const char* name : {"KORVANE_TEST_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), home);
    QProcess demo;
    startDemo(demo, {}, environment);
    const KXDemoResult result = waitForDemo(demo);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.output);
    // Hidden entries count because settings folders usually start with a dot. The entries "." and
    // ".." have to be left out, otherwise no folder would be empty.
    EXPECT_TRUE(QDir(home).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << qPrintable(home);
    // The demo prints its folder as the last line. The output is trimmed first, since the part
    // after a final line break would be an empty string.
    const QString folder = result.output.trimmed().section(QLatin1Char('\n'), -1);
    QStringList thumbnails;
    QDirIterator it(folder + QStringLiteral("/home/data"), {QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        thumbnails.append(it.next());
    // Guards the check of the home above: an untouched home proves something only if the demo did
    // write thumbnails, and wrote them inside its working folder.
    EXPECT_FALSE(thumbnails.isEmpty()) << qPrintable(result.output);
}

// Runs the demo in a mount namespace of its own, in which its TMPDIR is a tmpfs (no source) or
// a bind mount of the source folder. Exit code 77: the machine allows no such mount.
KXDemoResult runDemoOnMount(const QString& tmp, const QString& bindSource)
{
    // Encoded before the fork, because converting strings allocates memory and that is not allowed
    // between fork and exec. The modifier holds references to both arrays; they outlive it, as
    // waitForDemo returns before this function does.
    const QByteArray target = QFile::encodeName(tmp);
    const QByteArray source = QFile::encodeName(bindSource);
    QProcess demo;
    demo.setChildProcessModifier([&target, &source] {
        // Between fork and exec: system calls only.
        const bool bind = !source.isEmpty();
        // The order matters. The child first gets its own mount namespace, then makes all mounts
        // in it private, and mounts last; without the middle step a mount could spread back to the
        // machine where mounts are shared. A failure at any of the three ends the child through
        // _exit, which runs none of the exit handlers copied from the test process.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(bind ? source.constData() : "tmpfs", target.constData(), bind ? nullptr : "tmpfs",
                    bind ? MS_BIND : 0, bind ? nullptr : "size=256m") != 0)
            ::_exit(77);
    });
    startDemo(demo, {}, demoEnvironment(tmp));
    return waitForDemo(demo);
}

TEST(KXOffloadDemo, KeepsTheCardsFolderStructureWhenTheCardIsOnATmpfsOrBehindABindMount)
{
    const QString base = KPFolders::makeTemporaryFolder(QStringLiteral("demo-mounts"));
    for (const char* kind : {"tmpfs", "bind"}) {
        SCOPED_TRACE(kind);
        const QString tmp = base + QLatin1Char('/') + QLatin1String(kind);
        // Just the bind case has a source, base/inside, which appears at base/bind. For tmpfs the
        // string stays null, and runDemoOnMount reads that as a request for a tmpfs.
        const QString source = std::strcmp(kind, "bind") == 0 ? base + QStringLiteral("/inside") : QString();
        // Mount points have to exist before the mount, and a bind mount needs its source folder
        // too.
        for (const QString& folder : {tmp, source})
            if (!folder.isEmpty())
                QDir().mkpath(folder);
        const KXDemoResult run = runDemoOnMount(tmp, source);
        // The child leaves with 77 before the demo has printed a word, so code 77 together with
        // output would be the demo's own and is checked as a failure. The skip leaves the whole
        // test: if tmpfs is refused, bind is not tried.
        if (run.exitCode == 77 && run.output.isEmpty())
            GTEST_SKIP() << "this machine allows no mount namespace with a " << kind << " mount";
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
        const QString folder = run.output.trimmed().section(QLatin1Char('\n'), -1); // printed last
        ASSERT_TRUE(folder.startsWith(tmp + QLatin1Char('/'))) << qPrintable(run.output);
        // Copies land in DESTINATION/Card/<the card's own folders>, never under the card's absolute path.
        const QRegularExpression below(
            QStringLiteral("^    destination %1/SHUTTLE_[AB]/Card/(CLIPS|DPX|DPX_B|STILLS)/[^/]+$")
                .arg(QRegularExpression::escape(folder)));
        const QStringList destinations = linesStartingWith(run.output, QStringLiteral("    destination "));
        EXPECT_EQ(destinations.size(), 12) << qPrintable(run.output); // five clips and a still, to two destinations
        for (const QString& line : destinations)
            EXPECT_TRUE(below.match(line).hasMatch()) << qPrintable(line);
        // The real clips and the still have posters, the random bytes none; each has one media-bin copy.
        EXPECT_EQ(linesStartingWith(run.output, QStringLiteral("  poster 512 x 288, media-bin copies 1")).size(), 3)
            << qPrintable(run.output);
        EXPECT_EQ(linesStartingWith(run.output, QStringLiteral("  no poster, media-bin copies 1")).size(), 3)
            << qPrintable(run.output);
        // The line breaks on both sides make this match a whole line, not a part of a longer one.
        EXPECT_TRUE(run.output.contains(QStringLiteral("\nevery clip verified\n"))) << qPrintable(run.output);
    }
}

// Runs the demo with its folder on a tmpfs of this child's own mount namespace and detaches
// that tmpfs while the demo copies, so that its library's file system goes away; prints the
// demo's output. Exit 77 where the machine allows no mount.
KORVANE_TEST_CHILD(kxOffloadDemoVanishingLibraryChild)
{
    const QString tmp = KPFolders::makeTemporaryFolder(QStringLiteral("demo-vanishing"));
    const QByteArray point = QFile::encodeName(tmp);
    // The namespace is changed in this helper process itself, not in a child modifier as in
    // runDemoOnMount: the helper has to see the demo's files to know when it copies, and has to
    // detach the mount the demo is using. The demo inherits the namespace, while the test process
    // that started the helper keeps its own.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=256m") != 0) {
        std::printf("no mount namespace or tmpfs here: %s\n", std::strerror(errno));
        return 77;
    }
    QProcess demo;
    startDemo(demo, {}, demoEnvironment(tmp, slowCardReads()));
    QString output;
    const QString folder = waitForWorkingFolder(demo, output);
    const bool copying = !folder.isEmpty() &&
                         korvaneSpinUntil([&] { return !copyBundlesBelow(folder + "/SHUTTLE_A").isEmpty(); }, 120000);
    ::umount2(point.constData(), MNT_DETACH);
    // The detach above is lazy: it succeeds although the demo still has files open there, where a
    // plain unmount would be refused as busy. From then on the paths lead to the bare folder under
    // the mount point, so the library can no longer be found by its name.
    const KXDemoResult result = waitForDemo(demo, 120000);
    // The parent test reads this text. The lines taken by waitForWorkingFolder come first, then
    // the rest, and the closing "demo exit normal 1" carries the demo's own exit code, which would
    // otherwise be lost behind that of this helper.
    std::printf("%s%sdemo exit %s %d\n", qPrintable(output), qPrintable(result.output),
                result.exitedNormally ? "normal" : "crash", result.exitCode);
    // Code 3 says that no bundle was seen before the detach. The parent then fails instead of
    // judging a run in which the library went away at some other moment.
    return copying ? 0 : 3;
}

TEST(KXOffloadDemo, ALibraryWhoseFileSystemGoesAwayFailsTheJobWithOneErrorLineNamingItAndNoAbort)
{
    const KorvaneChildResult child = korvaneRunTestChild(QStringLiteral("kxOffloadDemoVanishingLibraryChild"));
    if (child.exitCode == 77)
        GTEST_SKIP() << child.output.constData();
    ASSERT_EQ(child.exitCode, 0) << child.output.constData();
    const QString output = QString::fromLocal8Bit(child.output);
    const QStringList folders = linesStartingWith(output, QStringLiteral("working folder "));
    ASSERT_EQ(folders.size(), 1) << child.output.constData();
    const QStringList errors = linesStartingWith(output, QStringLiteral("ERROR: "));
    ASSERT_EQ(errors.size(), 1) << child.output.constData();
    // "working folder " has 15 characters, so mid(15) leaves the path alone.
    EXPECT_TRUE(errors.first().contains(folders.first().mid(15) + QStringLiteral("/Library.kxdb"))) << qPrintable(errors.first());
    EXPECT_FALSE(output.contains(QStringLiteral("every clip verified"))) << child.output.constData();
    EXPECT_TRUE(output.contains(QStringLiteral("\nthe offload failed\n"))) << child.output.constData();
    EXPECT_TRUE(output.contains(QStringLiteral("\ndemo exit normal 1\n"))) << child.output.constData();
}

TEST(KXOffloadDemo, AnInterruptionAbortsTheJobRemovesItsBundlesReleasesTheLibraryAndSaysSo)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        QProcess demo;
        QString output;
        bool copying = false;
        const QString folder = startCopyingDemo(demo, QStringLiteral("SHUTTLE_A"), output, copying);
        ASSERT_FALSE(folder.isEmpty()) << qPrintable(output);
        ::kill(pid_t(demo.processId()), signal);
        const KXDemoResult result = waitForDemo(demo, 120000);
        output += result.output;
        // Asserted after the wait, not before the signal, so that the demo has ended and its full
        // output can be shown with the failure.
        ASSERT_TRUE(copying) << qPrintable(output);
        EXPECT_TRUE(result.exitedNormally) << qPrintable(output);
        // The shell's convention for a signal: SIGINT is 2 and gives 130, SIGTERM is 15 and gives
        // 143. Together with exitedNormally it shows that the demo caught the signal and left by
        // itself, since a process killed by it would count as crashed.
        EXPECT_EQ(result.exitCode, 128 + signal) << qPrintable(output);
        const QStringList told = linesStartingWith(output, QStringLiteral("interrupted by ") +
                                                               QLatin1String(signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                                               QStringLiteral(" during the offload: "));
        ASSERT_EQ(told.size(), 1) << qPrintable(output);
        EXPECT_TRUE(told.first().contains(folder + "/SHUTTLE_A, " + folder + "/SHUTTLE_B")) << qPrintable(told.first());
        EXPECT_TRUE(told.first().endsWith(folder + "/Library.kxdb")) << qPrintable(told.first());
        EXPECT_EQ(copyBundlesBelow(folder), QStringList());
        EXPECT_FALSE(QFileInfo::exists(folder + "/Library.kxdb.lock"));

        KXDemoLibrary library(folder + "/Library.kxdb");
        int aborted = 0;
        for (const KXCopyTaskRef& task : library.all<KXCopyTask>(QStringLiteral("CopyTask"))) {
            EXPECT_TRUE(task->isFinished()) << qPrintable(task->stateIdentifier());
            if (task->isFailed()) {
                ++aborted;
                EXPECT_EQ(task->shortError(), QStringLiteral("Aborted"));
            }
        }
        // Without this the loop above would also pass on a library with no tasks, or one in which
        // all copies had succeeded before the signal came.
        EXPECT_GE(aborted, 1);
        for (const KXActivityJobRef& job : library.all<KXActivityJob>(QStringLiteral("ActivityJob")))
            EXPECT_TRUE(job->isFailed()) << qPrintable(job->stateIdentifier());
        // The demo closed its job and tasks itself on the way out, so the recovery meant for
        // killed runs has nothing left to do.
        EXPECT_TRUE(KXInterruptedJobs::abortInterruptedJobs(library.context.get()).isEmpty());
    }
}

TEST(KXOffloadDemo, AfterAKillTheNextOpenOfTheLibraryAbortsTheStartedJobAndReportsItsBundles)
{
    QProcess demo;
    QString output;
    bool copying = false;
    const QString folder = startCopyingDemo(demo, QStringLiteral("SHUTTLE_B"), output, copying);
    ASSERT_FALSE(folder.isEmpty()) << qPrintable(output);
    // The tool has copied frames, and the engine has had time to record the started tasks.
    korvaneSpinUntil([&] {
        const QStringList bundles = copyBundlesBelow(folder + "/SHUTTLE_B");
        return !bundles.isEmpty() && QDir(bundles.first()).entryList(QDir::Files).size() > 2;
    }, 60000);
    // The files in the bundle show that the tool runs, not that the started state has reached the
    // library. The pause gives that save time; a kill before it would test the scheduled case,
    // which has its own test below.
    QThread::msleep(2000);
    ::kill(pid_t(demo.processId()), SIGKILL);
    waitForDemo(demo, 60000);
    ASSERT_TRUE(copying) << qPrintable(output);
    // Listed before the library is opened, as an independent record from the disk to compare the
    // report with.
    const QStringList bundles = copyBundlesBelow(folder);
    ASSERT_FALSE(bundles.isEmpty());

    KXDemoLibrary library(folder + "/Library.kxdb");
    const KXInterruptedJobsReport report = KXInterruptedJobs::abortInterruptedJobs(library.context.get());
    EXPECT_GE(report.abortedTasks, 1);
    EXPECT_EQ(report.abortedJobs, 1);
    QStringList reported = report.leftoverBundles;
    // Neither a directory walk nor the report promises an order, so both lists are sorted before
    // they are compared. Equality works both ways: no bundle is missing from the report and none
    // is made up.
    reported.sort();
    QStringList left = bundles;
    left.sort();
    EXPECT_EQ(reported, left) << qPrintable(report.text());
    EXPECT_TRUE(report.text().contains(bundles.first())) << qPrintable(report.text());
    int aborted = 0;
    for (const KXCopyTaskRef& task : library.all<KXCopyTask>(QStringLiteral("CopyTask"))) {
        EXPECT_TRUE(task->isFinished()) << qPrintable(task->stateIdentifier());
        aborted += task->shortError() == QStringLiteral("Aborted") ? 1 : 0;
    }
    // The count in the report has to agree with the tasks that carry the error in the library.
    // Copies that finished before the kill have no such error and add 0.
    EXPECT_EQ(aborted, report.abortedTasks);
    for (const KXActivityJobRef& job : library.all<KXActivityJob>(QStringLiteral("ActivityJob")))
        EXPECT_TRUE(job->isFailed()) << qPrintable(job->stateIdentifier());
    // Saved: a second open finds nothing left to abort.
    library.context.reset();
    // Context first, then manager, the order in which the members would be destroyed. Both must be
    // gone so that the next library reads the file afresh and does not see states held in memory.
    library.manager.reset();
    KXDemoLibrary again(folder + "/Library.kxdb");
    EXPECT_TRUE(KXInterruptedJobs::abortInterruptedJobs(again.context.get()).isEmpty());
}

// A run killed before its start was saved leaves its job and tasks scheduled: the next open
// aborts them like started ones, and leaves a finished task as it was.
TEST(KXOffloadDemo, TheNextOpenAbortsAJobAndTasksLeftScheduled)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("demo-scheduled"));
    KXDemoLibrary library(folder + QStringLiteral("/Library.kxdb"));
    KDManagedObjectContext* c = library.context.get();
    auto job = std::dynamic_pointer_cast<KXActivityJob>(c->insertNewObjectForEntityForName(QStringLiteral("ActivityJob")));
    auto copy = std::dynamic_pointer_cast<KXCopyTask>(c->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
    auto done = std::dynamic_pointer_cast<KXCopyTask>(c->insertNewObjectForEntityForName(QStringLiteral("CopyTask")));
    // Belongs to no job: it is not among the children added below. The recovery must find it all
    // the same, so it cannot rely on walking from jobs to their tasks.
    auto queued =
        std::dynamic_pointer_cast<KXActivityTask>(c->insertNewObjectForEntityForName(QStringLiteral("ActivityTask")));
    // A cast gives null when the entity is not backed by the expected class; stopping here keeps
    // the lines below from using a null pointer.
    ASSERT_TRUE(job && copy && done && queued);
    job->setState(KXWorkState::scheduledWorkState());
    copy->setState(KXWorkState::scheduledWorkState());
    done->setStartDate(QDateTime::currentDateTime());
    done->setFinishDate(QDateTime::currentDateTime());
    done->setState(KXWorkState::finishedSuccessfullyWorkState());
    queued->setState(KXWorkState::unscheduledWorkState());
    job->addChildrenObject(copy);
    job->addChildrenObject(done);

    const KXInterruptedJobsReport report = KXInterruptedJobs::abortInterruptedJobs(c);
    // The two are copy, which was scheduled, and queued, which was unscheduled. The third task,
    // done, is a child of the same aborted job and must not be counted or changed.
    EXPECT_EQ(report.abortedTasks, 2) << qPrintable(report.text());
    EXPECT_EQ(report.abortedJobs, 1) << qPrintable(report.text());
    // The explicit conversion gives both elements one type, which the braced list needs, as copy
    // points to a KXCopyTask and queued to a KXActivityTask.
    for (const KXActivityTaskRef& task : {KXActivityTaskRef(copy), queued}) {
        EXPECT_TRUE(task->isFailed()) << qPrintable(task->stateIdentifier());
        EXPECT_EQ(task->shortError(), QStringLiteral("Aborted"));
        // These tasks were never started and had no dates, so the abort itself has to fill in both
        // the start and the finish.
        EXPECT_TRUE(task->startDate().isValid());
        EXPECT_TRUE(task->finishDate().isValid());
    }
    EXPECT_EQ(done->stateIdentifier(), KXWorkState::finishedSuccessfullyWorkState()->identifier());
    EXPECT_TRUE(job->isFailed()) << qPrintable(job->stateIdentifier());
    EXPECT_TRUE(KXInterruptedJobs::abortInterruptedJobs(c).isEmpty());
}

namespace {
// The folders named "ascmhl" below a folder.
bool hasMHLFolderBelow(const QString& folder)
{
    // Tells whether there is at least one such folder: an iterator that has a next entry right
    // after it is made has found a match, and the walk need not go on.
    QDirIterator it(folder, {QStringLiteral("ascmhl")}, QDir::Dirs | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext();
}

// The names of the programs whose parent is the process.
QStringList childProgramsOf(qint64 pid)
{
    QStringList names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Entries of /proc that are not processes mostly have no stat file, and a process may end
        // between the listing and this open. Both are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // A stat line reads "42 (name) S 17 ...", and the name may itself hold blanks and
        // brackets, so it ends at the last ")" of the line. For "42 (a) b) S 17" the name is "a)
        // b"; the text from close + 2 is "S 17", in which field 0 is the state and field 1 the
        // parent, 17.
        const qsizetype close = line.lastIndexOf(')');
        const qsizetype open = line.indexOf('(');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            names.append(QString::fromLocal8Bit(line.mid(open + 1, close - open - 1)));
    }
    return names;
}

// Every file under a destination's final names equals the card's file at the same place.
QStringList copiesThatDifferFromTheCard(const QString& folder, const QString& destination)
{
    // Works from the copies towards the card: a copy without an original, or one that cannot be
    // read, is listed as differing, while a card file not copied yet is not, since a killed run
    // may well leave some out. A destination without a Card folder gives an empty list.
    QStringList differing;
    const QString copies = folder + QLatin1Char('/') + destination + QStringLiteral("/Card");
    QDirIterator it(copies, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(copies.size());
        // Files inside a bundle are unfinished and do not have their final names yet, and the
        // ascmhl folders are written by the offload and have no counterpart on the card.
        if (relative.contains(QStringLiteral(".kvncopy/")) || relative.contains(QStringLiteral("/ascmhl/")))
            continue;
        QFile copy(path), original(folder + QStringLiteral("/CARD/Card") + relative);
        if (!copy.open(QIODevice::ReadOnly) || !original.open(QIODevice::ReadOnly) || copy.readAll() != original.readAll())
            differing.append(path);
    }
    return differing;
}
} // namespace

// SIGKILL of the demo at each stage of its two-destination offload: after the next open of the
// library no job or task is left started, no copy under its final name differs from the card,
// every temporary bundle left is listed, and the library passes its integrity check.
TEST(KXOffloadDemo, AKillAtEveryStageLeavesNothingStartedUnlistedOrWrong)
{
    // Empty when the machine has no sqlite3; the integrity check at the end of each round is then
    // left out and the other checks still run.
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    enum class Stage { Copying, CopiesInPlace, WritingMHL, Verifying };
    const std::pair<Stage, const char*> stages[] = {{Stage::Copying, "while copying"},
                                                    {Stage::CopiesInPlace, "when the copies are in place"},
                                                    {Stage::WritingMHL, "while the MHL is written"},
                                                    {Stage::Verifying, "while verifying"}};
    for (const auto& [stage, name] : stages) {
        SCOPED_TRACE(name);
        QProcessEnvironment slow = slowCardReads();
        // The card and the copies read slowly: each stage lasts long enough to be met.
        slow.insert(QStringLiteral("KVN_SHIM_MATCH"), QStringLiteral("/Card/DPX/"));
        slow.insert(QStringLiteral("KVN_SHIM_READ_DELAY_MS"), QStringLiteral("25"));
        // The inputs a killed MHL run leaves stay in a cache folder of this run, not the tests' own.
        const QString tmp = KPFolders::makeTemporaryFolder(QStringLiteral("demo-kill"));
        slow.insert(QStringLiteral("XDG_CACHE_HOME"), tmp + QStringLiteral("/cache"));
        QProcess demo;
        startDemo(demo, {}, demoEnvironment(tmp, slow));
        QString output;
        const QString folder = waitForWorkingFolder(demo, output);
        ASSERT_FALSE(folder.isEmpty()) << qPrintable(output);
        const QString a = folder + QStringLiteral("/SHUTTLE_A");
        const QString b = folder + QStringLiteral("/SHUTTLE_B");
        // Judges the stage from outside, by the files on disk and the running child programs, and
        // is evaluated anew at each poll. The demo does not take part, so the kill can fall at any
        // point within the stage.
        const auto reached = [&] {
            const bool bundles = !copyBundlesBelow(folder).isEmpty();
            const bool copied =
                QFileInfo::exists(a + QStringLiteral("/Card/DPX")) && QFileInfo::exists(b + QStringLiteral("/Card/DPX"));
            switch (stage) {
            case Stage::Copying:
                return bundles && QDir(copyBundlesBelow(a).value(0)).entryList(QDir::Files).size() > 2;
            case Stage::CopiesInPlace:
                // The gap between two stages: no temporary bundle is left, both destinations have
                // their DPX folder under its final name, and the first has no MHL folder yet.
                return !bundles && copied && !hasMHLFolderBelow(a);
            case Stage::WritingMHL:
                return hasMHLFolderBelow(a) || hasMHLFolderBelow(b);
            case Stage::Verifying:
                // Verification leaves no mark on disk that is looked for here, so it is recognised
                // by the kvnverify process running as a direct child of the demo.
                return childProgramsOf(demo.processId()).contains(QStringLiteral("kvnverify"));
            }
            return false;
        };
        // The wait also ends when the demo does, so that a missed stage does not cost the full
        // four minutes. The state is looked at again afterwards because the wait succeeds in both
        // cases, and a demo that has ended does not count as met.
        const bool met = korvaneSpinUntil([&] { return reached() || demo.state() == QProcess::NotRunning; }, 240000) &&
                         demo.state() != QProcess::NotRunning;
        ::kill(pid_t(demo.processId()), SIGKILL);
        output += waitForDemo(demo, 60000).output;
        if (!met) {
            // The offload ran through this stage between two looks; the others still count.
            ADD_FAILURE_AT(__FILE__, __LINE__) << "the stage was not met: " << qPrintable(output);
            continue;
        }
        const QStringList bundles = copyBundlesBelow(folder);
        KXDemoLibrary library(folder + QStringLiteral("/Library.kxdb"));
        const KXInterruptedJobsReport report = KXInterruptedJobs::abortInterruptedJobs(library.context.get());
        // Checks one direction: what is on disk must be in the report. At the later stages there
        // may be no bundle at all, and the loop then has nothing to check.
        for (const QString& bundle : bundles)
            EXPECT_TRUE(report.leftoverBundles.contains(bundle)) << qPrintable(bundle) << " " << qPrintable(report.text());
        for (const KXActivityJobRef& job : library.all<KXActivityJob>(QStringLiteral("ActivityJob"))) {
            // Asks just that the job is not left started, not that it failed as in the tests
            // above, because this check serves all four stages. Its tasks must be finished,
            // whether they succeeded or were aborted.
            EXPECT_NE(job->stateIdentifier(), KXWorkState::startedWorkState()->identifier()) << qPrintable(report.text());
            for (const KXActivityTaskRef& task : job->children())
                EXPECT_TRUE(task->isFinished()) << qPrintable(task->stateIdentifier());
        }
        for (const KXCopyTaskRef& task : library.all<KXCopyTask>(QStringLiteral("CopyTask")))
            EXPECT_TRUE(task->isFinished()) << qPrintable(task->stateIdentifier());
        for (const QString& destination : {QStringLiteral("SHUTTLE_A"), QStringLiteral("SHUTTLE_B")})
            EXPECT_EQ(copiesThatDifferFromTheCard(folder, destination), QStringList());
        // Closed before sqlite3 opens the same file, so that the check reads what was saved and
        // does not meet a connection of this process.
        library.context.reset();
        library.manager.reset();
        if (!sqlite.isEmpty()) {
            QProcess check;
            check.start(sqlite, {folder + QStringLiteral("/Library.kxdb"), QStringLiteral("PRAGMA integrity_check")});
            ASSERT_TRUE(check.waitForFinished(60000));
            // SQLite answers the check with the single line "ok" when it finds nothing wrong and
            // with a list of problems otherwise; trimming removes the line break.
            EXPECT_EQ(check.readAllStandardOutput().trimmed(), QByteArray("ok"));
        }
    }
}
