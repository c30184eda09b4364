// The automatic scan of a generated card of 100,000 empty files (100 folders of 1,000 files each,
// no clip among them, so every file is a residual of every device) against
// `find CARD -type f -printf '%s %p\n'` on the same card, and the scan's peak memory per file:
// the scan runs in a child process of this program, whose peak resident size is read from
// the system after it ends, less that of the same child scanning an empty card.
#include "bench/KorvaneBenchGoal.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "inputdevice/KIDPlaceholderImportFileScanner.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// 100 folders of 1,000 files give the 100,000 files that main divides the memory by. The goal's
// text names that total literally, so a change here has to be carried there too.
constexpr int kLargeCardFolders = 100;
constexpr int kLargeCardFilesPerFolder = 1000;
constexpr int kLargeCardRuns = 3;

// Makes each folder one level deep, so root has to exist already. It stops at the first folder or
// file that can't be made and leaves the rest in place; main then removes the whole temporary
// folder.
bool largeCardMake(const QString& root)
{
    for (int f = 0; f < kLargeCardFolders; ++f) {
        const QByteArray folder = QFile::encodeName(root + QStringLiteral("/DATA%1").arg(f, 3, 10, QLatin1Char('0')));
        if (::mkdir(folder.constData(), 0755) != 0)
            return false;
        for (int i = 0; i < kLargeCardFilesPerFolder; ++i) {
            // The number runs on across folders, so no two files share a name: file 5 of folder 3
            // is "note 3005.bin" in DATA003.
            const QByteArray path = folder + "/note " + QByteArray::number(f * kLargeCardFilesPerFolder + i) + ".bin";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
    }
    return true;
}

// In the child: scans the card with every device's layout and prints the reports' count.
int largeCardScan(const QString& root)
{
    const auto manager = KIDInputDeviceManager::sharedManager();
    QList<KIDImportFileScannerItemRef> items;
    for (const KIDInputDeviceRef& device : manager->allInputDevices())
        items.append(device->scannerItem());
    items.append(manager->genericInputDevice()->scannerItem());
    // Keeps what it is told, as the file selection step does.
    struct Counter : KIDPlaceholderImportFileScannerDelegate
    {
        long reports = 0;
        QEventLoop* loop = nullptr;
        // Holding a reference keeps each reported placeholder alive until the child has finished,
        // so the peak includes the placeholders and not just the scanner's own working memory.
        std::vector<std::shared_ptr<XBPlaceholder>> kept;
        void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                               const std::shared_ptr<XBClipPlaceholder>& placeholder) override
        {
            ++reports;
            kept.push_back(placeholder);
        }
        void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                                   const std::shared_ptr<XBFilePlaceholder>& placeholder) override
        {
            ++reports;
            kept.push_back(placeholder);
        }
        // Finish and abort both quit the loop, since loop.exec() below has no other way to return.
        void fileScannerDidFinish(KIDPlaceholderImportFileScanner*) override { loop->quit(); }
        void fileScannerDidAbort(KIDPlaceholderImportFileScanner*) override { loop->quit(); }
    };
    auto scanner = std::make_shared<KIDPlaceholderImportFileScanner>();
    QEventLoop loop;
    Counter counter;
    counter.loop = &loop;
    scanner->setDelegate(&counter);
    scanner->setInputDeviceFileScannerItems(items);
    scanner->setRootFolder(root);
    // Started after the layouts are collected and the scanner is set up, so the time runs from
    // startScanning to the return of the loop.
    QElapsedTimer timer;
    timer.start();
    scanner->startScanning();
    loop.exec();
    // The parent splits this line at the space, so the order and the single space are a contract
    // with largeCardScanInChild.
    std::printf("%ld %.6f\n", counter.reports, timer.nsecsElapsed() / 1e9);
    return 0;
}

struct LargeCardRun
{
    long reports = 0;
    double seconds = 0;   // the scan itself, in the child
    double peakBytes = 0; // the child's peak resident size
};

