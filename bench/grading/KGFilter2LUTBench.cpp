// A 3D bake of size 65 (274,625 entries in the 1024 × 1024 square) of the extended CDL chain
// with a 33-point LUT, full range, no profile: against OpenColorIO's optimised CPU processor
// (CDL and the same 32-point LUT) and a hand-written loop of the same maths, both over the
// same lattice rows on the same threads; the bytes the bake allocates in large blocks; then the
// same bake with an output profile without display curves, whose profile step is held against
// one cmsDoTransform over the same pixels. Exits 1 when a goal is over.

#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchGrade.h"
#include "bench/grading/KGBenchGradeSetup.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KXFilter2LUTController.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/image/KPColorSpace.h"
#include "platform/image/KPFilter.h"
#include "utilities/colour/KUColorSpaceController.h"
#include "utilities/colour/KUTriple.h"

#if KORVANE_HAVE_OPENCOLORIO
#include "bench/KorvaneBenchOCIOGrade.h"
#endif
#include <QDir>
#include <atomic>
#include <cstring>
#include <lcms2.h>
#include <malloc.h>
#include <thread>
#include <vector>

// Large blocks (64 KiB and more) asked of the allocator while counting is on.
namespace {
// Atomic because malloc may be called from any thread while the main thread turns counting on and
// off.
std::atomic<bool> gBakeCounting{false};
// The sum of the sizes asked for while counting is on. Freed blocks are not taken off, so this is
// the total requested and not the peak in use.
std::atomic<size_t> gBakeAllocated{0};
constexpr size_t kBakeLargeBlock = 64 * 1024;
// Called from inside the allocator functions, so it must not allocate: that would come back here
// through malloc. The size test comes first and spares small requests the atomic read. A request
// of 65,535 bytes is left out, one of 65,536 is added.
void bakeCount(size_t bytes)
{
    if (bytes >= kBakeLargeBlock && gBakeCounting.load(std::memory_order_relaxed))
        gBakeAllocated.fetch_add(bytes, std::memory_order_relaxed);
}
} // namespace

extern "C" {
// The C library's own allocator entry points. The replacements below have to forward to these,
// because a call to malloc from malloc would never end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
// Defined in the program, these three take the place of the library's functions for the whole
// process, so requests from Qt and other shared libraries pass through too. The blocks still come
// from the library's allocator, so free needs no replacement.
void* malloc(size_t bytes)
{
    bakeCount(bytes);
    return __libc_malloc(bytes);
}
void* calloc(size_t count, size_t bytes)
{
    bakeCount(count * bytes);
    return __libc_calloc(count, bytes);
}
void* realloc(void* block, size_t bytes)
{
    // A resize adds its whole new size, even where the block could grow in place: going from 64
    // KiB to 128 KiB adds 131,072 bytes.
    bakeCount(bytes);
    return __libc_realloc(block, bytes);
}
}

namespace {

constexpr int kBakeSize = 65;
constexpr int kBakeCube = 32;
const float kBakeSlope[3] = {1.1f, 0.95f, 1.05f}, kBakeOffset[3] = {0.02f, -0.01f, 0.0f}, kBakePower[3] = {0.9f, 1.1f, 1.0f};
constexpr float kBakeSaturation = 0.9f;

// A matrix-shaper output profile without display curves: wide primaries, D65, gamma 2.2.
QString bakeWriteProfile(const QString& folder)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    // One curve serves the three channels. The profile keeps its own copies, so the curve can be
    // freed as soon as the profile is made.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    const QString path = QDir(folder).filePath(QStringLiteral("display.icc"));
    // A profile that could not be made skips the save and ends, like a failed save, in an empty
    // path, which main turns into exit code 2.
    const bool saved = profile && cmsSaveProfileToFile(profile, path.toUtf8().constData());
    if (profile)
        cmsCloseProfile(profile);
    return saved ? path : QString();
}

} // namespace

