#pragma once

#include <string>
#include <sys/types.h>

// Path texts handled the way the tools' command lines expect: a trailing "/" is not a component,
// and joining never doubles a separator.
namespace KVNPath {

std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string appendingPathComponent(const std::string& folder, const std::string& component);
// "~" expanded, repeated "/" and "." components removed, no trailing "/"; ".." is kept as written.
std::string standardized(const std::string& path);

// Nothing followed: a dangling link exists.
bool itemExists(const std::string& path);
// Links followed.
bool existsFollowingLinks(const std::string& path);
bool isFolder(const std::string& path);
bool isSymbolicLink(const std::string& path);
// Links followed.
bool isRegularFile(const std::string& path);
// The logical size of the file the path names (links followed); 0 when it cannot be read.
long long fileSize(const std::string& path);
// Creates the folder with all missing parents; true when it is a folder afterwards.
bool createFolder(const std::string& path);
bool readLink(const std::string& path, std::string& target);
// Whether a path holds a ".." component.
bool climbsUp(const std::string& path);
// Opens a regular file (links followed) with the flags; -1 for anything else (a pipe, a device),
// which is refused without waiting for a writer or reading endless bytes.
int openRegularFile(const std::string& path, int flags);

} // namespace KVNPath
