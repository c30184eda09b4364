// Opening a two-hour 25 fps movie (180,000 video samples, sound, a timecode track) and reading
// start timecode, reel, rate and frame count, against reading its 'moov' and walking the atom
// tree once by hand, and against libavformat's open, which indexes every sample.
#include "platform/core/KPFolders.h"
#include "bench/KorvaneBenchGoal.h"
#include "platform/media/KPMedia.h"
#include "platform/media/KPMovie.h"
#include "platform/media/KPTrack.h"
#include "quicktime/64/KUTrackAccess_64bit.h"
#include "quicktime/32/KUTrackExtensions_32bit.h"
#include "quicktime/32/KXExtensions_Private.h"

#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Has ffmpeg make the movie, checks the library's answers once, then times the three readers and
// prints two ratios, and last weighs the heap held by an open movie. kqBenchOurs asks the KPMovie
// layer, while kqBenchByHand hops over top-level atoms to 'moov' and lets kqBenchWalk count its
// tree. The answers are checked before the timings, because the speed of a reader that answers
// wrongly means nothing. Results pass through DoNotOptimize so that the timed work is not dropped
// as unused.
double kqBenchSeconds(const std::function<void()>& f, int repeats = 5)
{
    return korvaneBenchFastest(repeats, f);
}

// Takes seconds and prints milliseconds. A smaller ratio is better and the bound itself still
// passes: 3 ms against 4 ms is 0.75, "ok" for 1.5, while 8 ms against 4 ms is 2.00, "OVER".
void kqBenchReport(const char* what, double ours, double baseline, double bound)
{
    const double ratio = ours / baseline;
    std::printf("%-62s ours %9.3f ms  baseline %9.3f ms  ratio %5.2f (goal <= %.2f) %s\n", what, ours * 1e3, baseline * 1e3, ratio,
                bound, ratio <= bound ? "ok" : "OVER");
}

quint32 kqBenchBE32(const unsigned char* p)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. 00 00 01 10 gives 272.
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

bool kqBenchIsContainer(quint32 type)
{
    // 'moov' is not listed because the walk starts behind its header. Types outside the list are
    // counted but not entered.
    static const char* containers[] = {"trak", "mdia", "minf", "stbl", "dinf", "edts", "udta", "tref"};
    for (const char* c : containers)
        if (type == kqBenchBE32(reinterpret_cast<const unsigned char*>(c)))
            return true;
    return false;
}

// Counts the atoms in [begin, end), nested ones included; end must not pass the buffer's size. A
// 100-byte 'trak' that holds one 92-byte 'tkhd' counts as 2.
size_t kqBenchWalk(const std::vector<unsigned char>& buffer, size_t begin, size_t end)
{
    size_t atoms = 0;
    while (begin + 8 <= end) {
        const quint32 size = kqBenchBE32(&buffer[begin]);
        const quint32 type = kqBenchBE32(&buffer[begin + 4]);
        // A size of 0 would keep the loop in place for good, and one past the end would lead the
        // reads out of the parent atom.
        if (size < 8 || begin + size > end)
            break;
        ++atoms;
        if (kqBenchIsContainer(type))
            atoms += kqBenchWalk(buffer, begin + 8, begin + size);
        begin += size;
    }
    return atoms;
}

// The baseline: find 'moov' with header reads, read it, walk its tree once.
size_t kqBenchByHand(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    off_t pos = 0;
    const off_t size = lseek(fd, 0, SEEK_END);
    size_t atoms = 0;
    while (pos + 8 <= size) {
        unsigned char header[8];
        if (pread(fd, header, 8, pos) != 8)
            break;
        const quint32 atomSize = kqBenchBE32(header);
        // A size below 8 cannot cover the header just read, so the search stops there and the
        // count stays 0.
        if (atomSize < 8)
            break;
        if (kqBenchBE32(header + 4) == kqBenchBE32(reinterpret_cast<const unsigned char*>("moov"))) {
            // The buffer keeps the 8 header bytes, hence the walk from offset 8; 'moov' itself is
            // not counted.
            std::vector<unsigned char> moov(atomSize);
            if (pread(fd, moov.data(), atomSize, pos) != ssize_t(atomSize))
                break;
            atoms = kqBenchWalk(moov, 8, atomSize);
            break;
        }
        // Steps over the payload unread, so a large 'mdat' costs a single 8-byte read.
        pos += atomSize;
    }
    ::close(fd);
    return atoms;
}

