// The LUT files against outside readers: OpenColorIO's file transforms and FFmpeg's lut3d
// filter read what we write, and ours read what ociobakelut writes.
#include "grading/model/formats/lut/KGFilmlightCubeLUT.h"
#include "grading/model/formats/lut/KGHDLinkCubeLUT.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/formats/lut/KGLUTFormatRegistry.h"
#include "grading/model/formats/lut/KGLustreLutLUT.h"
#include "grading/model/formats/lut/KGResolveDatLUT.h"
#include "grading/model/formats/lut/KGScratch3dlLUT.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImageContext.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <random>

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

// 4,096 random colours in 0 … 1, then the points of an n-point lattice, as RGB triples.
std::vector<float> oracleColours(int n)
{
    // A fixed seed repeats the same colours on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(64);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> rgb;
    for (int i = 0; i < 4096 * 3; ++i)
        rgb.push_back(unit(random));
    // Blue varies fastest, matching the lattice index (r·n + g)·n + b, so triple i of this part
    // belongs to lattice entry i; the bake test relies on that. n must be at least 2, or the
    // division is by zero. For n = 33 it adds 35,937 triples to the 4,096 random ones.
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                for (float v : {float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1)})
                    rgb.push_back(v);
    return rgb;
}

// The colours through "Korvane3DLUT" with the lattice, rendered by the image context.
std::vector<float> oracleKorvaneLUT(const std::vector<float>& rgb, const QByteArray& lattice, int n)
{
    // The colours become an image one row high with a pixel per colour, 16 bytes each for four
    // floats.
    const int count = int(rgb.size() / 3);
    QByteArray pixels(qsizetype(count) * 16, Qt::Uninitialized);
    auto* p = reinterpret_cast<float*>(pixels.data());
    for (int i = 0; i < count; ++i) {
        p[4 * i] = rgb[size_t(3 * i)];
        p[4 * i + 1] = rgb[size_t(3 * i + 1)];
        p[4 * i + 2] = rgb[size_t(3 * i + 2)];
        // With alpha 1 a colour is the same whether or not it is premultiplied, so alpha cannot
        // disturb the comparison.
        p[4 * i + 3] = 1.0f;
    }
    auto filter = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
    filter->setValueForKey(
        kpObjectValue(KPImage::imageWithBitmap(pixels, count, 1, qsizetype(count) * 16, KPPixelFormat::RGBAf)),
        QStringLiteral("inputImage"));
    // The dimension must agree with the lattice, which holds n³ entries of four floats.
    filter->setValueForKey(n, QStringLiteral("inputCubeDimension"));
    filter->setValueForKey(lattice, QStringLiteral("inputCubeData"));
    std::vector<float> out(size_t(count) * 4);
    KPImageContext context(1);
    // The buffer starts as zeros, so a render that fails without writing leaves black behind and
    // the callers' comparisons are likely to fail as well.
    EXPECT_TRUE(context.render(*filter->outputImage(), KPRect{0, 0, double(count), 1}, out.data(), qsizetype(count) * 16,
                               KPPixelFormat::RGBAf));
    std::vector<float> result;
    // Alpha is dropped, so the result has the same layout and length as the rgb passed in and can
    // be compared float by float.
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            result.push_back(out[size_t(4 * i + k)]);
    return result;
}

float oracleLargestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    // Lists of different length answer 1e9, far above the tolerances used here, so a missing
    // colour cannot pass as agreement.
    return a.size() == b.size() ? largest : 1e9f;
}

#if KORVANE_HAVE_OPENCOLORIO

// Takes rgb by value because OpenColorIO works in place: the caller's colours stay as they were
// and the copy is returned transformed. A file that OpenColorIO refuses ends in an
// OCIO::Exception, which callers handle where that can happen.
std::vector<float> oracleOCIOFile(const QString& path, std::vector<float> rgb)
{
    // A raw config brings no colour management of its own, so the file's transform is the only
    // thing applied.
    auto config = OCIO::Config::CreateRaw();
    auto transform = OCIO::FileTransform::Create();
    transform->setSrc(path.toStdString().c_str());
    // On a 3D LUT linear means trilinear. Tetrahedral interpolation would give other colours
    // between the lattice points, and the random colours lie there.
    transform->setInterpolation(OCIO::INTERP_LINEAR);
    auto cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
    // The description only points at rgb's memory, as one row of three-channel pixels, so apply()
    // writes its result straight into the vector returned below.
    OCIO::PackedImageDesc image(rgb.data(), long(rgb.size() / 3), 1, 3);
    cpu->apply(image);
    return rgb;
}

