#pragma once

#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGAutoAdjust.h"
#include "decoders/cinemadng/DNGprocessor/KR_CinemaDNGDebayering.h"
#include "platform/core/KPObject.h"
#include "utilities/operations/KUOperation.h"

#include <QString>
#include <QVariantList>

#include <mutex>
#include <optional>

// The bayer code of a 2 × 2 RGB CFAPattern (counted from the frame's origin); none and the text
// "KVCinemaDNG - unsupported CFA pattern" for any other pattern.
std::optional<int> kvBayerPatternCode(const QVariantList& pattern, const QVariantList& repeatDim, QString* error);

// Measures white balance and exposure of an RGBA float image after converting it by a 3 × 3
// matrix; runs synchronously in detect(). The image's buffer stays the caller's.
class KR_CinemaDNGAutoDetectionOperation : public KPObject
{
    KP_OBJECT(KR_CinemaDNGAutoDetectionOperation)

public:
    KR_CinemaDNGAutoDetectionOperation() = default;
    KR_CinemaDNGAutoDetectionOperation(const KR_CinemaDNGDebayeringImage& image, float userWhiteColorTemp,
                                       std::optional<QVariantList> colorConvMatrix);

    KR_CinemaDNGAutoWBIterative& autoWhiteBalance() { return fWB; }
    KR_CinemaDNGAutoExposureGrayWorld& autoExposure() { return fExposure; }
    double autoWB_alreadyAppliedWBColorTemp() const { return fWB.alreadyAppliedWBTemperature(); }
    void setAutoWB_alreadyAppliedWBColorTemp(double v) { fWB.setAlreadyAppliedWBTemperature(float(v)); }
    double autoExpo_middleWeightingFactor() const { return fExposure.middleWeightingFactor; }
    void setAutoExpo_middleWeightingFactor(double v) { fExposure.middleWeightingFactor = float(v); }
    double autoExpo_exposureThresholdHi() const { return fExposure.exposureThresholdHi; }
    void setAutoExpo_exposureThresholdHi(double v) { fExposure.exposureThresholdHi = float(v); }
    double autoExpo_exposureThresholdLo() const { return fExposure.exposureThresholdLo; }
    void setAutoExpo_exposureThresholdLo(double v) { fExposure.exposureThresholdLo = float(v); }
    float autoWhiteBalanceColorTemp() const { return fWBResult; }
    void setAutoWhiteBalanceColorTemp(float v) { fWBResult = v; }
    float autoExposureFactor() const { return fExposureResult; }
    void setAutoExposureFactor(float v) { fExposureResult = v; }
    bool isResultAvailable() const { return fResultAvailable; }
    // The reason the last detect() gave no result (empty after a success).
    QString lastError() const { return fLastError; }

    void detect();

private:
    KR_CinemaDNGAutoWBIterative fWB;
    KR_CinemaDNGAutoExposureGrayWorld fExposure;
    KR_CinemaDNGDebayeringImage fInput;
    float fInputUserWB = 5000.0f;
    std::optional<QVariantList> fMatrix;
    float fWBResult = 0;
    float fExposureResult = 0;
    bool fResultAvailable = false;
    QString fLastError;
};

// Opens a one-file CinemaDNG sequence, develops its first frame for 5000 K (VCD debayer, generic
// RGB) and publishes the detected exposure factor and colour temperature; fails (isFailed, error)
// at the first step that cannot be done, and runs no later step. Runs on its queue's thread.
class KRCinemaDNGAutoDetectionFromFileOperation : public KUOperation
{
    KP_OBJECT(KRCinemaDNGAutoDetectionFromFileOperation)

public:
    KRCinemaDNGAutoDetectionFromFileOperation() = default;
    explicit KRCinemaDNGAutoDetectionFromFileOperation(const QString& filePath);

    QString filePath() const;
    void setFilePath(const QString& path);
    float exposure() const { return fExposure; }
    float whiteBalance() const { return fWhiteBalance; }

    void main() override;

private:
    mutable std::mutex fPathMutex;
    QString fFilePath;
    float fExposure = 0;
    float fWhiteBalance = 0;
};
