#pragma once

// The per-pixel maths of the camera log curves and the display aids, in one place so that the
// filters, the player's baked lattices, the raw decoders and the preset LUT files agree.
// Images hold values 0 to 1; log inputs are the normalised signal as the movie decoder gives it.

#include <algorithm>
#include <cmath>
#include <iterator>

// Rec. 709 luma weights.
inline constexpr double kKPLumaRed = 0.2126;
inline constexpr double kKPLumaGreen = 0.7152;
inline constexpr double kKPLumaBlue = 0.0722;

constexpr double kpLuma709(double r, double g, double b)
{
    return kKPLumaRed * r + kKPLumaGreen * g + kKPLumaBlue * b;
}

constexpr double kpClamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// ALEXA LogC3, scene-linear "exposure values" form, EI 800 row: t = c log10(a L + b) + d above the
// cut, t = e L + f below it.
inline constexpr double kKPLogC3Cut = 0.010591;
inline constexpr double kKPLogC3A = 5.555556;
inline constexpr double kKPLogC3B = 0.052272;
inline constexpr double kKPLogC3C = 0.247190;
inline constexpr double kKPLogC3D = 0.385537;
inline constexpr double kKPLogC3E = 5.367655;
inline constexpr double kKPLogC3F = 0.092809;
// The scene-linear value of the top code (t = 1).
inline constexpr double kKPLogC3LinearOfOne = 55.079576698813185;
// One stop in LogC3 EI 800: c log10 2. Printer lights are given in these steps.
inline constexpr double kKPPrinterLightLogCPerStop = 0.247190 * 0.30102999566398120;

inline double kpLogC3Encode(double linear)
{
    return linear > kKPLogC3Cut ? kKPLogC3C * std::log10(kKPLogC3A * linear + kKPLogC3B) + kKPLogC3D
                                : kKPLogC3E * linear + kKPLogC3F;
}

inline double kpLogC3Decode(double t)
{
    return t > kKPLogC3E * kKPLogC3Cut + kKPLogC3F ? (std::pow(10.0, (t - kKPLogC3D) / kKPLogC3C) - kKPLogC3B) / kKPLogC3A
                                                   : (t - kKPLogC3F) / kKPLogC3E;
}

// The video curve: BT.709 up to the knee (V = 0.8), then a rational shoulder that reaches 1 at
// the LogC3 top code with the slope continuous at the knee; clamped to [0, 1].
inline constexpr double kKPVideoKnee = 0.6399378181331963; // ((0.8 + 0.099) / 1.099)^(1 / 0.45)
inline constexpr double kKPVideoShoulderMax = kKPLogC3LinearOfOne;
inline constexpr double kKPVideoShoulderK = 9.011681474333924; // 0.45 * 0.899 * ln(Lmax / Lk) / 0.2

inline double kpVideoCurve(double linear)
{
    double v;
    if (linear < 0.018)
        v = 4.5 * linear;
    else if (linear <= kKPVideoKnee)
        v = 1.099 * std::pow(linear, 0.45) - 0.099;
    else {
        const double u = std::log(linear / kKPVideoKnee) / std::log(kKPVideoShoulderMax / kKPVideoKnee);
        v = 0.8 + 0.2 * kKPVideoShoulderK * u / (1.0 + (kKPVideoShoulderK - 1.0) * u);
    }
    return kpClamp01(v);
}

// S-Log2 (legal-range decode y = (10-bit code - 64) / 876) to scene-linear reflection.
inline constexpr double kKPSLog2Break = 0.030001222851889303;

inline double kpSLog2Decode(double y)
{
    const double x = y >= kKPSLog2Break ? std::pow(10.0, (y - 0.646596) / 0.432699) - 0.037584 : (y - kKPSLog2Break) / 5.0;
    return 0.9 * (219.0 / 155.0) * x;
}

inline double kpSLog2Encode(double linear)
{
    const double x = linear / (0.9 * (219.0 / 155.0));
    return x >= 0.0 ? 0.432699 * std::log10(x + 0.037584) + 0.646596 : x * 5.0 + kKPSLog2Break;
}

// S-Gamut to Rec. 709 primaries (D65, no adaptation), row-major.
inline constexpr double kKPSGamutTo709[9] = {1.877915,  -0.794169, -0.083746, -0.176807, 1.351000,
                                             -0.174193, -0.026201, -0.148422, 1.174623};

// The fixed matrix of the ALEXA look, applied to the printer-lit log values (rows sum to 1).
inline constexpr double kKPAlexaLookMatrix[9] = {1.485007,  -0.401216, -0.083791, -0.033732, 1.282887,
                                                 -0.249155, 0.010776,  -0.122018, 1.111242};
// The lowest code the look passes to its tone map, of 4095.
inline constexpr int kKPAlexaLookMinimumCode = 380;

// False colour by 100 Y: each band is [from, to) with its colour, or grey (Y, Y, Y).
struct KPFalseColorBand
{
    double from;
    double to;
    bool grey;
    float red, green, blue;
};

inline constexpr double kKPFalseColorInfinity = 1e300;
inline constexpr KPFalseColorBand kKPFalseColorBands[] = {
    {-kKPFalseColorInfinity, 2.5, false, 0.5f, 0.0f, 0.5f},
    {2.5, 10.0, false, 0.0f, 0.0f, 1.0f},
    {10.0, 20.0, false, 0.0f, 0.5f, 0.5f},
    {20.0, 38.0, true, 0.0f, 0.0f, 0.0f},
    {38.0, 48.0, false, 0.0f, 0.8f, 0.0f},
    {48.0, 52.0, true, 0.0f, 0.0f, 0.0f},
    {52.0, 58.0, false, 1.0f, 0.5f, 0.75f},
    {58.0, 97.0, true, 0.0f, 0.0f, 0.0f},
    {97.0, 99.5, false, 1.0f, 1.0f, 0.0f},
    {99.5, kKPFalseColorInfinity, false, 1.0f, 0.0f, 0.0f},
};

// The false colour of a luma: rgb gets the band's colour or the grey. NaN counts as the lowest band.
inline void kpFalseColor(float luma, float* rgb)
{
    const double percent = 100.0 * double(luma);
    for (const KPFalseColorBand& band : kKPFalseColorBands) {
        if (percent < band.to || &band == &kKPFalseColorBands[std::size(kKPFalseColorBands) - 1] || std::isnan(percent)) {
            if (band.grey)
                rgb[0] = rgb[1] = rgb[2] = luma;
            else {
                rgb[0] = band.red;
                rgb[1] = band.green;
                rgb[2] = band.blue;
            }
            return;
        }
    }
}

// Legal-range aid: below 16/255 blue, above 235/255 red, grey between.
inline void kpLegalRangeColor(float luma, float* rgb)
{
    if (luma < 16.0f / 255.0f) {
        rgb[0] = 0.0f, rgb[1] = 0.0f, rgb[2] = 1.0f;
    } else if (luma > 235.0f / 255.0f) {
        rgb[0] = 1.0f, rgb[1] = 0.0f, rgb[2] = 0.0f;
    } else
        rgb[0] = rgb[1] = rgb[2] = luma;
}
