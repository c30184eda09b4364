#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class KPError;
class KPMetadataContainer;

// The key of a metadata item as text; none without container, for item 0, or for a key whose
// value type is not 'cbuf'.
std::optional<QString> LocalMetaDataGetItemKey(const KPMetadataContainer* container, quint64 item);
// The value by its well-known data type (binary and images as data, texts as strings, integers
// of 2 and 4 bytes and floats as numbers); an invalid value for none. Unknown types are
// returned as data after a log line.
QVariant LocalMetaDataGetItemValue(const KPMetadataContainer* container, quint64 item, quint32* dataType = nullptr);

namespace KQMetadataUtility {
// Key to value of every 'mdta' item, a later key replacing an earlier; none without container.
std::optional<QVariantMap> metadataFromMovieContainer(const KPMetadataContainer* container, KPError* error);
} // namespace KQMetadataUtility
