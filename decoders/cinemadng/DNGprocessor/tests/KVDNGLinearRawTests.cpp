/*
 * Checks how cd_getLinearRaw turns stored samples into floats: it unpacks them, applies the
 * linearization table, subtracts black and scales by white less the lowest black. Hand-made rows
 * reach the stage directly through OneRow and params(), while linearise() takes a whole written
 * file through the tag reader, the row locator and then the stage. getRow needs a configured stage
 * and writes into the caller's buffer behind rawImage, so that buffer is sized first. Expected
 * values come from hand-worked numbers, from a second bit-level model of the formula, and from
 * dcraw where it is installed.
 */
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_getLinearRaw.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"
#include "decoders/cinemadng/DNGprocessor/tests/support/KVDNGTestWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// One stored row of bytes behind a scan-line access.
struct OneRow
{
    // The access gets a bare pointer with no length, so the bytes must live as long as rows is
    // read. They are moved in by the initializer list, so data() is final before it is handed
    // over.
    explicit OneRow(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        rows.configure({reinterpret_cast<const char*>(bytes.data())});
    }
    std::vector<uint8_t> bytes;
    cd_ScanLineAccess rows;
};

// Describes one row with a 1 × 1 black pattern. The caller sets rawImage before getRow, and one
// that passes more black levels must change blackLevelRepeatDim too, since configure refuses a
// count that does not fill the pattern.
linearParams params(int bits, int left, int cols, std::vector<float> black, uint32_t white)
{
    linearParams p;
    p.bitsPerSample = bits;
    p.activeAreaLeft = left;
    p.inputRows = 1;
    p.inputCols = cols;
    p.blackLevelRepeatDim = {1, 1};
    p.blackLevel = std::move(black);
    p.whiteLevel = {white};
    return p;
}

// The linear frame of a written file, through the record, the row locator and the stage.
struct Linearised
{
    cd_DNGTags tags;
    std::vector<float> frame;
};

// The reader fills the tags, the locator configured from them fills the rows, and the stage reads
// those rows. Row and column 0 of the frame are the origin of the active area, not of the stored
// image.
Linearised linearise(const std::vector<char>& bytes)
{
    Linearised out;
    KVDNGCapturedLines quiet;
    cd_getDNGParams reader;
    EXPECT_EQ(
        reader.getParamsForImageData(reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size()), out.tags), 0);
    cd_locateRows locator;
    locator.configure(out.tags);
    cd_ScanLineAccess rows;
    DynamicMetadata metadata;
    locator.locateRows(bytes.data(), bytes.size(), rows, metadata);
    // Written samples lie near the range 0 to 1, so a float still at -99 shows a pixel the stage
    // never reached.
    out.frame.assign(size_t(out.tags.inputRows) * size_t(out.tags.inputCols), -99.0f);
    linearParams p;
    p.bitsPerSample = out.tags.bitsPerSample;
    p.activeAreaTop = out.tags.activeAreaTop;
    p.activeAreaLeft = out.tags.activeAreaLeft;
    p.inputRows = out.tags.inputRows;
    p.inputCols = out.tags.inputCols;
    p.rawImage = out.frame.data();
    p.linearizationTable = out.tags.linearizationTable;
    p.blackLevelRepeatDim = out.tags.blackLevelRepeatDim;
    p.blackLevel = out.tags.blackLevel;
    p.blackLevelH = out.tags.blackLevelH;
    p.blackLevelV = out.tags.blackLevelV;
    p.whiteLevel = out.tags.whiteLevel;
    p.byteOrder = out.tags.byteOrder;
    cd_getLinearRaw stage;
    stage.configure(p);
    for (int32_t r = 0; r < p.inputRows; ++r) {
        stage.getRow(rows, r);
    }
    // The statistic counts the floats written, 4 bytes a sample whatever the stored width: a
    // 12-bit area of 58 × 36 counts 8352 bytes.
    EXPECT_EQ(stage.stats().bytesProcessed, uint64_t(p.inputRows) * uint64_t(p.inputCols) * 4);
    return out;
}

}

