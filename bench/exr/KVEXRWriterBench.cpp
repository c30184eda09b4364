// The OpenEXR writer and the DNG to OpenEXR conversion against baselines in the same process and
// run; run it under `taskset -c 0,1`. Writing one 4096 × 2160 half RGB frame from floats in memory
// against OpenEXR's OutputFile (the floats converted by Imath's half, no compression) and against a
// plain write of the same byte count, all with the same sync and rename; the half conversion of
// 26.5 M floats against Imath's half constructor; the conversion of 24 4K frames with 2 workers
// against LibRaw's open_buffer + unpack + dcraw_process (bilinear, ACES) followed by the OutputFile
// write, also on 2 threads.

#include "bench/KorvaneBenchGoal.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGProcessor.h"
#include "decoders/cinemadng/DNGprocessor/cd_writeOpenEXR.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <libraw/libraw.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One RGB frame has 4096 × 2160 × 3 = 26,542,080 samples, or 53,084,160 bytes as halves.
const int W = 4096;
const int H = 2160;

// The sync comes before the rename, so that the target name does not appear before the data has
// reached the disk. A rename within one folder replaces an older target in one step.
void syncAndRename(const std::string& temporary, const std::string& target)
{
    const int fd = ::open(temporary.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    ::rename(temporary.c_str(), target.c_str());
}

// OpenEXR's writer, no compression. Its output file takes no FLOAT slices for HALF channels, so
// the floats become Imath halves first (interleaved, as the slices read them).
void writeWithOpenEXR(const std::string& folder, const std::string& name, const float* rgb, int w, int h)
{
    // Kept between calls, so repeated frames of one size do not allocate again. It is per thread
    // because the LibRaw comparison calls this from two threads at once.
    static thread_local std::vector<Imath::half> halves;
    halves.resize(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < halves.size(); ++i) {
        halves[i] = Imath::half(rgb[i]);
    }
    Imf::Header header(w, h);
    header.compression() = Imf::NO_COMPRESSION;
    for (const char* c : {"R", "G", "B"}) {
        header.channels().insert(c, Imf::Channel(Imf::HALF));
    }
    // The temporary file sits in the target's folder, so the rename stays within one file system.
    // The frame name in it keeps the two threads' files apart.
    const std::string temporary = folder + "/." + name + ".tmp";
    {
        // The block ends the life of the OutputFile, which closes it before the sync and rename
        // below.
        Imf::OutputFile file(temporary.c_str(), header);
        Imf::FrameBuffer fb;
        // Strides in bytes: 6 from pixel to pixel and, at a width of 4096, 24,576 from row to row.
        // G and B start 2 and 4 bytes after R in the same interleaved buffer.
        const size_t xs = 3 * sizeof(Imath::half);
        const size_t ys = xs * size_t(w);
        char* base = reinterpret_cast<char*>(halves.data());
        fb.insert("R", Imf::Slice(Imf::HALF, base, xs, ys));
        fb.insert("G", Imf::Slice(Imf::HALF, base + 2, xs, ys));
        fb.insert("B", Imf::Slice(Imf::HALF, base + 4, xs, ys));
        file.setFrameBuffer(fb);
        file.writePixels(h);
    }
    syncAndRename(temporary, folder + "/" + name);
}

// The lower bound for a frame write: the bytes are ready and go out in one call. The temporary
// name is fixed, so two calls on the same folder must not overlap.
void plainWrite(const std::string& folder, const std::vector<unsigned char>& bytes)
{
    const std::string temporary = folder + "/.plain.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (::write(fd, bytes.data(), bytes.size()) < 0) {
            std::perror("write");
        }
        ::fsync(fd);
        ::close(fd);
    }
    ::rename(temporary.c_str(), (folder + "/plain.exr").c_str());
}

// Frames of the clip differ in the first time code byte alone, which is i % 10: frames 3, 13 and
// 23 are identical. The input is therefore the same in each run.
KVDNGTestWriter clipFrame(int i)
{
    KVDNGTestWriter w(W, H, 12);
    w.setRowsPerStrip(0);
    w.setBlackLevel({256});
    w.setWhiteLevel({4095});
    w.setTimeCodes({uint8_t(i % 10), 0, 0, 0x01, 0, 0, 0, 0});
    w.setFrameRate(24000, 1001);
    w.setColorMatrix1({0.6, -0.1, -0.05, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6});
    w.setCalibrationIlluminant1(21);
    w.setAsShotNeutral({0.5, 1, 0.7});
    return w;
}