int main()
{
    KIDExtendedCDLGradeProxy proxy;
    // The returned LUT is kept because the baselines resample it further down, so that they grade
    // with the same table. A missing LUT or filter ends with 2, which tells a failed setup from a
    // missed goal's 1.
    const auto lut = kgBenchSetGrade(proxy, kBakeSlope, kBakeOffset, kBakePower, kBakeSaturation);
    if (!lut)
        return 2;
    const auto filter = KXFilter2LUTController::extendedCDLFilter();
    if (!filter)
        return 2;
    // The grade is copied from the proxy into the filter key by key, once. Later changes to the
    // proxy would not reach the bake through this loop.
    const QVariantMap parameters = proxy.filterParameters();
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        filter->setValueForKey(it.value(), it.key());
    KXFilter2LUTController controller;
    controller.setFilter(filter);

    const int side = int(KXFilter2LUTController::sizeFor3DUTwithSize(kBakeSize).width());
    const size_t entries = size_t(kBakeSize) * kBakeSize * kBakeSize;
    // Rounded up to whole rows: 274,625 entries at 1024 a row fill 268 rows and 193 pixels of the
    // next, so 269 rows are rendered.
    const int rows = int((entries + size_t(side) - 1) / size_t(side));
    const size_t pixels = size_t(rows) * size_t(side);
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const int runs = 7;

    // An entry is four floats, 16 bytes, so the bake must return 4,394,000 bytes. This call also
    // comes before the counted one, so what a first bake sets up once is not in the count.
    if (controller.lutDataForSize(kBakeSize).size() != qsizetype(entries * 16))
        return 2;
    // The total is cleared before the flag goes up, and the flag goes down before the total is
    // read, so nothing but the one bake lies between.
    gBakeAllocated = 0;
    gBakeCounting = true;
    const QByteArray counted = controller.lutDataForSize(kBakeSize);
    gBakeCounting = false;
    const size_t allocated = gBakeAllocated;
    QByteArray result;
    const double ours = korvaneBenchFastest(runs, [&] { result = controller.lutDataForSize(kBakeSize); });

    // The baselines start from the lattice the bake writes (its first rows), and work on the
    // same rows with the same threads.
    std::vector<float> lattice(pixels * 4, 0.0f), work(pixels * 4);
    for (size_t i = 0; i < entries; ++i) {
        // Blue runs fastest and red slowest. Entry 4290 is 1 × 4225 + 1 × 65 + 0, so r = 1, g = 1,
        // b = 0 and the pixel is (1/64, 1/64, 0).
        const size_t r = i / (kBakeSize * kBakeSize), g = (i / kBakeSize) % kBakeSize, b = i % kBakeSize;
        float* p = lattice.data() + 4 * i;
        p[0] = float(r) / float(kBakeSize - 1);
        p[1] = float(g) / float(kBakeSize - 1);
        p[2] = float(b) / float(kBakeSize - 1);
        p[3] = 1.0f;
    }
    const QByteArray cube = lut->lutDataOfSize(kBakeCube);
    // Points into the byte array above, which therefore has to live until the last baseline has
    // run.
    const auto* cubeFloats = reinterpret_cast<const float*>(cube.constData());
    const int band = 16;
    const double hand = korvaneBenchFastest(runs, [&] {
        const KorvaneBenchGrade grade{kBakeSlope, kBakeOffset, kBakePower, kBakeSaturation, false,
                                      1.0f,       0.0f,        1.0f,       cubeFloats,      kBakeCube};
        korvaneBenchBands(rows, band, cores, [&](int first, int count) {
            // A band starts at its first row times 1024 pixels times 4 floats in both buffers, so
            // bands of different rows never write to the same place.
            korvaneBenchGradeLoop(lattice.data() + size_t(first) * side * 4, work.data() + size_t(first) * side * 4,
                                  size_t(count) * side, grade);
        });
    });

    std::printf("3D bake of size %d: %zu entries in a %d x %d square (%d rows rendered), %d threads\n", kBakeSize, entries,
                side, side, rows, cores);
    std::printf("bake (KorvaneExtendedCDL with a 33-point LUT, full range, no profile): %.2f ms\n", ours * 1e3);
    std::printf("hand-written CDL + 32-point LUT loop over the same rows: %.2f ms\n", hand * 1e3);
    std::printf("bake allocates %zu bytes in blocks of 64 KiB or more (W^2 x 16 = %zu)\n", allocated,
                size_t(side) * side * 16);
    bool ok = korvaneBenchGoal("bake / hand-written loop", ours / hand, "<=", 2.0);

#if KORVANE_HAVE_OPENCOLORIO
    namespace OCIO = OCIO_NAMESPACE;
    const auto group = korvaneBenchOCIOGrade(kBakeSlope, kBakeOffset, kBakePower, kBakeSaturation, cubeFloats, kBakeCube);
    const auto cpu = OCIO::Config::CreateRaw()->getProcessor(group)->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_DEFAULT);
    const double ocio = korvaneBenchFastest(runs, [&] {
        korvaneBenchBands(rows, band, cores, [&](int first, int count) {
            // The processor works in place, so the band is first copied from the lattice;
            // otherwise the second run would grade the result of the first. The copy is part of
            // the measured time.
            std::memcpy(work.data() + size_t(first) * side * 4, lattice.data() + size_t(first) * side * 4,
                        size_t(count) * side * 16);
            OCIO::PackedImageDesc image(work.data() + size_t(first) * side * 4, side, count, 4);
            cpu->apply(image);
        });
    });
    std::printf("OpenColorIO optimised CPU processor (CDL + 32-point LUT) over the same rows: %.2f ms\n", ocio * 1e3);
    // The "&=" evaluates the goal whatever ok holds, so a missed goal does not hide the ones after
    // it.
    ok &= korvaneBenchGoal("bake / OpenColorIO", ours / ocio, "<=", 1.5);
