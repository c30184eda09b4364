/*
 * Sets the C library allocator's thresholds in a static initializer, which the language runs once
 * even when threads race.
 */
#include "platform/core/KPHeapPolicy.h"

#include <malloc.h>

void kpKeepFreedHeapSpace()
{
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)done;
}
