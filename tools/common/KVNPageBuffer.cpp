#include "KVNPageBuffer.h"

#include <new>
#include <sys/mman.h>

KVNPageBuffer::KVNPageBuffer(size_t size) : mSize(size)
{
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    mData = static_cast<char*>(mapped);
}

KVNPageBuffer::~KVNPageBuffer()
{
    munmap(mData, mSize);
}
