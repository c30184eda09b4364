#pragma once

#include "decoders/arriraw/KVARRIRAWContext.h"

#include <memory>

// One ARRIRAW frame file, by path or by its bytes: its header metadata (read once and kept) and
// its decoded 16-bit RGB image.
class KVARRIRAWFile
{
public:
    // None for null data.
    static std::unique_ptr<KVARRIRAWFile> fileWithFileData(const QByteArray& data, const QSizeF& imageSize);
    // imageSize the header's active size.
    explicit KVARRIRAWFile(const QString& filePath);

    QByteArray fileData() const { return fFileData; }
    QString filePath() const { return fFilePath; }
    KVARRIRAWContext& context() { return *fContext; }
    QSizeF imageSize() const { return fImageSize; }
    void setImageSize(const QSizeF& size) { fImageSize = size; }

    // W × H × 6 bytes (R, G, B unsigned 16-bit) for the decode's size; none when the decode fails,
    // with the reason logged.
    std::optional<QByteArray> decodedImageData(int proxyFactor = 0);
    bool writeDecodedImageDataIntoBuffer(std::uint16_t* buffer) { return writeDecodedImageDataIntoBuffer(buffer, 0); }
    bool writeDecodedImageDataIntoBuffer(std::uint16_t* buffer, int proxyFactor);
    // The context's metadata, fetched on the first call and kept.
    std::optional<QVariantMap> metadata();

private:
    KVARRIRAWFile() = default;

    QByteArray fFileData;
    QString fFilePath;
    std::unique_ptr<KVARRIRAWContext> fContext;
    std::optional<QVariantMap> fMetadataDict;
    QSizeF fImageSize;
};
