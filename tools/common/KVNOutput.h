#pragma once

#include <string>

// Both tools speak to their parent through standard output only: every line (or group of lines
// that belongs together) goes out in one write, so that lines of several threads never mix.
namespace KVNOutput {

void write(const std::string& text);
// Writes everything, retrying partial and interrupted writes; false with errno set on failure.
bool writeAll(int fd, const char* data, size_t length);
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool isValidUtf8(const std::string& text);
// The text for an output line: line feeds and other control bytes, and bytes that are not
// UTF-8, written as \xNN, so that a name never breaks or garbles the line it is printed in.
std::string printable(const std::string& text);

} // namespace KVNOutput
