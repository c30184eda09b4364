#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

struct KPUserDataItem
{
    quint32 type = 0;
    QByteArray data;
};

// A user-data list: the items of a 'udta' atom (or of a timecode source reference) in file order.
class KPUserData
{
public:
    KPUserData() = default;
    explicit KPUserData(QList<KPUserDataItem> items) : mItems(std::move(items)) {}

    const QList<KPUserDataItem>& items() const { return mItems; }
    bool isEmpty() const { return mItems.isEmpty(); }
    qsizetype countItems(quint32 type) const;
    // The raw contents of the index-th item of the type, counted from 1.
    std::optional<QByteArray> itemData(quint32 type, qsizetype index = 1) const;
    // The text of the language in the index-th item of the type, in the user-data text form
    // (16-bit length, 16-bit language code, the text's bytes; several such entries in a row).
    // None when the item or language is absent or the entries overrun the item.
    std::optional<QByteArray> text(quint32 type, qsizetype index = 1, quint16 languageCode = 0) const;

private:
    QList<KPUserDataItem> mItems;
};
