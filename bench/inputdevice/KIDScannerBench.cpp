// The automatic scan of a generated card of 10,000 files (200 clips: 150 movies and 50 DPX runs
// of 180 frames; 250 sidecars; 600 residual files) with every device's layout, against a
// hand-written readdir/statx walk that sorts the same names into clips, sidecars and residuals
// for one layout. Figures are ratios within this run.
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

bool writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

int makeCard(const QString& root)
{
    int files = 0;
    QDir().mkpath(root + QStringLiteral("/A001R1AB"));
    for (int i = 1; i <= 100; ++i)
        files += writeFile(root + QStringLiteral("/A001R1AB/A001C%1_140101_R1AB.mov").arg(i, 3, 10, QLatin1Char('0')), 256);
    QDir().mkpath(root + QStringLiteral("/DCIM/100GOPRO"));
    for (int i = 1; i <= 50; ++i)
        for (const char* ext : {"MP4", "THM", "LRV"})
            files += writeFile(
                root + QStringLiteral("/DCIM/100GOPRO/GOPR%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QLatin1String(ext)),
                128);
    for (int clip = 0; clip < 50; ++clip) {
        const QString folder = root + QStringLiteral("/DPX/R%1").arg(clip, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int frame = 0; frame < 180; ++frame)
            files += writeFile(
                folder + QStringLiteral("/R%1_%2.dpx").arg(clip, 3, 10, QLatin1Char('0')).arg(frame, 7, 10, QLatin1Char('0')),
                64);
    }
    for (int folder = 0; folder < 10; ++folder) {
        const QString path = root + QStringLiteral("/docs/%1").arg(folder);
        QDir().mkpath(path);
        for (int i = 0; i < (folder == 0 ? 150 : 50); ++i)
            files += writeFile(path + QStringLiteral("/note%1.txt").arg(i), 16);
    }
    // 150 thumbnails and proxies of the GoPro clips already count; 150 more sidecars: ".THM"
    // pictures of a DSLR card.
    QDir().mkpath(root + QStringLiteral("/DCIM/100CANON"));
    for (int i = 1; i <= 150; ++i)
        files += writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_%1.THM").arg(i, 4, 10, QLatin1Char('0')), 32);
    return files;
}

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
    const int files = makeCard(root);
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
