/*
 * Works out an archive's block count, tape set and slice order from its parts at each call, and
 * ties the observable keys to "parts".
 */
#include "model/KXArchive.h"

#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXTape.h"
#include "platform/core/KPClassRegistry.h"

#include <algorithm>

KP_REGISTER_CLASS(KXArchive, KPManagedObject);

bool KXArchive::isPartial() const
{
    return objectsForKey(QStringLiteral("parts")).size() > 1;
}

quint64 KXArchive::blockCount() const
{
    quint64 count = 0;
    for (const KXArchiveSliceRef& slice : parts())
        count += slice->blockCount();
    return count;
}

KXTapeSetRef KXArchive::tapeSet() const
{
    const QList<KXArchiveSliceRef> slices = parts();
    if (slices.isEmpty())
        return nullptr;
    // Only the first slice is asked: if it has no tape the result is null, even when a later slice
    // has one.
    const KXTapeRef tape = slices.first()->tape();
    return tape ? tape->tapeSet() : nullptr;
}

QList<KXArchiveSliceRef> KXArchive::sortedParts() const
{
    QList<KXArchiveSliceRef> slices = parts();
    // A slice without an index sorts as 0, and the stable sort keeps slices of equal index in
    // their given order: indexes 2, none, 0 become none, 0, 2.
    std::stable_sort(slices.begin(), slices.end(), [](const KXArchiveSliceRef& a, const KXArchiveSliceRef& b) {
        return a->index().value_or(0) < b->index().value_or(0);
    });
    return slices;
}

QStringList KXArchive::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("isPartial") || key == QLatin1String("blockCount"))
        return {QStringLiteral("parts")};
    return KPManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
