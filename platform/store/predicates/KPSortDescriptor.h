#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

// How two values compare in a sort descriptor.
enum class KPSortComparison {
    Compare,                      // compare:
    CaseInsensitiveCompare,       // caseInsensitiveCompare:
    LocalizedCompare,             // localizedCompare:
    LocalizedCaseInsensitiveCompare, // localizedCaseInsensitiveCompare:
    LocalizedStandardCompare,     // localizedStandardCompare:
};

// A key path, a direction and a comparison. Values compare by their standard comparison
// (numbers by value, strings, dates, booleans); a missing or null value sorts first when
// ascending.
class KPSortDescriptor
{
public:
    KPSortDescriptor(const QString& key = {}, bool ascending = true,
                     KPSortComparison comparison = KPSortComparison::Compare);

    const QString& key() const { return mKey; }
    bool ascending() const { return mAscending; }
    KPSortComparison comparison() const { return mComparison; }
    // The selector name of the comparison ("compare:", ...).
    QString selectorName() const;
    KPSortDescriptor reversedSortDescriptor() const;

    // -1, 0 or 1 for the two objects' values at the key path, in this descriptor's direction.
    int compareObjects(const QVariant& first, const QVariant& second) const;
    // The two halves of compareObjects, for callers that read each object's value once: the
    // object's value at the key path (none where it has no such key), and two such values
    // compared in this descriptor's way and direction.
    QVariant valueOfObject(const QVariant& object) const;
    int compareValues(const QVariant& first, const QVariant& second) const;

    bool operator==(const KPSortDescriptor& other) const;
    bool operator!=(const KPSortDescriptor& other) const { return !(*this == other); }
    QString description() const;

    // Orders by the first descriptor, then the next one for ties, and so on; stable.
    static int compareObjects(const QVariant& first, const QVariant& second, const QList<KPSortDescriptor>& descriptors);
    static QVariantList sortedArray(const QVariantList& objects, const QList<KPSortDescriptor>& descriptors);

private:
    QString mKey;
    bool mAscending = true;
    KPSortComparison mComparison = KPSortComparison::Compare;
};

// The standard comparison of two values: -1, 0 or 1; missing and null before everything else;
// numbers (booleans included) by value, strings by UTF-16 units, dates by time. Values of
// unrelated types order by type so that a sort is total.
int kpCompareValues(const QVariant& first, const QVariant& second);
