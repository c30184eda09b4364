/*
 * Estimates white balance and exposure from RGBA float images and applies 3x3 colour matrices to
 * them. The white balance search repeatedly measures the mean colour of usable blocks, corrects a
 * private copy towards neutral and finally converts the accumulated correction into a temperature.
 * The exposure estimate is a single pass over the green channel. Both estimators return -1 on
 * failure and fill the error if one was passed; the matrix step returns null instead and logs some
 * of its failures.
 */
#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGAutoAdjust.h"

#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "logging/KULogger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const QString adjustLogModule = QStringLiteral("KorvaneCinemaDNGDecoder");

void progress(const QString& line)
{
    KULogger::logMessage(line, 3, QStringLiteral("debug"), adjustLogModule);
}

KPError floatBufferError(const QString& domain, const QString& text)
{
    return KPError(domain, -1, {{KPLocalizedDescriptionKey, text}});
}

// Rejects strongly saturated pixels: 0.5, 0.4, 0.04 gives (0.5 - 0.04) / 0.5 = 0.92 and fails,
// while a lowest value of 0.1 gives 0.8 and passes. Testing for near black first also keeps top =
// 0 out of the division.
bool usable(const float* p)
{
    const float top = std::min(1.0f, std::max({p[0], p[1], p[2]}));
    const float bottom = std::max(0.0f, std::min({p[0], p[1], p[2]}));
    return top < 0.01f || (top - bottom) / top <= 0.9f;
}

} // namespace

