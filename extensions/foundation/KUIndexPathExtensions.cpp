/*
 * Treats index paths as plain values: the editing functions change a copy and return it, leaving
 * the caller's path as it was.
 */
#include "extensions/foundation/KUIndexPathExtensions.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotFound.h"

namespace KUIndexPathExtensions {

KUIndexPath indexPathByPrependingIndex(const KUIndexPath& path, quint64 index)
{
    KUIndexPath result = path;
    result.prepend(index);
    return result;
}

quint64 firstIndex(const KUIndexPath& path)
{
    // The empty check must come first, since first() requires a non-empty list.
    return path.isEmpty() ? quint64(KPNotFound) : path.first();
}

quint64 lastIndex(const KUIndexPath& path)
{
    return path.isEmpty() ? quint64(KPNotFound) : path.last();
}

KUIndexPath indexPathByIncrementingLastIndex(const KUIndexPath& path)
{
    KUIndexPath result = path;
    // Only the last index grows: {1, 4} becomes {1, 5}.
    if (!result.isEmpty())
        ++result.last();
    return result;
}

KUIndexPath indexPathByReplacingIndexAtPosition(const KUIndexPath& path, quint64 position, quint64 index)
{
    // Compared unsigned, before the cast to the signed qsizetype below; for {3, 7}, position 1
    // passes and 2 raises.
    if (position >= quint64(path.size()))
        KPException::raise(QStringLiteral("Invalid index value"), kpFormat(QStringLiteral("index of %lu is invalid"), position));
    KUIndexPath result = path;
    result[qsizetype(position)] = index;
    return result;
}

} // namespace KUIndexPathExtensions