TEST(KVDNGLinearRaw, SamplesBlackAndWhite)
{
    // 12-bit packed with left offset 1: the first sample is the low nibble of byte 1 and byte 2.
    OneRow packed({0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56});
    linearParams p = params(12, 1, 2, {0}, 4095);
    std::vector<float> out(2);
    p.rawImage = out.data();
    cd_getLinearRaw stage;
    ASSERT_EQ(stage.configure(p), 0);
    // Skipping one 12-bit sample puts the start 4 bits into byte 1: one whole byte of offset, and
    // a bit count of -4 for the bits still to be dropped there.
    EXPECT_EQ(stage.firstByteOffset, 1);
    EXPECT_EQ(stage.firstBitCount, -4);
    stage.getRow(packed.rows, 0);
    EXPECT_FLOAT_EQ(out[0] * 4095.0f, float(0xDEF));
    EXPECT_FLOAT_EQ(out[1] * 4095.0f, float(0x123));

    // 16-bit, black 256, white 4095.
    OneRow words({0x00, 0x01, 0xFF, 0x0F, 100, 0});
    linearParams q = params(16, 0, 3, {256}, 4095);
    std::vector<float> three(3);
    q.rawImage = three.data();
    cd_getLinearRaw sixteen;
    sixteen.configure(q);
    // The factor is a float reciprocal widened to double. Its rounding is why a sample at white,
    // 4095 - 256 = 3839 above black, gives the float just below 1 and not 1 itself.
    EXPECT_EQ(sixteen.normalizeFactor, double(1.0f / 3839.0f));
    sixteen.getRow(words.rows, 0);
    EXPECT_EQ(three[0], 0.0f);
    EXPECT_EQ(three[1], 0.99999994f);
    // Samples below black stay negative and are not clamped: (100 - 256) / 3839 is about -0.0406.
    EXPECT_NEAR(three[2], -0.0406, 1e-4);
    // The same words of a big-endian file are swapped.
    OneRow bigWords({0x01, 0x00, 0x0F, 0xFF, 0, 100});
    q.byteOrder = 0x4D4D;
    sixteen.configure(q);
    sixteen.getRow(bigWords.rows, 0);
    EXPECT_EQ(three[0], 0.0f);
    EXPECT_EQ(three[1], 0.99999994f);

    // 32-bit words, like 16-bit ones.
    OneRow longs({0x00, 0x01, 0, 0, 0xFF, 0x0F, 0, 0});
    linearParams l = params(32, 0, 2, {256}, 4095);
    std::vector<float> two(2);
    l.rawImage = two.data();
    cd_getLinearRaw wide;
    wide.configure(l);
    wide.getRow(longs.rows, 0);
    EXPECT_EQ(two[0], 0.0f);
    EXPECT_EQ(two[1], 0.99999994f);

    // A table of 1024 entries: a 12-bit sample of 3000 takes the last entry.
    OneRow big({0xBB, 0x80, 0x00}); // 3000, 0
    linearParams t = params(12, 0, 2, {0}, 4095);
    // Entry i holds i * 4, so index 1023 gives the 4092 expected for the out-of-range 3000. Black
    // is 0, so nothing is subtracted after the lookup.
    t.linearizationTable.resize(1024);
    for (size_t i = 0; i < 1024; ++i) {
        t.linearizationTable[i] = uint16_t(i * 4);
    }
    t.rawImage = two.data();
    cd_getLinearRaw table;
    table.configure(t);
    table.getRow(big.rows, 0);
    EXPECT_FLOAT_EQ(two[0] * 4095.0f, 4092.0f);
    EXPECT_FLOAT_EQ(two[1], 0.0f);
}