// Gray-world search that returns kelvin. It still returns an estimate when the rounds run out, so
// callers who care must look at fConverged.
float KR_CinemaDNGAutoWBIterative::computeAutoWBForInputImage(const KR_CinemaDNGDebayeringImage* image, KPError* error)
{
    using namespace matrixOps;
    const QString domain = QStringLiteral("KR_CinemaDNGAutoWBIterative");
    if (!image || image->bufferType != 0 || image->bitsPerChannel != 32 || !image->imageBuffer || image->width <= 0 ||
        image->height <= 0) {
        if (error) {
            *error = floatBufferError(domain, QStringLiteral("This patch needs a 32 bit float buffer as input."));
        }
        return -1;
    }
    const int w = image->width;
    const int h = image->height;
    const auto* source = static_cast<const float*>(image->imageBuffer);
    // The passes below overwrite pixels, so they work on a copy and leave the caller's image
    // alone. Four floats a pixel are assumed.
    std::vector<float> work(source, source + size_t(w) * size_t(h) * 4);
    const floatArray ones = {1, 1, 1};
    const floatArray N = matrixAppleGenericRGBToXYZ();
    const floatArray Ninv = invertMatrix(N);
    const floatArray W = multiplyMatrix(N, ones, 3);
    // C gathers the corrections of all rounds in XYZ, while M holds only the latest one in RGB.
    // Both start as identity, so the first pass measures the image as it came.
    floatArray C = diagonalMatrix(ones);
    floatArray M = diagonalMatrix(ones);
    double T = 5000;
    double mr = 0, mg = 0, mb = 0;
    // Blocks of 8 x 8 pixels inside a 20-pixel border: a width of 100 gives 7 columns, and a width
    // below 48 gives none, which ends in the error for no samples.
    const int gridColumns = std::max(0, (w - 40) / 8);
    const int gridRows = std::max(0, (h - 40) / 8);
    std::vector<uint8_t> blockUsable(size_t(gridColumns) * size_t(gridRows), 1);
    fIterations = 0;
    fConverged = false;

    // Round 0 only measures; each later round first derives a correction from the previous means.
    for (int iteration = 0; iteration < 20; ++iteration) {
        if (iteration > 0) {
            const floatArray X = multiplyMatrix(N, floatArray{float(mr), float(mg), float(mb)}, 3);
            const floatArray xy = XYZToxy(X);
            // Scales the mean colour to Y = 1, keeping only its chromaticity.
            const floatArray Xn = {xy[0] / xy[1], 1.0f, (1 - xy[0] - xy[1]) / xy[1]};
            T = XYZToColorTemperature(Xn);
            floatArray A = matrixChromaticAdaptation(Xn, W);
            // Scales the step down so that XYZ (1, 1, 1) does not map above 1, which stops the
            // repeated passes from driving values up.
            const float largest = multiplyMatrix(A, ones, 3).max();
            if (largest > 1.0f) {
                A /= largest;
            }
            C = multiplyMatrix(C, A, 3);
            // The same step as A, carried over to RGB. It must not include earlier rounds, because
            // the sampled pixels in work already do.
            M = multiplyMatrix(Ninv, multiplyMatrix(A, N, 3), 3);
            fIterations = iteration;
            // Each pair appears both ways round, so all three means must lie within about 5
            // percent: 0.20 against 0.21 gives 0.952 and passes, 0.20 against 0.22 gives 0.909 and
            // does not. C already contains this round's step when the loop ends.
            const double ratios[6] = {mr / mg, mg / mr, mg / mb, mb / mg, mr / mb, mb / mr};
            if (std::all_of(std::begin(ratios), std::end(ratios), [](double r) { return r > 0.95; })) {
                fConverged = true;
                progress(QStringLiteral("RGB values converged"));
                progress(QString::asprintf("Final mean values after approximation with color temp %lf : %8.2lf, %lf, %lf", T,
                                           mr, mg, mb));
                break;
            }
        }
        mr = mg = mb = 0;
        for (int row = 0; row < gridRows; ++row) {
            for (int column = 0; column < gridColumns; ++column) {
                uint8_t& flag = blockUsable[size_t(row) * size_t(gridColumns) + size_t(column)];
                // One unusable pixel rules out the whole block. The flag is not set back to 1, so
                // a rejected block stays out for all later rounds.
                for (int y = 20 + 8 * row; flag && y < 28 + 8 * row; ++y) {
                    for (int x = 20 + 8 * column; x < 28 + 8 * column; ++x) {
                        if (!usable(&work[(size_t(y) * size_t(w) + size_t(x)) * 4])) {
                            flag = 0;
                            break;
                        }
                    }
                }
            }
        }
        size_t samples = 0;
        // Takes every third pixel in both directions and stores the corrected value back, so that
        // the next round builds on it.
        for (int y = 20; y < h - 20; y += 3) {
            for (int x = 20; x < w - 20; x += 3) {
                float* p = &work[(size_t(y) * size_t(w) + size_t(x)) * 4];
                const float r = M[0] * p[0] + M[1] * p[1] + M[2] * p[2];
                const float g = M[3] * p[0] + M[4] * p[1] + M[5] * p[2];
                const float b = M[6] * p[0] + M[7] * p[1] + M[8] * p[2];
                p[0] = r, p[1] = g, p[2] = b;
                // Samples past the last whole block have no block and do not count.
                const int column = (x - 20) / 8, row = (y - 20) / 8;
                if (column < gridColumns && row < gridRows && blockUsable[size_t(row) * size_t(gridColumns) + size_t(column)]) {
                    mr += r, mg += g, mb += b;
                    ++samples;
                }
            }
        }
        // With nothing sampled every later step would run on not-a-number means.
        if (samples == 0) {
            if (error) {
                *error = floatBufferError(domain, QString::fromUtf8(KR_CinemaDNGNoWBSamplesText));
            }
            return -1;
        }
        // Dividing by the full pixel count instead of samples scales the three means alike, which
        // cancels out in the ratios and in the chromaticity.
        const double n = double(w) * double(h);
        mr /= n, mg /= n, mb /= n;
        progress(
            QString::asprintf("Mean values after approximation with color temp %lf for RGB : %lf, %lf, %lf", T, mr, mg, mb));
    }

    // Folds in the balance the image already carried, so the result describes the total correction
    // and not just the part found here.
    const floatArray Xa = ColorTemperatureToXYZ(alreadyAppliedWBTemperature());
    const floatArray Ca = matrixChromaticAdaptation(Xa, W);
    const floatArray total = multiplyMatrix(Ca, C, 3);
    const floatArray Q = matrixBradford();
    const floatArray Qinv = invertMatrix(Q);
    // Expresses the total correction in Bradford cone space, where its diagonal (0, 4, 8) acts as
    // one gain per cone.
    const floatArray L = multiplyMatrix(multiplyMatrix(Q, total, 3), Qinv, 3);
    QString lines = QStringLiteral("Chromatic Adaptation matrix summed :");
    for (int r = 0; r < 3; ++r) {
        lines += QStringLiteral("\n");
        for (int c = 0; c < 3; ++c) {
            lines += QString::asprintf("   %10.4f   ", double(L[size_t(3 * r + c)]));
        }
    }
    progress(lines);
    // Divides the reference white by those gains to get back the white the correction started
    // from, and its temperature is the answer.
    floatArray S = multiplyMatrix(Q, W, 3);
    S[0] /= L[0];
    S[1] /= L[4];
    S[2] /= L[8];
    const floatArray Xe0 = multiplyMatrix(Qinv, S, 3);
    const floatArray xy = XYZToxy(Xe0);
    const floatArray Xe = {xy[0] / xy[1], 1.0f, (1 - xy[0] - xy[1]) / xy[1]};
    return float(XYZToColorTemperature(Xe));
}

