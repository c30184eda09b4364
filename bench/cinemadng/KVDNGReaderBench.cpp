// The CinemaDNG reader against hand-written baselines in the same process and run; run it under
// `taskset -c 0,1`. Loading and locating a clip against a plain read of each file into one reused
// buffer; parsing one in-memory frame against LibRaw's open_buffer on the same bytes; linearising
// one in-memory 12-bit packed frame against LibRaw's unpack of the same bytes and a copy of the
// float output's size; a frame of the CinemaDNG frame source (CPU time) against LibRaw's
// open_buffer + unpack + bilinear dcraw_process of the same bytes.

#include "bench/KorvaneBenchGoal.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_getLinearRaw.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"

#include <libraw/libraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The clip is this many copies of one frame. The frame source measurement asks for frames 0 to 7,
// so the count has to stay at 8 or more.
const int frameCount = 48;

// Builds the one synthetic frame behind every measurement: the bytes in memory and the files on
// disk are the same. With 4096 × 2160 samples of 12 bits, the packed image alone takes 4096 × 2160
// × 1.5 = 13271040 bytes, which is the size to expect in the printed megabytes.
KVDNGTestWriter clipFrame()
{
    KVDNGTestWriter w(4096, 2160, 12);
    w.setRowsPerStrip(0);
    w.setBlackLevel({256});
    w.setWhiteLevel({4095});
    w.setTimeCodes({0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0});
    w.setFrameRate(24000, 1001);
    w.setColorMatrix1({0.6, -0.1, -0.05, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6});
    w.setCalibrationIlluminant1(21);
    w.setAsShotNeutral({0.5, 1, 0.7});
    return w;
}

// Drops each message, so that diagnostics neither cost terminal time inside a timed loop nor mix
// with the printed figures.
void quietSink(const std::string&) {}

// A plain read of every file into one reused buffer.
uint64_t readAll(const std::vector<std::string>& paths, std::vector<char>& buffer)
{
    uint64_t total = 0;
    for (const std::string& path : paths) {
        int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t got;
        uint64_t filled = 0;
        // Ends at 0, which is the end of the file or a full buffer, or at a negative result. The
        // buffer therefore has to be larger than the file for a complete read; a file that could
        // not be opened adds 0 to the total.
        while ((got = ::read(fd, buffer.data() + filled, buffer.size() - filled)) > 0) {
            filled += uint64_t(got);
        }
        ::close(fd);
        total += filled;
    }
    return total;
}

}

