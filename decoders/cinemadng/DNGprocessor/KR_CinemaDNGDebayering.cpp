/*
 * Turns a one-channel colour-filter mosaic of floats into an RGBA float image, by two separate
 * methods that share the plane accessors, the row threading, the input check and the mirrored
 * margin. The VCD path makes preliminary greens, settles one green per site, then fills red and
 * blue from colour differences. The AHD path builds two complete RGB candidates, one with
 * horizontal and one with vertical greens, converts both to Lab and takes each pixel from the
 * locally smoother one. Both work on the padded plane and cut the margin off at the end, so values
 * near the padded edge may stay zero or unfinished. The steps of each path must run in order,
 * since each reads what the previous one wrote.
 */
#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGDebayering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Colour of the four sites of the cell per code: (even, even), (odd, even), (even, odd), (odd, odd).
constexpr int kCell[4][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {1, 2, 0, 1}, {2, 1, 1, 0}};

// Mirrored (about the edge sample, keeping the CFA parity) margin around every frame, wide enough
// for the largest window of either patch, so that every output pixel has a full neighbourhood.
constexpr int kMargin = 12;

// Limits v to 0 … n − 1 and expects n to be at least 1. Unlike mirrored(), it may change the
// parity of the index, so a clamped read can return a sample of another filter colour.
inline int clampIndex(int v, int n)
{
    return v < 0 ? 0 : (v >= n ? n - 1 : v);
}

// Reads channel c with the coordinates clamped to the plane, so windows may reach over the edge.
// The channel itself is not checked and must be below info.stride.
inline float at(const float* plane, const debayerPlaneInfo& info, int x, int y, int c = 0)
{
    const int cx = clampIndex(x, info.width);
    const int cy = clampIndex(y, info.height);
    return plane[(size_t(cy) * size_t(info.width) + size_t(cx)) * size_t(info.stride) + size_t(c)];
}

// Writable access without clamping: the caller must keep x and y inside the plane, because a stray
// index would write outside the buffer.
inline float& ref(float* plane, const debayerPlaneInfo& info, int x, int y, int c = 0)
{
    return plane[(size_t(y) * size_t(info.width) + size_t(x)) * size_t(info.stride) + size_t(c)];
}

// Both reflections keep v odd or even, so the mirrored sample has the same filter colour: with n =
// 10, −3 becomes 3 and 11 becomes 7.
int mirrored(int v, int n)
{
    // With a single sample the reflection would swap 1 and −1 for ever, so this case has to return
    // first.
    if (n == 1) {
        return 0;
    }
    // One reflection is not enough when the frame is smaller than the margin: with n = 5, −12 goes
    // to 12, then −4, then 4.
    while (v < 0 || v >= n) {
        v = v < 0 ? -v : 2 * (n - 1) - v;
    }
    return v;
}

// Runs fn(y) for y0 <= y < y1, rows banded over the cores.
template <typename Fn> void forRows(int y0, int y1, Fn fn)
{
    // Fewer than 128 rows run on the calling thread, since a second band needs 64 more. With
    // several bands fn is called from several threads at once, so no row may read what another row
    // of the same call writes.
    const int rows = y1 - y0;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::min(cores, std::max(1, rows / 64));
    if (bands <= 1) {
        for (int y = y0; y < y1; ++y) {
            fn(y);
        }
        return;
    }
    std::vector<std::thread> threads;
    for (int b = 0; b < bands; ++b) {
        // Computing both ends from the same formula leaves no gap or overlap: 200 rows in 3 bands
        // give 0–66, 66–133 and 133–200, upper ends excluded.
        const int from = y0 + rows * b / bands;
        const int to = y0 + rows * (b + 1) / bands;
        threads.emplace_back([from, to, &fn] {
            for (int y = from; y < to; ++y) {
                fn(y);
            }
        });
    }
    // The threads hold fn by reference, so they must end before this function returns. The join
    // also makes each call a barrier: a following forRows sees all rows finished.
    for (std::thread& t : threads) {
        t.join();
    }
}

// The pattern range matters because debayerSiteColour() masks the code and would silently accept
// any other value. The error is written only on refusal and only if the caller passed one.
bool validInput(const KR_CinemaDNGDebayeringImage* input, KPError* error)
{
    const bool ok = input && input->bufferType == 0 && input->bitsPerChannel == 32 && input->numChannels == 1 &&
                    input->width > 0 && input->height > 0 && input->imageBuffer && input->bayerPattern >= 0 &&
                    input->bayerPattern <= 3;
    if (!ok && error) {
        *error = KPError(
            KR_CinemaDNGDebayeringErrorDomain, -1,
            {{KPLocalizedDescriptionKey, QStringLiteral("This patch needs a monochrome 32 bit float buffer as input.")}});
    }
    return ok;
}

