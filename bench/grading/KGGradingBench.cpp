// 3D LUTs: reading a 33-point ".cube", writing one, and resampling 33 points to 32, each
// against a hand-written loop over the same data in the same run. Exits 1 when a goal is over.

#include "bench/KorvaneBenchGoal.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kBenchRuns = 7;

QByteArray benchLattice(int n)
{
    // Left uninitialised because the loops below write the four floats of each entry. For 33
    // points this is 35,937 entries of 16 bytes, 574,992 bytes.
    QByteArray data(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                // Blue runs fastest in memory. With n = 33, the point r = 1, g = 2, b = 3 is entry
                // (33 + 2) × 33 + 3 = 1158, at float 4632.
                float* p = e + 4 * ((r * n + g) * n + b);
                // The last index maps to exactly 1. The division needs n of at least 2.
                const float fr = float(r) / float(n - 1), fg = float(g) / float(n - 1), fb = float(b) / float(n - 1);
                // The weights in each channel add up to 1, so the values stay within 0 to 1, while
                // the curves and the mixing keep the table from being a plain identity.
                p[0] = std::sqrt(fr) * 0.9f + 0.1f * fb;
                p[1] = fg * fg * 0.8f + 0.2f * fr;
                p[2] = 0.7f * fb + 0.3f * fg;
                p[3] = 1.0f;
            }
    return data;
}

// The baseline reader: strtof over every entry line into a lattice buffer.
void benchStrtofLoop(const QByteArray& text, std::vector<float>& out)
{
    // The output is not checked for room: it has to hold four floats for each entry line in the
    // text.
    const char* p = text.constData();
    const char* end = p + text.size();
    size_t entry = 0;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        // A last line without a newline runs to the end of the text.
        if (!lineEnd)
            lineEnd = end;
        // The first character decides: a digit, a minus or a point begins an entry, while keyword
        // lines begin with a letter and are passed over.
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            char* q = const_cast<char*>(p);
            // Entries are stored in the order of the text, without moving them to the lattice's
            // blue-fastest order.
            float* e = out.data() + 4 * entry++;
            // Each call moves q past the number it read, and the next one skips the space in
            // between.
            e[0] = std::strtof(q, &q);
            e[1] = std::strtof(q, &q);
            e[2] = std::strtof(q, &q);
            e[3] = 1.0f;
        }
        p = lineEnd + 1;
    }
}

// The baseline writer: snprintf of the red-fastest entries.
QByteArray benchSnprintfLoop(const QByteArray& lattice, int n)
{
    const auto* e = reinterpret_cast<const float*>(lattice.constData());
    QByteArray out;
    // Values from 0 to 1 take 8 characters with six decimals, so a line is 3 × 8 + 2 spaces + 1
    // newline = 27 bytes. The 32 reserved per line keep the array from growing during the loop.
    out.reserve(qsizetype(n) * n * n * 32);
    char line[160];
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red is the inner loop here but the slowest index in memory, so neighbouring
                // lines read entries n × n apart, 1089 for 33 points.
                const float* p = e + 4 * ((r * n + g) * n + b);
                const int length =
                    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", double(p[0]), double(p[1]), double(p[2]));
                out.append(line, length);
            }
    return out;
}

// The baseline resampler: trilinear over flat arrays.
void benchTrilinearLoop(const float* in, int n, float* out, int m)
{
    // The step in source points per target point, 32/31 or about 1.032 from 33 to 32. Target 1
    // then falls at 1.032: between source points 1 and 2, with a weight of 0.032 on the second. m
    // must be at least 2.
    const float s = float(n - 1) / float(m - 1);
    for (int c = 0; c < m; ++c)
        for (int b = 0; b < m; ++b)
            for (int a = 0; a < m; ++a) {
                const float x = a * s, y = b * s, z = c * s;
                const int i0 = int(x), j0 = int(y), k0 = int(z);
                // At the far edge the lower point can already be the last one, n - 1. The clamp
                // makes the upper neighbour the same point instead of reading past the table.
                const int i1 = std::min(i0 + 1, n - 1), j1 = std::min(j0 + 1, n - 1), k1 = std::min(k0 + 1, n - 1);
                const float fa = x - float(i0), fb = y - float(j0), fc = z - float(k0);
                float* o = out + 4 * (a + m * b + m * m * c);
                for (int k = 0; k < 3; ++k) {
                    // Reads channel k of one corner; i is the fastest index, which in benchLattice
                    // is blue.
                    auto L = [&](int i, int j, int kk) { return in[4 * (i + n * j + n * n * kk) + k]; };
                    const float c00 = L(i0, j0, k0) * (1 - fa) + L(i1, j0, k0) * fa;
                    const float c10 = L(i0, j1, k0) * (1 - fa) + L(i1, j1, k0) * fa;
                    const float c01 = L(i0, j0, k1) * (1 - fa) + L(i1, j0, k1) * fa;
                    const float c11 = L(i0, j1, k1) * (1 - fa) + L(i1, j1, k1) * fa;
                    // The four edges blended along the fastest axis are joined along the second
                    // and then the third, so the eight corner weights add up to 1.
                    o[k] = (c00 * (1 - fb) + c10 * fb) * (1 - fc) + (c01 * (1 - fb) + c11 * fb) * fc;
                }
                o[3] = 1.0f;
            }
}

} // namespace

