/*
 * Ends the process through _exit, which does not flush stdio buffers.
 */
#include "tools/common/KVNProcessEnd.h"

#include <unistd.h>

void kvnEndProcess(int status)
{
    _exit(status);
}
