#pragma once

#include <cstddef>
#include <memory>

// A page-aligned buffer mapped straight from the system: aligned for direct I/O, and given back
// to the system when freed, so that memory used while copying is not kept for verification.
class KVNPageBuffer {
public:
    explicit KVNPageBuffer(size_t size);
    ~KVNPageBuffer();
    KVNPageBuffer(const KVNPageBuffer&) = delete;
    KVNPageBuffer& operator=(const KVNPageBuffer&) = delete;

    // A buffer of the size from the process's few spare ones, or a new one; give it back when
    // done. Mapping and unmapping for every small file costs more than reading it.
    static std::unique_ptr<KVNPageBuffer> take(size_t size);
    static void giveBack(std::unique_ptr<KVNPageBuffer> buffer);

    char* data() const { return mData; }
    size_t size() const { return mSize; }

private:
    char* mData;
    size_t mSize;
};
