#include "tools/mhl/KVNMHLHistory.h"

#include <cstdio>
#include <cstring>

// mhl file -v -f INPUT -o FOLDER
int main(int argc, char** argv)
{
    if (argc != 7 || std::strcmp(argv[1], "file") != 0 || std::strcmp(argv[2], "-v") != 0 ||
        std::strcmp(argv[3], "-f") != 0 || std::strcmp(argv[5], "-o") != 0 || argv[4][0] == '\0' ||
        argv[6][0] == '\0') {
        std::fprintf(stderr, "ERROR: usage: mhl file -v -f INPUT -o FOLDER\n");
        return KVNMHLStatusBadArguments;
    }
    const KVNMHLResult result = kvnWriteMHLGeneration(argv[4], argv[6]);
    if (result.status != KVNMHLStatusWritten) {
        std::fprintf(stderr, "ERROR: %s\n", result.error.c_str());
        std::fflush(stderr);
        return result.status;
    }
    std::printf("MHL file written: %s (%s)\n", result.manifestPath.c_str(), result.manifestC4.c_str());
    return KVNMHLStatusWritten;
}
