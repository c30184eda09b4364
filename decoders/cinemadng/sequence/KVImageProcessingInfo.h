#pragma once

#include <QString>
#include <QVariantList>

#include <mutex>

// What a renderer needs to develop a CinemaDNG frame for one white balance: the net matrix from
// camera RGB to the output RGB, the camera-to-XYZ matrix (both nine floats, row-major) and the
// camera's neutral for the chosen white scaled to a largest value of 1. Each property is read and
// written whole from any thread.
class KVImageProcessingInfo
{
public:
    KVImageProcessingInfo() = default;
    KVImageProcessingInfo(QVariantList camToOutRGBMatrix, QVariantList camToXYZMatrix, QVariantList cameraMaxValuesRGB);

    QVariantList camToOutRGBMatrix() const;
    void setCamToOutRGBMatrix(const QVariantList& value);
    QVariantList camToXYZMatrix() const;
    void setCamToXYZMatrix(const QVariantList& value);
    QVariantList cameraMaxValuesRGB() const;
    void setCameraMaxValuesRGB(const QVariantList& value);

    // "<object>\ncamToOutRGBMatrix: (…) \n\n camToXYZMatrix: (…) \n\n cameraMaxValuesRGB: (…)".
    QString description() const;

private:
    mutable std::mutex fMutex;
    QVariantList _camToOutRGBMatrix;
    QVariantList _camToXYZMatrix;
    QVariantList _cameraMaxValuesRGB;
};
