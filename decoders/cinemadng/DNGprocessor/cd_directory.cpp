/*
 * Answers questions about files and folders through the C and POSIX calls, and reports failure by
 * return value: false, -1 or an empty list. Each stream or folder handle is closed before the
 * function that opened it returns.
 */
#include "decoders/cinemadng/DNGprocessor/cd_directory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

bool cd_directory::validFileName(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        return false;
    }
    std::fclose(f);
    return true;
}

int64_t cd_directory::getFileSize(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return int64_t(st.st_size);
}

int64_t cd_directory::getLargestFileSize(std::string folder, std::vector<std::string> names)
{
    int64_t largest = 0;
    for (const std::string& name : names) {
        largest = std::max(largest, getFileSize(folder + name));
    }
    return largest;
}

std::vector<std::string> cd_directory::getAllFileNames(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return names;
    }
    const std::string lowerPattern = cd_changeCase::toLowerCase(pattern);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string lower = cd_changeCase::toLowerCase(name);
        // The length test comes first because the subtraction would wrap around for a name shorter
        // than the pattern. With ".dng", "A001.DNG" is compared from position 4.
        if (lower.size() >= lowerPattern.size() &&
            lower.compare(lower.size() - lowerPattern.size(), lowerPattern.size(), lowerPattern) == 0) {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

bool cd_directory::validFolderName(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    closedir(dir);
    return true;
}

std::string cd_directory::cleanupFolderName(std::string& folder)
{
    // An empty folder stays empty, so that folder + name remains relative instead of pointing at
    // the root. The caller's string is changed as well as returned.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string cd_changeCase::toLowerCase(std::string s)
{
    for (char& c : s) {
        // tolower() is undefined for negative values other than EOF, which a plain char above 127
        // can be.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}