// The frame with a mirrored margin on every side.
std::vector<float> padded(const KR_CinemaDNGDebayeringImage* input, debayerPlaneInfo& info)
{
    const int w = input->width;
    const int h = input->height;
    // The margin is an even number of samples, so frame site (0, 0) lands on (12, 12) with
    // unchanged parity and the frame's pattern code holds for the padded plane too.
    info = {w + 2 * kMargin, h + 2 * kMargin, 1, input->bayerPattern};
    const float* src = static_cast<const float*>(input->imageBuffer);
    std::vector<float> out(size_t(info.width) * size_t(info.height));
    for (int y = 0; y < info.height; ++y) {
        const float* row = src + size_t(mirrored(y - kMargin, h)) * size_t(w);
        float* dst = out.data() + size_t(y) * size_t(info.width);
        for (int x = 0; x < info.width; ++x) {
            dst[x] = row[mirrored(x - kMargin, w)];
        }
    }
    return out;
}

// The inner part of a padded RGBA plane as a result record; null when memory runs out.
KR_CinemaDNGDebayeringImage* resultFrom(const float* rgba, const debayerPlaneInfo& info, int w, int h)
{
    auto* buffer = static_cast<float*>(std::malloc(size_t(w) * size_t(h) * 4 * sizeof(float)));
    auto* record = static_cast<KR_CinemaDNGDebayeringImage*>(std::calloc(1, sizeof(KR_CinemaDNGDebayeringImage)));
    // Either allocation may have failed alone; free() accepts null, so both can be released
    // without asking which one it was.
    if (!buffer || !record) {
        std::free(buffer);
        std::free(record);
        return nullptr;
    }
    for (int y = 0; y < h; ++y) {
        // Copies a row without its margin: output row 0 starts at padded pixel (12, 12). Width and
        // height must be those of the unpadded frame.
        std::memcpy(buffer + size_t(y) * size_t(w) * 4,
                    rgba + ((size_t(y + kMargin) * size_t(info.width)) + size_t(kMargin)) * 4, size_t(w) * 4 * sizeof(float));
    }
    record->width = w;
    record->height = h;
    record->numChannels = 4;
    record->bitsPerChannel = 32;
    record->bayerPattern = info.bayerPattern;
    record->bufferType = 0;
    record->imageBuffer = buffer;
    // Record and pixel buffer are two separate malloc-family blocks, now owned by the caller, who
    // has to release both with free().
    return record;
}

// Variance of the nine entries whose even ones are given.
float varianceOfNine(const float even[5])
{
    float e[9];
    for (int i = 0; i < 5; ++i) {
        e[2 * i] = even[i];
    }
    // Only every second site along a line has the wanted colour, so the odd entries are the means
    // of their neighbours. Given 0, 0, 1, 0, 0, the nine are 0, 0, 0, 0.5, 1, 0.5, 0, 0, 0, with
    // mean 0.222 and variance about 0.117.
    for (int i = 1; i < 9; i += 2) {
        e[i] = (e[i - 1] + e[i + 1]) / 2;
    }
    const float ninth = 0.11111111f;
    float sum = 0;
    for (float v : e) {
        sum += v;
    }
    const float mean = sum * ninth;
    float sq = 0;
    for (float v : e) {
        sq += (v - mean) * (v - mean);
    }
    return ninth * sq;
}

} // namespace

// Returns 0 for red, 1 for green and 2 for blue, which are also the channel indices of the RGB
// planes; for a red or blue site, 2 − colour is therefore the opposite one. With pattern 0, site
// (1, 0) gives kCell[0][1] = 0, red.
int debayerSiteColour(int32_t bayerPattern, int x, int y)
{
    return kCell[bayerPattern & 3][(x & 1) + 2 * (y & 1)];
}

// Two adjacent columns cover the whole cell row, so a row without red is a blue row.
bool debayerIsRedRow(int32_t bayerPattern, int y)
{
    return debayerSiteColour(bayerPattern, 0, y) == 0 || debayerSiteColour(bayerPattern, 1, y) == 0;
}

// Takes the largest and smallest away from the sum: 0.2, 0.5, 0.3 gives 1.0 − 0.5 − 0.2 = 0.3.
// Rounding can leave the result slightly off the input it stands for.
float medianOf3(float a, float b, float c)
{
    return a + b + c - std::max(a, std::max(b, c)) - std::min(a, std::min(b, c));
}

