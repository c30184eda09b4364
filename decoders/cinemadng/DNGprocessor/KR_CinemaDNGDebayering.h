#pragma once

#include "platform/core/KPError.h"

#include <QVariantList>

#include <cstdint>
#include <mutex>

// An image handed to and returned by the debayer patches: `numChannels` floats per pixel, row by
// row (sample c of pixel (x, y) at (y × width + x) × numChannels + c). `bayerPattern` says which
// colour each site of a CFA frame holds: 0 G R / B G, 1 R G / G B, 2 G B / R G, 3 B G / G R (the
// first row of the 2 × 2 cell, then the second). A result and its buffer come from malloc; the
// caller releases the buffer and then the record with free.
struct KR_CinemaDNGDebayeringImage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t numChannels = 0;
    int32_t bitsPerChannel = 0;
    int32_t bayerPattern = 0;
    int32_t bufferType = 0;
    void* imageBuffer = nullptr;
};

// A plane of floats: `stride` floats per pixel.
struct debayerPlaneInfo
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bayerPattern = 0;
};

inline const QString KR_CinemaDNGDebayeringErrorDomain = QStringLiteral("KR_CinemaDNGDebayering");
inline const char* const KR_AHD_CamToXYZMtxKey = "AHD_CamToXYZMtxKey";

// The colour of a CFA site: 0 red, 1 green, 2 blue.
int debayerSiteColour(int32_t bayerPattern, int x, int y);
// Whether row y holds red sites.
bool debayerIsRedRow(int32_t bayerPattern, int y);

class KR_CinemaDNGDebayeringProtocol
{
public:
    virtual ~KR_CinemaDNGDebayeringProtocol() = default;
    // A new RGBA image (alpha 1) of the input's size, every pixel defined (the outer rows and
    // columns from the mirrored neighbourhood); null and, where `error` is given, the domain's
    // error −1 when the input is not one channel of 32-bit floats in a plain buffer or its
    // pattern is not one of the four codes.
    virtual KR_CinemaDNGDebayeringImage* debayerInputImage(const KR_CinemaDNGDebayeringImage* input, KPError* error) = 0;
};

// Directional green by gradient ratio (above `sharpEdgeBlockFactor`) or by the least variance of
// the colour differences, then red and blue from the colour differences of the neighbours.
class KR_CinemaDNGDebayeringVCD : public KR_CinemaDNGDebayeringProtocol
{
public:
    float sharpEdgeBlockFactor() const { return fFactor; }
    void setSharpEdgeBlockFactor(float factor) { fFactor = factor; }
    KR_CinemaDNGDebayeringImage* debayerInputImage(const KR_CinemaDNGDebayeringImage* input, KPError* error) override;

private:
    float fFactor = 0.0f;
};

// Adaptive homogeneity-directed: a horizontal and a vertical interpolation, each pixel from the
// one whose neighbourhood is the more homogeneous in CIE Lab (through `camToXYZMtx`).
class KR_CinemaDNGDebayeringAHD : public KR_CinemaDNGDebayeringProtocol
{
public:
    KR_CinemaDNGDebayeringAHD();
    QVariantList camToXYZMtx() const;
    void setCamToXYZMtx(const QVariantList& matrix);
    KR_CinemaDNGDebayeringImage* debayerInputImage(const KR_CinemaDNGDebayeringImage* input, KPError* error) override;

private:
    mutable std::mutex fMutex;
    QVariantList fMatrix;
};

// The passes on planes of floats, indices clamped to the plane.
float medianOf3(float a, float b, float c);
float clamp(float v);
float horizPrelimGreenEstimateForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& info, int x, int y);
float vertPrelimGreenEstimateForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& info, int x, int y);
float horizontalGradientLevelForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& info, int x, int y);
float verticalGradientLevelForRedOrBlueCenterPixel(const float* in, const debayerPlaneInfo& info, int x, int y);
void debayerVCD_preparationACPIMod(const float* in, const debayerPlaneInfo& inInfo, float* prelim,
                                   const debayerPlaneInfo& prelimInfo);
void debayerVCD_InterpolateGreen(const float* in, const debayerPlaneInfo& inInfo, const float* prelim,
                                 const debayerPlaneInfo& prelimInfo, float* out, const debayerPlaneInfo& outInfo,
                                 float sharpEdgeBlockFactor);
void debayerVCD_InterpolateRedBlue(float* out, const debayerPlaneInfo& outInfo);
// The bilinear preliminary estimate (the four green neighbours' mean in P.h, P.v and P.d), in
// place of the ACPI one; green sites and the border are left as they are.
void debayerVCD_preparationBI(const float* in, float* prelim, const debayerPlaneInfo& inInfo,
                              const debayerPlaneInfo& prelimInfo);
// Edge-weighted colour-difference refinement of a full-colour plane (stride ≥ 3): greens at red
// and blue sites, then red and blue at green sites, then blue at red and red at blue sites; may
// run in place (source == destination).
void debayerVCD_Refinement(const float* source, float* destination, const debayerPlaneInfo& info);
// The mean of the horizontal and vertical green estimates before their floors, floored at 0.
float diagPrelimGreenEstimateForRedOrBlueCenterPixel(int x, int y, const float* plane, const debayerPlaneInfo& info,
                                                     int channelOffset);
float diagPrelimGreenEstimateForRedCenterPixel(int x, int y, const float* plane, const debayerPlaneInfo& info);
float diagPrelimGreenEstimateForBlueCenterPixel(int x, int y, const float* plane, const debayerPlaneInfo& info);
void debayerAHD_InterpolateRGB(const float* in, const debayerPlaneInfo& info, float* planeA, float* planeB);
// A new Lab plane from calloc (3 floats per pixel, zero outside the computed region).
float* debayerAHD_RGBtoLAB(const float* rgb, const debayerPlaneInfo& info, const float* matrix);
// A new RGBA plane from malloc.
float* debayerAHD_ComputeHomogeneityMapsAndFinalize(const float* labA, const float* labB, const float* planeA,
                                                    const float* planeB, const debayerPlaneInfo& info);
