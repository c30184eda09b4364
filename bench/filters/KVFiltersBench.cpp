// The ALEXA look with a CDL on a 1920 × 1080 float frame on two threads, against OpenColorIO's
// optimised CPU processor applying the same chain by rows on two threads and against a
// hand-written fused loop; the MHC debayer of a 4096 × 2160 mosaic against LibRaw's AHD (and
// bilinear, printed); the player's 33³ bake of the look: its time and its largest difference.
// Run under taskset -c 0,1. Exits 1 when a goal is over.

#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/image/KPVideoMaths.h"

#include <OpenColorIO/OpenColorIO.h>
#if KORVANE_HAVE_LIBRAW
#include <libraw/libraw.h>
#endif
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

namespace OCIO = OCIO_NAMESPACE;

// The filter, the OpenColorIO chain and the hand loop all take the frame size and grade values
// below, so a change here moves all three together and keeps the ratios meaningful.
constexpr int kFBWidth = 1920, kFBHeight = 1080;
const double kFBSlope[3] = {1.2, 1.0, 0.9}, kFBOffset[3] = {0.02, 0.02, 0.02}, kFBPower[3] = {0.9, 0.9, 0.9};
constexpr double kFBSaturation = 0.8;
// In stops: the filter is handed these numbers as they are, while both baselines multiply them by
// kKPPrinterLightLogCPerStop to get an offset on the log signal.
const double kFBLights[3] = {0.5, 0.0, -0.2};

// Returns null when the registry has no such filter, so main has to load the plug-in before this
// is called. The input image is left unset; fbLookGoals supplies it.
std::shared_ptr<KPFilter> fbLook()
{
    auto look = KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneAlexaFennick"));
    if (!look)
        return nullptr;
    // Keys are a prefix plus a channel letter, so k = 1 sets inputSlopeG, inputOffsetG,
    // inputPowerG and inputPrinterLightsG.
    const char* c[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
        look->setValueForKey(kFBSlope[k], QStringLiteral("inputSlope") + c[k]);
        look->setValueForKey(kFBOffset[k], QStringLiteral("inputOffset") + c[k]);
        look->setValueForKey(kFBPower[k], QStringLiteral("inputPower") + c[k]);
        look->setValueForKey(kFBLights[k], QStringLiteral("inputPrinterLights") + c[k]);
    }
    look->setValueForKey(kFBSaturation, QStringLiteral("inputSaturation"));
    return look;
}

// The tone map of the unit: 1024 RGB entries.
std::vector<float> fbToneMap()
{
    // A file that cannot be opened gives an empty table; fbLookGoals notices by the size and stops
    // before either baseline uses it.
    QFile file(QStringLiteral(KORVANE_FILTERS_BUILD_DIR
                              "/KorvaneAlexaFennick.plugin/Resources/AlexaV3_K1S1_LogC2Video_EE_lustre1d.lut"));
    std::vector<float> table;
    if (!file.open(QIODevice::ReadOnly))
        return table;
    // Lines that do not split into exactly four fields, such as blank ones, are skipped. The value
    // columns are read last to first, so the fourth column becomes entry 3 * i, the slot the
    // baselines use for red, and 16-bit codes are scaled to 0 … 1.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> v = line.simplified().split(' ');
        if (v.size() == 4)
            table.insert(table.end(),
                         {float(v[3].toDouble() / 65535), float(v[2].toDouble() / 65535), float(v[1].toDouble() / 65535)});
    }
    return table;
}

