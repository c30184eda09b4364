#pragma once

#include "decoders/arriraw/sdk/KVARRIRawDecoder.h"

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// One ARRIRAW frame to decode: its bytes (or its path, read on the first decode), the decoder
// settings for a proxy argument, the decode into 16-bit RGB and the header as a dictionary. One
// context serves one decode at a time.
class KVARRIRAWContext
{
public:
    KVARRIRAWContext() = delete;
    explicit KVARRIRAWContext(const QString& filePath);
    KVARRIRAWContext(const QByteArray& fileData, const QSizeF& imageSize);

    QByteArray fileData() const { return fFileData; }
    void setFileData(const QByteArray& data) { fFileData = data; }
    QString filePath() const { return fFilePath; }
    void setFilePath(const QString& path) { fFilePath = path; }
    float width() const { return fWidth; }
    void setWidth(float width) { fWidth = width; }
    float height() const { return fHeight; }
    void setHeight(float height) { fHeight = height; }

    // The 47 header keys, or none without data or path; sets width and height to the header's
    // raw image size.
    std::optional<QVariantMap> metadata();

    // The settings a decode with this proxy argument uses: 0 or 1 full size MHC, 3 full size
    // bilinear, 2 or 4 half size; the downscale mode follows the current width.
    KVARRIRaw::ArriRawDecoderSettings decoderSettings(int proxyFactor);
    // The size the decode writes for a proxy argument: the header's active area, or half of it;
    // empty when the frame cannot be decoded (the reason in lastError()).
    QSize decodedImageSize(int proxyFactor);
    // Decodes into a buffer of decodedImageSize(proxyFactor) × 3 samples, R G B interleaved; false
    // with the reason logged.
    bool writeDecodedImageDataIntoBuffer(std::uint16_t* buffer, int proxyFactor);
    // The same with the buffer's size given; false when it is not the decode's size.
    bool writeDecodedImageDataIntoBuffer(std::uint16_t* buffer, const QSize& size, int proxyFactor);
    QString lastError() const { return fLastError; }

private:
    bool loadFileData();
    bool fail(const QString& reason);

    QByteArray fFileData;
    QString fFilePath;
    float fHeight = 0;
    float fWidth = 0;
    QString fLastError;
};
