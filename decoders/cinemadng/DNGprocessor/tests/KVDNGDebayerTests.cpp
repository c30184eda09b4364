/*
 * Checks cd_Debayer, which interpolates a raw plane into RGB one output row at a time. A Plane
 * owns the raw samples and the row buffer and fills the parameters that point at them; configure()
 * takes these parameters, and getRow() then writes the requested row into that one buffer,
 * overwriting the row before. The tests cover the margins at the plane's edges, the place of each
 * colour for the four patterns, and the parameters that are refused.
 */
#include "decoders/cinemadng/DNGprocessor/cd_Debayer.h"
#include "decoders/cinemadng/DNGprocessor/tests/KVDNGTestHelpers.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// A raw plane with a value per site and a stage over it.
struct Plane
{
    // The parameters hold raw pointers into this object's own vectors, so a copied Plane would
    // still point at the buffers of the original. The value function also receives the colour of
    // the site, which lets a test light up a single colour.
    Plane(int rows, int cols, std::vector<uint8_t> pattern, int top, int left, int outRows, int outCols,
          std::function<float(int x, int y, int colour)> value)
        : raw(size_t(rows) * size_t(cols)), row(size_t(outCols) * 3)
    {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                raw[size_t(y * cols + x)] = value(x, y, pattern[size_t((y % 2) * 2 + x % 2)]);
            }
        }
        p.inputRows = rows;
        p.inputCols = cols;
        p.pRawImagePixels = raw.data();
        p.cropTop = top;
        p.cropLeft = left;
        p.outputRows = outRows;
        p.outputCols = outCols;
        p.pOutputRowData = row.data();
        p.CFARepeatPatternDim = {2, 2};
        // Moved last because the fill loop above still reads the pattern.
        p.CFAPattern = std::move(pattern);
    }
    std::array<float, 3> pixel(int k) const { return {row[3 * size_t(k)], row[3 * size_t(k) + 1], row[3 * size_t(k) + 2]}; }

    std::vector<float> raw;
    std::vector<float> row;
    debayerParams p;
};

}

TEST(KVDNGDebayer, MarginsAndEdges)
{
    auto ramp = [](int x, int y, int) { return float(y * 100 + x); };
    struct Case
    {
        const char* name;
        int top, left, outRows, outCols;
        std::array<int, 4> margins; // left, right, top, bottom
    };
    // A margin is 1 on each side where the window touches the edge of the 8 × 12 plane, since a
    // site there lacks a neighbour. At crop 0 with 6 × 10 outputs, rows 6 and 7 and columns 10 and
    // 11 still exist, so only left and top need one.
    const std::vector<Case> cases = {{"crop 0", 0, 0, 6, 10, {1, 0, 1, 0}},
                                     {"window to the last row and column", 2, 2, 6, 10, {0, 1, 0, 1}},
                                     {"crop 1, two smaller", 1, 1, 6, 10, {0, 0, 0, 0}},
                                     {"whole plane", 0, 0, 8, 12, {1, 1, 1, 1}}};
    for (const Case& c : cases) {
        Plane plane(8, 12, {0, 1, 1, 2}, c.top, c.left, c.outRows, c.outCols, ramp);
        cd_Debayer stage;
        ASSERT_EQ(stage.configure(plane.p), 0) << c.name;
        std::array<int, 4> margins = {stage.leftMargin, stage.rightMargin, stage.topMargin, stage.bottomMargin};
        EXPECT_EQ(margins, c.margins) << c.name;
        // On a ramp every interpolation gives the centre's value: pixel k of row r is the input
        // site (left + k, top + r), or its inner neighbour at an edge.
        for (int r = 0; r < c.outRows; ++r) {
            stage.getRow(r);
            // Clamps to the rows that have neighbours on both sides, then adds the crop. For the
            // window at 2, 2, row 5 becomes 4 + 2 = 6 and pixel 9 becomes 8 + 2 = 10, so the
            // expected value is 610.
            int yr = std::min(std::max(r, margins[2]), c.outRows - 1 - margins[3]) + c.top;
            for (int k = 0; k < c.outCols; ++k) {
                int xk = std::min(std::max(k, margins[0]), c.outCols - 1 - margins[1]) + c.left;
                std::array<float, 3> px = plane.pixel(k);
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_FLOAT_EQ(px[size_t(ch)], float(yr * 100 + xk)) << c.name << " row " << r << " pixel " << k;
                }
            }
        }
        // An output pixel takes 12 bytes, three floats of four, so 6 × 10 outputs count 720. The
        // loop must fetch each row exactly once for this to hold.
        EXPECT_EQ(stage.stats().bytesProcessed, uint64_t(c.outRows) * uint64_t(c.outCols) * 12);
    }
    // Row 0 at crop 0 is output row 1, pixel 0 a copy of pixel 1.
    Plane plane(8, 12, {0, 1, 1, 2}, 0, 0, 8, 12, [](int x, int y, int) { return float((x * 7 + y * 13) % 11); });
    cd_Debayer stage;
    stage.configure(plane.p);
    stage.getRow(1);
    // A copy is needed because the next getRow() writes into the same buffer.
    std::vector<float> second = plane.row;
    stage.getRow(0);
    EXPECT_EQ(plane.row, second);
    EXPECT_EQ(plane.pixel(0), plane.pixel(1));
}

