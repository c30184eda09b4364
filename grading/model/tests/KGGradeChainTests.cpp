// The extended CDL grade end to end: the proxy's filter parameters on the factory's
// "KorvaneExtendedCDL", rendered by the image context, against OpenColorIO.
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/formats/lut/KGLUTFormatRegistry.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageContext.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/colour/KUTriple.h"

#include <gtest/gtest.h>

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;

namespace {

// A 64 × 64 image holds 4096 pixels; a row of RGBA floats takes 64 · 16 = 1024 bytes, the stride
// used for input and output.
constexpr int kChainSide = 64;
// Green's negative offset takes an input of 0 to −0.01, and red's slope and offset take 1 to 1.12.
// Both ends of the CDL clamp before the power are therefore in use. Blue has offset 0 and power 1,
// so only its slope acts before saturation.
const float kChainSlope[3] = {1.1f, 0.95f, 1.05f}, kChainOffset[3] = {0.02f, -0.01f, 0.0f},
            kChainPower[3] = {0.9f, 1.1f, 1.0f};
constexpr float kChainSaturation = 0.9f;

// Each output a quadratic in the three inputs, coefficients up to 0.5.
void chainQuadratic(float r, float g, float b, float* out)
{
    // Inputs from 0 to 1 stay in that range, with (1, 1, 1) giving 1.0, 0.9 and 1.0, so the table
    // itself holds nothing that would need clamping.
    out[0] = 0.5f * r * r + 0.3f * g + 0.2f * b * r;
    out[1] = 0.4f * g * g + 0.25f * r + 0.3f * b - 0.1f * r * b + 0.05f;
    out[2] = 0.5f * b * b + 0.2f * g * r + 0.2f * r + 0.1f;
}

// 4,096 pixels: below 0, above 1, on the 33-point lattice and between.
std::vector<float> chainPixels()
{
    std::vector<float> rgba;
    for (int i = 0; i < kChainSide * kChainSide; ++i) {
        // The periods 37, 35 and 33 differ, so the channels drift against each other. Blue takes k
        // / 32, exactly the nodes of a 33-point lattice, while the shifts of −0.06 and −0.03 put
        // red and green between nodes and a little outside 0 … 1.
        const float r = float(i % 37) / 32.0f - 0.06f, g = float((i / 37) % 35) / 32.0f - 0.03f, b = float(i % 33) / 32.0f;
        // Every fifth pixel has red far below 0 and every seventh has green far above 1; pixels
        // whose index is a multiple of 35, such as pixel 0, have both.
        rgba.insert(rgba.end(), {i % 5 == 0 ? -0.2f : r, i % 7 == 0 ? 1.3f : g, b, 1.0f});
    }
    return rgba;
}

// Passing an empty map to the factory selects the filter with the LUT ahead of the CDL; the call
// without a map gives the CDL first. A missing filter returns no pixels, which
// chainLargestDifference then reports as a huge difference.
std::vector<float> chainRender(const QVariantMap& parameters, bool lutFirst, const std::vector<float>& pixels)
{
    const QVariantMap empty;
    auto filter = lutFirst ? KUFilterFactory::filterWithName("KorvaneExtendedCDL", empty)
                           : KUFilterFactory::filterWithName("KorvaneExtendedCDL");
    EXPECT_TRUE(filter);
    if (!filter)
        return {};
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        filter->setValueForKey(it.value(), it.key());
    const QByteArray bytes(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * 4));
    filter->setValueForKey(
        kpObjectValue(KPImage::imageWithBitmap(bytes, kChainSide, kChainSide, kChainSide * 16, KPPixelFormat::RGBAf)),
        "inputImage");
    std::vector<float> out(pixels.size());
    EXPECT_TRUE(KPImageContext(2).render(*filter->outputImage(), KPRect{0, 0, kChainSide, kChainSide}, out.data(),
                                         kChainSide * 16, KPPixelFormat::RGBAf));
    return out;
}

