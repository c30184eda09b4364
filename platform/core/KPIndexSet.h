#pragma once

#include <QList>
#include <initializer_list>

// A set of distinct non-negative indexes kept in ascending order (the selections of arrays and
// lists). Two sets are equal when they hold the same indexes.
class KPIndexSet
{
public:
    KPIndexSet() = default;
    explicit KPIndexSet(qsizetype index) { addIndex(index); }
    KPIndexSet(std::initializer_list<qsizetype> indexes);
    static KPIndexSet fromList(const QList<qsizetype>& indexes);
    // The indexes from first up to, not including, first + length.
    static KPIndexSet indexSetWithIndexesInRange(qsizetype first, qsizetype length);

    void addIndex(qsizetype index);
    void removeIndex(qsizetype index);
    void removeAllIndexes() { mIndexes.clear(); }
    bool containsIndex(qsizetype index) const;
    qsizetype count() const { return mIndexes.size(); }
    bool isEmpty() const { return mIndexes.isEmpty(); }
    // -1 for an empty set.
    qsizetype firstIndex() const { return mIndexes.isEmpty() ? -1 : mIndexes.first(); }
    qsizetype lastIndex() const { return mIndexes.isEmpty() ? -1 : mIndexes.last(); }
    const QList<qsizetype>& indexes() const { return mIndexes; }
    QList<qsizetype>::const_iterator begin() const { return mIndexes.cbegin(); }
    QList<qsizetype>::const_iterator end() const { return mIndexes.cend(); }

    bool operator==(const KPIndexSet& other) const { return mIndexes == other.mIndexes; }
    bool operator!=(const KPIndexSet& other) const { return !(*this == other); }

private:
    QList<qsizetype> mIndexes;
};
