// A 3840 × 2160 float frame through CDL, colour controls and a 32³ 3D LUT: the context against a
// hand-written loop over the same bands and threads, and (without colour controls) against
// OpenColorIO's optimised CPU processor; then the chain rendered from linear ProPhoto into the
// Rec. 709 profile, against the same loop and processor with the matrix and the Rec. 709 curve.
// Exits 1 when a goal is over.

#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchGrade.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPColorSpace.h"
#include "platform/image/KPImageContext.h"
#include "utilities/colour/KUColorSpaceController.h"

#if KORVANE_HAVE_OPENCOLORIO
#include "bench/KorvaneBenchOCIOGrade.h"
#endif
#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kBenchWidth = 3840;
constexpr int kBenchHeight = 2160;
// Rows in one piece of work for the hand loops and OpenColorIO. 2160 / 16 gives 135 full bands
// without a remainder.
constexpr int kBenchBand = 16;
// Points along one edge of the cube: 32³ = 32768 entries of four floats, or 524288 bytes.
constexpr int kBenchCube = 32;
// The filters and the hand loop both read these constants. A change here therefore keeps the two
// sides comparable, while a value typed in at one of them would not.
const float kBenchSlope[3] = {1.1f, 0.95f, 1.05f}, kBenchOffset[3] = {0.02f, -0.01f, 0.0f}, kBenchPower[3] = {0.9f, 1.1f, 1.0f};
constexpr float kBenchCDLSaturation = 0.9f;
constexpr float kBenchCCSaturation = 1.2f, kBenchCCBrightness = 0.05f, kBenchCCContrast = 1.1f;

// Builds the table that the LUT filter, the hand loop and OpenColorIO share. The storage can start
// uninitialised because the loops write all four floats of every entry.
QByteArray benchCube()
{
    const int n = kBenchCube;
    QByteArray data(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                // Blue runs fastest and red slowest. For r = 1, g = 2, b = 3 the entry is (1 · 32
                // + 2) · 32 + 3 = 1091, which starts at float 4364.
                float* p = e + 4 * ((r * n + g) * n + b);
                // Dividing by n − 1 puts the last point exactly on 1: index 31 gives 31 / 31.
                const float fr = float(r) / (n - 1), fg = float(g) / (n - 1), fb = float(b) / (n - 1);
                // Each output channel mixes two inputs with different weights, so reading the
                // table with swapped axes would show up as a difference between the sides. The
                // weights of each channel add up to 1, which keeps the entries within 0 to 1.
                p[0] = std::sqrt(fr) * 0.9f + 0.1f * fb;
                p[1] = fg * fg * 0.8f + 0.2f * fr;
                p[2] = 0.7f * fb + 0.3f * fg;
                p[3] = 1.0f;
            }
    return data;
}

// The hand-written single loop: CDL, then optionally colour controls, then the LUT.
void benchHandLoop(const float* src, float* dst, int rows, const float* cube, bool controls)
{
    // The members are set by position, so this order has to follow the declaration of
    // KorvaneBenchGrade. The grade holds only pointers to the cube and the constant arrays, which
    // outlive the call.
    const KorvaneBenchGrade grade{kBenchSlope, kBenchOffset,       kBenchPower,        kBenchCDLSaturation,
                                  controls,    kBenchCCSaturation, kBenchCCBrightness, kBenchCCContrast,
                                  cube,        kBenchCube};
    korvaneBenchGradeLoop(src, dst, size_t(rows) * kBenchWidth, grade);
}

// Linear light to the Rec. 709 signal: 1.099 L^0.45 − 0.099 from 0.018 on, else 4.5 L.
inline float benchRec709(float linear)
{
    // The two branches nearly meet at the threshold: 4.5 × 0.018 = 0.081, and the power branch
    // gives about 0.0812. Negative values, which the test frame contains, take the linear branch
    // and so never reach pow, which would return NaN for them.
    return linear < 0.018f ? 4.5f * linear : 1.099f * std::pow(linear, 0.45f) - 0.099f;
}