// Builds the baseline as one group in the order fbHandLoop computes: CDL, printer lights, matrix,
// range, tone map. The order matters because the clamps between the steps make them
// non-interchangeable.
OCIO::ConstCPUProcessorRcPtr fbOCIO(const std::vector<float>& toneMap)
{
    auto group = OCIO::GroupTransform::Create();
    auto cdl = OCIO::CDLTransform::Create();
    // The ASC style clamps to 0 … 1 before the power and after the saturation, as the hand loop
    // does; a style without clamping would compute different maths.
    cdl->setStyle(OCIO::CDL_ASC);
    cdl->setSlope(kFBSlope);
    cdl->setOffset(kFBOffset);
    cdl->setPower(kFBPower);
    cdl->setSat(kFBSaturation);
    group->appendTransform(cdl);
    auto lights = OCIO::MatrixTransform::Create();
    const double offset[4] = {kFBLights[0] * kKPPrinterLightLogCPerStop, kFBLights[1] * kKPPrinterLightLogCPerStop,
                              kFBLights[2] * kKPPrinterLightLogCPerStop, 0};
    lights->setOffset(offset);
    group->appendTransform(lights);
    auto matrix = OCIO::MatrixTransform::Create();
    const double* m = kKPAlexaLookMatrix;
    // The 3 × 3 matrix is row-major and goes into the upper left of a 4 × 4 one; the last row and
    // column pass alpha through unchanged.
    const double m44[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
    matrix->setMatrix(m44);
    group->appendTransform(matrix);
    // The in and out bounds are equal, so the range rescales nothing and just clamps to the codes
    // 380 … 3906 of 4095.
    auto range = OCIO::RangeTransform::Create();
    range->setStyle(OCIO::RANGE_CLAMP);
    range->setMinInValue(380.0 / 4095);
    range->setMinOutValue(380.0 / 4095);
    range->setMaxInValue(3906.0 / 4095);
    range->setMaxOutValue(3906.0 / 4095);
    group->appendTransform(range);
    auto lut = OCIO::Lut1DTransform::Create(1024, false);
    lut->setInterpolation(OCIO::INTERP_LINEAR);
    for (unsigned long i = 0; i < 1024 && 3 * i + 2 < toneMap.size(); ++i)
        lut->setValue(i, toneMap[3 * i], toneMap[3 * i + 1], toneMap[3 * i + 2]);
    group->appendTransform(lut);
    // A raw config is enough because the group names no colour spaces, so no configuration file is
    // needed.
    return OCIO::Config::CreateRaw()->getProcessor(group)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_DEFAULT);
}

// The same maths as one hand-written loop.
void fbHandLoop(float* rgba, std::size_t count, const std::vector<float>& toneMap)
{
    // Works in place on count RGBA pixels and leaves alpha untouched. The tone map must hold 1024
    // RGB entries, since the lookup has no check against the table's size.
    const float low = 380.0f / 4095, high = 3906.0f / 4095;
    float m[9], lights[3], slope[3], offset[3], power[3];
    for (int k = 0; k < 9; ++k)
        m[k] = float(kKPAlexaLookMatrix[k]);
    for (int k = 0; k < 3; ++k) {
        lights[k] = float(kFBLights[k] * kKPPrinterLightLogCPerStop);
        slope[k] = float(kFBSlope[k]), offset[k] = float(kFBOffset[k]), power[k] = float(kFBPower[k]);
    }
    const float* t = toneMap.data();
    for (std::size_t i = 0; i < count; ++i) {
        float* q = rgba + 4 * i;
        float s[3];
        // Clamping before the power keeps a negative base out of std::pow, which would give NaN
        // for these fractional exponents.
        for (int k = 0; k < 3; ++k)
            s[k] = std::pow(std::clamp(q[k] * slope[k] + offset[k], 0.0f, 1.0f), power[k]);
        // Rec. 709 luma weights, as the ASC CDL saturation uses. With saturation 0.8 each channel
        // moves a fifth of the way towards y, and the lights are added after the clamp, so p may
        // leave 0 … 1.
        const float y = 0.2126f * s[0] + 0.7152f * s[1] + 0.0722f * s[2];
        float p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = std::clamp(y + float(kFBSaturation) * (s[k] - y), 0.0f, 1.0f) + lights[k];
        for (int k = 0; k < 3; ++k) {
            const float v = std::clamp(m[3 * k] * p[0] + m[3 * k + 1] * p[1] + m[3 * k + 2] * p[2], low, high) * 1023.0f;
            // Holding the index at 1022 keeps index + 1 inside the table: v = 1023 would give
            // index 1022 and f = 1, which is the last entry exactly. At the lower clamp v is about
            // 94.93, so the result lies 0.93 of the way from entry 94 to entry 95.
            const int index = std::min(int(v), 1022);
            const float f = v - float(index);
            q[k] = t[3 * index + k] + (t[3 * (index + 1) + k] - t[3 * index + k]) * f;
        }
    }
}

