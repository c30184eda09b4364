// The decode of one 2880 × 1620 ARRIRAW frame whose active area is the whole raw image, from its
// bytes in memory, against LibRaw in the same process and run, in CPU time; run it under
// `taskset -c 0,1`. Full size (unpack, MHC, matrix, LogC3) against LibRaw's open_buffer + unpack +
// dcraw_process with user_qual 3 (AHD), printed beside user_qual 0 (bilinear); half size against
// the same calls with half_size 1.

#include "bench/KorvaneBenchGoal.h"
#include "decoders/arriraw/KVARRIRAWFile.h"
#include "decoders/arriraw/tests/KVARRIRAWTestFrame.h"

#include <libraw/libraw.h>

#include <cmath>
#include <ctime>
#include <functional>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double fastestCpu(int runs, const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuSeconds();
        work();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

double libraw(const QByteArray& data, int quality, bool half)
{
    return fastestCpu(3, [&] {
        LibRaw raw;
        raw.imgdata.params.user_qual = quality;
        raw.imgdata.params.half_size = half ? 1 : 0;
        raw.imgdata.params.output_bps = 16;
        if (raw.open_buffer(const_cast<char*>(data.constData()), std::size_t(data.size())) != LIBRAW_SUCCESS ||
            raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS) {
            std::printf("LibRaw could not develop the frame\n");
        }
    });
}

} // namespace

int main()
{
    KVARITestFrame frame;
    frame.rawWidth = frame.width = 2880, frame.rawHeight = frame.height = 1620;
    frame.left = frame.top = 0;
    frame.wb[0] = 1.6f, frame.wb[2] = 1.3f;
    frame.sample = [](int x, int y) {
        return std::uint16_t(256 + 1800 + 1500 * std::sin(x / 37.0) * std::cos(y / 53.0) + ((x * 7 + y * 13) % 64));
    };
    const QByteArray data = frame.frame();
    auto file = KVARRIRAWFile::fileWithFileData(data, QSizeF(2880, 1620));
    const double full = fastestCpu(3, [&] { (void)file->decodedImageData(0); });
    const double half = fastestCpu(3, [&] { (void)file->decodedImageData(2); });
    const double ahd = libraw(data, 3, false);
    const double bilinear = libraw(data, 0, false);
    const double libHalf = libraw(data, 3, true);
    std::printf("full size: %.3f s CPU (%.1f frames/s of CPU), LibRaw AHD %.3f s, LibRaw bilinear %.3f s\n", full, 1 / full,
                ahd, bilinear);
    std::printf("half size: %.3f s CPU (%.1f frames/s of CPU), LibRaw half_size %.3f s\n", half, 1 / half, libHalf);
    korvaneBenchGoal("ARRIRAW full-size decode / LibRaw AHD (CPU)", full / ahd, "<=", 1.0);
    std::printf("ARRIRAW full-size decode / LibRaw bilinear (CPU): %.2f\n", full / bilinear);
    korvaneBenchGoal("ARRIRAW half-size decode / LibRaw half_size (CPU)", half / libHalf, "<=", 1.0);
    return 0;
}
