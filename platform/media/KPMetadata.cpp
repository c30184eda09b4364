/*
 * Turns a 'meta' atom into a list of key and value items and lets callers step through the
 * finished list. The reader takes the key table first, because each entry of the item list names
 * its key only by a position in that table. Items of several atoms can gather in one list before
 * the container takes it over and numbers them.
 */
#include "platform/media/KPMetadata.h"

#include "platform/media/KPAtom.h"
#include "platform/media/KPMediaTypes.h"

KPMetadataContainer::KPMetadataContainer(QList<KPMetadataItem> items) : mItems(std::move(items))
{
    // The identifier is the list position plus one, and both lookups below index by it, so the
    // list must keep its order after this.
    for (qsizetype i = 0; i < mItems.size(); ++i)
        mItems[i].identifier = quint64(i + 1);
}

quint64 KPMetadataContainer::nextItem(quint64 after, quint32 storageFormat, quint32 keyFormat) const
{
    if (storageFormat != KPMetadataStorageFormatQuickTime)
        return 0;
    // Passing 0 starts at identifier 1, and passing the last result continues behind it. With
    // three items, an after of 3 starts at 4 and ends the walk with 0.
    for (quint64 id = after + 1; id <= quint64(mItems.size()); ++id)
        if (mItems[qsizetype(id - 1)].keyNamespace == keyFormat)
            return id;
    return 0;
}

const KPMetadataItem* KPMetadataContainer::item(quint64 identifier) const
{
    if (identifier == 0 || identifier > quint64(mItems.size()))
        return nullptr;
    return &mItems[qsizetype(identifier - 1)];
}

namespace {

struct KPMetaKey
{
    quint32 keyNamespace = 0;
    QByteArray name;
};

bool kpReadMetaKeys(const QByteArray& data, const KPAtomBox& keys, QList<KPMetaKey>& out)
{
    KPByteReader reader(data, keys);
    reader.skip(4);
    const quint32 count = reader.u32();
    // A key takes at least 8 bytes, its size and its namespace. Checking the count first keeps a
    // damaged one from driving the reserve and the loop.
    if (!reader.canHold(count, 8))
        return false;
    out.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const quint32 size = reader.u32();
        const quint32 keyNamespace = reader.u32();
        // The size includes its own 8 header bytes, so 12 means a name of 4 bytes. A smaller size
        // would wrap around in the unsigned subtraction below.
        if (size < 8)
            return false;
        QByteArray name = reader.bytes(size - 8);
        if (!reader.ok())
            return false;
        out.append(KPMetaKey{keyNamespace, std::move(name)});
    }
    return reader.ok();
}

} // namespace

bool kpReadMetaAtom(const QByteArray& data, const KPAtomBox& meta, QList<KPMetadataItem>& items)
{
    // QuickTime writes 'meta' without version and flags, ISO files with them.
    KPAtomBox body = meta;
    // Without version and flags the first child's type lies 4 bytes into the body, after its size.
    // If 'hdlr' isn't found there, the body is taken to start with those 4 extra bytes.
    if (meta.size() >= 12 && data.mid(meta.begin + 4, 4) != QByteArrayLiteral("hdlr"))
        body.begin += 4;
    QList<KPAtomBox> children;
    if (!kpAtomChildren(data, body, children))
        return false;
    const KPAtomBox hdlr = kpFirstAtom(children, kpFourCC("hdlr"));
    if (hdlr.type) {
        KPByteReader reader(data, hdlr);
        reader.skip(8);
        const quint32 subtype = reader.u32();
        if (!reader.ok())
            return false;
        // Another handler's metadata is no damage: the call succeeds and adds nothing. An atom
        // without any handler is still read.
        if (subtype != kpFourCC("mdta"))
            return true;
    }
    QList<KPMetaKey> keys;
    const KPAtomBox keysBox = kpFirstAtom(children, kpFourCC("keys"));
    if (keysBox.type && !kpReadMetaKeys(data, keysBox, keys))
        return false;
    const KPAtomBox ilst = kpFirstAtom(children, kpFourCC("ilst"));
    if (!ilst.type)
        return true;
    QList<KPAtomBox> entries;
    if (!kpAtomChildren(data, ilst, entries))
        return false;
    for (const KPAtomBox& entry : entries) {
        // An item's type is the key's index counted from 1.
        if (entry.type == 0 || entry.type > quint32(keys.size()))
            continue;
        const KPMetaKey& key = keys[qsizetype(entry.type - 1)];
        QList<KPAtomBox> values;
        if (!kpAtomChildren(data, entry, values))
            return false;
        for (const KPAtomBox& value : values) {
            if (value.type != kpFourCC("data"))
                continue;
            KPByteReader reader(data, value);
            const quint32 typeIndicator = reader.u32();
            const quint32 locale = reader.u32();
            if (!reader.ok())
                return false;
            if (key.keyNamespace != KPMetadataKeyFormatQuickTime)
                continue;
            KPMetadataItem item;
            item.keyNamespace = key.keyNamespace;
            item.key = key.name;
            item.keyValueType = KPMetadataKeyValueTypeText;
            // The top byte is dropped; the lower 24 bits hold the type.
            item.dataType = typeIndicator & 0x00FFFFFF;
            item.locale = locale;
            item.value = reader.bytes(reader.remaining());
            items.append(std::move(item));
        }
    }
    return true;
}
