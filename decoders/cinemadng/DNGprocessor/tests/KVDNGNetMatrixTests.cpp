/*
 * Checks the matrix that takes camera RGB to output RGB: the chosen white must come out with equal
 * components, and camera (1, 1, 1) must give a largest output of 1. cameraTags builds a consistent
 * tag record from one camera matrix and one white, the two determine functions write their result
 * into a MetaWriteClip, and spread measures how far a colour is from grey. The last test sends the
 * same camera matrix through a DNG sequence and through the class-level call and expects both to
 * agree.
 */
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_fullColorMatrix.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"
#include "decoders/cinemadng/sequence/KVImageProcessingInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#ifdef KVDNG_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif

using namespace matrixOps;

namespace {

// A plausible camera: XYZ to camera RGB, rows summing to a slightly green-heavy response.
const std::vector<double> kXYZToCamera = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};

floatArray toArray(const std::vector<double>& v)
{
    floatArray a(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        a[i] = float(v[i]);
    }
    return a;
}

floatArray toArray(const QVariantList& v)
{
    floatArray a(size_t(v.size()));
    for (qsizetype i = 0; i < v.size(); ++i) {
        a[size_t(i)] = v[i].toFloat();
    }
    return a;
}

// The tag record's colour fields as the tag decoder leaves them for a camera whose as-shot white
// is `white` (XYZ).
cd_DNGTags cameraTags(const floatArray& white)
{
    cd_DNGTags t;
    // The record holds the direction from camera to XYZ, so the constant is inverted.
    t.CameraToXYZMtx = invertMatrix(toArray(kXYZToCamera));
    t.CameraXYZWhitePoint = white;
    // Derived from the same matrix and white, so the record agrees with itself; the warning test
    // below breaks just this agreement.
    const floatArray neutral = multiplyMatrix(toArray(kXYZToCamera), white, 3);
    t.asShotNeutral.assign(std::begin(neutral), std::end(neutral));
    return t;
}

// How far the triple is from equal components, relative to its largest.
float spread(floatArray v)
{
    // Dividing by the largest component makes the measure independent of brightness: {2, 2, 2}
    // gives 0 and {1, 2, 2} gives 0.5. That component has to be positive. The argument is a copy,
    // so the caller's array is not scaled.
    v /= v.max();
    return 1.0f - v.min();
}

} // namespace

TEST(KVDNGNetMatrix, NeutralsComeOutNeutralAtEveryTemperature)
{
    const floatArray ones = {1, 1, 1};
    for (float kelvin : {2800.0f, 3200.0f, 4300.0f, 5000.0f, 5600.0f, 6500.0f, 9000.0f}) {
        // The as-shot white stays at 5600 K throughout, so a result that followed it instead of
        // the requested temperature would fail at the other ones.
        cd_DNGTags tags = cameraTags(ColorTemperatureToXYZ(5600.0f));
        MetaWriteClip record;
        determineNetColorMatrixNonEXRWithCustomWB(tags, record, false, kelvin);
        const floatArray& N = record.colorMatrixFromSourceRGBToOutputRGB;
        ASSERT_EQ(N.size(), 9u);
        EXPECT_NEAR(multiplyMatrix(N, ones, 3).max(), 1.0f, 1e-6) << kelvin;
        // The camera's response to the chosen white develops to grey.
        const floatArray cameraWhite = multiplyMatrix(toArray(kXYZToCamera), ColorTemperatureToXYZ(kelvin), 3);
        EXPECT_LT(spread(multiplyMatrix(N, cameraWhite, 3)), 1e-5) << kelvin;
        // Another white does not: the temperature is really used.
        const floatArray other = multiplyMatrix(toArray(kXYZToCamera), ColorTemperatureToXYZ(kelvin * 1.3f), 3);
        // The second white is 30 percent higher, 6500 K for a matrix made for 5000 K.
        EXPECT_GT(spread(multiplyMatrix(N, other, 3)), 0.02f) << kelvin;
    }
}

TEST(KVDNGNetMatrix, AcesMatrixOfTheAsShotWhite)
{
    // XYZ of the chromaticity x 0.3127, y 0.3290 at Y = 1, about (0.9505, 1, 1.0891). It is the
    // white of the OpenColorIO transform used below, so the two results can be compared directly.
    const floatArray d65 = {0.3127f / 0.3290f, 1.0f, (1 - 0.3127f - 0.3290f) / 0.3290f};
    cd_DNGTags tags = cameraTags(d65);
    MetaWriteClip record;
    // gtest holds one capture of stderr at a time, so each start needs its GetCapturedStderr
    // before the next one.
    testing::internal::CaptureStderr();
    determineNetColorMatrix(tags, record, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no neutral warning";
    const floatArray N = record.colorMatrixFromSourceRGBToOutputRGB;
    ASSERT_EQ(N.size(), 9u);
    EXPECT_NEAR(multiplyMatrix(N, floatArray{1, 1, 1}, 3).max(), 1.0f, 1e-6);
    EXPECT_LT(spread(multiplyMatrix(N, tags.asShotNeutral, 3)), 1e-5);

#ifdef KVDNG_HAVE_OPENCOLORIO
    // Camera → XYZ (D65) → AP0 by OpenColorIO's Bradford-adapted AP0 → XYZ D65, inverted.
    namespace OCIO = OCIO_NAMESPACE;
    OCIO::BuiltinTransformRcPtr builtin = OCIO::BuiltinTransform::Create();
    builtin->setStyle("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD");
    builtin->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
    OCIO::ConstCPUProcessorRcPtr cpu = OCIO::Config::CreateRaw()->getProcessor(builtin)->getDefaultCPUProcessor();
    floatArray reference(9);
    for (int column = 0; column < 3; ++column) {
        // A linear transform applied to a matrix column gives that column of the product, so three
        // calls build XYZ to AP0 times camera to XYZ. The arrays are stored row by row: column 1
        // consists of elements 1, 4 and 7.
        float rgb[3] = {tags.CameraToXYZMtx[size_t(column)], tags.CameraToXYZMtx[size_t(3 + column)],
                        tags.CameraToXYZMtx[size_t(6 + column)]};
        cpu->applyRGB(rgb);
        for (int row = 0; row < 3; ++row) {
            reference[size_t(3 * row + column)] = rgb[row];
        }
    }
    // The product has its own scale, so it is brought to the one checked for N above: a largest
    // output of 1 for camera (1, 1, 1).
    reference /= multiplyMatrix(reference, floatArray{1, 1, 1}, 3).max();
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(N[i], reference[i], 1e-4) << i;
    }
#else
    std::cerr << "OpenColorIO is not installed: the ACES comparison is left out\n";
#endif
}

