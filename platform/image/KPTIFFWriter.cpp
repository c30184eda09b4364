/*
 * Builds a complete little-endian TIFF in memory from float RGBA pixels, then writes it to disk in
 * one go. The helpers append to one buffer, so the file layout is the order of the calls: header,
 * directory, two small arrays, samples. The offsets are constants worked out beforehand, so a
 * change to that order must be made in both places.
 */
#include "platform/image/KPTIFFWriter.h"

#include <QByteArray>
#include <QSaveFile>
#include <QtEndian>

namespace {

void tiffPut16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void tiffPut32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// One IFD entry: tag, type (3 short, 4 long), count and the value or an offset to it.
void tiffEntry(QByteArray& out, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    tiffPut16(out, tag);
    tiffPut16(out, type);
    tiffPut32(out, count);
    // A lone short takes the first two bytes of the four-byte value field and zeros fill the rest,
    // which keeps the entry at 12 bytes.
    if (type == 3 && count == 1) {
        tiffPut16(out, quint16(value));
        tiffPut16(out, 0);
    } else {
        tiffPut32(out, value);
    }
}

} // namespace

bool kpWriteFloatRGBATIFF(const QString& path, const float* pixels, int width, int height, KPError* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = KPError(QStringLiteral("KPImageErrorDomain"), 5,
                             {{KPLocalizedFailureReasonErrorKey, reason}, {KPFilePathErrorKey, path}});
        return false;
    };
    if (!pixels || width <= 0 || height <= 0 || width > 65536 || height > 65536)
        return fail(QStringLiteral("no pixels to write"));
    const quint64 dataBytes = quint64(width) * quint64(height) * 16;
    // TIFF offsets have 32 bits, so samples and preamble together must stay below 4 GiB: 16384 ×
    // 16384 pixels take 2^32 bytes and are refused.
    if (dataBytes > 0xFFFFFFF0u - 256)
        return fail(QStringLiteral("image too large for a TIFF file"));
    constexpr quint16 kEntries = 12;
    constexpr quint32 kIFDOffset = 8;
    // 8 + 2 + 12 × 12 + 4 = 158; the formats then start at 166 and the samples at 174.
    constexpr quint32 kBitsOffset = kIFDOffset + 2 + kEntries * 12 + 4;
    constexpr quint32 kFormatOffset = kBitsOffset + 8;
    constexpr quint32 kDataOffset = kFormatOffset + 8;

    QByteArray out;
    out.reserve(qsizetype(kDataOffset + dataBytes));
    // The explicit length keeps the zero byte of the magic number.
    out.append("II*\0", 4);
    tiffPut32(out, kIFDOffset);
    tiffPut16(out, kEntries);
    // TIFF wants the tags in ascending order, and there must be exactly kEntries of them.
    tiffEntry(out, 256, 4, 1, quint32(width));     // ImageWidth
    tiffEntry(out, 257, 4, 1, quint32(height));    // ImageLength
    tiffEntry(out, 258, 3, 4, kBitsOffset);        // BitsPerSample
    tiffEntry(out, 259, 3, 1, 1);                  // Compression: none
    tiffEntry(out, 262, 3, 1, 2);                  // PhotometricInterpretation: RGB
    tiffEntry(out, 273, 4, 1, kDataOffset);        // StripOffsets
    tiffEntry(out, 277, 3, 1, 4);                  // SamplesPerPixel
    tiffEntry(out, 278, 4, 1, quint32(height));    // RowsPerStrip
    tiffEntry(out, 279, 4, 1, quint32(dataBytes)); // StripByteCounts
    tiffEntry(out, 284, 3, 1, 1);                  // PlanarConfiguration: chunky
    tiffEntry(out, 338, 3, 1, 2);                  // ExtraSamples: unassociated alpha
    tiffEntry(out, 339, 3, 4, kFormatOffset);      // SampleFormat
    tiffPut32(out, 0);
    for (int i = 0; i < 4; ++i)
        tiffPut16(out, 32);
    for (int i = 0; i < 4; ++i)
        tiffPut16(out, 3); // IEEE float
    for (quint64 i = 0; i < dataBytes / 4; ++i) {
        char b[4];
        qToLittleEndian(pixels[i], b);
        out.append(b, 4);
    }

    // The early returns below leave without commit(), and the destructor then discards the
    // temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(out) != out.size())
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