TEST(KVDNGDebayer, PatchesComeOutInTheirOwnColour)
{
    const std::vector<std::vector<uint8_t>> patterns = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    for (const auto& pattern : patterns) {
        for (int colour = 0; colour < 3; ++colour) {
            for (int origin : {0, 1}) {
                // Sites of the chosen colour hold 1 and the others 0, so a channel mix-up or a
                // leak between colours shows at once. Origin 0 covers the whole plane with its
                // edges; origin 1 drops one site on every side and starts on the diagonally
                // opposite site of the cell.
                Plane plane(10, 14, pattern, origin, origin, 10 - 2 * origin, 14 - 2 * origin,
                            [colour](int, int, int site) { return site == colour ? 1.0f : 0.0f; });
                cd_Debayer stage;
                stage.configure(plane.p);
                if (pattern == std::vector<uint8_t>{1, 0, 2, 1}) {
                    // Red is in the first row of this cell. The value is the same for both
                    // origins, so the crop does not move it.
                    EXPECT_EQ(stage.redRow, 0);
                }
                for (int r = 0; r < plane.p.outputRows; ++r) {
                    stage.getRow(r);
                    for (int k = 0; k < plane.p.outputCols; ++k) {
                        std::array<float, 3> px = plane.pixel(k);
                        for (int ch = 0; ch < 3; ++ch) {
                            ASSERT_FLOAT_EQ(px[size_t(ch)], ch == colour ? 1.0f : 0.0f)
                                << "pattern " << int(pattern[0]) << int(pattern[1]) << int(pattern[2]) << int(pattern[3])
                                << " colour " << colour << " origin " << origin << " row " << r << " pixel " << k;
                        }
                    }
                }
            }
        }
    }
}

TEST(KVDNGDebayer, Refusals)
{
    auto flat = [](int, int, int) { return 0.5f; };
    struct Case
    {
        const char* name;
        std::function<void(debayerParams&)> change;
    };
    const std::vector<Case> cases = {
        {"no raw plane", [](debayerParams& p) { p.pRawImagePixels = nullptr; }},
        {"no row buffer", [](debayerParams& p) { p.pOutputRowData = nullptr; }},
        {"no columns", [](debayerParams& p) { p.outputCols = 0; }},
        {"a 3 × 3 cell",
         [](debayerParams& p) {
             p.CFARepeatPatternDim = {3, 3};
         }},
        {"colour 3",
         [](debayerParams& p) {
             p.CFAPattern = {3, 1, 1, 2};
         }},
        {"two greens in a row",
         [](debayerParams& p) {
             // Has the right number of each colour, but the greens share a row where they must lie
             // on a diagonal.
             p.CFAPattern = {1, 1, 0, 2};
         }},
        {"window beyond the input", [](debayerParams& p) { p.outputCols = 20; }},
        {"negative crop", [](debayerParams& p) { p.cropLeft = -1; }},
    };
    for (const Case& c : cases) {
        // A new valid Plane for each case keeps the changed parameter the only reason for a
        // refusal.
        Plane plane(8, 12, {0, 1, 1, 2}, 0, 0, 8, 12, flat);
        c.change(plane.p);
        cd_Debayer stage;
        EXPECT_NE(kvdngThrownText([&] { stage.configure(plane.p); }), "") << c.name;
    }
    cd_Debayer fresh;
    // getRow() without a prior configure() must throw this message and not write through a null
    // pointer.
    EXPECT_EQ(kvdngThrownText([&] { fresh.getRow(0); }), "cd_Debayer - the raw image and the output row may not be null");
}