struct KQBenchAnswers
{
    QString start;
    QString reel;
    double fps = 0;
    qint64 frames = 0;
};

// Opens the movie anew on each call and lets go of it on return, unless the caller passes `keep`
// to hold it open.
KQBenchAnswers kqBenchOurs(const QString& path, std::shared_ptr<KPMovie>* keep = nullptr)
{
    KQBenchAnswers answers;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, nullptr);
    // Aborting keeps a failed open from being timed as a very fast one.
    if (!movie)
        std::abort();
    // value(0) gives a null track, not an access out of range, when the list is empty.
    const std::shared_ptr<KPTrack> timecode = KUTrackAccess_64bit::timecodeTracks(movie).value(0);
    answers.start = KXExtensions_Private::startQtTimecodeString(timecode).value_or(QString());
    answers.reel = KXExtensions_Private::reelName(timecode).value_or(QString());
    answers.fps = KUExtensions_32bit::timecodeFps(timecode);
    answers.frames = KUTrackAccess_64bit::firstQTVideoTrack(movie)->media()->sampleCount();
    if (keep)
        *keep = movie;
    return answers;
}

int kqBenchLibavformat(const char* path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path, nullptr, nullptr) != 0)
        std::abort();
    // The stream count only gives the timed call a result to return; no packet is read here.
    const int streams = int(context->nb_streams);
    avformat_close_input(&context);
    return streams;
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    av_log_set_level(AV_LOG_QUIET);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("moviebench"));
    const QString path = folder + QStringLiteral("/twohours.mov");
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg is missing: no movie to open\n");
        return 1;
    }
    QProcess make;
    // 7200 s at 25 fps make the 180,000 frames checked below. The string is split at spaces, so no
    // option may contain one; the path is added apart and may.
    make.start(ffmpeg, QString("-v error -y -f lavfi -i color=c=black:s=16x16:r=25:d=7200 -f lavfi -i "
                               "anullsrc=r=8000:cl=mono -t 7200 -c:v mpeg4 -g 250 -c:a aac -b:a 8k -timecode "
                               "01:00:00:00 -metadata:s:v:0 reel_name=A001")
                               .split(' ') +
                           QStringList{path});
    if (!make.waitForFinished(600000) || make.exitCode() != 0) {
        std::printf("ffmpeg failed to make the movie\n");
        return 1;
    }
    // Held in a variable so that the pointers passed to the C functions stay valid through the
    // timings.
    const QByteArray native = path.toLocal8Bit();
    const KQBenchAnswers answers = kqBenchOurs(path);
    if (answers.start != QStringLiteral("01:00:00:00") || answers.reel != QStringLiteral("A001") || answers.fps != 25 ||
        answers.frames != 180000) {
        std::printf("wrong answers: %s %s %f %lld\n", qPrintable(answers.start), qPrintable(answers.reel), answers.fps,
                    qlonglong(answers.frames));
        return 1;
    }
    const double ours = kqBenchSeconds([&] { benchmark::DoNotOptimize(kqBenchOurs(path)); }, 20);
    const double byHand = kqBenchSeconds([&] { benchmark::DoNotOptimize(kqBenchByHand(native.constData())); }, 20);
    const double avformat = kqBenchSeconds([&] { benchmark::DoNotOptimize(kqBenchLibavformat(native.constData())); }, 5);
    kqBenchReport("open two-hour movie + timecode, reel, rate, frames vs moov by hand", ours, byHand, 1.5);
    kqBenchReport("the same vs avformat_open_input", ours, avformat, 0.25);

    // Heap growth while the movie stays open, against the size of its 'moov'.
    malloc_trim(0);
    // uordblks counts bytes in allocations still in use, so what the open frees again does not
    // show as growth.
    const size_t before = mallinfo2().uordblks;
    std::shared_ptr<KPMovie> kept;
    // Without `kept` the movie would be released before the second reading and the growth would
    // miss it.
    kqBenchOurs(path, &kept);
    const size_t after = mallinfo2().uordblks;
    const double growth = double(after - before);
    const double moov = double(kept->movieAtomSize());
    std::printf("%-62s grows %8.0f B  moov %8.0f B  ratio %5.2f (goal <= 1.05) %s\n",
                "memory of the open movie before a sample table is read", growth, moov, growth / moov,
                growth / moov <= 1.05 ? "ok" : "OVER");
    return 0;
}