// A NaN fails both comparisons and is passed through unchanged.
float clamp(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Mean of the left and right greens, corrected by a quarter of the centre colour's second
// difference. Greens 0.4 and 0.6, centre 0.5 and 0.4 two steps to each side give 0.5 + (1.0 − 0.8)
// / 4 = 0.55. Only the lower end is limited here.
float horizPrelimGreenEstimateForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& i, int x, int y)
{
    return std::max(0.0f, (at(in, i, x - 1, y) + at(in, i, x + 1, y)) / 2 +
                              (2 * at(in, i, x, y) - at(in, i, x - 2, y) - at(in, i, x + 2, y)) / 4);
}

float vertPrelimGreenEstimateForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& i, int x, int y)
{
    return std::max(0.0f, (at(in, i, x, y - 1) + at(in, i, x, y + 1)) / 2 +
                              (2 * at(in, i, x, y) - at(in, i, x, y - 2) - at(in, i, x, y + 2)) / 4);
}

// Sums 20 absolute differences: in each of five rows, four neighbours against the sample in column
// x. The odd steps compare different filter colours, so the sum is not zero on a flat but coloured
// area; its use is in comparison with the vertical sum, built the same way.
float horizontalGradientLevelForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& i, int x, int y)
{
    float d = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        const float c = at(in, i, x, y + dy);
        for (int dx : {-2, -1, 1, 2}) {
            d += std::fabs(at(in, i, x + dx, y + dy) - c);
        }
    }
    return d;
}

float verticalGradientLevelForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& i, int x, int y)
{
    float d = 0;
    for (int dx = -2; dx <= 2; ++dx) {
        const float c = at(in, i, x + dx, y);
        for (int dy : {-2, -1, 1, 2}) {
            d += std::fabs(at(in, i, x + dx, y + dy) - c);
        }
    }
    return d;
}

// Stores three green candidates per red or blue site: channel 0 horizontal, 1 vertical, 2 their
// mean. Green sites are skipped and keep what the caller put there.
void debayerVCD_preparationACPIMod(const float* in, const debayerPlaneInfo& ii, float* prelim, const debayerPlaneInfo& pi)
{
    forRows(4, ii.height - 4, [&](int y) {
        for (int x = 4; x < ii.width - 4; ++x) {
            if (debayerSiteColour(ii.bayerPattern, x, y) == 1) {
                continue;
            }
            // The median holds the estimate between the two neighbouring greens, so the correction
            // term cannot overshoot at an edge: neighbours 0.4 and 0.6 with an estimate of 0.75
            // give 0.6.
            const float h = medianOf3(at(in, ii, x - 1, y), horizPrelimGreenEstimateForRedOrBlueCenterPixel(in, ii, x, y),
                                      at(in, ii, x + 1, y));
            const float v = medianOf3(at(in, ii, x, y - 1), vertPrelimGreenEstimateForRedOrBlueCenterPixel(in, ii, x, y),
                                      at(in, ii, x, y + 1));
            ref(prelim, pi, x, y, 0) = h;
            ref(prelim, pi, x, y, 1) = v;
            ref(prelim, pi, x, y, 2) = (h + v) / 2;
        }
    });
}

