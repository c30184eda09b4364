/*
 * Keeps a set of indexes as one sorted list without duplicates or negatives. Lookups and edits
 * rely on that order through binary search, and equality compares the lists directly, so every way
 * of filling the list has to keep it.
 */
#include "platform/core/KPIndexSet.h"

#include <algorithm>
#include <functional>

KPIndexSet::KPIndexSet(std::initializer_list<qsizetype> indexes)
{
    for (qsizetype index : indexes)
        addIndex(index);
}

KPIndexSet KPIndexSet::fromList(const QList<qsizetype>& indexes)
{
    KPIndexSet set;
    set.mIndexes = indexes;
    // Lists made in ascending order (the common case) need no sorting.
    if (std::adjacent_find(indexes.begin(), indexes.end(), std::greater_equal<qsizetype>()) == indexes.end() &&
        (indexes.isEmpty() || indexes.first() >= 0))
        return set;
    // Negatives go first, then sorting brings equal indexes together, which std::unique needs: 3,
    // -1, 3, 1 becomes 1, 3.
    set.mIndexes.removeIf([](qsizetype index) { return index < 0; });
    std::sort(set.mIndexes.begin(), set.mIndexes.end());
    set.mIndexes.erase(std::unique(set.mIndexes.begin(), set.mIndexes.end()), set.mIndexes.end());
    return set;
}

KPIndexSet KPIndexSet::indexSetWithIndexesInRange(qsizetype first, qsizetype length)
{
    KPIndexSet set;
    // The start is clamped but the end is not moved: first -2 with length 5 gives 0, 1, 2.
    for (qsizetype index = std::max<qsizetype>(first, 0); index < first + length; ++index)
        set.mIndexes.append(index);
    return set;
}

void KPIndexSet::addIndex(qsizetype index)
{
    if (index < 0)
        return;
    // Finds the first entry not below index, which is either the index itself or the place where
    // it must go to keep the order.
    const auto at = std::lower_bound(mIndexes.begin(), mIndexes.end(), index);
    if (at == mIndexes.end() || *at != index)
        mIndexes.insert(at, index);
}

void KPIndexSet::removeIndex(qsizetype index)
{
    const auto at = std::lower_bound(mIndexes.begin(), mIndexes.end(), index);
    if (at != mIndexes.end() && *at == index)
        mIndexes.erase(at);
}

bool KPIndexSet::containsIndex(qsizetype index) const
{
    return std::binary_search(mIndexes.begin(), mIndexes.end(), index);
}
