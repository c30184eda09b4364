/*
 * Walks the RIFF chunks of a WAV file until the format and the data chunk are both found, in
 * either order, then derives the sample format from the format tag and bit depth. Nothing is read
 * from the data chunk but its header; only its place and length are recorded. The signature is not
 * tested again here.
 */
#include "platform/media/KPAudioFile.h"

#include "platform/media/KPMediaTypes.h"
#include "platform/media/internal/KPMediaPrivate.h"

namespace {

// Does no bounds check: the caller must make sure that at + 4 bytes exist. Assembling single bytes
// makes the result independent of host byte order and alignment.
quint32 kpWavLE32(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 kpWavLE16(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

bool kpWavDamaged(const KPMovieSource& source, KPError* error, const char* reason)
{
    kpSetError(error, kpMovieError(KPMovieErrorDamaged, source.path, QString::fromLatin1(reason)));
    return false;
}

} // namespace

bool kpAudioFileWAVMatches(const QByteArray& head)
{
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// RIFF chunks are little-endian and padded to an even size; 'fmt ' and 'data' are all we need
// (BWF's 'bext' and the others are passed over).
bool kpAudioFileWAVRead(const KPMovieSource& source, KPAudioFileLayout* layout, KPError* error)
{
    qint64 pos = 12;
    bool haveFormat = false;
    bool haveData = false;
    quint16 formatTag = 0;
    while (pos + 8 <= source.fileSize && !(haveFormat && haveData)) {
        const std::optional<QByteArray> header = source.readAt(pos, 8, error);
        if (!header)
            return false;
        const QByteArray id = header->left(4);
        const qint64 size = kpWavLE32(*header, 4);
        const qint64 body = pos + 8;
        if (id == "data") {
            if (size > source.fileSize - body)
                return kpWavDamaged(source, error, "the sound data reaches beyond the end of the file");
            layout->dataOffset = body;
            layout->dataSize = size;
            haveData = true;
        } else if (id == "fmt ") {
            // 16 bytes reach to the end of the bit depth at offset 14, so the fixed reads below
            // stay inside the chunk.
            if (size < 16 || size > 1024 || size > source.fileSize - body)
                return kpWavDamaged(source, error, "the format chunk has an impossible size");
            const std::optional<QByteArray> fmt = source.readAt(body, size, error);
            if (!fmt)
                return false;
            formatTag = kpWavLE16(*fmt, 0);
            layout->channels = kpWavLE16(*fmt, 2);
            layout->sampleRate = kpWavLE32(*fmt, 4);
            // The frame size is taken as the file states it, not computed from channels and bits
            // as the AIFF reader does.
            layout->bytesPerFrame = kpWavLE16(*fmt, 12);
            layout->bitsPerSample = kpWavLE16(*fmt, 14);
            // In the extensible form the real tag is the first two bytes of the subformat at
            // offset 24, hence at least 26 bytes. A shorter chunk keeps 0xFFFE and is refused
            // below.
            if (formatTag == 0xFFFE && size >= 26)
                formatTag = kpWavLE16(*fmt, 24);
            haveFormat = true;
        } else if (size > source.fileSize - body) {
            return kpWavDamaged(source, error, "a chunk reaches beyond the end of the file");
        }
        // An odd size skips one padding byte more, so a size of 7 moves on by 8.
        pos = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return kpWavDamaged(source, error, "the format or data chunk is missing");
    // Tag 1 is integer PCM and 3 is floating point. The test waits until after the loop because
    // the data chunk may come first.
    if (formatTag != 1 && formatTag != 3) {
        kpSetError(error, kpMovieError(KPMovieErrorUnsupported, source.path, QStringLiteral("the sound is compressed")));
        return false;
    }
    // 8-bit WAV samples are unsigned, hence 'raw '; 24-bit integers, for example, fall through to
    // 'lpcm'.
    layout->littleEndian = true;
    layout->isFloat = formatTag == 3;
    if (layout->isFloat)
        layout->format = layout->bitsPerSample == 64 ? kpFourCC("fl64") : kpFourCC("fl32");
    else if (layout->bitsPerSample == 8)
        layout->format = kpFourCC("raw ");
    else if (layout->bitsPerSample == 16)
        layout->format = kpFourCC("sowt");
    else
        layout->format = kpFourCC("lpcm");
    return true;
}
