/*
 * Passes the command line to kvnArchiveMain and exits with its status.
 */
#include "tools/archive/KVNArchiveTool.h"

int main(int argc, char** argv)
{
    return kvnArchiveMain(argc, argv);
}