TEST(KGLUTOracle, OpenColorIOReadsWhatWeWrite)
{
    struct Case
    {
        const char* className;
        int size;
        const char* fileName;
        float tolerance;
    };
    // Four decimals are 5e-5 at most; integer codes one code.
    const QList<Case> cases = {
        {"KGIridasCubeLUT", 33, "iridas.cube", 1e-5f},          {"KGIridasCubeLUT", 32, "iridas32.cube", 1e-5f},
        {"KGFilmlightCubeLUT", 32, "truelight.cub", 1e-5f},     {"KGHDLinkCubeLUT", 33, "hdlink.cube", 6e-5f},
        {"KGScratch3dlLUT", 32, "scratch.3dl", 1.0f / 1023.0f}, {"KGLustreLutLUT", 33, "lustre.3dl", 1.0f / 4095.0f}};
    QTemporaryDir dir;
    // Each lattice goes two ways: through our filter directly, and through our writer, a file and
    // OpenColorIO. Agreement therefore covers the entry order, the number format and the
    // interpolation together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QByteArray lattice = kgLattice(c.size, kgSkewedColour);
        auto lut = KGLUTFormatRegistry::formatNamed(QString::fromLatin1(c.className))->create();
        ASSERT_TRUE(lut->initWithLutData(lattice, quint64(c.size)));
        // The ending of the file name matters, since OpenColorIO uses the extension to find a
        // reader for the file.
        const QString path = kgWriteFile(dir, QString::fromLatin1(c.fileName), lut->lutString().toUtf8());
        const std::vector<float> colours = oracleColours(c.size);
        std::vector<float> theirs;
        try {
            theirs = oracleOCIOFile(path, colours);
        } catch (const OCIO::Exception& e) {
            // A refusal is recorded as a failure for this format, and the loop goes on to the
            // remaining ones.
            ADD_FAILURE() << "OpenColorIO refused the file: " << e.what();
            continue;
        }
        EXPECT_LE(oracleLargestDifference(oracleKorvaneLUT(colours, lattice, c.size), theirs), c.tolerance);
    }
}

TEST(KGLUTOracle, OurReadersReadWhatOCIOBakes)
{
    QTemporaryDir dir;
    // The numbers push colours out of 0 … 1 on both sides. Green 0 gives 0 × 0.9 - 0.02 = -0.02,
    // and red 1 gives (1.2 + 0.05) to the power 0.8, about 1.195.
    const QString cdl = kgWriteFile(dir, QStringLiteral("grade.cc"),
                                    "<ColorCorrection id=\"grade\"><SOPNode><Slope>1.2 0.9 1.0</Slope>"
                                    "<Offset>0.05 -0.02 0</Offset><Power>0.8 1 1.1</Power></SOPNode>"
                                    "<SatNode><Saturation>1</Saturation></SatNode></ColorCorrection>\n");
    struct Case
    {
        const char* format;
        int size;
        const char* fileName;
        float tolerance;
        bool clampedToUnit;
    };
    // The "flame" file holds integer codes, so its tolerance is half a 12-bit code, about
    // 0.000122, plus a little for float arithmetic.
    for (const Case c : {Case{"iridas_cube", 33, "baked.cube", 2e-6f, false},
                         Case{"flame", 32, "baked.3dl", 0.5f / 4095.0f + 1e-6f, true}}) {
        SCOPED_TRACE(c.format);
        const QString path = dir.filePath(QString::fromLatin1(c.fileName));
        QString failure;
        // If the tool cannot be run successfully the whole test is skipped with the reason, so
        // machines without ociobakelut do not report a failure.
        if (!kgRunProgram(QStringLiteral("ociobakelut"),
                          {QStringLiteral("--lut"), cdl, QStringLiteral("--format"), QString::fromLatin1(c.format),
                           QStringLiteral("--cubesize"), QString::number(c.size), path},
                          &failure))
            GTEST_SKIP() << failure.toStdString();
        // No reader class is named: the registry has to find one from the path.
        auto lut = KGLUTFormatRegistry::lutWithContentsOfPath(path);
        ASSERT_TRUE(lut);
        ASSERT_EQ(lut->lutSize(), quint64(c.size));
        // OpenColorIO's own lattice for the CDL, at our lattice's points.
        std::vector<float> grid = oracleColours(c.size);
        // Drops the random triples in front, leaving the lattice points in entry order. At these
        // points no interpolation takes part, so only the reading is measured.
        grid.erase(grid.begin(), grid.begin() + 4096 * 3);
        const std::vector<float> expected = oracleOCIOFile(cdl, grid);
        const float* e = kgEntries(lut->lutData());
        float largest = 0.0f;
        bool negative = false;
        // OpenColorIO's colours are packed by three and our entries by four, hence 3 * i against 4
        // * i for the same point.
        for (size_t i = 0; i < expected.size() / 3; ++i)
            for (int k = 0; k < 3; ++k) {
                float want = expected[3 * i + size_t(k)];
                // Integer codes cannot hold values outside 0 … 1, so the expected colour is cut to
                // that range before comparing.
                if (c.clampedToUnit)
                    want = std::clamp(want, 0.0f, 1.0f);
                negative = negative || e[4 * i + size_t(k)] < 0.0f;
                largest = std::max(largest, std::fabs(e[4 * i + size_t(k)] - want));
            }
        EXPECT_LE(largest, c.tolerance);
        // Makes sure the case tests something: a reader that clamped to 0 would lose the negative
        // values this CDL produces.
        if (!c.clampedToUnit)
            EXPECT_TRUE(negative) << "the baked .cube was to hold negative values";
    }
}

