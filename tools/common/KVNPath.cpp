/*
 * Splits, joins and normalizes path texts, and asks the file system about the items they name. The
 * text functions share withoutTrailingSlashes, so they treat "a/b/" and "a/b" alike, and apart
 * from the HOME lookup in standardized they work on the string alone. The others go through stat,
 * lstat or open, and createFolder combines both kinds by walking up the text to find missing
 * parents.
 */
#include "tools/common/KVNPath.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string withoutTrailingSlashes(const std::string& path)
{
    std::string result = path;
    // The size check keeps the root: "a//" becomes "a", but "///" becomes "/".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

} // namespace

namespace KVNPath {

std::string lastPathComponent(const std::string& path)
{
    const std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/")
        return trimmed;
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string deletingLastPathComponent(const std::string& path)
{
    const std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/")
        return trimmed;
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    // Trimming again removes doubled separators: "a//b" is cut to "a/" and then to "a".
    return withoutTrailingSlashes(trimmed.substr(0, slash));
}

std::string appendingPathComponent(const std::string& folder, const std::string& component)
{
    if (component.empty())
        return withoutTrailingSlashes(folder);
    if (folder.empty())
        return withoutTrailingSlashes(component);
    std::string left = withoutTrailingSlashes(folder);
    size_t start = 0;
    // Leading slashes of the component are skipped, so it stays below the folder: "a/" and "/b"
    // give "a/b".
    while (start < component.size() && component[start] == '/')
        ++start;
    if (left != "/")
        left += '/';
    return withoutTrailingSlashes(left + component.substr(start));
}

std::string standardized(const std::string& path)
{
    std::string expanded = path;
    // Just "~" alone or before a slash is expanded; "~name" stays as written, and so does "~" when
    // HOME is unset or empty.
    if (!expanded.empty() && expanded[0] == '~' && (expanded.size() == 1 || expanded[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home && *home)
            expanded = std::string(home) + expanded.substr(1);
    }
    const bool absolute = !expanded.empty() && expanded[0] == '/';
    std::vector<std::string> parts;
    size_t position = 0;
    // Splits at each slash and drops empty and "." parts, so "/a//./b/" leaves "a" and "b". The
    // step past the last separator puts position beyond the size, which ends the loop.
    while (position <= expanded.size()) {
        size_t next = expanded.find('/', position);
        if (next == std::string::npos)
            next = expanded.size();
        const std::string part = expanded.substr(position, next - position);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        position = next + 1;
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    // A relative path whose parts all vanished, such as "./", becomes "."; an empty path stays
    // empty.
    return result.empty() && !expanded.empty() ? (absolute ? "/" : ".") : result;
}

bool itemExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool existsFollowingLinks(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSymbolicLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

long long fileSize(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<long long>(info.st_size);
}

bool createFolder(const std::string& path)
{
    if (path.empty() || isFolder(path))
        return !path.empty();
    const std::string parent = deletingLastPathComponent(path);
    // Parents are created first by recursion. An empty parent means a relative path with one
    // component, and a parent equal to the path means the root; both stop the climb.
    if (!parent.empty() && parent != path && !isFolder(parent) && !createFolder(parent))
        return false;
    // Another thread or process may have created the folder since the check, so EEXIST is no
    // failure here; the final isFolder turns down a file of that name.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    return isFolder(path);
}

bool readLink(const std::string& path, std::string& target)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        // readlink cuts a long target silently and adds no terminating zero, so a completely
        // filled buffer may hold only part of it and the call is repeated with twice the space.
        if (static_cast<size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool climbsUp(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        // Whole components are compared: "a/../b" climbs, "a/..b" does not.
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

int openRegularFile(const std::string& path, int flags)
{
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    // The type is read from the open descriptor, so it describes the file really opened even if
    // the path changes meanwhile. O_NONBLOCK is then cleared for the caller's reads and writes.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        // Set after close, which may itself change errno.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace KVNPath
