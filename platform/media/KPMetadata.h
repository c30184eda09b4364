#pragma once

#include <QByteArray>
#include <QList>

// One metadata item of a movie: its key (in the key namespace, with the key's value type) and
// its value with the well-known data type of its 'data' atom.
struct KPMetadataItem
{
    quint64 identifier = 0;
    quint32 keyNamespace = 0;
    QByteArray key;
    quint32 keyValueType = 0;
    quint32 dataType = 0;
    quint32 locale = 0;
    QByteArray value;
};

inline constexpr quint32 KPMetadataStorageFormatQuickTime = 0x6D647461; // 'mdta'
inline constexpr quint32 KPMetadataKeyFormatQuickTime = 0x6D647461;     // 'mdta'
inline constexpr quint32 KPMetadataKeyValueTypeText = 0x63627566;        // 'cbuf'

// The metadata items of a movie, in reading order. Item identifiers count from 1; 0 is no item.
class KPMetadataContainer
{
public:
    KPMetadataContainer() = default;
    explicit KPMetadataContainer(QList<KPMetadataItem> items);

    const QList<KPMetadataItem>& items() const { return mItems; }
    bool isEmpty() const { return mItems.isEmpty(); }
    // The next item after the given one (0 to start) of the storage and key format; 0 at the end.
    quint64 nextItem(quint64 after, quint32 storageFormat, quint32 keyFormat) const;
    const KPMetadataItem* item(quint64 identifier) const;

private:
    QList<KPMetadataItem> mItems;
};

struct KPAtomBox;
// Appends the 'mdta' items of a 'meta' atom (with or without version and flags) to the list.
// False when a size or count inside it is impossible.
bool kpReadMetaAtom(const QByteArray& data, const KPAtomBox& meta, QList<KPMetadataItem>& items);