// Returns the factor that brings the weighted green mean to the nearer threshold, or 1 when it
// already lies between them.
float KR_CinemaDNGAutoExposureGrayWorld::computeAutoExposureFactorForImage(const KR_CinemaDNGDebayeringImage* image,
                                                                           KPError* error)
{
    if (!image || image->bufferType != 0 || image->bitsPerChannel != 32 ||
        (!image->imageBuffer && image->width > 0 && image->height > 0)) {
        if (error) {
            *error = floatBufferError(QStringLiteral("KR_CinemaDNGAutoExposureGrayWorld"),
                                      QStringLiteral("This patch needs a 32 bit float buffer as input."));
        }
        return -1;
    }
    const int w = std::max(0, image->width);
    const int h = std::max(0, image->height);
    const auto* px = static_cast<const float*>(image->imageBuffer);
    const int tw = w / 3, th = h / 3;
    const float weight = middleWeightingFactor;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        // Both limits are exclusive: with a height of 9, th is 3 and only rows 4 and 5 count as
        // middle.
        const bool middleRow = th < y && y < 2 * th;
        const float* row = px + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x) {
            const float g = row[size_t(x) * 4 + 1];
            sum += (middleRow && tw < x && x < 2 * tw) ? double(g * weight) : double(g);
        }
    }
    const double n = double(w) * double(h);
    // Counts the middle as one ninth of the pixels: with 901 pixels and a weight of 4 the divisor
    // is 800 + 400 = 1200.
    const double mean = sum / ((8.0 / 9.0) * (n - 1) + (1.0 / 9.0) * (n - 1) * double(weight));
    double factor = 1;
    if (double(exposureThresholdLo) > mean) {
        factor = double(exposureThresholdLo) / mean;
    } else if (mean > double(exposureThresholdHi)) {
        factor = double(exposureThresholdHi) / mean;
    }
    // Keeps the factor within 0.1 to 12. A low threshold of 0.2 and a mean of 0.01 would ask for
    // 20 and get 12.
    if (factor > 12) {
        factor = 12;
    } else if (factor < 0.1) {
        factor = 0.1;
    }
    return float(factor);
}

// Without a matrix this returns the input itself, otherwise a new record with its own buffer, both
// from the C allocator and the caller's to free. Callers must therefore compare the result with
// the input before freeing it.
KR_CinemaDNGDebayeringImage* KR_CinemaDNGColorConvUtil::applyColorConvMatrix(const QVariantList* matrix,
                                                                             KR_CinemaDNGDebayeringImage* input)
{
    if (!input) {
        return nullptr;
    }
    if (input->imageBuffer && !matrix) {
        return input;
    }
    const qsizetype count = matrix ? matrix->size() : 0;
    if (count != 9) {
        KULogger::logMessage(
            QString::asprintf("KR_CinemaDNGColorConvUtil: The conversion matrix needs to be 3x3 but the array size is %i!",
                              int(count)),
            0, QStringLiteral("error"), adjustLogModule);
        return nullptr;
    }
    if (input->numChannels != 4 || input->bufferType != 0) {
        KULogger::logMessage(
            QStringLiteral("KR_CinemaDNGColorConvUtil: The conversion matrix utility expects a RGBA float buffer as input!"),
            0, QStringLiteral("error"), adjustLogModule);
        return nullptr;
    }
    if (!input->imageBuffer || input->width <= 0 || input->height <= 0) {
        return nullptr;
    }
    const size_t pixels = size_t(input->width) * size_t(input->height);
    auto* buffer = static_cast<float*>(std::malloc(pixels * 4 * sizeof(float)));
    auto* record = static_cast<KR_CinemaDNGDebayeringImage*>(std::calloc(1, sizeof(KR_CinemaDNGDebayeringImage)));
    // free accepts null, so whichever allocation succeeded is released here.
    if (!buffer || !record) {
        std::free(buffer);
        std::free(record);
        return nullptr;
    }
    float m[9];
    for (int i = 0; i < 9; ++i) {
        // The list is row by row, and an entry that cannot be converted to a number becomes 0.
        m[i] = (*matrix)[i].toFloat();
    }
    const auto* in = static_cast<const float*>(input->imageBuffer);
    for (size_t i = 0; i < pixels; ++i) {
        const float r = in[4 * i], g = in[4 * i + 1], b = in[4 * i + 2];
        buffer[4 * i] = m[0] * r + m[1] * g + m[2] * b;
        buffer[4 * i + 1] = m[3] * r + m[4] * g + m[5] * b;
        buffer[4 * i + 2] = m[6] * r + m[7] * g + m[8] * b;
        // The input's alpha is not carried over; the result is opaque.
        buffer[4 * i + 3] = 1.0f;
    }
    *record = *input;
    // Must follow the struct copy, which has just put the input's own buffer pointer into the new
    // record.
    record->imageBuffer = buffer;
    return record;
}
