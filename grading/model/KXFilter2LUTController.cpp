#include "grading/model/KXFilter2LUTController.h"

#include "grading/model/KGLookupTable.h"
#include "logging/KULogger.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPColorSpace.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageContext.h"
#include "utilities/colour/KUColorSpaceController.h"
#include "utilities/colour/KUFilterFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

KP_REGISTER_CLASS(KXFilter2LUTController, KPObject);

namespace {

// Levels on the 1023 scale of 10-bit video.
constexpr float kBakeLegalBlack = 64.0f;
constexpr float kBakeLegalWhite = 940.0f;
constexpr float kBakeLegalWhiteTweaked = 960.0f;
constexpr float kBakeLevelScale = 1023.0f;
constexpr quint64 kBakeLargest3DSize = 101; // 101³ is the last cube inside 1024 × 1024

struct BakeRange
{
    float offset = 0.0f;
    float scale = 1.0f;
};

BakeRange bakeRange(int range, float white)
{
    if (range != 0)
        return {};
    return {kBakeLegalBlack / kBakeLevelScale, (white - kBakeLegalBlack) / kBakeLevelScale};
}

// The identity lattice (or ramp) of the entries, entry i at pixel i of a top-row-first bitmap
// of side pixels a row, mapped from the input range. The rest of the last row they reach is
// zero; the rows below it are never rendered, so they are not written.
void bakeFillLattice(float* pixels, quint64 side, quint64 size, quint64 entries, bool cube, const BakeRange& in)
{
    const float last = float(size - 1);
    // The few distinct channel values, computed once.
    std::vector<float> axis(size);
    for (quint64 k = 0; k < size; ++k)
        axis[k] = (float(k) / last - in.offset) / in.scale;
    float* p = pixels;
    if (cube) {
        for (quint64 r = 0; r < size; ++r)
            for (quint64 g = 0; g < size; ++g)
                for (quint64 b = 0; b < size; ++b, p += 4) {
                    p[0] = axis[r];
                    p[1] = axis[g];
                    p[2] = axis[b];
                    p[3] = 1.0f;
                }
    } else {
        for (quint64 i = 0; i < size; ++i, p += 4) {
            p[0] = p[1] = p[2] = axis[i];
            p[3] = 1.0f;
        }
    }
    const quint64 rowEnd = (entries + side - 1) / side * side;
    std::memset(p, 0, size_t(rowEnd - entries) * 16);
}

// v · scale + offset, clamped to offset … offset + scale, alpha included.
void bakeMapOutput(float* values, size_t count, const BakeRange& out)
{
    const float low = out.offset, high = out.offset + out.scale;
    for (size_t i = 0; i < count; ++i) {
        float v = values[i] * out.scale + out.offset;
        if (v < low)
            v = low;
        if (v > high)
            v = high;
        values[i] = v;
    }
}

// The profile step over count read-back pixels: converted from Rec. 709 into the profile
// (perceptual, no flags) unless only its display curves are wanted, then through its display
// curves when it has them; alpha stays as read back. The pixels are shared out in chunks to
// threads, each with a transform of its own. False when no transform can be made.
bool bakeApplyProfile(float* pixels, size_t count, const KPColorSpace& profile, bool displayCurvesOnly)
{
    const auto curves = profile.displayCurves();
    if (displayCurvesOnly && !curves)
        return true;
    const size_t chunks = std::clamp<size_t>(count / 16384, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::shared_ptr<const KPColorTransform>> transforms;
    std::unique_ptr<float[]> transformed;
    if (!displayCurvesOnly) {
        const auto source = KUColorSpaceController::sharedRec709ColorSpace();
        for (size_t c = 0; c < chunks; ++c) {
            transforms.push_back(source ? source->transformTo(profile, KPRenderingIntent::Perceptual, 0) : nullptr);
            if (!transforms.back())
                return false;
        }
        transformed.reset(new float[count * 4]);
    }
    const auto work = [&](size_t chunk) {
        const size_t first = count * chunk / chunks, last = count * (chunk + 1) / chunks;
        float* p = pixels + 4 * first;
        const int n = int(last - first);
        if (displayCurvesOnly) {
            curves->apply(p, p, n);
            return;
        }
        // Without the copy-alpha flag the transform leaves the second buffer's alpha unwritten:
        // only red, green and blue come back from it.
        float* t = transformed.get() + 4 * first;
        transforms[chunk]->apply(p, t, n);
        if (curves) {
            curves->apply(t, p, n);
            return;
        }
        for (int i = 0; i < n; ++i)
            std::memcpy(p + 4 * i, t + 4 * i, 3 * sizeof(float));
    };
    std::vector<std::thread> threads;
    for (size_t c = 1; c < chunks; ++c)
        threads.emplace_back(work, c);
    work(0);
    for (auto& thread : threads)
        thread.join();
    return true;
}

} // namespace

void KXFilter2LUTController::registerDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KPUserDefaults::standardUserDefaults().registerDefaults(
            {{KXLegalTweakDefaultsKey, false}, {KXProfilesUseDisplayCurvesOnlyDefaultsKey, false}});
    });
}

