#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// The one entry point of the fuzz target and of the replay of the damaged fixtures: a reader on
// the file (its metadata, its frames and one frame read), as a base reader and as a C300 reader.
// Messages go to the sinks as set by the caller.
void kvnMXFFuzzFile(const QString& path);
// The same on bytes, written to a file of their own in a private temporary folder.
int kvnMXFFuzzBytes(const std::uint8_t* data, std::size_t size);
