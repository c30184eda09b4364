// Resampling, reordering and channel curves of a 3D LUT.
#include "grading/model/formats/lut/KGHDLinkCubeLUT.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/tests/KGTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// A LUT of any size from 2 to 128 points, for the resampler's own edge cases.
class ResampleAnySizeLUT : public KG3DLUT
{
public:
    QList<quint64> acceptsLUTSizes() const override
    {
        QList<quint64> sizes;
        for (quint64 s = 2; s <= 128; ++s)
            sizes << s;
        return sizes;
    }
};

TEST(KGResample, OwnSizeGivesTheStoredBytes)
{
    KGIridasCubeLUT lut;
    ASSERT_TRUE(lut.initWithLutData(kgLattice(33, kgSkewedColour), 33));
    // Both sides are char pointers, so this compares addresses, not contents: asking for the LUT's
    // own size must share the stored buffer, without a resample or a copy.
    EXPECT_EQ(lut.lutDataOfSize(33).constData(), lut.lutData().constData());
}

// A lattice linear in its inputs resamples exactly (trilinear interpolation is exact on it),
// so the output at index a must hold the input position a / (N − 1).
TEST(KGResample, SamplePositionsDownAndUp)
{
    struct Case
    {
        int from;
        int to;
    };
    // The pairs cover both directions and both near and far sizes. From 33 to 7 points one output
    // step is 32 / 6 ≈ 5.33 source steps, so output 1 lies between source points 5 and 6; from 2
    // to 5 it is 1 / 4, so three outputs fall inside the single source cell.
    for (const Case c : {Case{33, 7}, Case{7, 33}, Case{33, 32}, Case{32, 33}, Case{2, 5}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        ResampleAnySizeLUT lut;
        ASSERT_TRUE(lut.initWithLutData(kgIdentityLattice(c.from), quint64(c.from)));
        const QByteArray out = lut.lutDataOfSize(quint64(c.to));
        // An entry is four floats, 16 bytes; 7 points per axis give 343 entries, 5488 bytes.
        ASSERT_EQ(out.size(), c.to * c.to * c.to * 16);
        const float* e = kgEntries(out);
        const int m = c.to;
        float largest = 0.0f;
        for (int r = 0; r < m; ++r)
            for (int g = 0; g < m; ++g)
                for (int b = 0; b < m; ++b) {
                    // Red is the slowest index and blue the fastest. With m = 7, the entry r 1, g
                    // 2, b 3 is (1 * 7 + 2) * 7 + 3 = 66, and its floats start at 264.
                    const float* p = e + 4 * ((r * m + g) * m + b);
                    largest = std::max({largest, std::fabs(p[0] - float(r) / float(m - 1)),
                                        std::fabs(p[1] - float(g) / float(m - 1)), std::fabs(p[2] - float(b) / float(m - 1))});
                    ASSERT_EQ(p[3], 1.0f);
                }
        // The largest error of the whole cube is checked once, so a failure gives one number
        // instead of a line per point. The limit is about 17 float steps at 1.0, room for rounding
        // only.
        EXPECT_LE(largest, 2e-6f);
    }
}

TEST(KGResample, CornersKeepTheSourceCorners)
{
    const int n = 33, m = 7;
    const QByteArray lattice = kgLattice(n, kgSkewedColour);
    KGIridasCubeLUT lut;
    ASSERT_TRUE(lut.initWithLutData(lattice, n));
    const QByteArray display = lut.lutDataForDisplay();
    ASSERT_EQ(display.size(), m * m * m * 16);
    for (int r : {0, 1})
        for (int g : {0, 1})
            for (int b : {0, 1}) {
                // An r, g or b of 1 selects the last point of that axis. Pure red is entry 32 * 33
                // * 33 = 34848 of the source but 6 * 7 * 7 = 294 of the display cube.
                const float* source = kgEntries(lattice) + 4 * (((r * (n - 1)) * n + g * (n - 1)) * n + b * (n - 1));
                const float* corner = kgEntries(display) + 4 * (((r * (m - 1)) * m + g * (m - 1)) * m + b * (m - 1));
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(corner[k], source[k]);
            }
}

TEST(KGResample, RefusedSizesAndTheKept32PointCube)
{
    KGIridasCubeLUT lut;
    ASSERT_TRUE(lut.initWithLutData(kgLattice(33, kgSkewedColour), 33));
    // A cube of 1 point would make the N − 1 of the sample positions 0; 129 is one above the
    // largest size used here.
    for (quint64 size : {0u, 1u, 129u})
        EXPECT_TRUE(lut.lutDataOfSize(size).isEmpty()) << size;
    // Render threads ask at once; every caller gets the one resample.
    std::vector<QByteArray> results(8);
    std::vector<std::thread> threads;
    // The vector already has its 8 elements and each thread writes only its own, so the writes
    // need no lock. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&lut, &results, i] { results[i] = lut.lutDataOfSize(32); });
    for (auto& t : threads)
        t.join();
    // Addresses again: all 8 results are alive at once, so separate resamples would have separate
    // buffers, even with equal bytes.
    for (const QByteArray& r : results)
        EXPECT_EQ(r.constData(), results[0].constData());
    EXPECT_EQ(results[0].size(), 32 * 32 * 32 * 16);
}

TEST(KGResample, ReorderTwiceGivesTheSameBytes)
{
    KGHDLinkCubeLUT lut;
    const QByteArray lattice = kgLattice(17, kgSkewedColour);
    ASSERT_TRUE(lut.initWithLutData(lattice, 17));
    const QByteArray once = lut.reorderedLUTData();
    // Without this check a reorder that changed nothing would pass the round trip below.
    EXPECT_NE(once, lattice);
    // Entry red 1 of the lattice (index n²) is entry 1 of the red-fastest order.
    EXPECT_EQ(std::memcmp(once.constData() + 16, lattice.constData() + 16 * 17 * 17, 16), 0);
    // The reorder swaps the red and blue indices, so it is its own inverse: entry 289 moves to 1,
    // and the second pass moves it back to 289.
    KGHDLinkCubeLUT reordered;
    ASSERT_TRUE(reordered.initWithLutData(once, 17));
    EXPECT_EQ(reordered.reorderedLUTData(), lattice);
}

TEST(KGResample, ChannelCurves)
{
    KGIridasCubeLUT identity;
    ASSERT_TRUE(identity.initWithLutData(kgIdentityLattice(33), 33));
    for (int channel = 0; channel < 3; ++channel) {
        const QByteArray curve = identity.curveDataForChannel(channel);
        ASSERT_EQ(curve.size(), 66);
        const auto* codes = reinterpret_cast<const quint16*>(curve.constData());
        for (int i = 0; i < 33; ++i)
            EXPECT_EQ(codes[i], quint16(std::lround(4095.0 * i / 32.0))) << channel << " " << i;
        // Fixed values beside the formula: 4095 / 32 = 127.97 rounds to 128, and 8190 / 32 =
        // 255.94 to 256. Truncation would give 127 and 255.
        EXPECT_EQ(codes[1], 128);
        EXPECT_EQ(codes[2], 256);
        EXPECT_EQ(codes[32], 4095);
    }
    EXPECT_TRUE(identity.curveDataForChannel(3).isEmpty());
    EXPECT_TRUE(identity.curveDataForChannel(-1).isEmpty());

    // Codes outside 0 … 65535 are clamped; the other channels' axes stay at 0.
    QByteArray lattice = kgIdentityLattice(32);
    auto* e = reinterpret_cast<float*>(lattice.data());
    // 20 * 4095 = 81900 is above 65535, and the −1 below gives −4095, so the two edits reach both
    // ends of the clamp. The NaN has no integer value and must come out as 0.
    e[4 * (1 * 32 * 32) + 0] = 20.0f;                              // red 1
    e[4 * (2 * 32 * 32) + 0] = -1.0f;                              // red 2
    e[4 * (3 * 32) + 1] = std::numeric_limits<float>::quiet_NaN(); // green 3
    KGIridasCubeLUT edited;
    ASSERT_TRUE(edited.initWithLutData(lattice, 32));
    // The curve is kept in a variable because the code pointer points into its buffer.
    const QByteArray redCurve = edited.curveDataForChannel(0);
    const auto* red = reinterpret_cast<const quint16*>(redCurve.constData());
    EXPECT_EQ(red[1], 65535);
    EXPECT_EQ(red[2], 0);
    const QByteArray green = edited.curveDataForChannel(1);
    EXPECT_EQ(reinterpret_cast<const quint16*>(green.constData())[3], 0);
}

} // namespace
