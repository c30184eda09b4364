#pragma once

// Internal functions of the DPX and ARRIRAW header readers. Every field is assembled byte by
// byte from the header buffer, so the readers give the same result on any host.

#include <QByteArray>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

class KUTimecode;
class XBSequenceClip;

// The value with its bytes reversed when the flag is set, unchanged otherwise. The readers
// assemble a field little-endian (its first byte lowest) and set the flag for big-endian files.
inline uint16_t MagicSwapShort16(uint16_t value, bool swap)
{
    return swap ? uint16_t((value >> 8) | (value << 8)) : value;
}

inline uint32_t MagicSwapInt32(uint32_t value, bool swap)
{
    if (!swap)
        return value;
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// The single-precision float whose four bytes are those of the argument reversed.
inline float SwapFloat32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = MagicSwapInt32(bits, true);
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// True when a NUL byte lies within the length bytes from the start offset of the buffer of size
// bytes; bytes beyond the buffer are not looked at.
inline bool xbNulWithin(const unsigned char* bytes, int size, int start, int length)
{
    if (!bytes || start < 0 || length <= 0 || start >= size)
        return false;
    const int end = length > size - start ? size : start + length;
    return std::memchr(bytes + start, 0, size_t(end - start)) != nullptr;
}

inline bool checkForStringEnd(const unsigned char* bytes, int size, int start, int length)
{
    return xbNulWithin(bytes, size, start, length);
}

inline bool checkForStringEndARI(const unsigned char* bytes, int size, int start, int length)
{
    return xbNulWithin(bytes, size, start, length);
}

// The four bytes at the offset, the first one lowest (the caller has checked the length).
inline uint32_t xbHeaderLE32(const unsigned char* bytes, int offset)
{
    return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) | (uint32_t(bytes[offset + 2]) << 16) |
           (uint32_t(bytes[offset + 3]) << 24);
}

inline uint16_t xbHeaderLE16(const unsigned char* bytes, int offset)
{
    return uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

inline float xbFloatFromBits(uint32_t bits)
{
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// A double turned into a 32-bit integer: saturated at the type's limits, NaN giving 0.
inline int32_t xbSaturatingInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The bytes decoded in the platform encoding (Mac OS Roman, UTF-8); none when they are not
// valid in it. Bytes of ASCII only are taken as they are, which both encodings agree on.
std::optional<QString> xbDecodeHeaderText(const QByteArray& bytes, quint32 encoding);
std::optional<QString> xbDecodeHeaderText(const char* bytes, qsizetype size, quint32 encoding);

// The text of a BCD time code as "%u%u:%u%u:%u%u.%u%u": the two nibbles of hours, minutes and
// seconds, bits 4 and 5 and the low nibble of the frames byte, every digit modulo 10.
QString xbBCDTimecodeString(unsigned hours, unsigned minutes, unsigned seconds, unsigned frames);

// The frames at the indexes 0, (last − first) / 2 and last − first of the clip.
QStringList xbSequenceHeaderPaths(const XBSequenceClip& clip);

// The keys and messages of a sequence header info's time codes.
struct XBSequenceTimecodeKeys
{
    const char* dropKey;
    const char* fpsKey;
    const char* timecodeKey;
    const char* dropMessage;
    const char* fpsMessage;
    const char* startMessage;
    const char* endMessage;
};

struct XBSequenceTimecodes
{
    std::shared_ptr<KUTimecode> start;
    std::shared_ptr<KUTimecode> end;
};

// The start time code from the first frame's drop text, rate and time code, the end time code
// from the last frame's time code at the same rate. All four values are looked up; for each
// missing one its message is appended to messages (a rate of 0, or one that is no finite
// positive number, counts as missing), and then there are no time codes.
std::optional<XBSequenceTimecodes> xbSequenceTimecodes(const std::optional<QVariantMap>& firstInfo,
                                                       const std::optional<QVariantMap>& lastInfo,
                                                       const XBSequenceTimecodeKeys& keys, QStringList& messages);