// Runs work(first, rows) on two threads by halves of the rows.
template <typename Work> void fbTwoThreads(int rows, Work work)
{
    // The new thread takes the second half, including the extra row when rows is odd; 1080 rows
    // split into 540 and 540. Work is called from both threads at once, so it must write only to
    // its own rows. The join keeps the captured references alive until both halves are done.
    std::thread other([&] { work(rows / 2, rows - rows / 2); });
    work(0, rows / 2);
    other.join();
}

// CPU time summed over all threads of the process, not elapsed time. This lets a debayer spread
// over threads be compared with LibRaw by total work, whatever the number of threads each uses.
double fbProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool fbLookGoals()
{
    const auto look = fbLook();
    const std::vector<float> toneMap = fbToneMap();
    // 3072 is 1024 entries of three channels; a partly read table is refused here as well as a
    // missing one.
    if (!look || toneMap.size() != 3072) {
        std::printf("ERROR: the ALEXA look unit or its tone map is missing\n");
        return false;
    }
    std::vector<float> frame(std::size_t(kFBWidth) * kFBHeight * 4);
    for (int y = 0; y < kFBHeight; ++y)
        for (int x = 0; x < kFBWidth; ++x) {
            float* p = &frame[(std::size_t(y) * kFBWidth + x) * 4];
            // Red ramps across, green ramps down and blue repeats every 997 pixels along the
            // diagonals, so neighbouring pixels differ and the values spread over the range below
            // 1.
            p[0] = float(x) / kFBWidth, p[1] = float(y) / kFBHeight, p[2] = float((x + y) % 997) / 997, p[3] = 1;
        }
    // This constructor copies the data, so frame stays intact as the source for both baselines. A
    // row is 1920 pixels of 16 bytes, 30720 in all.
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size() * 4));
    const auto image = KPImage::imageWithBitmap(bytes, kFBWidth, kFBHeight, kFBWidth * 16, KPPixelFormat::RGBAf);
    look->setValueForKey(kpObjectValue(image), kKPFilterInputImageKey);
    std::vector<float> out(frame.size());
    KPImageContext context(2);
    // The output image is made outside the timed work, so the figure covers rendering and not
    // setting up the chain.
    const auto output = look->outputImage();
    const double filter = korvaneBenchFastest(7, [&] {
        context.render(*output, KPRect{0, 0, kFBWidth, kFBHeight}, out.data(), kFBWidth * 16, KPPixelFormat::RGBAf);
    });
    const auto ocio = fbOCIO(toneMap);
    std::vector<float> work(frame.size());
    // OpenColorIO and the hand loop both overwrite their buffer, so work is refilled from frame in
    // the preparation step; otherwise later runs would grade values that had already been graded.
    const double openColorIO = korvaneBenchFastestPrepared(
        7, [&] { work = frame; },
        [&] {
            fbTwoThreads(kFBHeight, [&](int first, int rows) {
                OCIO::PackedImageDesc rowsImage(work.data() + std::size_t(first) * kFBWidth * 4, kFBWidth, rows, 4);
                ocio->apply(rowsImage);
            });
        });
    const double hand = korvaneBenchFastestPrepared(
        7, [&] { work = frame; },
        [&] {
            fbTwoThreads(kFBHeight, [&](int first, int rows) {
                fbHandLoop(work.data() + std::size_t(first) * kFBWidth * 4, std::size_t(rows) * kFBWidth, toneMap);
            });
        });
    std::printf("ALEXA look with a CDL, 1920 x 1080: filter %.2f ms, OpenColorIO %.2f ms, hand loop %.2f ms\n", filter * 1e3,
                openColorIO * 1e3, hand * 1e3);
    bool ok = korvaneBenchGoal("ALEXA look against OpenColorIO's CPU processor", filter / openColorIO, "<=", 1.0, "x");
    // The goal comes before && so that it is still evaluated and reported when the first one has
    // failed.
    ok = korvaneBenchGoal("ALEXA look against a fused hand loop", filter / hand, "<=", 1.1, "x") && ok;

    // The player's bake of the look: a 33³ identity lattice through the look's kernels.
    std::shared_ptr<KPImage> source;
    std::vector<KPImageStep> steps;
    const int n = 33;
    std::vector<float> lattice(std::size_t(n) * n * n * 4);
    const double bake = korvaneBenchFastest(7, [&] {
        look->setValueForKey(1.2 + 1e-6 * double(lattice.size() % 7), QStringLiteral("inputSlopeR")); // a parameter change
        steps.clear();
        look->outputImage()->chainSteps(source, steps);
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    // Red is slowest and blue fastest: r = 1, g = 0, b = 0 is node 1089, which
                    // starts at float 4356. The lattice is refilled inside the timed work because
                    // the kernels below write their results over it.
                    float* e = &lattice[4 * ((std::size_t(r) * n + g) * n + b)];
                    e[0] = float(r) / (n - 1), e[1] = float(g) / (n - 1), e[2] = float(b) / (n - 1), e[3] = 1;
                }
        for (const auto& step : steps)
            if (step.kind == KPImageStep::Kind::Pointwise)
                step.kernel->apply(lattice.data(), n * n * n);
    });
    // The bake against the filter on a 65³ LogC grid.
    auto lut = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
    lut->setValueForKey(n, QStringLiteral("inputCubeDimension"));
    // The lattice now holds the result of the last bake. The look keeps the parameters of that
    // bake too, so the comparison below sets the cube against the same grade.
    lut->setValueForKey(QByteArray(reinterpret_cast<const char*>(lattice.data()), qsizetype(lattice.size() * 4)),
                        QStringLiteral("inputCubeData"));
    // With 64 steps against the lattice's 32, even grid positions fall on lattice nodes and odd
    // ones halfway between, where the interpolation error shows.
    const int g = 65;
    std::vector<float> grid;
    for (int r = 0; r < g; ++r)
        for (int gg = 0; gg < g; ++gg)
            for (int b = 0; b < g; ++b)
                grid.insert(grid.end(), {float(r) / (g - 1), float(gg) / (g - 1), float(b) / (g - 1), 1.0f});
    // The grid is laid out as a 4225 × 65 image: red is the row, and green * 65 + blue is the
    // column.
    const auto gridImage =
        KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(grid.data()), qsizetype(grid.size() * 4)), g * g,
                                 g, qsizetype(g) * g * 16, KPPixelFormat::RGBAf);
    lut->setValueForKey(kpObjectValue(gridImage), kKPFilterInputImageKey);
    look->setValueForKey(kpObjectValue(gridImage), kKPFilterInputImageKey);
    std::vector<float> baked(grid.size()), direct(grid.size());
    context.render(*lut->outputImage(), KPRect{0, 0, double(g * g), double(g)}, baked.data(), qsizetype(g) * g * 16,
                   KPPixelFormat::RGBAf);
    context.render(*look->outputImage(), KPRect{0, 0, double(g * g), double(g)}, direct.data(), qsizetype(g) * g * 16,
                   KPPixelFormat::RGBAf);
    // The largest absolute difference over all floats, alpha included. It is printed for
    // information and does not affect the returned result.
    double worst = 0;
    for (std::size_t i = 0; i < grid.size(); ++i)
        worst = std::max(worst, double(std::fabs(baked[i] - direct[i])));
    std::printf("player's 33^3 bake of the look: %.2f ms per parameter change, largest difference %.2f of 255\n", bake * 1e3,
                worst * 255);
    return ok;
}

