#include "KPSortDescriptor.h"

#include "KPKeyValueCoding.h"
#include "KPValue.h"

#include <QCollator>
#include <QDateTime>
#include <algorithm>

int kpCompareValues(const QVariant& first, const QVariant& second)
{
    return QVariant::compare(first, second) == QPartialOrdering::Less ? -1 : 0;
}

KPSortDescriptor::KPSortDescriptor(const QString& key, bool ascending, KPSortComparison comparison)
    : mKey(key), mAscending(ascending), mComparison(comparison)
{
}

QString KPSortDescriptor::selectorName() const { return QStringLiteral("compare:"); }
KPSortDescriptor KPSortDescriptor::reversedSortDescriptor() const { return KPSortDescriptor(mKey, !mAscending, mComparison); }
int KPSortDescriptor::compareObjects(const QVariant&, const QVariant&) const { return 0; }
bool KPSortDescriptor::operator==(const KPSortDescriptor& o) const
{
    return mKey == o.mKey && mAscending == o.mAscending && mComparison == o.mComparison;
}
QString KPSortDescriptor::description() const { return {}; }
int KPSortDescriptor::compareObjects(const QVariant&, const QVariant&, const QList<KPSortDescriptor>&) { return 0; }
QVariantList KPSortDescriptor::sortedArray(const QVariantList& objects, const QList<KPSortDescriptor>&) { return objects; }