TEST(KGLUTOracle, LowerCaseCubeKeywordsReadAsOpenColorIOReadsThem)
{
    // Keywords in lower case that keep the meaning: both readers give the same colours.
    const int n = 33;
    const QByteArray lattice = kgLattice(n, kgSkewedColour);
    KGIridasCubeLUT writer;
    ASSERT_TRUE(writer.initWithLutData(lattice, n));
    QString entries = writer.lutString();
    // These two steps cut the writer's text after its LUT_3D_SIZE line. What follows is kept as
    // the entries, so the new lower-case header replaces the old one and the numbers stay the
    // same.
    entries = entries.mid(entries.indexOf(QLatin1String("LUT_3D_SIZE")));
    entries = entries.mid(entries.indexOf(QLatin1Char('\n')) + 1);
    QTemporaryDir dir;
    const QString path = kgWriteFile(
        dir, QStringLiteral("lower.cube"),
        (QStringLiteral("title \"lower\"\nlut_3d_size 33\ndomain_min 0 0 0\ndomain_max 1 1 1\n") + entries).toUtf8());
    auto ours = KGLUTFormatRegistry::lutWithContentsOfPath(path);
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->lutSize(), quint64(n));
    const std::vector<float> colours = oracleColours(n);
    std::vector<float> theirs;
    try {
        theirs = oracleOCIOFile(path, colours);
    } catch (const OCIO::Exception& e) {
        FAIL() << "OpenColorIO refused the file: " << e.what();
    }
    // Our side renders with the lattice our reader produced, not the one written, so a keyword
    // misread by either reader shows up as a difference.
    EXPECT_LE(oracleLargestDifference(oracleKorvaneLUT(colours, ours->lutData(), n), theirs), 1e-4f);
}

TEST(KGLUTOracle, TheMeshFormatOfOCIOBakeLutIsRefusedByName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mesh.3dl"));
    const QString cdl = kgWriteFile(dir, QStringLiteral("grade.cc"),
                                    "<ColorCorrection id=\"grade\"><SOPNode><Slope>1.2 0.9 1.0</Slope>"
                                    "<Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode></ColorCorrection>\n");
    QString failure;
    if (!kgRunProgram(QStringLiteral("ociobakelut"),
                      {QStringLiteral("--lut"), cdl, QStringLiteral("--format"), QStringLiteral("lustre"),
                       QStringLiteral("--cubesize"), QStringLiteral("32"), path},
                      &failure))
        GTEST_SKIP() << failure.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Confirms that the baked file really starts with the mesh header; otherwise the refusal below
    // would be tested on another kind of file.
    ASSERT_TRUE(file.readLine().trimmed() == "3DMESH");
    // Declared before the read so that the messages logged during it can be searched afterwards.
    KGScopedTestLog log;
    KGScratch3dlLUT lut;
    EXPECT_FALSE(lut.initWithPath(path));
    EXPECT_TRUE(log->itemContaining(QStringLiteral("3DMESH header"))) << log->messages().join(QLatin1Char('\n')).toStdString();
    // The header must be recognised before any size check, so the user learns that the format is
    // wrong and is not sent looking for another size.
    EXPECT_FALSE(log->itemContaining(QStringLiteral("does not support size")));
}