#if KORVANE_HAVE_LIBRAW
// A minimal uncompressed 16-bit CFA DNG (RGGB) of the mosaic, in memory.
QByteArray fbDNG(const std::vector<quint16>& codes, int width, int height)
{
    // One directory entry of a TIFF file. The value is raw bytes of any length; the loop below
    // decides whether it fits in the entry or has to be stored apart.
    struct Entry
    {
        quint16 tag, type;
        quint32 count;
        QByteArray value;
    };
    // The numbers are appended in the machine's own byte order, which has to be little-endian to
    // agree with the II mark at the start of the file.
    auto u16 = [](std::initializer_list<quint16> v) {
        QByteArray b;
        for (quint16 x : v)
            b.append(reinterpret_cast<const char*>(&x), 2);
        return b;
    };
    auto u32 = [](std::initializer_list<quint32> v) {
        QByteArray b;
        for (quint32 x : v)
            b.append(reinterpret_cast<const char*>(&x), 4);
        return b;
    };
    const QByteArray data(reinterpret_cast<const char*>(codes.data()), qsizetype(codes.size() * 2));
    // TIFF wants the entries in ascending tag order. The strings count their closing zero byte,
    // and the strip offset in tag 273 starts as 0 because it is not known until the extra data has
    // been laid out.
    std::vector<Entry> entries = {{254, 4, 1, u32({0})},
                                  {256, 4, 1, u32({quint32(width)})},
                                  {257, 4, 1, u32({quint32(height)})},
                                  {258, 3, 1, u16({16})},
                                  {259, 3, 1, u16({1})},
                                  {262, 3, 1, u16({32803})},
                                  {271, 2, 8, QByteArray("Korvane", 8)},
                                  {272, 2, 5, QByteArray("Test", 5)},
                                  {273, 4, 1, u32({0})},
                                  {274, 3, 1, u16({1})},
                                  {277, 3, 1, u16({1})},
                                  {278, 4, 1, u32({quint32(height)})},
                                  {279, 4, 1, u32({quint32(data.size())})},
                                  {284, 3, 1, u16({1})},
                                  {33421, 3, 2, u16({2, 2})},
                                  {33422, 1, 4, QByteArray("\0\1\1\2", 4)},
                                  {50706, 1, 4, QByteArray("\1\4\0\0", 4)},
                                  {50714, 4, 1, u32({0})},
                                  {50717, 4, 1, u32({4095})}};
    // Extra data begins after the 8-byte header, the 2-byte entry count, 12 bytes per entry and
    // the 4-byte link to the next directory: 8 + 2 + 19 * 12 + 4 = 242.
    const quint32 extraStart = 8 + 2 + quint32(entries.size()) * 12 + 4;
    QByteArray ifd, extra;
    for (const Entry& e : entries) {
        QByteArray value = e.value;
        // An entry has room for four bytes, so a longer value goes to the extra block and its file
        // offset takes its place. A padding byte keeps the offsets even: the 8-byte and 5-byte
        // strings take 8 + 6 = 14 bytes.
        if (value.size() > 4) {
            const quint32 at = extraStart + quint32(extra.size());
            extra += value;
            if (extra.size() % 2)
                extra += '\0';
            value = u32({at});
        }
        ifd += u16({e.tag, e.type}) + u32({e.count}) + value.leftJustified(4, '\0');
    }
    const quint32 dataStart = extraStart + quint32(extra.size());
    // The position of tag 273 in the list above; adding or removing an entry before it means
    // changing this number. Its value field starts 8 bytes into the entry, at 8 * 12 + 8 = 104,
    // and receives 242 + 14 = 256.
    const int stripEntry = 8; // tag 273
    ifd.replace(stripEntry * 12 + 8, 4, u32({dataStart}));
    return QByteArray("II*\0", 4) + u32({8}) + u16({quint16(entries.size())}) + ifd + u32({0}) + extra + data;
}

