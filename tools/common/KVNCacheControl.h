#pragma once

// Linux has no per-file "data cache off". A verification must read the device, not memory: the
// writer flushes its copy to the device, and every verification read first writes back what is
// still dirty and drops the file's cached pages. A hint the file system refuses is ignored.
namespace KVNCacheControl {

// Writes back dirty pages of the file, drops its cached pages and asks for sequential read-ahead.
void dropCachedPages(int fd);
// fdatasync; false only for a real failure (a file system without sync support is not one).
bool flushToDevice(int fd, int* error = nullptr);
// One syncfs for the file system that holds the path.
bool flushFileSystem(const char* path);

} // namespace KVNCacheControl
