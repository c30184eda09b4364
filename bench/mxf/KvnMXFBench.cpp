// The MXF reader on a spanned clip of 20 stream files of 250 frames at 1920 x 1080 (copies of
// one file made by ffmpeg, in the page cache) against hand-written reads of the same bytes.
// Run under `taskset -c 0,1`.
#include "bench/KorvaneBenchGoal.h"
#include "decoders/mxf/KvnMXFFileC300.h"
#include "decoders/mxf/klv/KvnMXFIndexTable.h"
#include "decoders/mxf/klv/KvnMXFPartition.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStreamFiles = 20;

// A span of bytes in one file, used for index segments and for frame data alike.
struct Range
{
    std::uint64_t offset;
    std::uint64_t length;
};

// What the hand-written preparation reads of one file: its index table segments whole, and the
// first bytes of every content package.
struct FilePlan
{
    QString path;
    std::vector<Range> index;
    std::vector<std::uint64_t> packages;
};

// Runs outside the timing, so the hand-written side starts out knowing where to read.
FilePlan planOf(const QString& path, const KvnMXFFrameEntries& frames)
{
    FilePlan plan{path, {}, {}};
    KvnFileReader file;
    file.open(path);
    KvnKLVReader reader(file);
    const auto list = kvnReadPartitions(reader);
    // The index lies between headerEnd and indexEnd; a partition where they are equal has none and
    // is skipped.
    for (const KvnMXFPartition& partition : list->partitions) {
        if (partition.indexEnd() > partition.headerEnd())
            plan.index.push_back({partition.headerEnd(), partition.indexEnd() - partition.headerEnd()});
    }
    // Reading starts 20 bytes ahead of the frame's offset: 8212 gives 8192. The subtraction is
    // unsigned, so offsets must be at least 20.
    for (const KvnMXFFrameEntry& frame : frames)
        plan.packages.push_back(std::uint64_t(frame.offset) - 20);
    return plan;
}

// Opening and closing each file is part of the measured work. The bytes are overwritten by the
// next read and never parsed; an index range has to fit the 1 MiB buffer.
void handPrepare(const std::vector<FilePlan>& plans)
{
    std::vector<char> buffer(1 << 20);
    for (const FilePlan& plan : plans) {
        const int fd = ::open(plan.path.toUtf8().constData(), O_RDONLY);
        for (const Range& range : plan.index)
            if (::pread(fd, buffer.data(), range.length, off_t(range.offset)) < 0)
                std::perror("pread");
        for (std::uint64_t at : plan.packages)
            if (::pread(fd, buffer.data(), 64, off_t(at)) < 0)
                std::perror("pread");
        ::close(fd);
    }
}

} // namespace

