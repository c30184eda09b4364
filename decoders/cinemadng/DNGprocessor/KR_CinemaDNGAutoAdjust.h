#pragma once

#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGDebayering.h"
#include "platform/core/KPError.h"

#include <QVariantList>

#include <atomic>

// The text of a white balance measurement that found nothing to measure.
inline const char* const KR_CinemaDNGNoWBSamplesText = "KVCinemaDNG - no usable samples for white balance";

class KR_CinemaDNGAutoWBProtocol
{
public:
    virtual ~KR_CinemaDNGAutoWBProtocol() = default;
    // The colour temperature (kelvin) of the light in an RGBA float image; −1 and the error when
    // the image is refused or holds no usable sample.
    virtual float computeAutoWBForInputImage(const KR_CinemaDNGDebayeringImage* image, KPError* error) = 0;
};

// Drives the grey average of the unsaturated 8 × 8 blocks (inside a 20-pixel margin, every third
// pixel) to neutral by up to 20 Bradford adaptations, then turns the summed adaptation and the
// temperature the image was developed for into one correlated colour temperature. Progress lines
// go to the log at debug level.
class KR_CinemaDNGAutoWBIterative : public KR_CinemaDNGAutoWBProtocol
{
public:
    float alreadyAppliedWBTemperature() const { return fApplied.load(); }
    void setAlreadyAppliedWBTemperature(float kelvin) { fApplied.store(kelvin); }
    float computeAutoWBForInputImage(const KR_CinemaDNGDebayeringImage* image, KPError* error) override;

    // How many adaptations the last call ran (0 to 19) and whether it converged; for tests.
    int lastIterations() const { return fIterations; }
    bool lastConverged() const { return fConverged; }

private:
    std::atomic<float> fApplied{5000.0f};
    int fIterations = 0;
    bool fConverged = false;
};

class KR_CinemaDNGAutoExposureProtocol
{
public:
    virtual ~KR_CinemaDNGAutoExposureProtocol() = default;
    virtual float computeAutoExposureFactorForImage(const KR_CinemaDNGDebayeringImage* image, KPError* error) = 0;
};

// The factor (0.1 to 12) that brings the centre-weighted green mean into [lo, hi]; −1 and the
// error for a refused image.
class KR_CinemaDNGAutoExposureGrayWorld : public KR_CinemaDNGAutoExposureProtocol
{
public:
    float middleWeightingFactor = 5.0f;
    float exposureThresholdLo = 0.15f;
    float exposureThresholdHi = 0.5f;
    float computeAutoExposureFactorForImage(const KR_CinemaDNGDebayeringImage* image, KPError* error) override;
};

class KR_CinemaDNGColorConvUtil
{
public:
    // A new RGBA image (record and buffer from malloc, released by the caller with free) with
    // the matrix (nine numbers, row by row) applied to every pixel and alpha 1; the input record
    // itself when no matrix is given; null (and a log line) for a matrix that is not 3 × 3 or an
    // input that is not a plain RGBA buffer.
    static KR_CinemaDNGDebayeringImage* applyColorConvMatrix(const QVariantList* matrix, KR_CinemaDNGDebayeringImage* input);
};