// Settles the green of each site and copies the measured sample into its own channel, where
// debayerVCD_InterpolateRedBlue() expects it. A clear direction (gradient ratio above factor)
// decides at once; otherwise the candidate whose colour differences vary least wins. Needs prelim
// filled beforehand.
void debayerVCD_InterpolateGreen(const float* in, const debayerPlaneInfo& ii, const float* prelim,
                                 const debayerPlaneInfo& pi, float* out, const debayerPlaneInfo& oi, float factor)
{
    auto row = [&](int y) {
        for (int x = 6; x <= ii.width - 6 && x < ii.width; ++x) {
            ref(out, oi, x, y, 3) = 1.0f;
            const int colour = debayerSiteColour(ii.bayerPattern, x, y);
            const float c = at(in, ii, x, y);
            if (colour == 1) {
                ref(out, oi, x, y, 1) = c;
                continue;
            }
            ref(out, oi, x, y, colour) = c;
            double dh = horizontalGradientLevelForRedOrBlueCenterPixel(in, ii, x, y);
            double dv = verticalGradientLevelForRedOrBlueCenterPixel(in, ii, x, y);
            // The floor avoids a division by zero on flat areas: two zero gradients give a ratio
            // of 1, meaning no preferred direction.
            dh = dh < 1e-9 ? 1e-9 : dh;
            dv = dv < 1e-9 ? 1e-9 : dv;
            const float ratio = float(std::max(dv / dh, dh / dv));
            const float ph = at(prelim, pi, x, y, 0);
            const float pv = at(prelim, pi, x, y, 1);
            const float pd = at(prelim, pi, x, y, 2);
            if (ratio > factor) {
                // The smaller gradient marks the direction along the edge, and interpolating along
                // it avoids mixing both sides.
                ref(out, oi, x, y, 1) = clamp(dv < dh ? pv : ph);
                continue;
            }
            // Colour differences: final greens before the centre, preliminary ones from it on.
            auto entries = [&](int sx, int sy, int p, float e[5]) {
                // Steps of two (−4, −2, 0, 2, 4) stay on sites of the centre's colour. The first
                // two read greens already written to out, so columns must run left to right and,
                // for the vertical line, rows top to bottom.
                for (int k = 0; k < 5; ++k) {
                    const int px = x + sx * (2 * k - 4);
                    const int py = y + sy * (2 * k - 4);
                    const float g = k < 2 ? at(out, oi, px, py, 1) : at(prelim, pi, px, py, p);
                    e[k] = at(in, ii, px, py) - g;
                }
            };
            float eh[5], ev[5], edh[5], edv[5];
            entries(1, 0, 0, eh);
            entries(0, 1, 1, ev);
            entries(1, 0, 2, edh);
            entries(0, 1, 2, edv);
            const float vh = varianceOfNine(eh);
            const float vv = varianceOfNine(ev);
            // The mean candidate has no line of its own, so its score averages the variances along
            // the row and the column.
            const float vd = 0.5f * (varianceOfNine(edh) + varianceOfNine(edv));
            const float m = std::min(std::min(vh, vv), vd);
            // On equal variances horizontal goes before vertical and vertical before the mean.
            // This branch limits the result only from below, whereas the directional one also cuts
            // it at 1.
            const float g = m == vh ? ph : (m == vv ? pv : pd);
            ref(out, oi, x, y, 1) = g < 0 ? 0.0f : g;
        }
    };
    // Every site takes the directional estimate when no ratio can stay at or below the factor,
    // and rows are then independent; the variance path reads greens of earlier rows.
    if (factor < 1.0f) {
        forRows(6, ii.height - 6, row);
    } else {
        for (int y = 6; y < ii.height - 6; ++y) {
            row(y);
        }
    }
}

// Interpolates the differences to green rather than the colours themselves, then adds the local
// green back. With green 0.5 and differences 0.1 and 0.2 the missing colour is 0.65. The result is
// not limited to 0 … 1.
void debayerVCD_InterpolateRedBlue(float* out, const debayerPlaneInfo& oi)
{
    // Reads only CFA copies and final greens (channel 1 and the site's own channel), so the
    // in-place order does not matter.
    auto diff = [&](int x, int y, int c) { return at(out, oi, x, y, c) - at(out, oi, x, y, 1); };
    forRows(4, oi.height - 4, [&](int y) {
        const bool redRow = debayerIsRedRow(oi.bayerPattern, y);
        for (int x = 4; x < oi.width - 4; ++x) {
            const int colour = debayerSiteColour(oi.bayerPattern, x, y);
            const float g = at(out, oi, x, y, 1);
            if (colour == 1) {
                // In a red row a green site has red to its left and right and blue above and
                // below; in a blue row it is the other way round. Both missing colours come from
                // two neighbours each.
                const float horizontal = redRow ? 0 : 2;
                const int hc = int(horizontal);
                const int vc = 2 - hc;
                ref(out, oi, x, y, hc) = g + (diff(x - 1, y, hc) + diff(x + 1, y, hc)) / 2;
                ref(out, oi, x, y, vc) = g + (diff(x, y - 1, vc) + diff(x, y + 1, vc)) / 2;
            } else {
                // The opposite colour of a red or blue site lies only on its four diagonal
                // neighbours.
                const int other = 2 - colour;
                ref(out, oi, x, y, other) = g + 0.25f * (diff(x - 1, y - 1, other) + diff(x + 1, y - 1, other) +
                                                         diff(x - 1, y + 1, other) + diff(x + 1, y + 1, other));
            }
        }
    });
}

// Writes the plain mean of the four adjacent greens into all three candidate channels, in the
// layout debayerVCD_InterpolateGreen() reads; whichever candidate that picks, the preliminary
// value is then the same.
void debayerVCD_preparationBI(const float* in, float* prelim, const debayerPlaneInfo& ii, const debayerPlaneInfo& pi)
{
    for (int y = 4; y < ii.height - 4; ++y) {
        for (int x = 4; x < ii.width - 4; ++x) {
            if (debayerSiteColour(ii.bayerPattern, x, y) == 1) {
                continue;
            }
            const float v =
                (((at(in, ii, x, y - 1) + at(in, ii, x, y + 1)) + at(in, ii, x - 1, y)) + at(in, ii, x + 1, y)) / 4;
            float* p = prelim + (size_t(y) * size_t(pi.width) + size_t(x)) * size_t(pi.stride);
            p[0] = p[1] = p[2] = v;
        }
    }
}

