#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

// An ordered set of values: the order of first insertion, each value (by QVariant equality) at
// most once. A vector with set semantics: lookups walk the elements, which suits the short sets
// it holds (a render task's source clips, a cache's keys in the order of use).
class KPOrderedSet
{
public:
    KPOrderedSet() = default;
    // The elements in order; later duplicates are dropped.
    explicit KPOrderedSet(const QVariantList& elements);

    qsizetype count() const { return mElements.size(); }
    bool isEmpty() const { return mElements.isEmpty(); }
    bool contains(const QVariant& value) const { return mElements.contains(value); }
    // The position of the value; -1 when it is no element.
    qsizetype indexOf(const QVariant& value) const { return mElements.indexOf(value); }
    const QVariant& at(qsizetype index) const { return mElements.at(index); }
    // Adds the value at the end; false (and no change) when it is an element already.
    bool append(const QVariant& value);
    // False when the value is no element.
    bool remove(const QVariant& value);
    // The elements as an array, in order.
    const QVariantList& array() const { return mElements; }

    bool operator==(const KPOrderedSet& other) const { return mElements == other.mElements; }
    bool operator!=(const KPOrderedSet& other) const { return !(*this == other); }

private:
    QVariantList mElements;
};
Q_DECLARE_METATYPE(KPOrderedSet)
