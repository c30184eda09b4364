/*
 * Hands the command line to kvnCopyMain and ends the process with its status.
 */
#include "tools/copy/KVNCopyTool.h"

int main(int argc, char** argv)
{
    return kvnCopyMain(argc, argv);
}
