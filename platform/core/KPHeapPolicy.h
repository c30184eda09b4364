#pragma once

// The process's heap policy for work that allocates and frees much memory over and over (frame
// buffers of the decoders, the objects of a card scan): blocks up to 32 MB come from the heap
// instead of mappings of their own, and up to 64 MB of free space at the top of a heap (each
// thread's arena has its own) is kept for reuse instead of being returned to the system, so that
// the next blocks are not faulted in page by page again (the dearer the busier the machine).
// Set once for the process, on the first call; later calls do nothing.
void kpKeepFreedHeapSpace();