// The reference for chainRender: the same CDL and a given LUT, in the same order, over a copy of
// the pixels because OpenColorIO works in place.
std::vector<float> chainOCIO(const OCIO::ConstTransformRcPtr& lut, bool lutFirst, const std::vector<float>& pixels)
{
    auto cdl = OCIO::CDLTransform::Create();
    // The ASC style clamps to 0 … 1 as the standard asks, which matters for the pixels outside
    // that range.
    cdl->setStyle(OCIO::CDL_ASC);
    // The floats are widened and not written again as decimals, so 1.1f stays the value that the
    // proxy also gets.
    const double slope[3] = {kChainSlope[0], kChainSlope[1], kChainSlope[2]};
    const double offset[3] = {kChainOffset[0], kChainOffset[1], kChainOffset[2]};
    const double power[3] = {kChainPower[0], kChainPower[1], kChainPower[2]};
    cdl->setSlope(slope);
    cdl->setOffset(offset);
    cdl->setPower(power);
    cdl->setSat(kChainSaturation);
    auto group = OCIO::GroupTransform::Create();
    // A group applies its transforms in the order they were appended. The LUT is shared and const,
    // so an editable copy goes in.
    if (lutFirst) {
        group->appendTransform(lut->createEditableCopy());
        group->appendTransform(cdl);
    } else {
        group->appendTransform(cdl);
        group->appendTransform(lut->createEditableCopy());
    }
    std::vector<float> out = pixels;
    OCIO::PackedImageDesc image(out.data(), kChainSide, kChainSide, 4);
    OCIO::Config::CreateRaw()->getProcessor(group)->getDefaultCPUProcessor()->apply(image);
    return out;
}

float chainLargestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // A size mismatch starts the maximum at 1e9, and the loop then stops at the shorter array.
    float largest = a.size() == b.size() ? 0.0f : 1e9f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (i % 4 != 3)
            largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

TEST(KGGradeChain, ExtendedCDLAgainstOpenColorIO)
{
    QTemporaryDir dir;
    KGIridasCubeLUT written;
    ASSERT_TRUE(written.initWithLutData(kgLattice(33, chainQuadratic), 33));
    const QString path = kgWriteFile(dir, "look.cube", written.lutString().toUtf8());
    const auto lut = KGLUTFormatRegistry::lutWithContentsOfPath(path);
    ASSERT_TRUE(lut);

    KIDExtendedCDLGradeProxy proxy;
    proxy.setSlope(KURGBTriple::tripleWithRed(kChainSlope[0], kChainSlope[1], kChainSlope[2]));
    proxy.setOffset(KURGBTriple::tripleWithRed(kChainOffset[0], kChainOffset[1], kChainOffset[2]));
    proxy.setPower(KURGBTriple::tripleWithRed(kChainPower[0], kChainPower[1], kChainPower[2]));
    proxy.setSaturation(kChainSaturation);
    proxy.lookupTables()->setObservableObjectForKey(kpObjectValue(lut), "10");
    const QVariantMap parameters = proxy.filterParameters();

    auto file = OCIO::FileTransform::Create();
    file->setSrc(path.toStdString().c_str());
    file->setInterpolation(OCIO::INTERP_LINEAR);
    // The proxy hands the filter a cube of 32 points per side, not the 33 of the file. Loading
    // that cube into OpenColorIO gives a second reference on exactly the filter's own nodes.
    const int m = 32;
    auto resampled = OCIO::Lut3DTransform::Create(m);
    resampled->setInterpolation(OCIO::INTERP_LINEAR);
    const float* e = kgEntries(parameters.value("inputCubeData").toByteArray());
    for (int r = 0; r < m; ++r)
        for (int g = 0; g < m; ++g)
            for (int b = 0; b < m; ++b) {
                // Entries run with red slowest, four floats each, so r = 0, g = 1, b = 2 is entry
                // 34 and starts at float 136.
                const float* p = e + 4 * ((r * m + g) * m + b);
                resampled->setValue(unsigned(r), unsigned(g), unsigned(b), p[0], p[1], p[2]);
            }
    const std::vector<float> pixels = chainPixels();
    for (bool lutFirst : {false, true}) {
        SCOPED_TRACE(lutFirst ? "lut-cdl" : "cdl-lut");
        const std::vector<float> ours = chainRender(parameters, lutFirst, pixels);
        // The limit against the file is looser because nodes spaced 1/31 and 1/32 meet only at 0
        // and 1, so the resample flattens the curved table a little differently. Against the
        // resampled cube, only arithmetic can differ, hence a limit a hundred times tighter.
        EXPECT_LE(chainLargestDifference(ours, chainOCIO(file, lutFirst, pixels)), 2e-3f);
        EXPECT_LE(chainLargestDifference(ours, chainOCIO(resampled, lutFirst, pixels)), 2e-5f);
        EXPECT_GT(chainLargestDifference(ours, pixels), 0.05f) << "the grade changes the image";
    }
}

} // namespace
#endif