TEST(KVDNGNetMatrix, WarnsOnlyWhenTheNeutralIsOff)
{
    cd_DNGTags tags = cameraTags(ColorTemperatureToXYZ(4300.0f));
    // Five percent on one channel is enough to bring out the warning, while the white and the
    // camera matrix stay valid, so a result can still be computed.
    tags.asShotNeutral[0] *= 1.05f;
    MetaWriteClip record;
    testing::internal::CaptureStderr();
    determineNetColorMatrix(tags, record, false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: Neutrals don't come out white balanced. Bug in matrix ops? white balance? \n"),
              std::string::npos);
    EXPECT_NE(err.find("             outRGBWhite[3]={ "), std::string::npos) << err;
    EXPECT_EQ(record.colorMatrixFromSourceRGBToOutputRGB.size(), 9u) << "the matrix is kept";
}

TEST(KVDNGNetMatrix, NoCameraMatrixIsRefused)
{
    cd_DNGTags tags;
    MetaWriteClip record;
    try {
        // A default record carries no camera matrix. The refusal arrives as a thrown C string; a
        // normal return ends in FAIL.
        determineNetColorMatrixNonEXRWithCustomWB(tags, record, false, 5000.0f);
        FAIL() << "no refusal";
    } catch (const char* text) {
        EXPECT_STREQ(text, "cd_fullColorMatrix - color matrix from source to out RGB invalid");
    }
}

TEST(KVDNGNetMatrix, ProcessingInfoOfASequenceAndOfAMatrix)
{
    KVDNGTestWriter w(16, 8, 12);
    w.setWhiteLevel({4095});
    w.setSamples([](uint32_t, uint32_t) { return 1000u; });
    w.setColorMatrix1(kXYZToCamera);
    w.setCalibrationIlluminant1(21);
    w.setAsShotNeutral({0.5, 1.0, 0.7});
    QList<QByteArray> files;
    const std::vector<char> bytes = w.charBytes();
    files.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
    QString error;
    auto sequence = KVCinemaDNGFileSequence::sequenceWithImageData(files, &error);
    ASSERT_TRUE(sequence) << error.toStdString();

    auto at5000 = sequence->imageProcessingInfoWithCustomWhiteBalance(5000.0f);
    auto negative = sequence->imageProcessingInfoWithCustomWhiteBalance(-1.0f);
    ASSERT_TRUE(at5000 && negative);
    EXPECT_EQ(at5000->camToOutRGBMatrix(), negative->camToOutRGBMatrix()) << "a negative temperature is 5000 K";
    EXPECT_EQ(at5000->camToOutRGBMatrix().size(), 9);
    EXPECT_EQ(at5000->camToXYZMatrix().size(), 9);
    // The values are relative, with the strongest channel at 1; the direct call further down has
    // to give the same three.
    const floatArray m = toArray(at5000->cameraMaxValuesRGB());
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FLOAT_EQ(m.max(), 1.0f);

    // The class operation gives the same neutral straight from the matrix.
    const floatArray x = toArray(kXYZToCamera);
    // The matrix is passed as the address of its first element, without a length, so it has to
    // hold nine floats.
    auto direct = KVCinemaDNGFileSequence::cameraToOutputRGBMatrixWithCustomWhiteBalance(5000.0f, &x[0]);
    ASSERT_TRUE(direct);
    const floatArray c = toArray(direct->cameraMaxValuesRGB());
    // The sequence gets the matrix by way of the file's tags and the direct call gets the floats
    // themselves, hence a tolerance instead of equality.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(c[i], m[i], 1e-4) << i;
    }
    const floatArray n1 = toArray(direct->camToOutRGBMatrix());
    const floatArray n2 = toArray(at5000->camToOutRGBMatrix());
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(n1[i], n2[i], 1e-4) << i;
    }
    // The line breaks and spaces around the names are part of the expected text.
    EXPECT_TRUE(direct->description().contains("\ncamToOutRGBMatrix: ("));
    EXPECT_TRUE(direct->description().contains(" \n\n camToXYZMatrix: ("));

    // The second row is twice the first, so the matrix has no inverse. This entry point answers
    // with a null result, unlike the determine call above, which throws.
    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    EXPECT_EQ(KVCinemaDNGFileSequence::cameraToOutputRGBMatrixWithCustomWhiteBalance(5000.0f, singular), nullptr);
}
