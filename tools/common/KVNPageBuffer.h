#pragma once

#include <cstddef>

// A page-aligned buffer mapped straight from the system: aligned for direct I/O, and given back
// to the system when freed, so that memory used while copying is not kept for verification.
class KVNPageBuffer {
public:
    explicit KVNPageBuffer(size_t size);
    ~KVNPageBuffer();
    KVNPageBuffer(const KVNPageBuffer&) = delete;
    KVNPageBuffer& operator=(const KVNPageBuffer&) = delete;

    char* data() const { return mData; }
    size_t size() const { return mSize; }

private:
    char* mData;
    size_t mSize;
};