// Gives the least CPU time of three runs, or -1 as soon as LibRaw reports a failure.
double fbLibRawSeconds(const QByteArray& dng, int quality)
{
    double fastest = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Each run opens and unpacks afresh, because dcraw_process should start from the same
        // unpacked state. LibRaw reads from the caller's buffer, so dng has to outlive this
        // object.
        LibRaw raw;
        if (raw.open_buffer(const_cast<char*>(dng.constData()), std::size_t(dng.size())) != LIBRAW_SUCCESS ||
            raw.unpack() != LIBRAW_SUCCESS)
            return -1;
        raw.imgdata.params.user_qual = quality;
        raw.imgdata.params.output_color = 0;
        // The clock starts after unpacking, so reading the file is not counted; what is counted is
        // LibRaw's whole processing call, of which the interpolation is one part.
        const double start = fbProcessSeconds();
        if (raw.dcraw_process() != LIBRAW_SUCCESS)
            return -1;
        fastest = std::min(fastest, fbProcessSeconds() - start);
    }
    return fastest;
}
#endif

bool fbDebayerGoals()
{
    const int width = 4096, height = 2160;
    std::vector<quint16> codes(std::size_t(width) * height);
    std::vector<float> rgba(codes.size() * 4, 1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The waves give 500 … 3500 and the exclusive-or pattern adds 0 … 63 of fine detail,
            // so codes stay below the 4095 that the DNG declares as white.
            const quint16 v = quint16(2000 + 1500 * std::sin(x * 0.01) * std::cos(y * 0.013) + ((x ^ y) & 63));
            codes[std::size_t(y) * width + x] = v;
            // The mosaic sample goes into the red channel as a fraction of 4095; the other
            // channels keep the 1.0 they were filled with.
            rgba[4 * (std::size_t(y) * width + x)] = float(v) / 4095;
        }
    auto debayer = KPFilterRegistry::shared().filterWithName(QStringLiteral("KorvaneDebayerMHC"));
    if (!debayer) {
        std::printf("ERROR: the MHC debayer unit is missing\n");
        return false;
    }
    const auto image =
        KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(rgba.data()), qsizetype(rgba.size() * 4)), width,
                                 height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
    debayer->setValueForKey(kpObjectValue(image), kKPFilterInputImageKey);
    debayer->setValueForKey(1, QStringLiteral("inputBayerPattern"));
    std::vector<float> out(rgba.size());
    KPImageContext context(2);
    const auto output = debayer->outputImage();
    double mhc = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double start = fbProcessSeconds();
        context.render(*output, KPRect{0, 0, double(width), double(height)}, out.data(), qsizetype(width) * 16,
                       KPPixelFormat::RGBAf);
        mhc = std::min(mhc, fbProcessSeconds() - start);
    }
