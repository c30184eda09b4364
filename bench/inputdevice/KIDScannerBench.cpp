// The automatic scan of a generated card of 10,000 files (200 clips: 150 movies and 50 DPX runs
// of 180 frames; 250 sidecars; 600 residual files) with every device's layout, against a
// hand-written readdir/statx walk that sorts the same names into clips, sidecars and residuals
// for one layout. Figures are ratios within this run.
#include "bench/KorvaneBenchCameraCard.h"
#include "bench/KorvaneBenchGoal.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "inputdevice/KIDPlaceholderImportFileScanner.h"
#include "platform/core/KPFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fastest of this many runs on each side: the machine is shared, and single runs vary widely.
constexpr int kRuns = 9;

// The baseline: readdir and statx of every entry, names sorted per folder and put into groups.
struct BaselineCounts
{
    int clips = 0, sidecars = 0, residuals = 0;
};

void baselineWalk(const QByteArray& folder, BaselineCounts& counts)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> files, folders;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        // Relative to the open folder, as the scanner stats its entries.
        struct statx st;
        if (::statx(::dirfd(dir), entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &st) != 0)
            continue;
        (S_ISDIR(st.stx_mode) ? folders : files).append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    QHash<QByteArray, int> runs;
    for (const QByteArray& name : files) {
        const QByteArray ext = name.mid(name.lastIndexOf('.') + 1).toLower();
        if (ext == "mov" || ext == "mp4")
            ++counts.clips;
        else if (ext == "thm" || ext == "lrv")
            ++counts.sidecars;
        else if (ext == "dpx")
            runs[name.left(name.lastIndexOf('_'))]++;
        else
            ++counts.residuals;
    }
    counts.clips += int(runs.size());
    for (const QByteArray& child : folders)
        baselineWalk(folder + '/' + child, counts);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("kid-bench"));
    const int files = korvaneBenchCameraCard(root);
    std::printf("card: %d files in %s\n", files, qPrintable(root));

    BaselineCounts counts;
    const double baseline = korvaneBenchFastest(kRuns, [&] {
        counts = BaselineCounts();
        baselineWalk(QFile::encodeName(root), counts);
    });
    std::printf("baseline walk: %.1f ms (%d clips, %d sidecars, %d residuals)\n", baseline * 1e3, counts.clips,
                counts.sidecars, counts.residuals);

    const auto manager = KIDInputDeviceManager::sharedManager();
    QList<KIDImportFileScannerItemRef> items;
    for (const KIDInputDeviceRef& device : manager->allInputDevices())
        items.append(device->scannerItem());
    items.append(manager->genericInputDevice()->scannerItem());

    struct Counter : KIDPlaceholderImportFileScannerDelegate
    {
        long reports = 0;
        QEventLoop* loop = nullptr;
        void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                               const std::shared_ptr<XBClipPlaceholder>&) override
        {
            ++reports;
        }
        void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                                   const std::shared_ptr<XBFilePlaceholder>&) override
        {
            ++reports;
        }
        void fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner*,
                                                  const std::shared_ptr<XBFilePlaceholder>&) override
        {
            ++reports;
        }
        void fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                                 const std::shared_ptr<XBClipPlaceholder>&) override
        {
            ++reports;
        }
        void fileScannerDidFinish(KIDPlaceholderImportFileScanner*) override { loop->quit(); }
        void fileScannerDidAbort(KIDPlaceholderImportFileScanner*) override { loop->quit(); }
    };
    auto timeScan = [&](const QList<KIDImportFileScannerItemRef>& scanned, long* reportCount) {
        double fastest = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            auto scanner = std::make_shared<KIDPlaceholderImportFileScanner>();
            // The main thread sleeps in its event loop between reports, as in the application
            // (a processEvents loop with a time limit never waits and would take a core from
            // the worker).
            QEventLoop loop;
            Counter counter;
            counter.loop = &loop;
            scanner->setDelegate(&counter);
            scanner->setInputDeviceFileScannerItems(scanned);
            scanner->setRootFolder(root);
            QElapsedTimer timer;
            timer.start();
            scanner->startScanning();
            loop.exec();
            fastest = std::min(fastest, timer.nsecsElapsed() / 1e9);
            *reportCount = counter.reports;
        }
        return fastest;
    };
    long genericReports = 0;
    const double generic = timeScan({manager->genericInputDevice()->scannerItem()}, &genericReports);
    std::printf("scan with the generic layout alone: %.1f ms, %ld reports\n", generic * 1e3, genericReports);
    long reports = 0;
    const double scanSeconds = timeScan(items, &reports);
    std::printf("automatic scan with %lld layouts: %.1f ms, %ld reports, %.0f reports per second on the main thread\n",
                qlonglong(items.size()), scanSeconds * 1e3, reports, reports / scanSeconds);
    const double perLayout = scanSeconds / double(items.size());
    std::printf("per layout: %.2f ms\n", perLayout * 1e3);
    korvaneBenchGoal("automatic scan / hand-written walk", scanSeconds / baseline, "<=", 2.0, "x");
    QDir(root).removeRecursively();
    return 0;
}