// The loop above, then the matrix into Rec. 709 primaries and the Rec. 709 curve.
void benchHandLoopConverted(const float* src, float* dst, int rows, const float* cube, const float* matrix)
{
    // Colour controls are always on here. The second pass then works in place on dst and leaves
    // alpha as the first pass wrote it.
    benchHandLoop(src, dst, rows, cube, true);
    for (int i = 0; i < rows * kBenchWidth; ++i) {
        float* d = dst + 4 * size_t(i);
        // Copied before any channel is written, because all three sums need the old values and
        // d[0] is overwritten first.
        const float r = d[0], g = d[1], b = d[2];
        d[0] = benchRec709(matrix[0] * r + matrix[1] * g + matrix[2] * b);
        d[1] = benchRec709(matrix[3] * r + matrix[4] * g + matrix[5] * b);
        d[2] = benchRec709(matrix[6] * r + matrix[7] * g + matrix[8] * b);
    }
}

// Runs work(firstRow, rows) over bands of rows on the given number of threads.
template <typename Work> void benchBands(int threads, Work work)
{
    korvaneBenchBands(kBenchHeight, kBenchBand, threads, work);
}

// Precondition: the registry knows the name, since the filter is used straight away. The input is
// set here, and the callers add their own parameters before asking for the output image.
std::shared_ptr<KPFilter> benchFilter(const char* name, const std::shared_ptr<KPImage>& input)
{
    auto filter = KPFilterRegistry::shared().filterWithName(QString::fromLatin1(name));
    filter->setValueForKey(kpObjectValue(input), QStringLiteral("inputImage"));
    return filter;
}

// The key names are put together from parameter and channel, from inputSlopeR to inputPowerB, and
// the saturation has a single key for all channels.
std::shared_ptr<KPImage> benchCDL(const std::shared_ptr<KPImage>& input)
{
    auto cdl = benchFilter("KorvaneCDL", input);
    const char* channels[3] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
        cdl->setValueForKey(kBenchSlope[k], QStringLiteral("inputSlope") + QLatin1String(channels[k]));
        cdl->setValueForKey(kBenchOffset[k], QStringLiteral("inputOffset") + QLatin1String(channels[k]));
        cdl->setValueForKey(kBenchPower[k], QStringLiteral("inputPower") + QLatin1String(channels[k]));
    }
    cdl->setValueForKey(kBenchCDLSaturation, QStringLiteral("inputSaturation"));
    return cdl->outputImage();
}

std::shared_ptr<KPImage> benchControls(const std::shared_ptr<KPImage>& input)
{
    auto controls = benchFilter("CIColorControls", input);
    // The same key name as in the CDL filter but a different constant: 1.2 here against 0.9 there.
    controls->setValueForKey(kBenchCCSaturation, QStringLiteral("inputSaturation"));
    controls->setValueForKey(kBenchCCBrightness, QStringLiteral("inputBrightness"));
    controls->setValueForKey(kBenchCCContrast, QStringLiteral("inputContrast"));
    return controls->outputImage();
}

std::shared_ptr<KPImage> benchLUT(const std::shared_ptr<KPImage>& input, const QByteArray& cube)
{
    auto lut = benchFilter("Korvane3DLUT", input);
    // The dimension and the data have to agree: 32 stands for 32³ entries of 16 bytes, which is
    // what benchCube returns.
    lut->setValueForKey(kBenchCube, QStringLiteral("inputCubeDimension"));
    lut->setValueForKey(cube, QStringLiteral("inputCubeData"));
    return lut->outputImage();
}

