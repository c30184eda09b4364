// The development of one 4096 × 2160 CinemaDNG frame against LibRaw in the same process and run,
// in CPU time; run it under `taskset -c 0,1`. AHD against LibRaw's dcraw_process with user_qual 3
// (open_buffer and unpack outside the clock, output_color 0); VCD printed beside them; the
// from-file detection against LibRaw's open_buffer + unpack + dcraw_process (user_qual 3).

#include "bench/KorvaneBenchGoal.h"
#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGDebayering.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "decoders/cinemadng/sequence/KRCinemaDNGAutoDetection.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"

#include <libraw/libraw.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

// CPU time of the whole process, summed over its threads: two threads busy for 50 ms each count as
// 100 ms. Spreading work over more threads therefore does not lower the figure, and time spent
// waiting is left out.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The least CPU time of several runs, each after an untimed preparation.
double fastestCpu(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    // A start value above any real run, so the first run replaces it.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        // Callers with nothing to prepare pass {}, and calling an empty std::function would throw.
        if (prepare) {
            prepare();
        }
        const double start = cpuSeconds();
        work();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

} // namespace

int main()
{
    const int w = 4096, h = 2160;
    KVDNGTestWriter writer(w, h, 12);
    writer.setRowsPerStrip(0);
    writer.setBlackLevel({256});
    writer.setWhiteLevel({4095});
    writer.setColorMatrix1({0.6, -0.1, -0.05, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6});
    writer.setCalibrationIlluminant1(21);
    writer.setAsShotNeutral({0.5, 1, 0.7});
    // The samples stay between the black and white levels: 256 + 1800 ± 1500 plus 0 to 63 gives
    // 556 to 3619, inside 256 to 4095. No value is negative before the unsigned conversion, and
    // each fits 12 bits.
    writer.setSamples([](uint32_t x, uint32_t y) {
        return uint32_t(256 + 1800 + 1500 * std::sin(x / 37.0) * std::cos(y / 53.0) + ((x * 7 + y * 13) % 64));
    });
    // The same frame is kept in memory for the debayering and for LibRaw, and written to disk for
    // the detection from a file.
    const std::vector<char> bytes = writer.charBytes();
    QTemporaryDir dir;
    const QString path = dir.path() + "/F_000000.dng";
    writer.write(path.toStdString());

    QList<QByteArray> files{QByteArray(bytes.data(), qsizetype(bytes.size()))};
    auto sequence = KVCinemaDNGFileSequence::sequenceWithImageData(files);
    // value() throws when there is no image, so a failed read stops the program here. The input
    // image below only points into this vector, which must outlive the debayering runs.
    std::vector<float> raw = sequence->rawImageDataForIndex(0).value();
    KR_CinemaDNGDebayeringImage in{w, h, 1, 32, 1, 0, raw.data()};
    // Frees the pixels before the struct that holds their pointer. It is called inside the timed
    // work, so freeing the result counts towards both debayering figures.
    auto release = [](KR_CinemaDNGDebayeringImage* image) {
        if (image) {
            std::free(image->imageBuffer);
            std::free(image);
        }
    };
    KR_CinemaDNGDebayeringAHD ahd;
    KR_CinemaDNGDebayeringVCD vcd;
    const double ahdCpu = fastestCpu(3, {}, [&] { release(ahd.debayerInputImage(&in, nullptr)); });
    const double vcdCpu = fastestCpu(3, {}, [&] { release(vcd.debayerInputImage(&in, nullptr)); });

    auto libraw = std::make_unique<LibRaw>();
    const double librawAHD = fastestCpu(
        3,
        [&] {
            libraw->recycle();
            // LibRaw reads from this memory without copying it, so the bytes must stay in place
            // until unpack() is done.
            libraw->open_buffer(const_cast<char*>(bytes.data()), bytes.size());
            libraw->unpack();
            libraw->imgdata.params.user_qual = 3;
            libraw->imgdata.params.output_color = 0;
        },
        [&] { libraw->dcraw_process(); });
    const double librawWhole = fastestCpu(3, {}, [&] {
        libraw->recycle();
        libraw->open_buffer(const_cast<char*>(bytes.data()), bytes.size());
        libraw->unpack();
        libraw->imgdata.params.user_qual = 3;
        libraw->dcraw_process();
    });
    // Each run makes a new operation, so none continues from the state of an earlier one.
    const double detectCpu = fastestCpu(3, {}, [&] {
        auto op = std::make_shared<KRCinemaDNGAutoDetectionFromFileOperation>(path);
        op->start();
    });

    std::printf("AHD %.1f ms CPU, VCD %.1f ms CPU, LibRaw AHD dcraw_process %.1f ms CPU\n", 1e3 * ahdCpu, 1e3 * vcdCpu,
                1e3 * librawAHD);
    std::printf("VCD against our AHD %.2fx, against LibRaw's AHD %.2fx\n", vcdCpu / ahdCpu, vcdCpu / librawAHD);
    // The share compares two separate measurements: 200 ms for VCD and 250 ms for the detection
    // would print 80%.
    std::printf("from-file detection %.1f ms CPU (VCD debayer %.0f%% of it), LibRaw open + unpack + AHD %.1f ms CPU\n",
                1e3 * detectCpu, 100 * vcdCpu / detectCpu, 1e3 * librawWhole);
    bool allHold = korvaneBenchGoal("AHD debayer against LibRaw's AHD dcraw_process", ahdCpu / librawAHD, "<=", 1.0, "x");
    // &= evaluates its right side even when the first goal has failed, so both goals are always
    // judged. VCD alone has no goal and does not affect the exit code directly.
    allHold &=
        korvaneBenchGoal("from-file detection against LibRaw's open + unpack + AHD", detectCpu / librawWhole, "<=", 1.5, "x");
    return allHold ? 0 : 1;
}