// Runs this program again with --scan and gathers two things from it: the printed line through a
// pipe, and the peak memory from wait4. If the pipe can't be made, the zeros of a new LargeCardRun
// are returned.
LargeCardRun largeCardScanInChild(const QString& root)
{
    LargeCardRun run;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return run;
    // Both paths are encoded before the fork, which leaves the child only plain system calls to
    // make until it is replaced by execl.
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray folder = QFile::encodeName(root);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::execl(program.constData(), program.constData(), "--scan", folder.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    QByteArray output;
    char buffer[256];
    ssize_t n;
    // Reads to end of file, which comes only because the parent has closed its own copy of the
    // write end. Reading before wait4 also means that a child with much output can't block on a
    // full pipe.
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, n);
    ::close(pipe[0]);
    int status = 0;
    // wait4 fills this for the one child, whereas RUSAGE_CHILDREN would give the largest of the
    // children waited for so far.
    struct rusage usage = {};
    ::wait4(child, &status, 0, &usage);
    // "100000 0.250000" becomes 100000 reports and 0.25 seconds. value() gives an empty array for
    // a missing field, which converts to 0.
    const QList<QByteArray> fields = output.trimmed().split(' ');
    run.reports = fields.value(0).toLong();
    run.seconds = fields.value(1).toDouble();
    // Linux reports ru_maxrss in KiB, hence the factor of 1024.
    run.peakBytes = double(usage.ru_maxrss) * 1024.0;
    return run;
}

double largeCardFind(const QString& root)
{
    // Looked up once, outside the timed part.
    const QString find = QStandardPaths::findExecutable(QStringLiteral("find"));
    return korvaneBenchFastest(kLargeCardRuns, [&] {
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/dev/null"));
        process.start(find, {root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                             QStringLiteral("%s %p\n")});
        process.waitForFinished(-1);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Has to come before the card is made: a child that went on from here would build a card and
    // start children of its own.
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0)
        return largeCardScan(QFile::decodeName(argv[2]));
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("kid-large-card"));
    const QString card = root + QStringLiteral("/CARD");
    const QString empty = root + QStringLiteral("/EMPTY");
    QDir().mkpath(card);
    QDir().mkpath(empty);
    if (!largeCardMake(card)) {
        std::printf("could not write the card in %s\n", qPrintable(root));
        QDir(root).removeRecursively();
        return 1;
    }
    const int files = kLargeCardFolders * kLargeCardFilesPerFolder;
    std::printf("card: %d empty files in %d folders in %s\n", files, kLargeCardFolders, qPrintable(card));

    const double find = largeCardFind(card);
    std::printf("find -type f -printf: %.1f ms\n", find * 1e3);
    const LargeCardRun idle = largeCardScanInChild(empty);
    LargeCardRun fastest;
    fastest.seconds = 1e9;
    double peak = 0;
    for (int run = 0; run < kLargeCardRuns; ++run) {
        const LargeCardRun scan = largeCardScanInChild(card);
        // Memory takes the largest of the runs and time the smallest, so the two printed figures
        // may come from different runs.
        peak = std::max(peak, scan.peakBytes);
        if (scan.seconds < fastest.seconds)
            fastest = scan;
    }
    // With a peak of 250 MB and 50 MB for the empty card, 200,000,000 / 100,000 gives 2,000 bytes
    // per file, just within the goal of 2,048.
    const double perFile = (peak - idle.peakBytes) / files;
    std::printf("automatic scan: %.1f ms, %ld reports, peak %.1f MB (%.1f MB scanning an empty card)\n",
                fastest.seconds * 1e3, fastest.reports, peak / 1e6, idle.peakBytes / 1e6);
    korvaneBenchGoal("scan of 100,000 files / find", fastest.seconds / find, "<=", 1.5, "x");
    korvaneBenchGoal("scan memory per file", perFile, "<=", 2048.0, " bytes");
    QDir(root).removeRecursively();
    return 0;
}