#if KORVANE_HAVE_LIBRAW
    const QByteArray dng = fbDNG(codes, width, height);
    // In LibRaw quality 3 selects AHD and 0 bilinear. Both get the same codes as the filter,
    // wrapped as a DNG.
    const double ahd = fbLibRawSeconds(dng, 3), bilinear = fbLibRawSeconds(dng, 0);
    if (ahd <= 0) {
        std::printf("ERROR: LibRaw could not process the mosaic\n");
        return false;
    }
    std::printf("MHC debayer, 4096 x 2160: %.0f ms CPU; LibRaw AHD %.0f ms, bilinear %.0f ms (%.2fx)\n", mhc * 1e3,
                ahd * 1e3, bilinear * 1e3, mhc / bilinear);
    return korvaneBenchGoal("MHC debayer against LibRaw's AHD (CPU time)", mhc / ahd, "<=", 1.0, "x");
#else
    // With no baseline there is no goal to miss, so the exit status then rests on the look's goals
    // and on the units loading.
    std::printf("MHC debayer, 4096 x 2160: %.0f ms CPU (LibRaw is not installed: no baseline)\n", mhc * 1e3);
    return true;
#endif
}

} // namespace

int main()
{
    const QDir folder(QStringLiteral(KORVANE_FILTERS_BUILD_DIR));
    // Both units have to be loaded before the goals run, since those look up their filters by name
    // in the shared registry. The first failure ends the program with status 1.
    for (const char* unit : {"KorvaneAlexaFennick", "KorvaneDebayerMHC"}) {
        KPError error;
        if (!KPPlugIn::loadPlugIn(folder.filePath(QStringLiteral("%1.plugin").arg(QLatin1String(unit))), &error)) {
            std::printf("ERROR: %s\n", qPrintable(error.localizedFailureReason()));
            return 1;
        }
    }
    bool ok = fbLookGoals();
    // The debayer goals run even when the look has missed its own, so one run reports both.
    ok = fbDebayerGoals() && ok;
    return ok ? 0 : 1;
}
