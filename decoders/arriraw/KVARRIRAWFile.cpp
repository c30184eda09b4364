/*
 * Holds one ARRIRAW frame and leaves the header reading and the decoding to the context it owns. A
 * frame opened by path reads its header at once to learn its image size, while one made from bytes
 * takes the caller's size and reads the header when metadata() is first called.
 */
#include "decoders/arriraw/KVARRIRAWFile.h"

std::unique_ptr<KVARRIRAWFile> KVARRIRAWFile::fileWithFileData(const QByteArray& data, const QSizeF& imageSize)
{
    if (data.isNull()) {
        return nullptr;
    }
    // Uses new because the default constructor is private and make_unique cannot reach it.
    std::unique_ptr<KVARRIRAWFile> file(new KVARRIRAWFile);
    file->fFileData = data;
    file->fContext = std::make_unique<KVARRIRAWContext>(data, imageSize);
    file->fImageSize = imageSize;
    return file;
}

KVARRIRAWFile::KVARRIRAWFile(const QString& filePath)
    : fFilePath(filePath), fContext(std::make_unique<KVARRIRAWContext>(filePath))
{
    if (const std::optional<QVariantMap> m = metadata()) {
        fImageSize = QSizeF(m->value(QStringLiteral("activeImageWidth")).toDouble(),
                            m->value(QStringLiteral("activeImageHeight")).toDouble());
    }
}

std::optional<QByteArray> KVARRIRAWFile::decodedImageData(int proxyFactor)
{
    // One size for the allocation and the decode.
    const QSize size = fContext->decodedImageSize(proxyFactor);
    if (size.isEmpty()) {
        return std::nullopt;
    }
    // Left unfilled because the decode writes the samples. The first factor is widened so that the
    // product is not computed in int.
    QByteArray data(qsizetype(size.width()) * size.height() * 6, Qt::Uninitialized);
    if (!fContext->writeDecodedImageDataIntoBuffer(reinterpret_cast<std::uint16_t*>(data.data()), size, proxyFactor)) {
        return std::nullopt;
    }
    return data;
}

bool KVARRIRAWFile::writeDecodedImageDataIntoBuffer(std::uint16_t* buffer, int proxyFactor)
{
    return fContext->writeDecodedImageDataIntoBuffer(buffer, proxyFactor);
}

std::optional<QVariantMap> KVARRIRAWFile::metadata()
{
    // Only a dictionary is kept; a result of none is asked for again on the next call.
    if (!fMetadataDict) {
        fMetadataDict = fContext->metadata();
    }
    return fMetadataDict;
}
