/*
 * Converts bytes to uuencoded text and back in two layers. The core encoder and decoder work on
 * buffers the caller supplies; the malloc-based C functions and the Qt functions check the input,
 * size the buffer and then call that core. The text does not record whether it has line breaks, so
 * decoding needs the same flag as encoding.
 */
#include "mediafiles/XBUUCoding.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A multiple of three, so only the last line can end in a partial group.
constexpr int32_t kXBUULineBytes = 45;

char xbUUCharacter(unsigned value)
{
    return value == 0 ? '`' : char(32 + value);
}

uint8_t xbUUValue(char c)
{
    // The mask maps both the space (32 - 32 = 0) and the grave accent (96 - 32 = 64) to 0. It also
    // gives a value for characters outside the alphabet, so bad text is not detected here.
    return uint8_t((uint8_t(c) - 32) & 63);
}

} // namespace

extern "C" {

int32_t UUEncodeStringBufferSize(int32_t byteCount, uint8_t lineBreaks)
{
    if (byteCount < 0)
        return 0;
    // Computed in 64 bits so that the sum cannot overflow before the limit test; a result too
    // large for 32 bits gives 0. For example, 46 bytes make 16 groups and 2 lines: 64 + 2 + 1 = 67
    // without line breaks, 64 + 6 + 1 = 71 with them.
    const int64_t groups = (int64_t(byteCount) + 2) / 3;
    const int64_t lines = (int64_t(byteCount) + kXBUULineBytes - 1) / kXBUULineBytes;
    const int64_t size = groups * 4 + lines * ((lineBreaks & 1) ? 3 : 1) + 1;
    return size > INT32_MAX ? 0 : int32_t(size);
}

int32_t __UUEncode(const uint8_t* bytes, int32_t byteCount, char* buffer, uint8_t lineBreaks)
{
    int32_t out = 0;
    for (int32_t line = 0; line < byteCount; line += kXBUULineBytes) {
        const int32_t n = byteCount - line < kXBUULineBytes ? byteCount - line : kXBUULineBytes;
        buffer[out++] = char(32 + n);
        for (int32_t i = 0; i < n; i += 3) {
            const uint8_t b0 = bytes[line + i];
            // Bytes missing from the last group count as 0, and the line's length character tells
            // the decoder to drop them. The single byte 65 becomes "!00``": length 1, then the
            // values 16, 16, 0 and 0.
            const uint8_t b1 = i + 1 < n ? bytes[line + i + 1] : 0;
            const uint8_t b2 = i + 2 < n ? bytes[line + i + 2] : 0;
            buffer[out++] = xbUUCharacter(b0 >> 2);
            buffer[out++] = xbUUCharacter(((b0 & 3) << 4) | (b1 >> 4));
            buffer[out++] = xbUUCharacter(((b1 & 15) << 2) | (b2 >> 6));
            buffer[out++] = xbUUCharacter(b2 & 63);
        }
        if (lineBreaks & 1) {
            buffer[out++] = '\r';
            buffer[out++] = '\n';
        }
    }
    buffer[out] = '\0';
    return out;
}

int32_t __UUDecode(const char* characters, int32_t characterCount, uint8_t* buffer, uint8_t lineBreaks)
{
    int32_t p = 0;
    int32_t out = 0;
    while (p < characterCount) {
        // Bytes still due on this line. With the wrong line break flag a CR would be read here as
        // a length, (13 - 32) & 63 = 45.
        int n = xbUUValue(characters[p]);
        ++p;
        while (n > 0) {
            if (characterCount - p < 4)
                return out;
            const uint8_t d0 = xbUUValue(characters[p]);
            const uint8_t d1 = xbUUValue(characters[p + 1]);
            const uint8_t d2 = xbUUValue(characters[p + 2]);
            const uint8_t d3 = xbUUValue(characters[p + 3]);
            buffer[out++] = uint8_t((d0 << 2) | (d1 >> 4));
            // A group always takes four characters but writes only the bytes still due, so a line
            // of 4 bytes writes 3 and then 1.
            if (n >= 2)
                buffer[out++] = uint8_t((d1 << 4) | (d2 >> 2));
            if (n >= 3)
                buffer[out++] = uint8_t((d2 << 6) | d3);
            p += 4;
            n -= 3;
        }
        // Skips two characters without looking at them; passing the end this way just ends the
        // outer loop.
        if (lineBreaks & 1)
            p += 2;
    }
    return out;
}

char* UUEncode(const uint8_t* bytes, int32_t byteCount, uint8_t lineBreaks)
{
    if (!bytes || byteCount <= 0)
        return nullptr;
    const int32_t size = UUEncodeStringBufferSize(byteCount, lineBreaks);
    if (size <= 0)
        return nullptr;
    char* buffer = static_cast<char*>(std::malloc(size_t(size)));
    if (buffer)
        __UUEncode(bytes, byteCount, buffer, lineBreaks);
    return buffer;
}

uint8_t* UUDecode(const char* string, int32_t* byteCount, uint8_t lineBreaks)
{
    // Cleared first, so every failure below leaves a count of 0.
    if (byteCount)
        *byteCount = 0;
    if (!string)
        return nullptr;
    const size_t length = std::strlen(string);
    if (length > size_t(INT32_MAX))
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(string[i]) > 127)
            return nullptr;
    // The extra byte keeps the request above zero for an empty string, which therefore gives a
    // buffer with a count of 0 and not NULL.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(length + 1));
    if (!buffer)
        return nullptr;
    const int32_t written = __UUDecode(string, int32_t(length), buffer, lineBreaks);
    if (byteCount)
        *byteCount = written;
    return buffer;
}

} // extern "C"

namespace XBUUCoding {

QString encode(const QByteArray& data, bool lineBreaks)
{
    // The limit keeps the text size within 32 bits: at most about 1.5 billion characters with line
    // breaks, so the size below is never the 0 that marks overflow.
    if (data.isEmpty() || data.size() > INT32_MAX / 2)
        return QString();
    const int32_t size = UUEncodeStringBufferSize(int32_t(data.size()), lineBreaks ? 1 : 0);
    QByteArray buffer(size, Qt::Uninitialized);
    const int32_t written = __UUEncode(reinterpret_cast<const uint8_t*>(data.constData()), int32_t(data.size()),
                                       buffer.data(), lineBreaks ? 1 : 0);
    return QString::fromLatin1(buffer.constData(), written);
}

std::optional<QByteArray> decode(const QString& text, bool lineBreaks)
{
    // An empty text that is not null goes on and decodes to an empty array.
    if (text.isNull())
        return std::nullopt;
    for (QChar c : text)
        if (c.unicode() > 127)
            return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    QByteArray buffer(ascii.size() + 1, Qt::Uninitialized);
    const int32_t written = __UUDecode(ascii.constData(), int32_t(ascii.size()),
                                       reinterpret_cast<uint8_t*>(buffer.data()), lineBreaks ? 1 : 0);
    buffer.truncate(written);
    return buffer;
}

} // namespace XBUUCoding