TEST(KGLUTOracle, ResampleMatchesOCIOLut3DTransform)
{
    // Going from 33 to 32 points puts the inner targets between source points: step 1 of 31 lies
    // at 32 / 31 = 1.032 on the source lattice, so a copy of the nearest entry would not pass.
    const int n = 33, m = 32;
    const QByteArray lattice = kgLattice(n, kgSkewedColour);
    KGIridasCubeLUT lut;
    ASSERT_TRUE(lut.initWithLutData(lattice, n));
    const QByteArray resampled = lut.lutDataOfSize(m);
    ASSERT_EQ(resampled.size(), m * m * m * 16);

    auto transform = OCIO::Lut3DTransform::Create(n);
    transform->setInterpolation(OCIO::INTERP_LINEAR);
    const float* e = kgEntries(lattice);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                // Entries are four floats with blue fastest. setValue takes the three indices by
                // name of the channel, so OpenColorIO's own memory order does not matter.
                const float* p = e + 4 * ((r * n + g) * n + b);
                transform->setValue(unsigned(r), unsigned(g), unsigned(b), p[0], p[1], p[2]);
            }
    auto cpu = OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor();
    const float* out = kgEntries(resampled);
    float largest = 0.0f;
    for (int r = 0; r < m; ++r)
        for (int g = 0; g < m; ++g)
            for (int b = 0; b < m; ++b) {
                float rgb[3] = {float(r) / float(m - 1), float(g) / float(m - 1), float(b) / float(m - 1)};
                // applyRGB overwrites the point with its colour, so rgb is the expected value from
                // here on.
                cpu->applyRGB(rgb);
                const float* q = out + 4 * ((r * m + g) * m + b);
                for (int k = 0; k < 3; ++k)
                    largest = std::max(largest, std::fabs(q[k] - rgb[k]));
                EXPECT_EQ(q[3], 1.0f);
            }
    EXPECT_LE(largest, 1e-6f);
}

#endif

TEST(KGLUTOracle, FFmpegAppliesOurResolveDat)
{
    // This test stands outside the OpenColorIO condition and also runs in builds without that
    // library.
    const int n = 33, side = 64;
    QTemporaryDir dir;
    const QByteArray lattice = kgLattice(n, kgSkewedColour);
    KGResolveDatLUT lut;
    ASSERT_TRUE(lut.initWithLutData(lattice, n));
    const QString datPath = kgWriteFile(dir, QStringLiteral("grade.dat"), lut.lutString().toUtf8());
    // A 16-bit RGB frame of random codes with the lattice's points among them.
    std::vector<float> colours = oracleColours(n);
    colours.resize(size_t(side) * side * 3);
    // Six bytes per pixel, three 16-bit codes, make 64 × 64 × 6 = 24,576 bytes. The codes are in
    // host byte order, which matches the rgb48le given to FFmpeg on a little-endian machine.
    QByteArray frame(side * side * 6, Qt::Uninitialized);
    auto* codes = reinterpret_cast<quint16*>(frame.data());
    for (size_t i = 0; i < colours.size(); ++i) {
        // The rounded code is also turned back into the float our filter gets, so both sides start
        // from equal input. 0.5 becomes code 32768 and then 0.5000076; without this, input
        // rounding would count as a difference.
        codes[i] = quint16(std::lround(colours[i] * 65535.0f));
        colours[i] = float(codes[i]) / 65535.0f;
    }
    const QString in = kgWriteFile(dir, QStringLiteral("in.rgb48"), frame);
    const QString out = dir.filePath(QStringLiteral("out.rgb48"));
    QString failure;
    const QString size = QStringLiteral("%1x%1").arg(side);
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QProcess ffmpeg;
    // Trilinear is requested to match our filter. Raw video carries no header, so size and pixel
    // format have to be stated for the input.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb48le", "-s", size, "-i",
                                            in, "-vf", QStringLiteral("lut3d=file=%1:interp=trilinear").arg(datPath), "-f",
                                            "rawvideo", "-pix_fmt", "rgb48le", out});
    // Waits up to two minutes; the call also returns false when the process could not be started.
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    // Checked before the bytes are read as codes, because the loop below indexes theirs by the
    // length of ours.
    ASSERT_EQ(bytes.size(), frame.size());
    const auto* theirs = reinterpret_cast<const quint16*>(bytes.constData());
    const std::vector<float> ours = oracleKorvaneLUT(colours, lattice, n);
    int largest = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, std::abs(int(std::lround(ours[i] * 65535.0f)) - int(theirs[i])));
    // Two codes of 65535, about 0.00003, leave room for rounding on both sides.
    EXPECT_LE(largest, 2);
}

} // namespace
