#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Uuencoding without begin and end lines: lines of up to 45 bytes, each a length character
// (32 + count) and four characters per group of three bytes (0 written as the grave accent),
// with CR LF after every line when line breaks are asked for. Flags count by their lowest bit.
extern "C" {

// Characters of the encoded text with its terminating NUL; 0 for a negative count.
int32_t UUEncodeStringBufferSize(int32_t byteCount, uint8_t lineBreaks);
// Writes the text and a NUL into buffer (UUEncodeStringBufferSize characters); returns the
// characters written before the NUL.
int32_t __UUEncode(const uint8_t* bytes, int32_t byteCount, char* buffer, uint8_t lineBreaks);
// Decodes into buffer, which must hold characterCount bytes (the decoded data is never
// longer); returns the bytes written. A group of fewer than four characters at the end ends
// the decoding: nothing is read beyond characterCount.
int32_t __UUDecode(const char* characters, int32_t characterCount, uint8_t* buffer, uint8_t lineBreaks);
// The encoded text in a buffer the caller frees with free(); NULL for no data.
char* UUEncode(const uint8_t* bytes, int32_t byteCount, uint8_t lineBreaks);
// The decoded bytes in a buffer the caller frees with free(), their count in *byteCount;
// NULL for no string and for text that is not ASCII.
uint8_t* UUDecode(const char* string, int32_t* byteCount, uint8_t lineBreaks);

}

// The same for Qt values.
namespace XBUUCoding {

// A null string for no data.
QString encode(const QByteArray& data, bool lineBreaks);
// Nothing for a null string and for text with characters outside ASCII.
std::optional<QByteArray> decode(const QString& text, bool lineBreaks);

} // namespace XBUUCoding