// On Linux this is the highest resident size so far, in kilobytes. It never falls, so a difference
// of two readings shows only growth beyond the earlier peak.
long benchMaxResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    // 3840 × 2160 × 4 = 33177600 floats, or 132710400 bytes for one frame.
    const size_t floats = size_t(kBenchWidth) * kBenchHeight * 4;
    const size_t frameBytes = floats * sizeof(float);
    QByteArray sourceData(qsizetype(frameBytes), Qt::Uninitialized);
    auto* source = reinterpret_cast<float*>(sourceData.data());
    // The fixed seed gives the same pixels in every run of a build. The range reaches a little
    // beyond 0 to 1 on both sides, so negative and overbright values pass through the chain too.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> values(-0.05f, 1.05f);
    for (size_t i = 0; i < floats; ++i)
        source[i] = values(random);
    // Filling both frames with zeros touches their pages now. They are thus part of the memory
    // peak before the first render and do not count as memory used by the context.
    std::vector<float> output(floats, 0.0f), expected(floats, 0.0f);
    const QByteArray cube = benchCube();
    const auto* cubeFloats = reinterpret_cast<const float*>(cube.constData());
    // hardware_concurrency may return 0 when the number is unknown, hence the lower limit of 1.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const auto frame = KPImage::imageWithBitmap(sourceData, kBenchWidth, kBenchHeight, kBenchWidth * 16, KPPixelFormat::RGBAf);
    const auto proPhoto = KUColorSpaceController::sharedProPhotoLinearColorSpace();
    const auto rec709 = KUColorSpaceController::sharedRec709ColorSpace();
    // Checked before any use, because the profile pointers are dereferenced further down.
    if (!proPhoto || !rec709) {
        std::printf("the colour profiles of the utilities library are missing\n");
        return 1;
    }
    // The same bytes as in frame, but tagged with a colour space. Rendering this image into
    // another profile therefore includes a conversion, while the untagged frame is rendered
    // without naming one.
    const auto framePhoto = KPImage::imageWithBitmap(sourceData, kBenchWidth, kBenchHeight, kBenchWidth * 16,
                                                     KPPixelFormat::RGBAf, proPhoto);
    // The chains are put together outside the timed functions, which contain only the render call.
    const auto graded = benchLUT(benchControls(benchCDL(frame)), cube);
    const auto gradedWithoutControls = benchLUT(benchCDL(frame), cube);
    const KPRect rect{0, 0, double(kBenchWidth), double(kBenchHeight)};
    // The context gets the same number of threads as the hand loop, otherwise the ratio of the two
    // would say little.
    KPImageContext context(cores);
    const int runs = 5;
    // Source rows are top first as the bitmap stores them; the context flips at its edges, so
    // band b of the loop and of the context cover the same memory rows.
    auto handLoop = [&](bool controls, int threads) {
        // The band number turns into a float offset in both buffers: row 16 starts at 16 × 3840 ×
        // 4 = 245760. The bands do not overlap, so the threads can write into one frame without
        // locks.
        benchBands(threads, [&](int first, int rows) {
            benchHandLoop(source + size_t(first) * kBenchWidth * 4, expected.data() + size_t(first) * kBenchWidth * 4, rows,
                          cubeFloats, controls);
        });
    };

    // The two readings enclose the first renders of the fused chain and nothing else. Buffers
    // allocated later, such as the intermediate frame, would raise the peak if either reading
    // moved below them.
    const long residentBefore = benchMaxResidentKilobytes();
    const double fused = korvaneBenchFastest(runs, [&] {
        context.render(*graded, rect, output.data(), kBenchWidth * 16, KPPixelFormat::RGBAf);
    });
    const long residentAfter = benchMaxResidentKilobytes();
    const double hand = korvaneBenchFastest(runs, [&] { handLoop(true, cores); });
    double worst = 0.0;
    // Has to run before the next measurements, which overwrite output and expected. The result is
    // printed but is not a goal.
    for (size_t i = 0; i < floats; ++i)
        worst = std::max(worst, double(std::fabs(output[i] - expected[i])));

    KPImageContext oneThread(1);
    const double fusedOne = korvaneBenchFastest(2, [&] {
        oneThread.render(*graded, rect, output.data(), kBenchWidth * 16, KPPixelFormat::RGBAf);
    });
    const double handOne = korvaneBenchFastest(2, [&] { handLoop(true, 1); });

    // Unfused: one full pass (and one full intermediate frame) per filter.
    std::vector<float> stage(floats);
    // The passes alternate between two frames: CDL goes into stage, the controls read stage and
    // write output, and the LUT reads output and writes stage, so no pass writes into the frame it
    // reads. fromRawData does not copy, so each buffer has to stay alive and unchanged until the
    // pass that reads it is done.
    const double unfused = korvaneBenchFastest(runs, [&] {
        const auto first = benchCDL(frame);
        context.render(*first, rect, stage.data(), kBenchWidth * 16, KPPixelFormat::RGBAf);
        const auto second = benchControls(KPImage::imageWithBitmap(
            QByteArray::fromRawData(reinterpret_cast<const char*>(stage.data()), qsizetype(frameBytes)), kBenchWidth,
            kBenchHeight, kBenchWidth * 16, KPPixelFormat::RGBAf));
        context.render(*second, rect, output.data(), kBenchWidth * 16, KPPixelFormat::RGBAf);
        const auto third = benchLUT(KPImage::imageWithBitmap(
            QByteArray::fromRawData(reinterpret_cast<const char*>(output.data()), qsizetype(frameBytes)), kBenchWidth,
            kBenchHeight, kBenchWidth * 16, KPPixelFormat::RGBAf), cube);
        context.render(*third, rect, stage.data(), kBenchWidth * 16, KPPixelFormat::RGBAf);
    });

    const double withoutControls = korvaneBenchFastest(runs, [&] {
        context.render(*gradedWithoutControls, rect, output.data(), kBenchWidth * 16, KPPixelFormat::RGBAf);
    });

    std::printf("frame %dx%d float RGBA, %d threads, bands of %d rows; largest difference to the hand loop %.2g\n",
                kBenchWidth, kBenchHeight, cores, kBenchBand, worst);
    std::printf("context, fused CDL + colour controls + 3D LUT: %.2f ms per frame\n", fused * 1000.0);
    std::printf("hand-written loop: %.2f ms per frame\n", hand * 1000.0);
    std::printf("context unfused (one pass per filter): %.2f ms per frame\n", unfused * 1000.0);
    std::printf("one thread: context %.2f ms, hand loop %.2f ms per frame\n", fusedOne * 1000.0, handOne * 1000.0);
    std::printf("context, CDL + 3D LUT: %.2f ms per frame\n", withoutControls * 1000.0);
    bool ok = korvaneBenchGoal("fused chain / hand-written loop", fused / hand, "<=", 1.25);

    // The linear matrix from ProPhoto into Rec. 709 primaries: the images of the unit colours.
    const double rec709Primaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, d65[2] = {0.3127, 0.3290};
    // An exponent of 1.0 makes this space linear, so that going to it from linear ProPhoto is a
    // pure matrix. The primaries are x, y pairs for red, green and blue.
    const auto linear709 = KPColorSpace::parametric(QStringLiteral("Rec. 709 linear"), rec709Primaries, d65, 1.0);
    // Three RGBA pixels, pure red, green and blue with alpha 1, which the transform replaces in
    // place.
    float unit[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    proPhoto->transformTo(*linear709)->apply(unit, 3);
    // The image of a unit colour is a column of the matrix. The image of red in unit[0], unit[1],
    // unit[2] therefore goes to matrix[0], matrix[3] and matrix[6], which gives the row order that
    // the hand loop multiplies with.
    const float matrix[9] = {unit[0], unit[4], unit[8], unit[1], unit[5], unit[9], unit[2], unit[6], unit[10]};
    const auto gradedPhoto = benchLUT(benchControls(benchCDL(framePhoto)), cube);
    // The last argument names the output profile, so this render does the primaries and the curve
    // as well as the grade.
    const double converted = korvaneBenchFastest(runs, [&] {
        context.render(*gradedPhoto, rect, output.data(), kBenchWidth * 16, KPPixelFormat::RGBAf, rec709);
    });
    const double handConverted = korvaneBenchFastest(runs, [&] {
        benchBands(cores, [&](int first, int rows) {
            benchHandLoopConverted(source + size_t(first) * kBenchWidth * 4, expected.data() + size_t(first) * kBenchWidth * 4,
                                   rows, cubeFloats, matrix);
        });
    });
    double worstConverted = 0.0;
    for (size_t i = 0; i < floats; ++i)
        worstConverted = std::max(worstConverted, double(std::fabs(output[i] - expected[i])));
    std::printf("context, chain from linear ProPhoto into Rec. 709: %.2f ms per frame (largest difference to the hand loop %.2g)\n",
                converted * 1000.0, worstConverted);
    std::printf("hand-written loop with matrix and Rec. 709 curve: %.2f ms per frame\n", handConverted * 1000.0);
    ok &= korvaneBenchGoal("chain with a colour-space conversion / hand-written loop", converted / handConverted, "<=", 1.5);
#if KORVANE_HAVE_OPENCOLORIO
    namespace OCIO = OCIO_NAMESPACE;
    const auto group =
        korvaneBenchOCIOGrade(kBenchSlope, kBenchOffset, kBenchPower, kBenchCDLSaturation, cubeFloats, kBenchCube);
    // The fastest frame of a processor over the same bands and threads, into the expected frame.
    const auto ocioFrame = [&](const OCIO::ConstCPUProcessorRcPtr& cpu) {
        // The processor works in place, so every run first copies the source rows into the band;
        // otherwise a second run would grade an already graded frame. The copy is part of the
        // measured time.
        return korvaneBenchFastest(runs, [&] {
            benchBands(cores, [&](int first, int rows) {
                float* band = expected.data() + size_t(first) * kBenchWidth * 4;
                std::memcpy(band, source + size_t(first) * kBenchWidth * 4, size_t(rows) * kBenchWidth * 16);
                OCIO::PackedImageDesc desc(band, kBenchWidth, rows, 4);
                cpu->apply(desc);
            });
        });
    };
    // A raw configuration needs no configuration file. The processor is made before the timing
    // starts, so its optimisation is not measured.
    const double ocio = ocioFrame(OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor());
    std::printf("OpenColorIO optimised CPU processor, CDL + 3D LUT: %.2f ms per frame\n", ocio * 1000.0);
    ok &= korvaneBenchGoal("context CDL + 3D LUT / OpenColorIO", withoutControls / ocio, "<=", 1.5);

    // The same chain with the conversion: colour controls have no OpenColorIO transform, so both
    // sides run CDL, LUT, matrix and curve.
    const auto gradedPhotoWithoutControls = benchLUT(benchCDL(framePhoto), cube);
    const double convertedWithoutControls = korvaneBenchFastest(runs, [&] {
        context.render(*gradedPhotoWithoutControls, rect, output.data(), kBenchWidth * 16, KPPixelFormat::RGBAf, rec709);
    });
    auto toRec709 = OCIO::MatrixTransform::Create();
    // The 3 × 3 matrix widened to 4 × 4 in row order, with a last row and column that pass alpha
    // through.
    const double matrix44[16] = {matrix[0], matrix[1], matrix[2], 0, matrix[3], matrix[4], matrix[5], 0,
                                 matrix[6], matrix[7], matrix[8], 0, 0, 0, 0, 1};
    toRec709->setMatrix(matrix44);
    auto curve = OCIO::ExponentWithLinearTransform::Create();
    // The transform describes the way from signal to light, with exponent 1 / 0.45 and offset
    // 0.099. Its inverse is the encoding curve 1.099 L^0.45 − 0.099 with a linear start. Alpha has
    // exponent 1 and offset 0 and stays as it is.
    const double gamma[4] = {1.0 / 0.45, 1.0 / 0.45, 1.0 / 0.45, 1.0}, curveOffset[4] = {0.099, 0.099, 0.099, 0.0};
    curve->setGamma(gamma);
    curve->setOffset(curveOffset);
    curve->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    // The matrix goes in before the curve, because it is valid only on linear light. Both are
    // added after the first OpenColorIO measurement, which used the same group without them.
    group->appendTransform(toRec709);
    group->appendTransform(curve);
    const double ocioConverted = ocioFrame(OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor());
    double worstOCIO = 0.0;
    // At this point output holds the context's converted frame and expected holds OpenColorIO's,
    // as the last measurement of each side left them.
    for (size_t i = 0; i < floats; ++i)
        worstOCIO = std::max(worstOCIO, double(std::fabs(output[i] - expected[i])));
    std::printf("context, CDL + 3D LUT into Rec. 709: %.2f ms per frame; OpenColorIO with matrix and curve %.2f ms "
                "(largest difference %.2g)\n",
                convertedWithoutControls * 1000.0, ocioConverted * 1000.0, worstOCIO);
    ok &= korvaneBenchGoal("chain with a colour-space conversion / OpenColorIO", convertedWithoutControls / ocioConverted,
                           "<=", 1.5);
#else
    std::printf("OpenColorIO is not installed: no comparison with it\n");
#endif
    // Kilobytes turned into frames: one frame is 129600 KiB, so the goal allows less than 12960
    // KiB of growth during the fused renders.
    const double extra = double(std::max(0L, residentAfter - residentBefore)) * 1024.0 / double(frameBytes);
    ok &= korvaneBenchGoal("memory beyond source and output frames, in frames", extra, "<", 0.1);
    return ok ? 0 : 1;
}