// LibRaw's development of one frame and OpenEXR's write of its floats.
void libRawFrame(const std::vector<char>& bytes, const std::string& folder, const std::string& name, std::vector<float>& rgb)
{
    // Local to the call, so the two worker threads share no LibRaw state.
    LibRaw raw;
    raw.imgdata.params.user_qual = 0;
    raw.imgdata.params.output_color = 6;
    raw.imgdata.params.output_bps = 16;
    // Automatic brightening would scale each frame by its own histogram. Together with the two
    // gamma values of 1.0 this keeps the output linear.
    raw.imgdata.params.no_auto_bright = 1;
    raw.imgdata.params.gamm[0] = 1.0;
    raw.imgdata.params.gamm[1] = 1.0;
    // The three steps depend on each other in this order, and the || stops at the first that
    // fails.
    if (raw.open_buffer(const_cast<char*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS ||
        raw.dcraw_process() != LIBRAW_SUCCESS) {
        std::fprintf(stderr, "LibRaw cannot develop the frame\n");
        return;
    }
    const int w = raw.imgdata.sizes.iwidth;
    const int h = raw.imgdata.sizes.iheight;
    // The caller hands in the same vector for each frame, so it is allocated for the first one and
    // reused afterwards.
    rgb.resize(size_t(w) * size_t(h) * 3);
    // LibRaw keeps four 16-bit values per pixel, of which the loop takes the first three. Dividing
    // by 65535 maps the full range to 0 to 1.
    const auto* image = raw.imgdata.image;
    for (size_t p = 0; p < size_t(w) * size_t(h); ++p) {
        for (int c = 0; c < 3; ++c) {
            rgb[3 * p + size_t(c)] = float(image[p][c]) * (1.0f / 65535.0f);
        }
    }
    writeWithOpenEXR(folder, name, rgb.data(), w, h);
}

} // namespace