int main()
{
    const int n = 33;
    const QByteArray lattice = benchLattice(n);
    KGIridasCubeLUT source;
    if (!source.initWithLutData(lattice, n))
        return 2;
    bool ok = true;

    // Reading: the text our writer makes (35,937 entry lines).
    const QString text = source.lutString();
    // The conversion is done before the timing: the strtof loop reads bytes, while the LUT's
    // reader takes the string.
    const QByteArray utf8 = text.toUtf8();
    std::vector<float> buffer(size_t(n) * n * n * 4);
    const double strtofSeconds = korvaneBenchFastest(kBenchRuns, [&] { benchStrtofLoop(utf8, buffer); });
    const double readSeconds = korvaneBenchFastest(kBenchRuns, [&] {
        // A new LUT for each run, so the reader cannot profit from an earlier one. A failed read
        // aborts, as a quick failure would look like a good time.
        KGIridasCubeLUT lut;
        if (!lut.initWithLutString(text))
            std::abort();
    });
    std::printf("read 33-point .cube: %.2f ms, strtof loop %.2f ms\n", readSeconds * 1e3, strtofSeconds * 1e3);
    ok &= korvaneBenchGoal("read 33-point .cube / strtof loop", readSeconds / strtofSeconds, "<=", 1.5);

    // Writing.
    const double snprintfSeconds = korvaneBenchFastest(kBenchRuns, [&] {
        if (benchSnprintfLoop(lattice, n).isEmpty())
            std::abort();
    });
    const double writeSeconds = korvaneBenchFastest(kBenchRuns, [&] {
        if (source.lutString().isEmpty())
            std::abort();
    });
    std::printf("lutString 33-point .cube: %.2f ms, snprintf loop %.2f ms\n", writeSeconds * 1e3, snprintfSeconds * 1e3);
    ok &= korvaneBenchGoal("lutString 33-point .cube / snprintf loop", writeSeconds / snprintfSeconds, "<=", 1.5);

    // Resampling 33 → 32: the first call on a new LUT, then a later call on the same LUT.
    const int m = 32;
    std::vector<float> resampled(size_t(m) * m * m * 4);
    const auto* in = reinterpret_cast<const float*>(lattice.constData());
    const double handSeconds = korvaneBenchFastest(kBenchRuns, [&] { benchTrilinearLoop(in, n, resampled.data(), m); });
    // One LUT for each run, built before the timing, so every timed call below is the first
    // resampling of its LUT.
    std::vector<std::unique_ptr<KGIridasCubeLUT>> fresh;
    for (int i = 0; i < kBenchRuns; ++i) {
        fresh.push_back(std::make_unique<KGIridasCubeLUT>());
        fresh.back()->initWithLutData(lattice, n);
    }
    // Moves on by one LUT per run. The list has kBenchRuns entries, so the measured function must
    // not be called more often than that.
    int next = 0;
    const double firstSeconds = korvaneBenchFastest(kBenchRuns, [&] {
        if (fresh[size_t(next++)]->lutDataOfSize(m).isEmpty())
            std::abort();
    });
    const double laterSeconds = korvaneBenchFastest(kBenchRuns, [&] {
        // This LUT has already been resampled to 32 points in the loop above, so these are later
        // calls for the same size.
        if (fresh[0]->lutDataOfSize(m).isEmpty())
            std::abort();
    });
    std::printf("lutDataOfSize 32 from 33: first call %.3f ms, later call %.6f ms, trilinear loop %.3f ms\n",
                firstSeconds * 1e3, laterSeconds * 1e3, handSeconds * 1e3);
    ok &= korvaneBenchGoal("lutDataOfSize 32 first call / trilinear loop", firstSeconds / handSeconds, "<=", 1.5);
    // A hundredth of the loop's time leaves no room for resampling again: against a loop of 1 ms a
    // later call may take 0.01 ms, so the LUT has to keep its first result.
    ok &= korvaneBenchGoal("lutDataOfSize 32 later call / trilinear loop", laterSeconds / handSeconds, "<=", 0.01);
    return ok ? 0 : 1;
}
