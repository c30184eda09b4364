#pragma once

#include "platform/core/KPException.h"

#include <QVariant>
#include <QVariantList>

// NSMapTable(KUExtension), for any map whose values are QVariant (QVariantMap, QVariantHash, or a
// QHash keyed by object identity).
namespace KUMapTableExtension {

// Writes every entry of the other map into the map.
template <typename Map> void setValuesForKeysWithMapTable(Map& map, const Map& other)
{
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        map.insert(it.key(), it.value());
}

// The map's value for each key in order, the marker where it has none; a missing marker raises
// "notFoundMarker must not be nil".
template <typename Map, typename Keys>
QVariantList objectsForKeys(const Map& map, const Keys& keys, const QVariant& notFoundMarker)
{
    if (!notFoundMarker.isValid())
        KPException::raise(KPInvalidArgumentException, QStringLiteral("notFoundMarker must not be nil"));
    QVariantList result;
    for (const auto& key : keys) {
        const auto it = map.constFind(key);
        result.append(it == map.cend() ? notFoundMarker : QVariant(it.value()));
    }
    return result;
}

} // namespace KUMapTableExtension
