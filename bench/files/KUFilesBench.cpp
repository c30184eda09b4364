// Listing a folder of 100,000 entries with the fast listing against a bare readdir loop and a
// readdir loop that also asks each entry's status; splitting 100,000 frame names into sequences
// against sorting the same names with the same comparator. Figures are ratios within this run.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPStringCompare.h"
#include "extensions/files/KUFileManagerVDF.h"
#include "utilities/files/KUFileSequence.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kEntries = 100000;

// The fastest of several runs, in seconds.
double best(int runs, const std::function<void()>& work)
{
    return korvaneBenchFastest(runs, work);
}

long maxResidentKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QStringList frameNames()
{
    QStringList names;
    names.reserve(kEntries);
    // Four cameras, gaps every 997 frames, shuffled by a fixed stride.
    for (int i = 0; i < kEntries; ++i) {
        const int frame = i / 4 + (i / 4) / 997;
        names.append(QString::asprintf("/media/dit/CARD/%c001_C%03d_%07d.dng", 'A' + (i % 4), i % 4 + 1, frame));
    }
    QStringList shuffled;
    shuffled.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        shuffled.append(names[(qint64(i) * 7919) % kEntries]);
    return shuffled;
}

} // namespace

int main()
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("bench-listing"));
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray path = QFile::encodeName(folder + QString::asprintf("/A001_%07d.dng", i));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    const QByteArray native = QFile::encodeName(folder);
    size_t sink = 0;
    const double bare = best(5, [&] {
        DIR* dir = ::opendir(native.constData());
        while (dirent* e = ::readdir(dir))
            sink += std::strlen(e->d_name) + e->d_type;
        ::closedir(dir);
    });
    const double withStatus = best(5, [&] {
        DIR* dir = ::opendir(native.constData());
        while (dirent* e = ::readdir(dir)) {
            struct stat st;
            const std::string path = std::string(native.constData()) + "/" + e->d_name;
            sink += ::lstat(path.c_str(), &st) == 0 ? size_t(S_ISDIR(st.st_mode)) : 0;
        }
        ::closedir(dir);
    });
    const double listing = best(5, [&] { sink += KUFileManagerVDF::directoryFilesAtPathVDF(folder)->size(); });
    QDir(folder).removeRecursively();

    const QStringList names = frameNames();
    const long before = maxResidentKB();
    qsizetype runs = 0;
    const double splitting = best(5, [&] { runs = KUFileSequence::sequencesWithFiles(names).size(); });
    const long growth = maxResidentKB() - before;
    const double sorting = best(5, [&] {
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return kpCompareStrings(a, b, KPNumericForcedOrderingCompareOptions) == KPOrderedAscending;
        });
        sink += sorted.size();
    });
    qint64 listBytes = 0;
    for (const QString& n : names)
        listBytes += n.size() * 2 + 24;

    std::printf("entries: %d (sink %zu)\n", kEntries, sink);
    std::printf("fast listing: %.1f ms, bare readdir %.1f ms, readdir with a status call per entry %.1f ms\n",
                listing * 1e3, bare * 1e3, withStatus * 1e3);
    std::printf("fast listing: %.2f x bare readdir\n", listing / bare);
    // Without a status call per entry the listing stays below a readdir that makes one.
    korvaneBenchGoal("fast listing / readdir with a status call per entry", listing / withStatus, "<", 1);
    std::printf("split into %lld sequences: %.1f ms, sort with the same comparator %.1f ms\n", qint64(runs),
                splitting * 1e3, sorting * 1e3);
    korvaneBenchGoal("split / sort", splitting / sorting, "<=", 1.5);
    std::printf("peak memory growth while splitting: %.1f MB for a list of %.1f MB\n", growth / 1024.0,
                listBytes / 1048576.0);
    // Flat: the growth stays within a tenth of the list's own size.
    korvaneBenchGoal("peak memory growth / list size", growth * 1024.0 / double(listBytes), "<=", 0.1);
    return 0;
}