// Re-estimates the interpolated channels of an RGBA-like plane in three passes: green at red and
// blue sites, both colours at green sites, then the opposite colour at red and blue sites.
// Measured channels are not written, so a separate destination must already hold them. If both
// pointers name one buffer, later passes and sites read values refined before them.
void debayerVCD_Refinement(const float* source, float* destination, const debayerPlaneInfo& info)
{
    constexpr int nx[4] = {-1, 1, 0, 0};
    constexpr int ny[4] = {0, 0, -1, 1};
    // The weighted mean of G − K over the four neighbours, weighted by the gradients of C (two
    // steps away) and of X (across the centre).
    auto weightedMean = [&](int x, int y, int C, int X, int K) {
        const double gh = std::fabs(at(source, info, x + 1, y, X) - at(source, info, x - 1, y, X));
        const double gv = std::fabs(at(source, info, x, y - 1, X) - at(source, info, x, y + 1, X));
        const float centre = at(source, info, x, y, C);
        double sum = 0, weights = 0;
        for (int n = 0; n < 4; ++n) {
            const double d = double(at(source, info, x + nx[n], y + ny[n], 1) - at(source, info, x + nx[n], y + ny[n], K));
            const double w = std::fabs(at(source, info, x + 2 * nx[n], y + 2 * ny[n], C) - centre) + (n < 2 ? gh : gv);
            // A neighbour across a strong change counts less, and the 1 keeps the divisor from
            // reaching zero. Three neighbours with difference 0.1 and w = 0 and one with 0.5 and w
            // = 1 give 0.55 / 3.5 ≈ 0.157 instead of the plain mean 0.2.
            sum += d / (1 + w);
            weights += 1 / (1 + w);
        }
        return sum / weights;
    };
    auto pass = [&](auto fn) {
        for (int y = 2; y < info.height - 4; ++y) {
            for (int x = 2; x < info.width - 2; ++x) {
                fn(x, y, debayerSiteColour(info.bayerPattern, x, y));
            }
        }
    };
    pass([&](int x, int y, int colour) {
        if (colour != 1) {
            // The mean is of green minus this colour, so it is added to get green; the other two
            // passes subtract it from green to get a colour.
            ref(destination, info, x, y, 1) =
                float(double(at(source, info, x, y, colour)) + weightedMean(x, y, colour, 1, colour));
        }
    });
    pass([&](int x, int y, int colour) {
        if (colour == 1) {
            const double g = at(source, info, x, y, 1);
            const float b = float(g - weightedMean(x, y, 1, 2, 2));
            const float r = float(g - weightedMean(x, y, 1, 0, 0));
            ref(destination, info, x, y, 2) = b;
            ref(destination, info, x, y, 0) = r;
        }
    });
    pass([&](int x, int y, int colour) {
        if (colour != 1) {
            const int other = 2 - colour;
            ref(destination, info, x, y, other) =
                float(double(at(source, info, x, y, 1)) - weightedMean(x, y, colour, 1, other));
        }
    });
}

// Mean of the four adjacent greens plus an eighth of the centre channel's difference from its four
// neighbours two steps away. Greens of 0.5, centre 0.6 and outer samples of 0.5 give 0.5 + 0.4 / 8
// = 0.55. Greens are read from channel 0, while channelOffset applies only to the centre colour;
// negative results become 0.
float diagPrelimGreenEstimateForRedOrBlueCenterPixel(int x, int y, const float* plane, const debayerPlaneInfo& i,
                                                     int channelOffset)
{
    const float a =
        (((at(plane, i, x, y - 1) + at(plane, i, x, y + 1)) + at(plane, i, x - 1, y)) + at(plane, i, x + 1, y)) / 4;
    const int c = channelOffset;
    const float b =
        (4 * at(plane, i, x, y, c) -
         (((at(plane, i, x, y + 2, c) + at(plane, i, x, y - 2, c)) + at(plane, i, x - 2, y, c)) + at(plane, i, x + 2, y, c))) /
        8;
    const float g = a + b;
    return g < 0 ? 0.0f : g;
}

float diagPrelimGreenEstimateForRedCenterPixel(int x, int y, const float* plane, const debayerPlaneInfo& info)
{
    return diagPrelimGreenEstimateForRedOrBlueCenterPixel(x, y, plane, info, 0);
}

float diagPrelimGreenEstimateForBlueCenterPixel(int x, int y, const float* plane, const debayerPlaneInfo& info)
{
    return diagPrelimGreenEstimateForRedOrBlueCenterPixel(x, y, plane, info, 0);
}

