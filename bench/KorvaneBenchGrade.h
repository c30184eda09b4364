/*
 * Grades float RGBA pixels on the CPU and splits a frame's rows among threads. The loop takes each
 * pixel through slope, offset and power, then saturation, the optional controls and the cube
 * lookup, and copies alpha unchanged. The band runner knows nothing of pixels: its callback turns
 * a first row and a row count into the pointers and pixel count the loop needs.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

// The hand-written baseline of the grade benchmarks: ASC CDL with saturation, optionally colour
// controls, then a trilinear 3D LUT (blue fastest), over float RGBA pixels.
struct KorvaneBenchGrade
{
    // Slope, offset and power each point to three floats, in the order red, green, blue. The
    // pointers are borrowed and must stay valid while the loop runs.
    const float* slope;
    const float* offset;
    const float* power;
    float cdlSaturation;
    bool controls;
    float controlsSaturation;
    float controlsBrightness;
    float controlsContrast;
    // Holds cubeSize³ entries of four floats, the fourth unused. cubeSize must be at least 2,
    // since the lookup reads two neighbours along each axis.
    const float* cube;
    int cubeSize;
};

inline float korvaneBenchClamp(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

inline void korvaneBenchGradeLoop(const float* src, float* dst, size_t pixels, const KorvaneBenchGrade& grade)
{
    const int n = grade.cubeSize;
    const float scale = float(n - 1);
    for (size_t i = 0; i < pixels; ++i) {
        const float* s = src + 4 * i;
        float* d = dst + 4 * i;
        float rgb[3];
        // Clamping before the power keeps the base from being negative, for which a fractional
        // exponent would give NaN.
        for (int k = 0; k < 3; ++k)
            rgb[k] = std::pow(korvaneBenchClamp(s[k] * grade.slope[k] + grade.offset[k]), grade.power[k]);
        // The Rec. 709 weights sum to 1, so greys keep their value at any saturation.
        float luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
        for (int k = 0; k < 3; ++k)
            rgb[k] = korvaneBenchClamp(luma + grade.cdlSaturation * (rgb[k] - luma));
        if (grade.controls) {
            // Luma is taken anew because the saturation and clamp above may have changed it.
            // Contrast pivots on 0.5: at contrast 2 and brightness 0, 0.6 becomes 0.7.
            luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
            for (int k = 0; k < 3; ++k)
                rgb[k] = ((luma + grade.controlsSaturation * (rgb[k] - luma)) + grade.controlsBrightness - 0.5f) *
                             grade.controlsContrast +
                         0.5f;
        }
        const float fr = korvaneBenchClamp(rgb[0]) * scale, fg = korvaneBenchClamp(rgb[1]) * scale,
                    fb = korvaneBenchClamp(rgb[2]) * scale;
        // Stopping at n - 2 keeps the upper neighbour inside the cube. With n = 33, an input of
        // 1.0 gives fr = 32, ir = 31 and dr = 1, which picks the last entry in full.
        const int ir = std::min(int(fr), n - 2), ig = std::min(int(fg), n - 2), ib = std::min(int(fb), n - 2);
        const float dr = fr - float(ir), dg = fg - float(ig), db = fb - float(ib);
        const float* c000 = grade.cube + 4 * ((ir * n + ig) * n + ib);
        const float* c010 = c000 + 4 * n;
        const float* c100 = c000 + 4 * n * n;
        const float* c110 = c100 + 4 * n;
        for (int k = 0; k < 3; ++k) {
            const float x00 = c000[k] + (c000[k + 4] - c000[k]) * db;
            const float x01 = c010[k] + (c010[k + 4] - c010[k]) * db;
            const float x10 = c100[k] + (c100[k + 4] - c100[k]) * db;
            const float x11 = c110[k] + (c110[k + 4] - c110[k]) * db;
            const float y0 = x00 + (x01 - x00) * dg, y1 = x10 + (x11 - x10) * dg;
            d[k] = y0 + (y1 - y0) * dr;
        }
        d[3] = s[3];
    }
}

// Runs work(firstRow, rows) over bands of rows of a frame on the given number of threads.
template <typename Work> void korvaneBenchBands(int height, int band, int threads, Work work)
{
    std::atomic<int> next{0};
    // Rounds up so that a short last band is kept: 1080 rows in bands of 100 make 11 bands, the
    // last of 80 rows.
    const int bands = (height + band - 1) / band;
    auto drain = [&] {
        // The atomic counter gives each band to exactly one thread, and faster threads take more.
        // All threads share one work object, so it must bear concurrent calls.
        for (int b = next.fetch_add(1); b < bands; b = next.fetch_add(1))
            work(b * band, std::min(band, height - b * band));
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread drains bands too; with one thread none is spawned.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(drain);
    drain();
    for (auto& thread : pool)
        thread.join();
}
