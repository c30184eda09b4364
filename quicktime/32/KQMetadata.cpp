/*
 * Turns the QuickTime metadata items of a movie container into a map from key text to typed value.
 * metadataFromMovieContainer walks the items by number and asks one helper for the key and another
 * for the value; an item enters the map only when both succeed. The value helper chooses the
 * conversion by the item's data type and checks the byte count before it reads a number.
 */
#include "quicktime/32/KQMetadata.h"

#include "platform/media/KPAtom.h"
#include "platform/core/KPFormat.h"
#include "platform/media/KPMetadata.h"
#include "platform/core/KPTextEncoding.h"
#include "quicktime/64/KQLog.h"

#include <cstring>

namespace {

// UTF-16 big-endian up to the first zero code unit; a byte-order mark is honoured.
QString kqDecodeUTF16Text(const QByteArray& bytes)
{
    // Without a byte-order mark the text is read as big-endian from the first byte.
    bool little = false;
    qsizetype at = 0;
    if (bytes.size() >= 2) {
        const uchar a = uchar(bytes[0]), b = uchar(bytes[1]);
        if (a == 0xFE && b == 0xFF)
            at = 2;
        else if (a == 0xFF && b == 0xFE) {
            at = 2;
            little = true;
        }
    }
    QString text;
    // A single byte left over at the end is dropped. The bytes FF FE 41 00 start at index 2 as
    // little-endian and give 0x0041, "A"; without a mark, 00 41 gives the same.
    for (; at + 1 < bytes.size(); at += 2) {
        const uchar a = uchar(bytes[at]), b = uchar(bytes[at + 1]);
        const char16_t unit = little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        if (unit == 0)
            break;
        // Units are appended one by one, so surrogate pairs pass through unchanged.
        text.append(QChar(unit));
    }
    return text;
}

QByteArray kqUpToZero(const QByteArray& bytes)
{
    // Bytes without a zero are returned whole.
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

std::optional<QString> LocalMetaDataGetItemKey(const KPMetadataContainer* container, quint64 item)
{
    if (!container || item == 0)
        return std::nullopt;
    const KPMetadataItem* found = container->item(item);
    if (!found || found->keyValueType != KPMetadataKeyValueTypeText)
        return std::nullopt;
    return QString::fromUtf8(kqUpToZero(found->key));
}

QVariant LocalMetaDataGetItemValue(const KPMetadataContainer* container, quint64 item, quint32* dataType)
{
    // Item 0 is no item: it is the starting value and the end signal of the container's iteration.
    if (!container || item == 0)
        return {};
    const KPMetadataItem* found = container->item(item);
    if (!found)
        return {};
    const QByteArray& bytes = found->value;
    KPByteReader reader(bytes);
    // Stays invalid until a case fills it; an integer or float of an unsupported size therefore
    // ends as "no value".
    QVariant value;
    switch (found->dataType) {
    case 0:
    case 13:
    case 14:
    case 27:
        value = bytes;
        break;
    case 1:
        value = QString::fromUtf8(kqUpToZero(bytes));
        break;
    case 2:
        value = kqDecodeUTF16Text(bytes);
        break;
    case 3:
        // A failed decoding gives an empty string, which is still a valid value and so reaches the
        // map.
        value = kpDecodeString(kqUpToZero(bytes), KPMacOSRomanStringEncoding).value_or(QString());
        break;
    case 21:
        // The unsigned read is reinterpreted as signed: 0xFFFE becomes -2 here but stays 65534
        // under type 22.
        if (bytes.size() == 2)
            value = QVariant::fromValue(qint16(reader.u16()));
        else if (bytes.size() == 4)
            value = QVariant::fromValue(qint32(reader.u32()));
        break;
    case 22:
        if (bytes.size() == 2)
            value = QVariant::fromValue(quint16(reader.u16()));
        else if (bytes.size() == 4)
            value = QVariant::fromValue(quint32(reader.u32()));
        break;
    case 23:
        if (bytes.size() >= 4) {
            const quint32 raw = reader.u32();
            float f;
            // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, not
            // 1065353216.
            std::memcpy(&f, &raw, 4);
            value = QVariant::fromValue(f);
        }
        break;
    case 24:
        if (bytes.size() >= 8) {
            const quint64 raw = reader.u64();
            double f;
            std::memcpy(&f, &raw, 8);
            value = QVariant::fromValue(f);
        }
        break;
    default:
        KQ_LOG_ERROR_FOR(container, kpFormat("(unable to read value for type: %lu, storing as binary)",
                                             qulonglong(found->dataType)));
        value = bytes;
        break;
    }
    // The caller's variable is left untouched when there is no value, so it must be initialised
    // beforehand.
    if (value.isValid() && dataType)
        *dataType = found->dataType;
    return value;
}

std::optional<QVariantMap> KQMetadataUtility::metadataFromMovieContainer(const KPMetadataContainer* container,
                                                                         KPError* error)
{
    (void)error;
    if (!container)
        return std::nullopt;
    QVariantMap result;
    for (quint64 item = container->nextItem(0, KPMetadataStorageFormatQuickTime, KPMetadataKeyFormatQuickTime); item;
         item = container->nextItem(item, KPMetadataStorageFormatQuickTime, KPMetadataKeyFormatQuickTime)) {
        const std::optional<QString> key = LocalMetaDataGetItemKey(container, item);
        const QVariant value = LocalMetaDataGetItemValue(container, item);
        // An item with a non-text key or an unreadable value is skipped without ending the walk.
        if (key && value.isValid())
            result.insert(*key, value);
    }
    return result;
}
