/*
 * Finds the items of a user-data list by type and position; text takes its item from itemData and
 * walks the language entries inside it.
 */
#include "platform/media/KPUserData.h"

#include "platform/media/KPAtom.h"

qsizetype KPUserData::countItems(quint32 type) const
{
    qsizetype count = 0;
    for (const KPUserDataItem& item : mItems)
        count += item.type == type ? 1 : 0;
    return count;
}

std::optional<QByteArray> KPUserData::itemData(quint32 type, qsizetype index) const
{
    qsizetype seen = 0;
    // Matches are counted before the comparison, so index 0 finds nothing, just like an index past
    // the last match.
    for (const KPUserDataItem& item : mItems)
        if (item.type == type && ++seen == index)
            return item.data;
    return std::nullopt;
}

std::optional<QByteArray> KPUserData::text(quint32 type, qsizetype index, quint16 languageCode) const
{
    const std::optional<QByteArray> data = itemData(type, index);
    if (!data)
        return std::nullopt;
    KPByteReader reader(*data);
    // A tail of fewer than four bytes cannot hold an entry's header and ends the search without a
    // result.
    while (reader.remaining() >= 4) {
        const quint16 length = reader.u16();
        const quint16 language = reader.u16();
        const QByteArray bytes = reader.bytes(length);
        if (!reader.ok())
            return std::nullopt;
        if (language == languageCode)
            return bytes;
    }
    return std::nullopt;
}
