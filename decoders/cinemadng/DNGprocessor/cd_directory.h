#pragma once

#include <cstdint>
#include <string>
#include <vector>

// File-system helpers of the converter and the loader. Paths are formed by plain concatenation
// of folder and name: callers end a folder with "/".
class cd_directory
{
public:
    // True when the file can be opened for reading.
    static bool validFileName(const std::string& path);
    // The file's size in bytes, -1 when it cannot be examined.
    static int64_t getFileSize(const std::string& path);
    // The largest size of folder + name over the names; 0 for none (failures never win).
    static int64_t getLargestFileSize(std::string folder, std::vector<std::string> names);
    // The names (not paths) of the folder's entries ending with the pattern, compared without
    // regard to case, in the order the system lists them; none when the folder cannot be opened.
    static std::vector<std::string> getAllFileNames(const std::string& folder, const std::string& pattern);
    // True when the folder can be opened for listing.
    static bool validFolderName(const std::string& folder);
    // Appends "/" unless the path ends with one.
    static std::string cleanupFolderName(std::string& folder);
};

class cd_changeCase
{
public:
    static std::string toLowerCase(std::string s);
};