QSizeF KXFilter2LUTController::squareSizePowerOfTwoForNumberOfPixels(quint64 pixels)
{
    int k = 0;
    while (k < 10 && quint64(std::pow(std::pow(2.0, k), 2.0)) < pixels)
        ++k;
    const double side = std::pow(2.0, k);
    return {side, side};
}

QSizeF KXFilter2LUTController::sizeFor1DUTwithSize(quint64 size)
{
    return squareSizePowerOfTwoForNumberOfPixels(size);
}

QSizeF KXFilter2LUTController::sizeFor3DUTwithSize(quint64 size)
{
    // Beyond 2^21 per axis the cube would overflow; any such count needs the largest square.
    if (size > (quint64(1) << 21))
        return squareSizePowerOfTwoForNumberOfPixels(~quint64(0));
    return squareSizePowerOfTwoForNumberOfPixels(size * size * size);
}

std::shared_ptr<KPFilter> KXFilter2LUTController::extendedCDLFilter()
{
    return KUFilterFactory::filterWithName(QStringLiteral("KorvaneExtendedCDL"));
}

std::shared_ptr<KPFilter> KXFilter2LUTController::alexaLookFilter()
{
    return KUFilterFactory::filterWithName(QStringLiteral("KorvaneAlexaFennick"));
}

std::shared_ptr<KPFilter> KXFilter2LUTController::falseColorFilter()
{
    return KUFilterFactory::filterWithName(QStringLiteral("KorvaneClipping"));
}

QByteArray KXFilter2LUTController::lutDataForSize(quint64 size)
{
    return lutDataForSize(size, 1, 1, QString(), 0);
}

QByteArray KXFilter2LUTController::lutDataForSize(quint64 size, const QString& outputProfilePath)
{
    return lutDataForSize(size, 1, 1, outputProfilePath, 0);
}

QByteArray KXFilter2LUTController::lutDataForSize(quint64 size, int rangeIn, int rangeOut, const QString& outputProfilePath,
                                                  int creationMode)
{
    registerDefaults();
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const float white = defaults.boolForKey(KXLegalTweakDefaultsKey) ? kBakeLegalWhiteTweaked : kBakeLegalWhite;
    const bool displayCurvesOnly = defaults.boolForKey(KXProfilesUseDisplayCurvesOnlyDefaultsKey);

    const bool cube = creationMode == 0;
    if ((creationMode != 0 && creationMode != 1) || size == 0)
        return QByteArray("");
    if (size == 1 || (cube && size > kBakeLargest3DSize) || (!cube && size > kMaximumEntryCount)) {
        KU_LOG(0, "error", KGGradingModuleName,
               QStringLiteral("lut size %1 is not supported (2 to 101 for 3D LUTs, 2 to 1048576 for 1D tables)").arg(size));
        return {};
    }
    const quint64 entries = cube ? size * size * size : size;
    const int side = int((cube ? sizeFor3DUTwithSize(size) : sizeFor1DUTwithSize(size)).width());
    const quint64 pixelCount = quint64(side) * quint64(side);

    const std::shared_ptr<KPFilter> filter = mFilter.lock();
    if (!filter || !filter->inputKeys().contains(kKPFilterInputImageKey)) {
        KU_LOG(0, "error", KGGradingModuleName, QStringLiteral("no filter to bake"));
        return {};
    }

    QByteArray lattice(qsizetype(pixelCount * 16), Qt::Uninitialized);
    bakeFillLattice(reinterpret_cast<float*>(lattice.data()), quint64(side), size, entries, cube, bakeRange(rangeIn, white));
    const auto input = KPImage::imageWithBitmap(lattice, side, side, qsizetype(side) * 16, KPPixelFormat::RGBAf);
    filter->setValueForKey(kpObjectValue(input), kKPFilterInputImageKey);
    const std::shared_ptr<KPImage> output = filter->outputImage();
    if (!output) {
        KU_LOG(0, "error", KGGradingModuleName, QStringLiteral("no filter to bake"));
        return {};
    }

    // Only the rows that hold entries are rendered: the rest of the square is never returned.
    // Image coordinates run upwards, so the bitmap's first rows are the top of the image.
    const int rows = int((entries + quint64(side) - 1) / quint64(side));
    QByteArray readBack(qsizetype(rows) * side * 16, Qt::Uninitialized);
    auto* pixels = reinterpret_cast<float*>(readBack.data());
    KPError error;
    if (!KPImageContext().render(*output, KPRect{0, double(side - rows), double(side), double(rows)}, pixels,
                                 qsizetype(side) * 16, KPPixelFormat::RGBAf, nullptr, &error)) {
        KU_LOG(0, "error", KGGradingModuleName, error.localizedDescription());
        return {};
    }

    if (!outputProfilePath.isEmpty()) {
        const auto profile = KPColorSpace::withICCFile(outputProfilePath);
        if (!profile || !bakeApplyProfile(pixels, size_t(entries), *profile, displayCurvesOnly)) {
            KU_LOG(0, "error", KGGradingModuleName,
                   QStringLiteral("Can't use ICC profile at %1, corrupt or incompatible profile?").arg(outputProfilePath));
            return {};
        }
    }

    readBack.truncate(qsizetype(entries * 16));
    bakeMapOutput(pixels, size_t(entries) * 4, bakeRange(rangeOut, white));
    return readBack;
}
