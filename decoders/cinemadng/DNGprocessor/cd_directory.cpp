#include "decoders/cinemadng/DNGprocessor/cd_directory.h"

#include <algorithm>
#include <cstdio>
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
