#pragma once

#include <QList>

// NSIndexPath(KUExtensions). An index path is a list of indexes.
namespace KUIndexPathExtensions {

using KUIndexPath = QList<quint64>;

KUIndexPath indexPathByPrependingIndex(const KUIndexPath& path, quint64 index);
// The index at the first or last position; KPNotFound for an empty path.
quint64 firstIndex(const KUIndexPath& path);
quint64 lastIndex(const KUIndexPath& path);
// An empty path stays empty.
KUIndexPath indexPathByIncrementingLastIndex(const KUIndexPath& path);
// Raises "Invalid index value" with the reason "index of %lu is invalid" for a position beyond
// the path.
KUIndexPath indexPathByReplacingIndexAtPosition(const KUIndexPath& path, quint64 position, quint64 index);

} // namespace KUIndexPathExtensions
