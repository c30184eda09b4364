/*
 * Counts a slice's blocks from its two stored block numbers.
 */
#include "model/KXArchiveSlice.h"

#include "model/KXArchive.h"
#include "model/KXTape.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXArchiveSlice, KDManagedObject);

quint64 KXArchiveSlice::blockCount() const
{
    const std::optional<qint64> start = startingBlock();
    const std::optional<qint64> end = endingBlockExclusive();
    if (!start || !end || *start < 0 || *end < 0)
        return 0;
    const quint64 first = quint64(*start);
    const quint64 last = quint64(*end);
    // Start 100 and end 111 give 10 blocks; start 100 and end 101 give 0. The comparison comes
    // first because the unsigned subtraction would wrap around below zero.
    return last > first + 1 ? last - first - 1 : 0;
}

QStringList KXArchiveSlice::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("blockCount"))
        return {QStringLiteral("startingBlock"), QStringLiteral("endingBlockExclusive")};
    return KDManagedObject::keyPathsForValuesAffectingValueForKey(key);
}