int main()
{
    // The process number in the name keeps two runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("kvexr-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "out");
    const std::string out = (root / "out").string();
    bool ok = true;

    // 1. One frame from floats in memory.
    std::vector<float> rgb(size_t(W) * H * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // A repeatable spread of values from 0 to about 1.667, so some lie above 1.0. Sample 1
        // gives 2654435761 % 100000 = 35761, which becomes about 0.596.
        rgb[i] = float((i * 2654435761u) % 100000) / 60000.0f;
    }
    MetaWriteClip params;
    params.outputRows = H;
    params.outputCols = W;
    // The identity matrix, so the colour conversion leaves the values as they are and the writer
    // stores the same picture as OpenEXR does.
    params.colorMatrixFromSourceRGBToOutputRGB = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    params.outputFolder = out + "/";
    params.outputFilenameTemplate = "ours%d";
    cd_openEXRWriter writer;
    writer.configure(params, true);
    // The order for one frame: a new image object, each row with its number, then the save.
    // Configuration happens once, outside the timed part.
    const double ours = korvaneBenchFastest(5, [&] {
        DynamicMetadata dm;
        writer.newImageObject(dm);
        for (int r = 0; r < H; ++r) {
            writer.storeImageRow(rgb.data() + size_t(r) * W * 3, r);
        }
        writer.saveImageObject();
    });
    // The last save ended the previous image, so the rows timed next need a new one. This image is
    // not saved, which leaves the row conversion on its own.
    DynamicMetadata first;
    writer.newImageObject(first);
    const double rows = korvaneBenchFastest(5, [&] {
        for (int r = 0; r < H; ++r) {
            writer.storeImageRow(rgb.data() + size_t(r) * W * 3, r);
        }
    });
    const double openexr = korvaneBenchFastest(5, [&] { writeWithOpenEXR(out, "openexr.exr", rgb.data(), W, H); });
    // outputFileSize is taken from the configured writer, so the plain write covers the same
    // number of bytes as a frame file of ours.
    std::vector<unsigned char> bytes(size_t(writer.outputFileSize), 1);
    const double plain = korvaneBenchFastest(5, [&] { plainWrite(out, bytes); });
    std::printf("frame write: ours %.1f ms (rows converted in %.1f ms), OpenEXR %.1f ms, plain write %.1f ms\n", ours * 1e3,
                rows * 1e3, openexr * 1e3, plain * 1e3);
    ok &= korvaneBenchGoal("4K half frame write / OpenEXR OutputFile", ours / openexr, "<=", 1.0);
    ok &= korvaneBenchGoal("4K half frame write / plain write", ours / plain, "<=", 1.2);

    // 2. The half conversion.
    const size_t count = 26500000;
    std::vector<float> floats(count);
    for (size_t i = 0; i < count; ++i) {
        // Values run from -100.0 to 100.002 in steps of 0.001 and then repeat. The cast to a
        // signed type comes before the subtraction, which would otherwise wrap for the first
        // 100,000 values.
        floats[i] = float(int64_t(i % 200003) - 100000) / 1000.0f;
    }
    std::vector<uint16_t> halves(count);
    const double oursHalf = korvaneBenchFastest(5, [&] { cd_floatsToHalves(floats.data(), halves.data(), count); });
    const double imath = korvaneBenchFastest(5, [&] {
        for (size_t i = 0; i < count; ++i) {
            halves[i] = Imath::half(floats[i]).bits();
        }
    });
    // Shows whether the processor has the half conversion instructions, since the ratio depends on
    // them.
    std::printf("half conversion: ours %.1f ms, Imath %.1f ms (F16C %s)\n", oursHalf * 1e3, imath * 1e3,
                __builtin_cpu_supports("f16c") ? "present" : "absent");
    ok &= korvaneBenchGoal("half conversion / Imath half", oursHalf / imath, "<=", 1.0);

    // 3. 24 frames with 2 workers.
    const int frames = 24;
    fs::create_directories(root / "in");
    std::vector<std::vector<char>> files;
    for (int i = 0; i < frames; ++i) {
        const KVDNGTestWriter w = clipFrame(i);
        char name[32];
        std::snprintf(name, sizeof name, "F%04d.dng", i);
        w.write((root / "in" / name).string());
        // The same bytes are written to disk for our conversion, which reads a folder, and kept in
        // memory for LibRaw's open_buffer.
        files.push_back(w.charBytes());
    }
    std::ostringstream quiet;
    // Measured once, because a run covers 24 frames. The output folder is emptied beforehand,
    // outside the timed part.
    const double driver = korvaneBenchFastestPrepared(
        1, [&] { fs::remove_all(root / "conv"), fs::create_directories(root / "conv"); },
        [&] {
            cd_CommandLineOptions options;
            options.InputFolder = (root / "in").string() + "/";
            options.OutputFolder = (root / "conv").string() + "/";
            options.Threads = 2;
            // Sends what the conversion prints to std::cout into a string, to keep it out of the
            // report. The old buffer has to be put back, since quiet is destroyed before std::cout
            // is.
            std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
            cd_DNGProcessor::DNGProcessor(options);
            std::cout.rdbuf(saved);
        });
    fs::remove_all(root / "conv");
    fs::create_directories(root / "raw");
    const double libraw = korvaneBenchFastest(1, [&] {
        std::atomic<int> next{0};
        auto work = [&] {
            std::vector<float> buffer;
            // The shared counter hands each frame number to one worker. A worker stops when it
            // draws 24 or more, so a faster one simply takes more frames.
            for (int i = next++; i < frames; i = next++) {
                libRawFrame(files[size_t(i)], (root / "raw").string(), "f" + std::to_string(i) + ".exr", buffer);
            }
        };
        // The calling thread is the second worker, which makes two threads as in the conversion
        // above. The join has to come before the lambda ends, because the thread uses next and
        // work by reference.
        std::thread second(work);
        work();
        second.join();
    });
    std::printf("24 4K frames on 2 threads: ours %.2f fps, LibRaw + OpenEXR %.2f fps\n", frames / driver, frames / libraw);
    // Both times cover the same 24 frames, so their quotient is also the ratio per frame.
    ok &= korvaneBenchGoal("DNG to EXR per frame / LibRaw + OpenEXR", driver / libraw, "<=", 1.2);
    fs::remove_all(root);
    return ok ? 0 : 1;
}
