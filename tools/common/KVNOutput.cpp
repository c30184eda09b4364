/*
 * Formats text, makes it printable and writes it to a file descriptor. print builds the whole
 * string through vformat before write passes it to writeAll, so a line is complete before its
 * first byte goes out. isValidUtf8 and printable walk the text with the same utf8SequenceLength,
 * so they agree on which bytes form a valid sequence.
 */
#include "tools/common/KVNOutput.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

std::string vformat(const char* format, va_list args)
{
    // vsnprintf uses up the list it is given, so the first pass runs on a copy and args stays
    // fresh for a second pass.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int length = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return {};
    // The length leaves out the terminating zero, so 511 bytes still fit in the small buffer while
    // 512 need the second pass.
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The length of the UTF-8 sequence starting at the position; 0 when none starts there.
size_t utf8SequenceLength(const std::string& text, size_t position)
{
    const unsigned char lead = static_cast<unsigned char>(text[position]);
    // The top bits of the lead byte give the length: 0xc3 >> 5 is 6, so two bytes; a continuation
    // byte such as 0x80 fits no pattern and gives 0.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || position + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[position + k]) & 0xc0) != 0x80)
            return 0;
    return length;
}

} // namespace

namespace KVNOutput {

bool isValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string printable(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const size_t length = utf8SequenceLength(text, i);
        if (length == 0 || byte < 0x20 || byte == 0x7f) {
            // Just one byte is escaped before the scan resumes, so valid text right after a bad
            // byte survives: a line feed becomes \x0a.
            result += format("\\x%02x", byte);
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

void write(const std::string& text)
{
    writeAll(STDOUT_FILENO, text.data(), text.size());
}

void print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    write(text);
}

std::string format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

} // namespace KVNOutput