TEST(KVDNGLinearRaw, BlackLevelPatternsAndDeltas)
{
    cd_ScanLineAccess rows;
    std::vector<uint8_t> stored(2 * 4 * 2, 0);
    for (size_t i = 0; i < 8; ++i) {
        stored[2 * i] = 0;
        stored[2 * i + 1] = 0x04; // 1024
    }
    // Both rows lie in one block: four 2-byte samples make 8 bytes, so row 1 starts at byte 8.
    // Each sample is 1024, so the outputs differ through black alone.
    rows.configure({reinterpret_cast<const char*>(stored.data()), reinterpret_cast<const char*>(stored.data() + 8)});
    linearParams p = params(16, 0, 4, {10, 20, 30, 40}, 1034);
    p.inputRows = 2;
    p.blackLevelRepeatDim = {2, 2};
    std::vector<float> out(8);
    p.rawImage = out.data();
    cd_getLinearRaw stage;
    stage.configure(p);
    EXPECT_EQ(stage.normalizeFactor, double(1.0f / 1024.0f)) << "white less the smallest of the four";
    // The pattern is stored row by row, at index (row % 2) * 2 + column % 2, so row 1 takes 30 in
    // even columns and 40 in odd ones.
    stage.getRow(rows, 1);
    EXPECT_FLOAT_EQ(out[4 + 3] * 1024.0f, 1024.0f - 40.0f) << "column 3 of row 1: the fourth value";
    EXPECT_FLOAT_EQ(out[4 + 0] * 1024.0f, 1024.0f - 30.0f);

    // Column and row deltas; a column list one short is ignored.
    p.blackLevel = {10};
    p.blackLevelRepeatDim = {1, 1};
    p.blackLevelH = {1, 2, 3, 4};
    p.blackLevelV = {100, 200};
    stage.configure(p);
    // The lowest black adds the smallest level, column delta and row delta: 10 + 1 + 100 = 111,
    // leaving a range of 923. Row 1, column 2 then gives 1024 - 10 - 200 - 3 = 811 before scaling.
    EXPECT_EQ(stage.normalizeFactor, double(1.0f / (1034.0f - 111.0f)));
    stage.getRow(rows, 1);
    EXPECT_FLOAT_EQ(out[4 + 2] * (1034.0f - 111.0f), 1024.0f - 10.0f - 200.0f - 3.0f);
    // The row deltas stay in force, so from here the lowest black is 10 + 100 = 110. The last
    // refusal below sets white to exactly that, for a range of 0.
    p.blackLevelH = {1, 2, 3};
    stage.configure(p);
    EXPECT_FALSE(stage.hasBlackLevelH);

    struct Refusal
    {
        const char* name;
        std::function<void(linearParams&)> change;
        std::string thrown;
    };
    const std::vector<Refusal> refusals = {
        {"no bits", [](linearParams& q) { q.bitsPerSample = 0; }, "cd_getLinearRaw - bits per sample must be > 0"},
        {"no rows", [](linearParams& q) { q.inputRows = 0; }, "cd_getLinearRaw - input rows invalid"},
        {"no columns", [](linearParams& q) { q.inputCols = 0; }, "cd_getLinearRaw - input cols invalid"},
        {"no black", [](linearParams& q) { q.blackLevel.clear(); }, "cd_getLinearRaw - no black levels present"},
        {"one repeat value", [](linearParams& q) { q.blackLevelRepeatDim = {2}; },
         "cd_getLinearRaw - black level repeat dimension must be 2"},
        {"three levels for 2 × 2",
         [](linearParams& q) {
             q.blackLevel = {1, 2, 3};
             q.blackLevelRepeatDim = {2, 2};
         },
         "cd_getLinearRaw - BlackLevel count does not match BlackLevelRepeatDim"},
        {"white at the black level", [](linearParams& q) { q.whiteLevel = {110}; },
         "cd_getLinearRaw - output range must be > 0"},
    };
    // Each change works on a fresh copy of p, so one broken setting cannot hide the message of the
    // next.
    for (const Refusal& r : refusals) {
        linearParams q = p;
        r.change(q);
        cd_getLinearRaw s;
        EXPECT_EQ(kvdngThrownText([&] { s.configure(q); }), r.thrown) << r.name;
    }
    // configure accepts a null rawImage; the refusal comes when a row is written.
    linearParams unset = p;
    unset.rawImage = nullptr;
    cd_getLinearRaw noBuffer;
    noBuffer.configure(unset);
    EXPECT_EQ(kvdngThrownText([&] { noBuffer.getRow(rows, 0); }), "cd_getLinearRaw - raw iamge pixel pointer is invalid");
    EXPECT_EQ(kvdngThrownText([&] { stage.getRow(rows, 2); }), "cd_getLinearRaw - input row index is invalid");
    EXPECT_EQ(kvdngThrownText([&] { stage.getRow(rows, -1); }), "cd_getLinearRaw - input row index is invalid");
    // A width of 26 bits likewise passes configure and is refused on reading a row.
    linearParams wide = params(26, 0, 2, {0}, 4095);
    wide.rawImage = out.data();
    cd_getLinearRaw twentySix;
    twentySix.configure(wide);
    EXPECT_EQ(kvdngThrownText([&] { twentySix.getRow(rows, 0); }), "cd_getLinearRaw - repacking buffer invalid");
    EXPECT_EQ(kvdngThrownText([] {
                  cd_getLinearRaw fresh;
                  cd_ScanLineAccess none;
                  fresh.getRow(none, 0);
              }),
              "cd_getLinearRaw - bitsPerSample invalid");
}

