/*
 * Walks the chunks of an AIFF or AIFC file until both the common and the sound data chunk are
 * seen, in either order, and fills the layout from them. Frame size, sample format and the final
 * data length are worked out after the walk, since they combine values from both chunks. A false
 * return can leave the layout partly filled.
 */
#include "platform/media/KPAudioFile.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/media/internal/KPMediaPrivate.h"

#include <cmath>

namespace {

// Returns false so that a reader can report the error and leave in one statement.
bool kpAiffDamaged(const KPMovieSource& source, KPError* error, const char* reason)
{
    kpSetError(error, kpMovieError(KPMovieErrorDamaged, source.path, QString::fromLatin1(reason)));
    return false;
}

// The 80-bit extended float of the 'COMM' chunk's sample rate; 0 for what no rate can be.
double kpAiffExtended(const QByteArray& b, int at)
{
    KPByteReader reader(b, at, at + 10);
    const quint16 signExponent = reader.u16();
    const quint64 mantissa = reader.u64();
    if (!reader.ok() || (signExponent & 0x8000))
        return 0;
    // 16383 is the exponent bias, and 63 more comes off because the mantissa is read as a whole
    // 64-bit integer. For 44100 the exponent field is 16398, giving -48, and the mantissa is 44100
    // × 2^48.
    const int exponent = int(signExponent & 0x7FFF) - 16383 - 63;
    // Also catches infinities and NaN, whose exponent field is all ones, and zero, whose field is
    // 0.
    if (exponent > 64 || exponent < -128)
        return 0;
    return std::ldexp(double(mantissa), exponent);
}

} // namespace

bool kpAudioFileAIFFMatches(const QByteArray& head)
{
    return head.size() >= 12 && head.startsWith("FORM") && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC");
}

// AIFF chunks are big-endian and padded to an even size; 'COMM' gives the layout, 'SSND' the data.
bool kpAudioFileAIFFRead(const KPMovieSource& source, KPAudioFileLayout* layout, KPError* error)
{
    const std::optional<QByteArray> head = source.readAt(0, 12, error);
    if (!head)
        return false;
    const bool compressedForm = head->mid(8, 4) == "AIFC";
    qint64 pos = 12;
    bool haveCommon = false;
    bool haveData = false;
    quint32 frames = 0;
    // Plain AIFF has no compression field, so this default stands and leads to 'twos' below.
    quint32 compression = kpFourCC("NONE");
    while (pos + 8 <= source.fileSize && !(haveCommon && haveData)) {
        const std::optional<QByteArray> header = source.readAt(pos, 8, error);
        if (!header)
            return false;
        KPByteReader reader(*header);
        const quint32 id = reader.u32();
        const qint64 size = reader.u32();
        const qint64 body = pos + 8;
        // The loop condition keeps body within the file, so the difference is never negative.
        if (size > source.fileSize - body)
            return kpAiffDamaged(source, error, "a chunk reaches beyond the end of the file");
        if (id == kpFourCC("COMM")) {
            // 18 bytes hold channels (2), frames (4), bits (2) and the rate (10); the upper limit
            // bounds the read.
            if (size < 18 || size > 1024)
                return kpAiffDamaged(source, error, "the common chunk has an impossible size");
            const std::optional<QByteArray> comm = source.readAt(body, size, error);
            if (!comm)
                return false;
            KPByteReader fields(*comm);
            layout->channels = fields.u16();
            frames = fields.u32();
            layout->bitsPerSample = fields.u16();
            layout->sampleRate = kpAiffExtended(*comm, 8);
            if (compressedForm && size >= 22) {
                // The rate was decoded from the array directly, so this reader still stands at
                // offset 8 and must step over those 10 bytes.
                fields.skip(10);
                compression = fields.u32();
            }
            haveCommon = true;
        } else if (id == kpFourCC("SSND")) {
            // The chunk opens with two 32-bit fields, of which only the first, the offset to the
            // samples, is used.
            if (size < 8)
                return kpAiffDamaged(source, error, "the sound data chunk is too small");
            const std::optional<QByteArray> ssnd = source.readAt(body, 8, error);
            if (!ssnd)
                return false;
            KPByteReader fields(*ssnd);
            const qint64 offset = fields.u32();
            if (offset > size - 8)
                return kpAiffDamaged(source, error, "the sound data offset lies beyond its chunk");
            layout->dataOffset = body + 8 + offset;
            layout->dataSize = size - 8 - offset;
            haveData = true;
        }
        // The size leaves out the padding byte: a size of 5 moves on by 6.
        pos = body + size + (size & 1);
    }
    if (!haveCommon || !haveData)
        return kpAiffDamaged(source, error, "the common or sound data chunk is missing");
    // Sample widths round up to whole bytes, so 20-bit stereo takes 2 × 3 = 6 bytes per frame.
    layout->bytesPerFrame = quint32(layout->channels) * ((layout->bitsPerSample + 7) / 8);
    const quint32 c = compression;
    layout->littleEndian = c == kpFourCC("sowt");
    layout->isFloat = c == kpFourCC("fl32") || c == kpFourCC("FL32") || c == kpFourCC("fl64") || c == kpFourCC("FL64");
    if (c == kpFourCC("NONE") || c == kpFourCC("twos"))
        layout->format = kpFourCC("twos");
    else if (c == kpFourCC("sowt") || c == kpFourCC("in24") || c == kpFourCC("in32") || c == kpFourCC("raw "))
        layout->format = c;
    else if (layout->isFloat)
        layout->format = (c == kpFourCC("fl64") || c == kpFourCC("FL64")) ? kpFourCC("fl64") : kpFourCC("fl32");
    else {
        kpSetError(error, kpMovieError(KPMovieErrorUnsupported, source.path, QStringLiteral("the sound is compressed")));
        return false;
    }
    // Only ever shortens the data: 100 frames of 4 bytes in a 402-byte chunk give 400. The 64-bit
    // product cannot overflow.
    if (layout->bytesPerFrame && qint64(frames) * layout->bytesPerFrame < layout->dataSize)
        layout->dataSize = qint64(frames) * layout->bytesPerFrame;
    return true;
}