KR_CinemaDNGDebayeringImage* KR_CinemaDNGDebayeringVCD::debayerInputImage(const KR_CinemaDNGDebayeringImage* input,
                                                                          KPError* error)
{
    if (!validInput(input, error)) {
        return nullptr;
    }
    debayerPlaneInfo ii;
    const std::vector<float> in = padded(input, ii);
    const debayerPlaneInfo pi{ii.width, ii.height, 3, ii.bayerPattern};
    const debayerPlaneInfo oi{ii.width, ii.height, 4, ii.bayerPattern};
    // The zero fill gives defined values where the later steps read sites that the earlier ones
    // skip, such as candidates near the padded edge.
    std::vector<float> prelim(size_t(ii.width) * size_t(ii.height) * 3, 0.0f);
    std::vector<float> out(size_t(ii.width) * size_t(ii.height) * 4, 0.0f);
    debayerVCD_preparationACPIMod(in.data(), ii, prelim.data(), pi);
    debayerVCD_InterpolateGreen(in.data(), ii, prelim.data(), pi, out.data(), oi, fFactor);
    debayerVCD_InterpolateRedBlue(out.data(), oi);
    return resultFrom(out.data(), oi, input->width, input->height);
}

// Fills planeA with horizontal and planeB with vertical greens, then completes red and blue in
// each from its own greens. Both planes have three channels and the size of ii.
void debayerAHD_InterpolateRGB(const float* in, const debayerPlaneInfo& ii, float* planeA, float* planeB)
{
    const debayerPlaneInfo pi{ii.width, ii.height, 3, ii.bayerPattern};
    forRows(2, ii.height - 2, [&](int y) {
        for (int x = 2; x <= ii.width - 2 && x < ii.width; ++x) {
            const int colour = debayerSiteColour(ii.bayerPattern, x, y);
            const float c = at(in, ii, x, y);
            ref(planeA, pi, x, y, colour) = c;
            ref(planeB, pi, x, y, colour) = c;
            if (colour != 1) {
                ref(planeA, pi, x, y, 1) =
                    clamp(medianOf3(at(in, ii, x - 1, y), horizPrelimGreenEstimateForRedOrBlueCenterPixel(in, ii, x, y),
                                    at(in, ii, x + 1, y)));
                ref(planeB, pi, x, y, 1) =
                    clamp(medianOf3(at(in, ii, x, y - 1), vertPrelimGreenEstimateForRedOrBlueCenterPixel(in, ii, x, y),
                                    at(in, ii, x, y + 1)));
            }
        }
    });
    // Starts only after the first forRows has finished, because the colours need greens from the
    // rows above and below. This pass writes only channels 0 and 2, so its rows do not disturb
    // each other.
    for (float* plane : {planeA, planeB}) {
        forRows(2, ii.height - 2, [&](int y) {
            const bool redRow = debayerIsRedRow(ii.bayerPattern, y);
            auto G = [&](int x, int yy) { return at(plane, pi, x, yy, 1); };
            auto I = [&](int x, int yy) { return at(in, ii, x, yy); };
            for (int x = 2; x <= ii.width - 2 && x < ii.width; ++x) {
                const int colour = debayerSiteColour(ii.bayerPattern, x, y);
                if (colour == 1) {
                    // The site's green plus the mean colour difference of two neighbours, written
                    // out: colours 0.6 and 0.7, neighbouring greens 0.5 and own green 0.5 give
                    // 0.65 + 0 = 0.65.
                    const float fromRow =
                        clamp(0.5f * (I(x - 1, y) + I(x + 1, y)) + 0.5f * (2 * I(x, y) - G(x - 1, y) - G(x + 1, y)));
                    const float fromColumn =
                        clamp(0.5f * (I(x, y - 1) + I(x, y + 1)) + 0.5f * (2 * I(x, y) - G(x, y - 1) - G(x, y + 1)));
                    ref(plane, pi, x, y, 0) = redRow ? fromRow : fromColumn;
                    ref(plane, pi, x, y, 2) = redRow ? fromColumn : fromRow;
                } else {
                    ref(plane, pi, x, y, 2 - colour) =
                        clamp(0.25f * (I(x - 1, y - 1) + I(x + 1, y - 1) + I(x - 1, y + 1) + I(x + 1, y + 1)) +
                              0.25f * (4 * G(x, y) - G(x - 1, y - 1) - G(x + 1, y - 1) - G(x - 1, y + 1) - G(x + 1, y + 1)));
                }
            }
        });
    }
}

