/*
 * Hands out anonymous memory mappings and keeps a few returned ones for reuse. take looks through
 * the shared spare list under its lock and maps a new buffer only when no spare fits; giveBack
 * refills that list.
 */
#include "tools/common/KVNPageBuffer.h"

#include <mutex>
#include <new>
#include <vector>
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

namespace {

// At most this many spare buffers are kept, so the memory held stays bounded.
constexpr size_t kSpareLimit = 12;

std::mutex& spareLock()
{
    // Allocated once and never destroyed, so threads still running at process exit can use the
    // lock.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<std::unique_ptr<KVNPageBuffer>>& spares()
{
    static auto* buffers = new std::vector<std::unique_ptr<KVNPageBuffer>>;
    return *buffers;
}

} // namespace

std::unique_ptr<KVNPageBuffer> KVNPageBuffer::take(size_t size)
{
    {
        std::lock_guard<std::mutex> lock(spareLock());
        auto& buffers = spares();
        for (auto it = buffers.begin(); it != buffers.end(); ++it) {
            // Only an exact size matches. A reused buffer still holds its old bytes, unlike a
            // fresh mapping, which is zeroed.
            if ((*it)->size() == size) {
                std::unique_ptr<KVNPageBuffer> buffer = std::move(*it);
                buffers.erase(it);
                return buffer;
            }
        }
    }
    return std::make_unique<KVNPageBuffer>(size);
}

void KVNPageBuffer::giveBack(std::unique_ptr<KVNPageBuffer> buffer)
{
    std::lock_guard<std::mutex> lock(spareLock());
    // When the list is full the buffer stays in the parameter, whose destruction unmaps it.
    if (spares().size() < kSpareLimit)
        spares().push_back(std::move(buffer));
}
