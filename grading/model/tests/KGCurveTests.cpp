// Tone curves: edited state, equality, the filter and image forms, interpolation, the lattice,
// and CineAlta curve files.
#include "grading/model/KGCineAlta1DCurve.h"
#include "grading/model/KGCurve.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/tests/KGTestSupport.h"
#include "platform/image/KPImageContext.h"

#include <gtest/gtest.h>

namespace {

// A ramp in which sample i holds code i, from 0 to 4095, so a value read back names the sample it
// came from. The buffer may start uninitialized because the loop writes all 8192 bytes.
QByteArray curveIdentityCodes()
{
    QByteArray data(4096 * 2, Qt::Uninitialized);
    auto* codes = reinterpret_cast<quint16*>(data.data());
    for (int i = 0; i < 4096; ++i)
        codes[i] = quint16(i);
    return data;
}

// Packs values as native floats. In these tests interpolation and the lattice are fed float
// samples, while the filter and image forms are fed 16-bit codes, so this helper and the ramp
// above are not interchangeable.
QByteArray curveFloats(std::initializer_list<float> values)
{
    QByteArray data;
    for (float v : values)
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
    return data;
}

TEST(KGCurve, EditedAndEqual)
{
    KGCurve fresh;
    EXPECT_FALSE(fresh.isEdited());
    fresh.setToneMapData(QByteArray(""));
    EXPECT_TRUE(fresh.isEdited());

    KGCurve a, b;
    // With the channel count already matching, the row against withData differs in its data alone.
    a.setToneMapChannelCount(1);
    b.setToneMapChannelCount(1);
    const KGCurve withData(curveIdentityCodes(), 1), sameBytesThreeChannels(curveIdentityCodes(), 3),
        sameBytes(curveIdentityCodes(), 1);
    KGIridasCubeLUT lut;
    struct Case
    {
        const char* what;
        const KGCurve* left;
        const KGLookupTable* right;
        bool equal;
    };
    for (const Case& c : {Case{"two fresh curves", &a, &b, true}, Case{"fresh and with data", &a, &withData, false},
                          Case{"the same bytes", &withData, &sameBytes, true},
                          Case{"channel counts 1 and 3", &withData, &sameBytesThreeChannels, false},
                          Case{"a 3D LUT", &a, &lut, false}, Case{"nothing", &a, nullptr, false}})
        EXPECT_EQ(c.left->isEqual(c.right), c.equal) << c.what;
}

TEST(KGCurve, FilterAndImageData)
{
    const KGCurve identity(curveIdentityCodes(), 1);
    const QByteArray filter = identity.toneMapDataForFilter();
    // 1024 RGBA entries of four floats make 16384 bytes, so the filter form keeps every fourth of
    // the 4096 samples. Entry 1 comes from sample 4, and entry 1023 from sample 4092, which is why
    // the last value stays just below 1.
    ASSERT_EQ(filter.size(), 16384);
    const float* f = kgEntries(filter);
    EXPECT_FLOAT_EQ(f[4 * 1023], 4092.0f / 4095.0f);
    EXPECT_FLOAT_EQ(f[4 * 1 + 2], 4.0f / 4095.0f);
    EXPECT_EQ(f[4 * 1 + 3], 1.0f);
    const QByteArray image = identity.toneMapDataForImage();
    // The image form keeps all samples, 4096 entries of 16 bytes, so its last entry does reach
    // 4095 / 4095.
    ASSERT_EQ(image.size(), 65536);
    EXPECT_EQ(kgEntries(image)[4 * 4095], 1.0f);

    // Three curves that have no filter or image form: one without data, one with three channels,
    // and one a single sample short, as 8190 bytes hold 4095 codes.
    for (const KGCurve* none :
         {new KGCurve(), new KGCurve(curveIdentityCodes(), 3), new KGCurve(curveIdentityCodes().left(8190), 1)}) {
        EXPECT_TRUE(none->toneMapDataForFilter().isEmpty());
        EXPECT_TRUE(none->toneMapDataForImage().isEmpty());
        KGScopedTestLog log;
        EXPECT_FALSE(none->toneMapLutImage());
        EXPECT_TRUE(log->itemContaining(QStringLiteral("couldn't create tone map lut image")));
        // The loop owns these curves. The checks above are EXPECTs, which carry on after a
        // failure; an ASSERT would return before this delete.
        delete none;
    }
}

TEST(KGCurve, LutImageHasSampleIAtRowIOver64)
{
    QByteArray data(4096 * 2, Qt::Uninitialized);
    auto* codes = reinterpret_cast<quint16*>(data.data());
    // As 7 is odd, multiplying by it modulo 4096 gives each sample a different code, so a pixel in
    // the wrong place shows a wrong value. Sample 64 holds 448, and sample 2049 holds 14343 % 4096
    // = 2055.
    for (int i = 0; i < 4096; ++i)
        codes[i] = quint16((i * 7) % 4096);
    const KGCurve curve(data, 1);
    const auto image = curve.toneMapLutImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent().width, 64);
    EXPECT_EQ(image->extent().height, 64);
    EXPECT_FALSE(image->colorSpace());
    std::vector<float> pixels(64 * 64 * 4);
    // The row stride of 1024 bytes is 64 pixels of four floats.
    ASSERT_TRUE(KPImageContext(1).render(*image, KPRect{0, 0, 64, 64}, pixels.data(), 1024, KPPixelFormat::RGBAf));
    // Samples 63 and 64 lie on either side of the first row break, and 2049 falls in row 32,
    // column 1.
    for (int i : {0, 1, 63, 64, 65, 2049, 4095}) {
        const float* p = pixels.data() + 4 * (64 * (i / 64) + i % 64);
        EXPECT_FLOAT_EQ(p[0], float((i * 7) % 4096) / 4095.0f) << i;
        EXPECT_FLOAT_EQ(p[2], p[0]);
    }
}

