// Writes the LUT files of the filter units from their formulas:
//   kvn-make-curves alexa-tonemap|slog|cinestyle OUTPUT
// The ALEXA tone map and the S-Log2 curve are 1024 lines "i v v v" of 16-bit codes, the CineStyle
// S-curve 1024 lines of 10-bit codes.

#include "platform/image/KPVideoMaths.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Fritsch–Carlson monotone cubic through the knots (the derivatives as PCHIP takes them: weighted
// harmonic means inside, the shape-preserving three-point rule at the ends).
double curvesPchip(const double* xs, const double* ys, int n, double x)
{
    // The fixed arrays hold at most 8 knots and the end rule reads h[1] and h[n - 3], so n must be
    // 3 to 8. The xs must rise strictly, because every h[k] is a divisor.
    double h[8], m[8], d[8];
    for (int k = 0; k < n - 1; ++k) {
        h[k] = xs[k + 1] - xs[k];
        m[k] = (ys[k + 1] - ys[k]) / h[k];
    }
    for (int k = 1; k < n - 1; ++k) {
        // A knot where the slope changes sign or is flat on one side gets a zero derivative, which
        // stops overshoot and keeps zero slopes out of the divisions below.
        if (m[k - 1] * m[k] <= 0.0)
            d[k] = 0.0;
        else {
            const double w1 = 2.0 * h[k] + h[k - 1], w2 = h[k] + 2.0 * h[k - 1];
            // At k = 1 of the CineStyle knots the slopes are 0.76 and 1.32 and w1 = w2 = 0.75,
            // which gives about 0.965, closer to the flatter side than a plain mean.
            d[k] = (w1 + w2) / (w1 / m[k - 1] + w2 / m[k]);
        }
    }
    auto end = [](double h0, double h1, double m0, double m1) {
        double value = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
        if ((value > 0) != (m0 > 0) || value == 0.0)
            value = 0.0;
        else if ((m0 > 0) != (m1 > 0) && std::fabs(value) > 3.0 * std::fabs(m0))
            value = 3.0 * m0;
        return value;
    };
    d[0] = end(h[0], h[1], m[0], m[1]);
    d[n - 1] = end(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
    int k = 0;
    // The search stops at the last interval, so x outside the knots extends an outer cubic. An x
    // on an inner knot stays in the interval to its left with t = 1.
    while (k < n - 2 && x > xs[k + 1])
        ++k;
    const double t = (x - xs[k]) / h[k];
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h[k] * d[k] + (-2 * t3 + 3 * t2) * ys[k + 1] +
           (t3 - t2) * h[k] * d[k + 1];
}

bool curvesWrite(const char* path, const std::string& text)
{
    // The text goes to a neighbouring file first, so a failed write doesn't leave a truncated
    // table under the final name.
    const std::string temporary = std::string(path) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // because buffered data may fail only there.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string curvesFourColumns(double (*curve)(double))
{
    std::string text;
    char line[64];
    for (int i = 0; i < 1024; ++i) {
        // Dividing by 1023 makes the last line exactly curve(1.0). Nothing clamps here, so the
        // curve has to stay within 0 to 1 for 16-bit codes.
        const long v = std::lround(65535.0 * curve(double(i) / 1023.0));
        std::snprintf(line, sizeof line, "%d %ld %ld %ld\n", i, v, v, v);
        text += line;
    }
    return text;
}

double curvesAlexaToneMap(double t)
{
    return kpVideoCurve(kpLogC3Decode(t));
}

double curvesSLog(double y)
{
    return kpVideoCurve(kpSLog2Decode(y));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvn-make-curves alexa-tonemap|slog|cinestyle OUTPUT\n");
        return 2;
    }
    std::string text;
    if (!std::strcmp(argv[1], "alexa-tonemap"))
        text = curvesFourColumns(curvesAlexaToneMap);
    else if (!std::strcmp(argv[1], "slog"))
        text = curvesFourColumns(curvesSLog);
    else if (!std::strcmp(argv[1], "cinestyle")) {
        const double xs[] = {0.0, 0.25, 0.5, 0.75, 1.0}, ys[] = {0.0, 0.19, 0.52, 0.84, 1.0};
        char line[32];
        for (int i = 0; i < 1024; ++i) {
            std::snprintf(line, sizeof line, "%ld\n", std::lround(1023.0 * curvesPchip(xs, ys, 5, double(i) / 1023.0)));
            text += line;
        }
    } else {
        std::fprintf(stderr, "ERROR: unknown curve %s\n", argv[1]);
        return 2;
    }
    if (!curvesWrite(argv[2], text)) {
        std::fprintf(stderr, "ERROR: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