int main()
{
    // Installed before the first parse, so that it covers the set-up as well as the timed loops.
    cd_setDiagnosticSink(quietSink);
    bool allHold = true;
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kvdng-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Stays unchanged to the end of main, because the parser, the located rows and LibRaw all work
    // on pointers into these bytes.
    const std::vector<char> frame = clipFrame().charBytes();
    std::vector<std::string> names, paths;
    for (int i = 0; i < frameCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F_%06d.dng", i);
        names.push_back(name);
        paths.push_back((folder / name).string());
        // The temporary stream is destroyed at the end of the statement, so each file is flushed
        // and closed before the next one is made and before anything reads it.
        std::ofstream(paths.back(), std::ios::binary).write(frame.data(), std::streamsize(frame.size()));
    }
    std::vector<char> plainBuffer(frame.size() + cd_imageLoader::bufferMargin);
    // An untimed pass that brings the files into the page cache and touches the buffer, so that
    // the first timed run does not pay for either.
    readAll(paths, plainBuffer);

    // The tags of this one parse configure both the locator and, further down, the lineariser.
    // That holds for all files because they are identical.
    cd_DNGTags clip;
    cd_getDNGParams params;
    params.getParamsForImageData(reinterpret_cast<const unsigned char*>(frame.data()), long(frame.size()), clip);
    cd_imageLoader loader;
    loader.configure(folder.string() + "/", names);
    cd_locateRows locator;
    locator.configure(clip);

    const double plain = korvaneBenchFastest(5, [&] { readAll(paths, plainBuffer); });
    // The loader and the locator are kept across frames, as for playing a clip, while rows and
    // metadata start empty for each frame. getImageObject has to come first: locateRows works on
    // the loader's current image and size, which belong to the frame loaded last.
    const double ours = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < frameCount; ++i) {
            loader.getImageObject(i);
            cd_ScanLineAccess rows;
            DynamicMetadata metadata;
            locator.locateRows(loader.currentImage, loader.currentImageSize, rows, metadata);
        }
    });
    std::printf("load and locate %d frames of %.1f MB: %.3f s, plain reads %.3f s\n", frameCount, double(frame.size()) / 1e6,
                ours, plain);
    // With plain reads at 0.100 s, loading and locating may take 0.105 s. The &= evaluates its
    // right side even after a missed goal, so one miss does not stop later goals from being
    // measured, and it still reaches the exit status.
    allHold &= korvaneBenchGoal("load and locate against plain reads", ours / plain, "<=", 1.05, "x");

    // One parse is too short to time alone, so the loops time 2000 and the printout divides: 0.010
    // s for the loop is 5 us a parse.
    const int parses = 2000;
    const char* bytes = frame.data();
    const uint64_t size = frame.size();
    // Parser, tags, rows and metadata are built anew in each pass, so their construction counts
    // towards the cost of a frame. Only the configured locator is shared.
    const double full = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < parses; ++i) {
            cd_parseTiff parser;
            parser.configure(bytes, size);
            cd_DNGTags tags;
            tags.readAllTags(parser, false);
            cd_ScanLineAccess rows;
            DynamicMetadata metadata;
            locator.locateRows(bytes, size, rows, metadata);
        }
    });
    // A LibRaw object is large, so it lives on the heap. This one instance serves all LibRaw
    // measurements; recycle releases the opened image before the next open_buffer.
    auto raw = std::make_unique<LibRaw>();
    const double libraw = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < parses; ++i) {
            raw->open_buffer(const_cast<char*>(bytes), size);
            raw->recycle();
        }
    });
    std::printf("one in-memory frame: configure + readAllTags + locateRows %.2f us, LibRaw open_buffer %.2f us\n",
                1e6 * full / parses, 1e6 * libraw / parses);
    allHold &= korvaneBenchGoal("parse one frame against LibRaw's open_buffer", full / libraw, "<=", 1.0, "x");

    linearParams linear;
    linear.bitsPerSample = clip.bitsPerSample;
    linear.activeAreaTop = clip.activeAreaTop;
    linear.activeAreaLeft = clip.activeAreaLeft;
    linear.inputRows = clip.inputRows;
    linear.inputCols = clip.inputCols;
    linear.blackLevelRepeatDim = clip.blackLevelRepeatDim;
    linear.blackLevel = clip.blackLevel;
    linear.whiteLevel = clip.whiteLevel;
    linear.byteOrder = clip.byteOrder;
    // One float for each sample. The lineariser writes through a raw pointer to this storage, so
    // the vector must not be resized and has to outlive both linearisers.
    std::vector<float> linearFrame(size_t(clip.inputRows) * size_t(clip.inputCols));
    linear.rawImage = linearFrame.data();
    cd_getLinearRaw linearizer;
    linearizer.configure(linear);
    cd_ScanLineAccess frameRows;
    DynamicMetadata frameMetadata;
    // Located once, outside the timing, so that the loops below measure nothing but the conversion
    // of rows.
    locator.locateRows(bytes, size, frameRows, frameMetadata);
    const double linearise = korvaneBenchFastest(7, [&] {
        for (int32_t r = 0; r < clip.inputRows; ++r) {
            linearizer.getRow(frameRows, r);
        }
    });
    // The frame source linearises a frame in row bands, one stage per band, on the cores it may use.
    cd_getLinearRaw secondBand;
    // The second thread gets its own lineariser instead of sharing the first. Both write into the
    // same frame, but at different rows: with 2160 input rows, one takes 0 to 1079 and the other
    // 1080 to 2159.
    secondBand.configure(linear);
    const int32_t half = clip.inputRows / 2;
    const double banded = korvaneBenchFastest(7, [&] {
        // Starting and joining the thread lie inside the timed function, so the figure for two
        // bands includes that cost.
        std::thread second([&] {
            for (int32_t r = half; r < clip.inputRows; ++r) {
                secondBand.getRow(frameRows, r);
            }
        });
        for (int32_t r = 0; r < half; ++r) {
            linearizer.getRow(frameRows, r);
        }
        second.join();
    });
    // unpack needs a freshly opened image, so each run recycles and reopens first. That
    // preparation is passed as a function of its own, apart from the unpack to be measured.
    const double unpack = korvaneBenchFastestPrepared(
        7,
        [&] {
            raw->recycle();
            raw->open_buffer(const_cast<char*>(bytes), size);
        },
        [&] { raw->unpack(); });
    raw->recycle();
    // The factors 1.5 cancel and leave 4 bytes a sample, the size of the float frame: 4096 × 2160
    // × 4 = 35389440 bytes.
    const size_t copyBytes = size_t(double(clip.inputRows) * double(clip.inputCols) * 1.5 * (4.0 / 1.5));
    // Both vectors are filled when they are made, so their pages exist before the copy is timed.
    std::vector<char> copySource(copyBytes, 1), copyTarget(copyBytes);
    const double copy = korvaneBenchFastest(7, [&] { std::memcpy(copyTarget.data(), copySource.data(), copyBytes); });
    std::printf("linearise one %d x %d 12-bit packed frame: one thread %.2f ms, two row bands %.2f ms, LibRaw unpack "
                "%.2f ms, copy of %.1f MB %.2f ms\n",
                clip.inputCols, clip.inputRows, 1e3 * linearise, 1e3 * banded, 1e3 * unpack, double(copyBytes) / 1e6,
                1e3 * copy);
    allHold &= korvaneBenchGoal("linearise (one thread) against LibRaw's unpack", linearise / unpack, "<=", 1.0, "x");
    allHold &= korvaneBenchGoal("linearise (two row bands) against a copy of the float output", banded / copy, "<=", 2.0, "x");

    // A frame of the frame source, files in the page cache: load, locate, linearise, debayer,
    // matrix; CPU time against LibRaw's development of the same bytes (bilinear, sRGB primaries).
    auto cpuSeconds = [] {
        // This clock adds up the time of all threads of the process. Spreading a frame over more
        // cores therefore does not make it look cheaper, and waiting is not counted.
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    };
    QStringList framePaths;
    for (const std::string& path : paths) {
        framePaths << QString::fromStdString(path);
    }
    auto source = KRCinemaDNGFrameSource::openFiles(framePaths, 0);
    const int sourceFrames = 8;
    // Start values far above any real run, so that the first run replaces them. Each side keeps
    // its fastest of three runs, and the two sides alternate within a run.
    double sourceCpu = 1e9, librawCpu = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double start = cpuSeconds();
        for (int i = 0; i < sourceFrames; ++i) {
            source->rgbaForFrameAtIndex(uint32_t(i));
        }
        sourceCpu = std::min(sourceCpu, cpuSeconds() - start);
        const double librawStart = cpuSeconds();
        for (int i = 0; i < sourceFrames; ++i) {
            raw->open_buffer(const_cast<char*>(bytes), size);
            raw->unpack();
            // In LibRaw 0 selects the bilinear debayer and 1 the sRGB primaries. dcraw_process
            // reads both settings, so they have to be in place before it.
            raw->imgdata.params.user_qual = 0;
            raw->imgdata.params.output_color = 1;
            raw->dcraw_process();
            raw->recycle();
        }
        librawCpu = std::min(librawCpu, cpuSeconds() - librawStart);
    }
    // The frames per second come from CPU seconds, not elapsed time: 8 frames in 0.4 s of CPU time
    // print as 20 frames/s, however many cores shared the work.
    std::printf("frame source %.1f frames/s (%.2f ms CPU a frame), LibRaw develop %.1f frames/s (%.2f ms)\n",
                sourceFrames / sourceCpu, 1e3 * sourceCpu / sourceFrames, sourceFrames / librawCpu,
                1e3 * librawCpu / sourceFrames);
    allHold &= korvaneBenchGoal("frame source frame against LibRaw's development", sourceCpu / librawCpu, "<=", 1.0, "x");

    cd_parseTiff parser;
    // Configured once, outside the loops, so the reader figures below leave out the cost that the
    // earlier whole-frame parse includes.
    parser.configure(bytes, size);
    const double readAllTime = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < parses; ++i) {
            cd_DNGTags tags;
            tags.readAllTags(parser, false);
        }
    });
    // One object is reused by the three partial readers, whereas the readAllTags loop makes a new
    // one each time. Its construction is thus part of the reference figure only.
    cd_DNGTags working;
    const double core = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < parses; ++i) {
            working.readCoreTags(parser);
        }
    });
    const double dynamic = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < parses; ++i) {
            working.readDynamicMetadataTags(parser);
        }
    });
    const double storage = korvaneBenchFastest(5, [&] {
        for (int i = 0; i < parses; ++i) {
            working.readStorageTags(parser);
        }
    });
    // These ratios are for information: no goal depends on them, and they cannot change the exit
    // status.
    std::printf("per-frame readers against readAllTags (%.2f us): core %.2f us (%.2fx), dynamic %.2f us (%.2fx), "
                "storage %.2f us (%.2fx)\n",
                1e6 * readAllTime / parses, 1e6 * core / parses, core / readAllTime, 1e6 * dynamic / parses,
                dynamic / readAllTime, 1e6 * storage / parses, storage / readAllTime);

    std::filesystem::remove_all(folder);
    return allHold ? 0 : 1;
}
