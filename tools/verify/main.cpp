/*
 * Runs one manager and exits with its status.
 */
#include "tools/verify/KVNVerifyManager.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Must come before the first output on stdout.
    setvbuf(stdout, nullptr, _IONBF, 0);
    KVNVerifyManager manager;
    return manager.run(argc, argv);
}
