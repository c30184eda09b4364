/*
 * Looks up and enters addresses in a table whose size is a power of two. Lookup, insertion and
 * regrowth share slotOf, which walks from the address's home slot to the address or the first
 * empty slot; the walk ends because insert grows the table before it would pass half full. A null
 * address marks an empty slot, so the null key lives outside the table in members of its own.
 */
#include "platform/core/KPAddressIndex.h"

namespace {
constexpr size_t kAddressIndexSmallest = 16;

// The smallest power of two, from 16 up, with room for twice the entries: 8 entries give 16, 9
// give 32.
size_t kpAddressIndexCapacity(size_t entries)
{
    size_t capacity = kAddressIndexSmallest;
    while (capacity < 2 * entries)
        capacity *= 2;
    return capacity;
}
} // namespace

KPAddressIndex::KPAddressIndex(qsizetype expected)
{
    if (expected > 0)
        grow(kpAddressIndexCapacity(size_t(expected)));
}

size_t KPAddressIndex::home(const void* address) const
{
    return size_t((quint64(quintptr(address)) * 0x9E3779B97F4A7C15ULL) >> mShift);
}

// The slot holding the address, else the empty slot where it would go; -1 without slots.
qsizetype KPAddressIndex::slotOf(const void* address) const
{
    if (mSlots.empty())
        return -1;
    size_t i = home(address);
    while (mSlots[i].address && mSlots[i].address != address)
        i = (i + 1) & mMask;
    return qsizetype(i);
}

qsizetype* KPAddressIndex::find(const void* address)
{
    if (!address)
        return mHasNull ? &mNullIndex : nullptr;
    const qsizetype slot = slotOf(address);
    return slot >= 0 && mSlots[size_t(slot)].address ? &mSlots[size_t(slot)].index : nullptr;
}

qsizetype KPAddressIndex::value(const void* address, qsizetype absent) const
{
    if (!address)
        return mHasNull ? mNullIndex : absent;
    const qsizetype slot = slotOf(address);
    return slot >= 0 && mSlots[size_t(slot)].address ? mSlots[size_t(slot)].index : absent;
}

std::pair<qsizetype*, bool> KPAddressIndex::insert(const void* address, qsizetype index)
{
    if (!address) {
        const bool added = !mHasNull;
        if (added)
            mNullIndex = index;
        mHasNull = true;
        return {&mNullIndex, added};
    }
    // With 16 slots the ninth entry grows the table, as 2 * 9 > 16. This comes before the lookup,
    // so at that limit even an address already present causes growth.
    if (2 * (mCount + 1) > mSlots.size())
        grow(kpAddressIndexCapacity(mCount + 1));
    Slot& slot = mSlots[size_t(slotOf(address))];
    if (slot.address)
        return {&slot.index, false};
    slot = {address, index};
    ++mCount;
    return {&slot.index, true};
}

void KPAddressIndex::grow(size_t capacity)
{
    std::vector<Slot> old(capacity);
    old.swap(mSlots);
    // Mask and shift must fit the new size before slotOf places the old entries again. For 16
    // slots the shift ends at 60, which leaves the top four bits as home slot 0 to 15.
    mMask = capacity - 1;
    mShift = 64;
    for (size_t c = capacity; c > 1; c /= 2)
        --mShift;
    for (const Slot& slot : old)
        if (slot.address)
            mSlots[size_t(slotOf(slot.address))] = slot;
}