// Applies the nine numbers of m, row by row, and converts to Lab. The returned buffer comes from
// calloc and must be released with free(); it is null when memory runs out, and its untouched
// border stays zero.
float* debayerAHD_RGBtoLAB(const float* rgb, const debayerPlaneInfo& ii, const float* m)
{
    auto* lab = static_cast<float*>(std::calloc(size_t(ii.width) * size_t(ii.height) * 3, sizeof(float)));
    if (!lab) {
        return nullptr;
    }
    const double third = double(1.0f / 3.0f);
    auto exact = [third](double t) {
        // The two branches meet at about 0.2069, so there is no jump at the threshold. Zero and
        // negative input takes the straight line, which keeps pow() away from negative bases.
        return t > 0.008856451679035631 ? std::pow(t, third) : (t * 903.2962962962963 + 16) / 116;
    };
    // The power dominates the frame's time: within [0, 2] it is read from a table, interpolated
    // linearly (at most about 1e-7 away, below the float the result is stored in).
    constexpr int steps = 1 << 17;
    constexpr double range = 2.0;
    // Built once, on the first call and before the row threads start, then only read; it depends
    // on none of the arguments.
    static const std::vector<double> table = [&exact] {
        std::vector<double> t(steps + 2);
        for (int i = 0; i < steps + 2; ++i) {
            t[size_t(i)] = exact(range * i / steps);
        }
        return t;
    }();
    auto f = [&exact](float t) {
        const double v = double(t);
        // Written as a negation so that NaN also goes to exact(); converting it or an out-of-range
        // value to an index would be undefined.
        if (!(v >= 0.0 && v < range)) {
            return exact(v);
        }
        const double at = v * (steps / range);
        // For v = 0.5 the position is 0.5 × 65536 = 32768 with no fraction. As v stays below 2, i
        // is at most 131071 and i + 1 is still inside the table.
        const int i = int(at);
        const double frac = at - i;
        return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * frac;
    };
    forRows(2, ii.height - 2, [&](int y) {
        for (int x = 2; x <= ii.width - 2 && x < ii.width; ++x) {
            const float* p = rgb + (size_t(y) * size_t(ii.width) + size_t(x)) * 3;
            const float X = (m[0] * p[0] + m[1] * p[1] + m[2] * p[2]) / 0.96422f;
            const float Y = (m[3] * p[0] + m[4] * p[1] + m[5] * p[2]) / 1.0f;
            const float Z = (m[6] * p[0] + m[7] * p[1] + m[8] * p[2]) / 0.82521f;
            const double fx = f(X), fy = f(Y), fz = f(Z);
            float* o = lab + (size_t(y) * size_t(ii.width) + size_t(x)) * 3;
            // When X, Y and Z are all 1 after the division, the three f values are 1 and the
            // result is L = 100, a = b = 0.
            o[0] = float(116 * fy - 16);
            o[1] = float(500 * (fx - fy));
            o[2] = float(200 * (fy - fz));
        }
    });
    return lab;
}