TEST(KGCurve, Interpolation)
{
    const KGCurve two(curveFloats({0.0f, 1.0f}), 1);
    const KGCurve four(curveFloats({0.0f, 0.25f, 0.75f, 0.9f}), 1);
    const KGCurve one(curveFloats({0.5f}), 1);
    const KGCurve threeChannels(curveFloats({0.0f, 1.0f}), 3);
    struct Case
    {
        const char* what;
        const KGCurve* curve;
        float position;
        float value;
    };
    // A position from 0 to 1 is scaled to the last sample index. On four samples 0.5 becomes 1.5,
    // halfway between 0.25 and 0.75, which gives 0.5. A single sample leaves nothing to
    // interpolate and yields 0.
    for (const Case& c : {Case{"0.5 on 0, 1", &two, 0.5f, 0.5f}, Case{"the last sample at 1", &four, 1.0f, 0.9f},
                          Case{"the first at 0", &four, 0.0f, 0.0f}, Case{"between samples", &four, 0.5f, 0.5f},
                          Case{"below 0 clamps", &four, -3.0f, 0.0f}, Case{"above 1 clamps", &four, 7.0f, 0.9f},
                          Case{"fewer than 2 samples", &one, 0.5f, 0.0f}, Case{"three channels", &threeChannels, 0.5f, 0.3f}})
        EXPECT_FLOAT_EQ(c.curve->interpolatedValueAtPosition(c.position), c.value) << c.what;
}

TEST(KGCurve, LatticeOfTheIdentityCurve)
{
    const KGCurve identity(curveFloats({0.0f, 1.0f}), 1);
    EXPECT_EQ(identity.dataFor3DLUTofSize(2), kgIdentityLattice(2));
    // Three samples on a lattice of size 3 put each grid point exactly on a sample, so the
    // expected values need no interpolation.
    const KGCurve square(curveFloats({0.0f, 0.25f, 1.0f}), 1);
    const QByteArray lattice = square.dataFor3DLUTofSize(3);
    // Red is the slowest index and blue the fastest: entry (1, 2, 0) is number 15 and starts at
    // float 60. The curve acts on each component separately, so red at 0.5 becomes 0.25 while 1
    // and 0 stay as they are.
    const float* e = kgEntries(lattice);
    // Entry (1, 2, 0): red at 0.5, green at 1, blue at 0.
    EXPECT_FLOAT_EQ(e[4 * ((1 * 3 + 2) * 3 + 0)], 0.25f);
    EXPECT_FLOAT_EQ(e[4 * ((1 * 3 + 2) * 3 + 0) + 1], 1.0f);
    EXPECT_FLOAT_EQ(e[4 * ((1 * 3 + 2) * 3 + 0) + 2], 0.0f);
}

TEST(KGCineAlta1DCurve, ReadsTheFourThousandSamples)
{
    QTemporaryDir dir;
    QByteArray text;
    // The reader skips seven lines before the first sample.
    for (int i = 0; i < 7; ++i)
        text += "header " + QByteArray::number(i) + "\n";
    // These lines are samples 0 to 2, hence the loop below starts at 3. Values are divided by
    // 4096, not 4095, so 4096 gives 1.0. Leading spaces and trailing words are ignored, and a line
    // without a number still takes its place as 0 instead of shifting the later samples.
    text += "4096\n  2048 trailing words\nnot a number\n";
    for (int i = 3; i < 4096; ++i)
        text += QByteArray::number(i) + "\n";
    const QString path = kgWriteFile(dir, QStringLiteral("curve.txt"), text);
    const auto curve = KGCineAlta1DCurve::curveWithContentsOfFile(path);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->toneMapChannelCount(), 1);
    const QByteArray data = curve->toneMapData();
    // 4096 samples stored as floats of 4 bytes each.
    ASSERT_EQ(data.size(), 16384);
    const float* s = kgEntries(data);
    EXPECT_EQ(s[0], 1.0f);
    EXPECT_EQ(s[1], 0.5f);
    EXPECT_EQ(s[2], 0.0f);
    EXPECT_FLOAT_EQ(s[4095], 4095.0f / 4096.0f);

    // 4000 lines cannot supply 4096 samples, even before the header is taken off.
    QByteArray shortText;
    for (int i = 0; i < 4000; ++i)
        shortText += "1\n";
    QByteArray notUtf8 = text;
    // The byte 0xff cannot occur in UTF-8. It sits in the first header line, so the whole file is
    // refused even though that line carries no sample.
    notUtf8[3] = char(0xff);
    for (const QString& bad :
         {kgWriteFile(dir, QStringLiteral("short.txt"), shortText), kgWriteFile(dir, QStringLiteral("latin.txt"), notUtf8),
          dir.filePath(QStringLiteral("missing.txt"))}) {
        // A new log for each file, so the message that names the path must come from this very
        // attempt.
        KGScopedTestLog log;
        EXPECT_FALSE(KGCineAlta1DCurve::curveWithContentsOfFile(bad)) << bad.toStdString();
        EXPECT_TRUE(log->itemContaining(bad)) << log->messages().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