#else
    std::printf("OpenColorIO is not installed: its goal is not measured\n");
#endif
    // With a side of 1024, W^2 x 16 is 16,777,216 bytes, so the bake may ask for up to 50,331,648
    // bytes in large blocks.
    ok &= korvaneBenchGoal("bake allocations / (W^2 x 16)", double(allocated) / (double(side) * side * 16), "<=", 3.0);

    // The profile step: the bake with an output profile less the bake without, against one
    // cmsDoTransform (perceptual, no flags, float RGBA) over the same entries.
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("bake-bench"));
    const QString profilePath = bakeWriteProfile(folder);
    const auto rec709 = KUColorSpaceController::sharedRec709ColorSpace();
    if (profilePath.isEmpty() || !rec709)
        return 2;
    // The same controller and filter as before, with the profile path as the one difference, so
    // the time above the plain bake can be put down to the profile.
    const double profiled = korvaneBenchFastest(runs, [&] { result = controller.lutDataForSize(kBakeSize, profilePath); });
    if (result.size() != qsizetype(entries * 16))
        return 2;
    cmsHPROFILE target = cmsOpenProfileFromFile(profilePath.toUtf8().constData(), "r");
    // The source handle belongs to the shared colour space and must not be closed here; the target
    // was opened above and is closed after the transform is deleted.
    cmsHTRANSFORM transform = cmsCreateTransform(static_cast<cmsHPROFILE>(rec709->profileHandle()), TYPE_RGBA_FLT, target,
                                                 TYPE_RGBA_FLT, INTENT_PERCEPTUAL, 0);
    if (!transform)
        return 2;
    // One call over the 274,625 entries alone, without the padding of the last row and without
    // splitting it into bands.
    const double lcms =
        korvaneBenchFastest(runs, [&] { cmsDoTransform(transform, lattice.data(), work.data(), cmsUInt32Number(entries)); });
    cmsDeleteTransform(transform);
    cmsCloseProfile(target);
    QDir(folder).removeRecursively();
    // A difference of two separate timings, which noise can push below zero when the profile costs
    // little; it is then taken as 0. A bake of 10 ms and a profiled one of 13 ms give a step of 3
    // ms.
    const double step = std::max(0.0, profiled - ours);
    std::printf("bake with an output profile (no display curves): %.2f ms, its profile step %.2f ms\n", profiled * 1e3,
                step * 1e3);
    std::printf("one cmsDoTransform over the %zu entries: %.2f ms\n", entries, lcms * 1e3);
    ok &= korvaneBenchGoal("profile step / cmsDoTransform", step / lcms, "<=", 1.5);
    return ok ? 0 : 1;
}