// Counts for each pixel how many of its four neighbours look similar in each candidate, sums the
// counts over 3 × 3 pixels and copies the pixel from the candidate with the larger sum. The result
// is an RGBA plane from calloc that the caller frees, or null when memory runs out.
float* debayerAHD_ComputeHomogeneityMapsAndFinalize(const float* labA, const float* labB, const float* planeA,
                                                    const float* planeB, const debayerPlaneInfo& ii)
{
    const debayerPlaneInfo hi{ii.width, ii.height, 1, ii.bayerPattern};
    std::vector<float> ha(size_t(ii.width) * size_t(ii.height), 0.0f);
    std::vector<float> hb(ha.size(), 0.0f);
    auto* result = static_cast<float*>(std::calloc(size_t(ii.width) * size_t(ii.height) * 4, sizeof(float)));
    if (!result) {
        return nullptr;
    }
    // Every neighbour of the region (2 ≤ x ≤ width − 2, 2 ≤ y < height − 2) lies inside the
    // planes, so they are read directly.
    const ptrdiff_t W = ii.width;
    const ptrdiff_t offsets[4] = {-1, 1, -W, W};
    forRows(2, ii.height - 2, [&](int y) {
        for (int x = 2; x <= ii.width - 2 && x < ii.width; ++x) {
            const ptrdiff_t centre = ptrdiff_t(y) * W + x;
            const float* ca = labA + centre * 3;
            const float* cb = labB + centre * 3;
            float dLA[4], dLB[4], dCA[4], dCB[4];
            for (int n = 0; n < 4; ++n) {
                const float* na = ca + offsets[n] * 3;
                const float* nb = cb + offsets[n] * 3;
                dLA[n] = std::fabs(na[0] - ca[0]);
                dLB[n] = std::fabs(nb[0] - cb[0]);
                const float aa = na[1] - ca[1], ab = na[2] - ca[2];
                const float ba = nb[1] - cb[1], bb = nb[2] - cb[2];
                // Chroma distances stay squared, as they are only compared with each other.
                dCA[n] = aa * aa + ab * ab;
                dCB[n] = ba * ba + bb * bb;
            }
            // Each candidate is measured along its own direction, left and right for A, above and
            // below for B, and the stricter limit serves both. Lightness differences 1, 2, 5, 6 in
            // A and 4, 3, 1, 3 in B give min(2, 3) = 2, so two neighbours pass in A and one in B,
            // if their chroma passes too.
            const float epsL = std::min(std::max(dLA[0], dLA[1]), std::max(dLB[2], dLB[3]));
            const float epsC = std::min(std::max(dCA[0], dCA[1]), std::max(dCB[2], dCB[3]));
            int a = 0, b = 0;
            for (int n = 0; n < 4; ++n) {
                a += (dLA[n] <= epsL && dCA[n] <= epsC) ? 1 : 0;
                b += (dLB[n] <= epsL && dCB[n] <= epsC) ? 1 : 0;
            }
            ha[size_t(centre)] = float(a);
            hb[size_t(centre)] = float(b);
        }
    });
    const debayerPlaneInfo ri{ii.width, ii.height, 4, ii.bayerPattern};
    // A second run over the rows, because the 3 × 3 sums need the counts of the rows above and
    // below to be complete.
    forRows(2, ii.height - 2, [&](int y) {
        for (int x = 2; x <= ii.width - 2 && x < ii.width; ++x) {
            float sa = 0, sb = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    sa += at(ha.data(), hi, x + i, y + j);
                    sb += at(hb.data(), hi, x + i, y + j);
                }
            }
            // Each sum lies between 0 and 36; a tie goes to planeB, the vertical candidate.
            const float* src = (sa > sb ? planeA : planeB) + (size_t(y) * size_t(ii.width) + size_t(x)) * 3;
            float* o = &ref(result, ri, x, y);
            o[0] = src[0];
            o[1] = src[1];
            o[2] = src[2];
            o[3] = 1.0f;
        }
    });
    return result;
}

KR_CinemaDNGDebayeringAHD::KR_CinemaDNGDebayeringAHD() : fMatrix{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f} {}

// Returns a copy taken under the lock, so the caller's list is not affected by a later
// setCamToXYZMtx().
QVariantList KR_CinemaDNGDebayeringAHD::camToXYZMtx() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fMatrix;
}

void KR_CinemaDNGDebayeringAHD::setCamToXYZMtx(const QVariantList& matrix)
{
    std::lock_guard<std::mutex> lock(fMutex);
    fMatrix = matrix;
}

// The matrix only steers the choice between the two candidates; the pixels returned are the
// interpolated camera values, not converted ones.
KR_CinemaDNGDebayeringImage* KR_CinemaDNGDebayeringAHD::debayerInputImage(const KR_CinemaDNGDebayeringImage* input,
                                                                          KPError* error)
{
    if (!validInput(input, error)) {
        return nullptr;
    }
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // One copy is taken for the whole frame, so a matrix set from another thread meanwhile cannot
    // give the two candidates different conversions.
    const QVariantList matrix = camToXYZMtx();
    // A short list replaces only the leading numbers and leaves the rest as identity, while
    // entries past the ninth are ignored. An entry that cannot be converted becomes 0.
    for (int i = 0; i < 9 && i < matrix.size(); ++i) {
        m[i] = matrix[i].toFloat();
    }
    debayerPlaneInfo ii;
    const std::vector<float> in = padded(input, ii);
    std::vector<float> planeA(size_t(ii.width) * size_t(ii.height) * 3, 0.0f);
    std::vector<float> planeB(planeA.size(), 0.0f);
    debayerAHD_InterpolateRGB(in.data(), ii, planeA.data(), planeB.data());
    float* labA = debayerAHD_RGBtoLAB(planeA.data(), ii, m);
    float* labB = debayerAHD_RGBtoLAB(planeB.data(), ii, m);
    float* rgba =
        labA && labB ? debayerAHD_ComputeHomogeneityMapsAndFinalize(labA, labB, planeA.data(), planeB.data(), ii) : nullptr;
    // Either Lab buffer may be null here, which free() accepts, so the failure path and the normal
    // one share this release.
    std::free(labA);
    std::free(labB);
    if (!rgba) {
        return nullptr;
    }
    const debayerPlaneInfo ri{ii.width, ii.height, 4, ii.bayerPattern};
    KR_CinemaDNGDebayeringImage* result = resultFrom(rgba, ri, input->width, input->height);
    // resultFrom() has copied the inner pixels, so the padded plane is released whether or not the
    // copy succeeded.
    std::free(rgba);
    return result;
}
