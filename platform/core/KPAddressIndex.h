#pragma once

#include <QtGlobal>
#include <utility>
#include <vector>

// Indexes by object identity (address, null included) in one open-addressed table (linear
// probing, at most half full): grouping or matching thousands of objects costs a few
// allocations in all and a cache line or two per object, where a node-based hash allocates
// and follows pointers per entry. Entries are only added; a found index can be changed in place.
class KPAddressIndex
{
public:
    KPAddressIndex() = default;
    // Room for that many addresses without growing.
    explicit KPAddressIndex(qsizetype expected);

    qsizetype size() const { return mCount + (mHasNull ? 1 : 0); }
    // The index of the address; null when absent. Valid until the next insertion.
    qsizetype* find(const void* address);
    qsizetype value(const void* address, qsizetype absent = -1) const;
    // The address's index, entered as index when absent (second: whether it was). Valid until
    // the next insertion.
    std::pair<qsizetype*, bool> insert(const void* address, qsizetype index);

private:
    struct Slot
    {
        const void* address = nullptr;
        qsizetype index = -1;
    };
    size_t home(const void* address) const;
    qsizetype slotOf(const void* address) const;
    void grow(size_t capacity);

    std::vector<Slot> mSlots;
    size_t mCount = 0;
    size_t mMask = 0;
    int mShift = 64;
    bool mHasNull = false;
    qsizetype mNullIndex = -1;
};