int main()
{
    // Deletes the generated clip and its copies when main returns.
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("BENCH01.MXF"));
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"),         QStringLiteral("error"),    QStringLiteral("-f"),
         QStringLiteral("lavfi"),      QStringLiteral("-i"),       QStringLiteral("testsrc2=size=1920x1080:rate=25"),
         QStringLiteral("-frames:v"),  QStringLiteral("250"),      QStringLiteral("-c:v"),
         QStringLiteral("mpeg2video"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv422p"),
         QStringLiteral("-b:v"),       QStringLiteral("50M"),      QStringLiteral("-g"),
         QStringLiteral("12"),         QStringLiteral("-bf"),      QStringLiteral("2"),
         QStringLiteral("-f"),         QStringLiteral("mxf"),      first});
    // Waits up to ten minutes. A missing ffmpeg also ends here, as the wait then returns false.
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg is needed to make the clip\n");
        return 1;
    }
    QStringList paths{first};
    // Starts at 2 because ffmpeg wrote number 1; the padding gives BENCH02.MXF up to BENCH20.MXF.
    for (int n = 2; n <= kStreamFiles; ++n) {
        paths.append(dir.filePath(QStringLiteral("BENCH%1.MXF").arg(n, 2, 10, QLatin1Char('0'))));
        QFile::copy(first, paths.last());
    }

    // Warm the page cache and take the plans from a prepared reader.
    std::vector<FilePlan> plans;
    // Frames of all files in clip order, so the index is the clip's frame number.
    std::vector<Range> frames;
    {
        KvnMXFFileC300 clip(first);
        clip.prepareFrameOffsets();
        std::printf("clip: %d frames in %d stream files\n", clip.duration(), int(clip.streamInfos().size()));
        for (qsizetype i = 0; i < clip.streamInfos().size(); ++i) {
            // Pairs files by position, so the reader's stream order must match paths.
            plans.push_back(planOf(paths[i], *clip.streamInfos()[i]->frameEntries()));
            for (const KvnMXFFrameEntry& frame : *clip.streamInfos()[i]->frameEntries())
                frames.push_back({std::uint64_t(frame.offset), frame.length});
        }
    }

    const double hand = korvaneBenchFastest(9, [&] { handPrepare(plans); });
    // A new reader each run, so no prepared offsets carry over from the last one.
    const double ours = korvaneBenchFastest(9, [&] {
        KvnMXFFileC300 clip(first);
        clip.prepareFrameOffsets();
    });
    std::printf("prepare: ours %.2f ms, hand-written %.2f ms\n", ours * 1e3, hand * 1e3);
    // The ratio is ours over hand-written: against 2 ms by hand, up to 3 ms meets the goal.
    korvaneBenchGoal("prepare 20 x 250 frames against hand-written preads", ours / hand, "<=", 1.5, "x");

    // Prepared once outside the timing and used by both the in-order and the random reads.
    KvnMXFFileC300 clip(first);
    clip.prepareFrameOffsets();
    // The baseline includes starting the process, and cat reads the whole files, not just the
    // frames.
    const double cat = korvaneBenchFastest(5, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("cat"), paths);
        process.waitForFinished(-1);
    });
    const double inOrder = korvaneBenchFastest(5, [&] {
        for (std::int32_t i = 0; i < clip.duration(); ++i)
            clip.videoDataForIndex(std::uint32_t(i));
    });
    korvaneBenchGoal("every frame in order against cat", inOrder / cat, "<=", 1.2, "x");

    // A fixed seed repeats the same picks on every run, and both sides read the same list.
    std::mt19937 random(149);
    std::vector<std::uint32_t> picks(500);
    for (std::uint32_t& pick : picks)
        pick = std::uint32_t(random() % std::uint32_t(clip.duration()));
    // Opened ahead of the timing, so the baseline is one pread per frame.
    std::vector<int> fds;
    for (const QString& path : paths)
        fds.push_back(::open(path.toUtf8().constData(), O_RDONLY));
    // Must hold the largest frame, as each is read whole.
    std::vector<char> buffer(8 << 20);
    const double handRandom = korvaneBenchFastest(5, [&] {
        for (std::uint32_t pick : picks) {
            const Range& r = frames[pick];
            // Relies on 250 frames per file, as asked of ffmpeg: pick 610 falls in fds[2], the
            // third file.
            if (::pread(fds[pick / 250], buffer.data(), r.length, off_t(r.offset)) < 0)
                std::perror("pread");
        }
    });
    const double oursRandom = korvaneBenchFastest(5, [&] {
        for (std::uint32_t pick : picks)
            clip.videoDataForIndex(pick);
    });
    korvaneBenchGoal("500 frames at random against hand-written preads", oursRandom / handRandom, "<=", 1.3, "x");
    for (int fd : fds)
        ::close(fd);

    // Two clips, as two players would have: the second a copy of the first in a folder of its own
    // (two readers of the same pages contend in the kernel over the page references).
    QTemporaryDir otherDir;
    for (int n = 1; n <= kStreamFiles; ++n)
        QFile::copy(paths[n - 1], otherDir.filePath(QStringLiteral("OTHER%1.MXF").arg(n, 2, 10, QLatin1Char('0'))));
    const QString other = otherDir.filePath(QStringLiteral("OTHER01.MXF"));
    auto prepareOne = [](const QString& path) {
        KvnMXFFileC300 reader(path);
        reader.prepareFrameOffsets();
    };
    // An untimed pass, so the first sequential run doesn't bear the cost of first use.
    prepareOne(other);
    const double sequential = korvaneBenchFastest(5, [&] {
        prepareOne(first);
        prepareOne(other);
    });
    // Thread start and both joins count. A perfect split would give 0.5, so 0.65 leaves room for
    // that overhead.
    const double parallel = korvaneBenchFastest(5, [&] {
        std::thread a(prepareOne, first);
        std::thread b(prepareOne, other);
        a.join();
        b.join();
    });
    korvaneBenchGoal("two readers prepared on two threads against one after the other", parallel / sequential, "<=", 0.65,
                     "x");
    return 0;
}
