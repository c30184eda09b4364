#pragma once

#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KVCinemaDNGContext;
class KVImageProcessingInfo;

// A CinemaDNG clip as a sequence of DNG files (or DNG files in memory): its frame size, its
// linearised raw frames (one float per colour-filter sample of the active area, black at 0, white
// at about 1.0) and the first frame's tags as a dictionary. Frames are read one at a time: the
// sequence's mutex serialises frame reads with black level changes.
class KVCinemaDNGFileSequence : public KPObject
{
    KP_OBJECT(KVCinemaDNGFileSequence)

public:
    // None when the clip cannot be opened; the error text tells why (a stage's refusal, or
    // "This CinemaDNG uses compression 7, which is not supported").
    static std::shared_ptr<KVCinemaDNGFileSequence> sequenceWithFilenames(const QStringList& paths, QString* error = nullptr);
    static std::shared_ptr<KVCinemaDNGFileSequence> sequenceWithImageData(const QList<QByteArray>& files,
                                                                          QString* error = nullptr);
    ~KVCinemaDNGFileSequence() override;

    const QStringList& filenames() const { return fFilenames; }
    const QList<QByteArray>& imageData() const { return fImageData; }
    KVCinemaDNGContext* context() const { return fContext.get(); }
    int frameCount() const;

    // "imageWidth" × "imageHeight" of the metadata.
    QSizeF rawImageSize();
    // inputRows × inputCols, the size of one frame buffer.
    int inputRows() const;
    int inputCols() const;
    // The linear frame, exactly inputRows × inputCols floats; none when the frame cannot be read.
    std::optional<std::vector<float>> rawImageDataForIndex(int index);
    // Writes the frame into a buffer of inputRows × inputCols floats; false when it cannot be read
    // (the text is in lastError()).
    bool writeRawImageDataForIndex(int index, float* buffer);
    // The text of the last refusal of a frame read or black level change.
    QString lastError() const;

    double blackLevel() const;
    bool setBlackLevel(double value);

    // The first frame's tags under the record's field names, with "asShotWhiteBalance" (kelvin,
    // rounded to 50) and "asShotCCShift" when AsShotNeutral has 3 values. The same object until
    // the black level changes.
    const QVariantMap& metadata();

    // The development of this clip for the white of colour temperature `kelvin` (a negative value
    // stands for 5000 K) into the generic RGB space, computed anew from the first frame's tags;
    // none (and a log entry) when the matrices cannot be made.
    std::shared_ptr<KVImageProcessingInfo> imageProcessingInfoWithCustomWhiteBalance(float kelvin);
    // The same from an XYZ-to-camera matrix (nine floats, row-major, as a DNG ColorMatrix); none
    // (and a log entry) when it is singular.
    static std::shared_ptr<KVImageProcessingInfo> cameraToOutputRGBMatrixWithCustomWhiteBalance(float kelvin,
                                                                                                const float* xyzToCamera);

    // Spreads raw samples into RGBA pixels by their place in a 2 × 2 cell of green, red / blue,
    // green (even row: green at even columns, red at odd; odd row: blue, then green): w × h × 4
    // floats, alpha 1.
    static std::vector<float> rgbBufferFromRawBuffer(const float* raw, QSizeF size);

private:
    KVCinemaDNGFileSequence() = default;
    static std::shared_ptr<KVCinemaDNGFileSequence> opened(std::shared_ptr<KVCinemaDNGFileSequence> sequence,
                                                           std::unique_ptr<KVCinemaDNGContext> context);

    QStringList fFilenames;
    QList<QByteArray> fImageData;
    std::unique_ptr<KVCinemaDNGContext> fContext;
    std::optional<QVariantMap> fMetaDataDict;
    bool fMetaDataChanged = false;
    QString fLastError;
    mutable std::mutex fMutex;
};