// Undoes the stage's scaling and black subtraction and rounds back to the stored integer, which
// must equal dcraw's raw value at each pixel of the active area.
TEST(KVDNGLinearRaw, RawValuesMatchDcraw)
{
    if (!kvdngHaveProgram("dcraw")) {
        GTEST_SKIP() << "dcraw is not installed";
    }
    struct Case
    {
        const char* name;
        int bits;
        bool big;
        uint32_t rowsPerStrip;
        std::function<void(KVDNGTestWriter&)> setup;
    };
    // Bottom and right are exclusive, so area(2, 4) on a 64 × 40 image leaves 58 columns and 36
    // rows. The inner lambda copies top and left because it runs after the outer call has
    // returned.
    auto area = [](uint32_t top, uint32_t left) {
        return [top, left](KVDNGTestWriter& w) { w.setActiveArea(top, left, w.height - 2, w.width - 2); };
    };
    const std::vector<Case> cases = {
        // dcraw and LibRaw decode no 8-bit DNG: those samples are covered by the writer's rows above.
        {"10-bit", 10, false, 1, area(2, 4)},
        {"10-bit big-endian one strip", 10, true, 0, area(2, 4)},
        {"12-bit odd origin", 12, false, 1, area(3, 5)},
        {"14-bit big-endian odd origin", 14, true, 0, area(1, 3)},
        {"16-bit", 16, false, 0, area(2, 2)},
        {"16-bit big-endian odd origin", 16, true, 1, area(5, 7)},
        {"12-bit black 2 × 2 pattern", 12, false, 1,
         [](KVDNGTestWriter& w) {
             w.setActiveArea(2, 4, w.height - 2, w.width - 2);
             w.setBlackLevel({60, 61, 62, 63}, 2, 2);
         }},
        {"12-bit black deltas", 12, false, 0,
         [](KVDNGTestWriter& w) {
             w.setActiveArea(2, 4, w.height - 2, w.width - 2);
             w.setBlackLevel({64});
             std::vector<double> h, v;
             // One delta for each active column, 64 - 2 - 4 = 58, since the stage ignores a column
             // list that falls short. Both delta lists start at 0, so the lowest black stays 64.
             for (uint32_t c = 0; c < w.width - 6; ++c) {
                 h.push_back(double(c % 5));
             }
             for (uint32_t r = 0; r < w.height - 4; ++r) {
                 v.push_back(double(r % 3));
             }
             w.setBlackLevelDeltas(h, v);
         }},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVDNGTestWriter writer(64, 40, c.bits); // dcraw takes no image under 22 rows
        writer.setBigEndian(c.big);
        writer.setRowsPerStrip(c.rowsPerStrip);
        const uint32_t white = c.bits == 16 ? 65535u : (1u << c.bits) - 1u;
        writer.setWhiteLevel({white});
        // Steps of 37 across and 101 down make neighbours differ, so a shifted origin shows up as
        // mismatches. The modulo keeps samples within 0 to white.
        writer.setSamples([white](uint32_t x, uint32_t y) { return (100 + x * 37 + y * 101) % (white + 1); });
        c.setup(writer);
        const std::string path = dir.path().toStdString() + "/linear.dng";
        ASSERT_TRUE(writer.write(path));
        Linearised ours = linearise(writer.charBytes());
        const cd_DNGTags& t = ours.tags;
        // -D asks dcraw for unscaled raw values, -4 for 16-bit output, -t 0 for no rotation and -c
        // for standard output.
        std::string pgm = kvdngRun("dcraw -D -4 -t 0 -c '" + path + "' 2>/dev/null");
        std::string header = "P5\n" + std::to_string(t.inputCols) + " " + std::to_string(t.inputRows) + "\n65535\n";
        ASSERT_EQ(pgm.substr(0, header.size()), header);
        const auto* samples = reinterpret_cast<const uint8_t*>(pgm.data() + header.size());
        float lowest = *std::min_element(t.blackLevel.begin(), t.blackLevel.end());
        // Deltas count only at full length, as in the stage; otherwise the range used to undo the
        // scaling would differ from the one that was applied.
        bool h = t.blackLevelH.size() == size_t(t.inputCols), v = t.blackLevelV.size() == size_t(t.inputRows);
        if (h) {
            lowest += *std::min_element(t.blackLevelH.begin(), t.blackLevelH.end());
        }
        if (v) {
            lowest += *std::min_element(t.blackLevelV.begin(), t.blackLevelV.end());
        }
        const double range = double(float(white) - lowest);
        int mismatches = 0;
        for (int32_t r = 0; r < t.inputRows; ++r) {
            for (int32_t col = 0; col < t.inputCols; ++col, samples += 2) {
                // The pattern starts at the active area's origin: row 1, column 0 takes index 2,
                // which is 62 in the pattern case.
                double black = t.blackLevel.size() == 1 ? t.blackLevel[0] : t.blackLevel[size_t(r % 2) * 2 + size_t(col % 2)];
                black += (h ? t.blackLevelH[size_t(col)] : 0) + (v ? t.blackLevelV[size_t(r)] : 0);
                double value = ours.frame[size_t(r) * size_t(t.inputCols) + size_t(col)] * range + black;
                // 16-bit PGM samples are stored high byte first, whatever the byte order of the
                // DNG.
                int theirs = samples[0] << 8 | samples[1];
                // The counter rises on each mismatch but not on a match, so just the first five
                // are printed while the final check sees the full count.
                if (std::lround(value) != theirs && mismatches++ < 5) {
                    ADD_FAILURE() << "row " << r << " column " << col << ": dcraw " << theirs << ", ours " << value;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(KVDNGLinearRaw, PackedRowsOfEveryWidthAndOffset)
{
    // 12-bit rows of 1 to 9 samples at left offsets 0 to 3, with and without a LinearizationTable
    // and with a black pattern: each sample as the MSB-first bit reader and the formula give it.
    for (const bool table : {false, true}) {
        for (const bool pattern : {false, true}) {
            for (int left = 0; left < 4; ++left) {
                for (int cols = 1; cols <= 9; ++cols) {
                    SCOPED_TRACE(testing::Message()
                                 << "table " << table << " pattern " << pattern << " left " << left << " cols " << cols);
                    const int total = left + cols;
                    std::vector<uint32_t> stored(static_cast<size_t>(total));
                    for (int i = 0; i < total; ++i) {
                        // Gives 300, 1097, 1894, 2691, 3488 and then wraps to 189. The 3488 lies
                        // past the 3000-entry table below, so wider rows also reach the clamp to
                        // its last entry.
                        stored[size_t(i)] = uint32_t((i * 797 + 300) % 4096);
                    }
                    // Rounds up to whole bytes and adds 4 zero bytes behind the last sample: three
                    // samples take (36 + 7) / 8 = 5 bytes, so 9 in all.
                    std::vector<uint8_t> bytes((size_t(total) * 12 + 7) / 8 + 4, 0);
                    for (int i = 0; i < total; ++i) {
                        for (int b = 0; b < 12; ++b) {
                            const int bit = i * 12 + b;
                            if (stored[size_t(i)] & (0x800u >> b)) {
                                bytes[size_t(bit / 8)] |= uint8_t(0x80u >> (bit % 8));
                            }
                        }
                    }
                    OneRow row(bytes);
                    linearParams p =
                        params(12, left, cols, pattern ? std::vector<float>{100, 140} : std::vector<float>{100}, 4000);
                    if (pattern) {
                        p.blackLevelRepeatDim = {1, 2};
                    }
                    std::vector<uint16_t> lut;
                    if (table) {
                        for (int i = 0; i < 3000; ++i) {
                            // Sample 1097 becomes 1097 + 274 = 1371, and 3488 takes the last
                            // entry, 2999 + 749 = 3748.
                            lut.push_back(uint16_t(i + i / 4));
                        }
                        p.linearizationTable = lut;
                    }
                    std::vector<float> out(size_t(cols), -1.0f);
                    p.rawImage = out.data();
                    cd_getLinearRaw stage;
                    ASSERT_EQ(stage.configure(p), 0);
                    stage.getRow(row.rows, 0);
                    const double lowest = 100.0;
                    // Both black settings have 100 as their lowest level, so the range is 3900
                    // either way. The reciprocal is taken in float, like normalizeFactor, because
                    // the comparison below is exact.
                    const double factor = double(1.0f / float(4000.0 - lowest));
                    for (int c = 0; c < cols; ++c) {
                        uint32_t s = stored[size_t(left + c)];
                        if (table) {
                            s = s < lut.size() ? lut[s] : lut.back();
                        }
                        double v = double(s) - (pattern ? 0.0 : 100.0);
                        if (pattern) {
                            // Parity counts from the first active column: with left 1, column 0
                            // still takes 100 although its stored index is odd.
                            v -= c % 2 == 0 ? 100.0 : 140.0;
                        }
                        EXPECT_EQ(out[size_t(c)], float(v * factor)) << "column " << c;
                    }
                }
            }
        }
    }
}
