#include "platform/core/KPPropertyList.h"

#include "platform/core/KPPropertyListNode.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <QDateTime>
#include <QTimeZone>
#include <plist/plist.h>

#include <climits>
#include <cmath>

namespace {
// Seconds between 1970-01-01 and the property-list epoch 2001-01-01.
constexpr qint64 kPlistEpochOffset = 978307200;
} // namespace

plist_t kpPropertyListNodeFromValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QString:
        return plist_new_string(v.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray data = v.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const qint64 usec = (ms - sec * 1000) * 1000;
        // libplist keeps dates as 32-bit seconds from 2001 (1933 to 2069); others would wrap.
        if (!v.toDateTime().isValid() || sec < INT32_MIN || sec > INT32_MAX)
            return nullptr;
        return plist_new_date(int32_t(sec), int32_t(usec));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : v.toList()) {
            plist_t node = kpPropertyListNodeFromValue(item);
            if (!node) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            plist_t node = kpPropertyListNodeFromValue(it.value());
            if (!node) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

QVariant kpValueFromPropertyListNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return qlonglong(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_KEY)
            plist_get_key_val(node, &s);
        else
            plist_get_string_val(node, &s);
        QString out = QString::fromUtf8(s ? s : "");
        free(s);
        return out;
    }
    case PLIST_DATA: {
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QByteArray out(data, qsizetype(length));
        free(data);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (qint64(sec) + kPlistEpochOffset) * 1000 + usec / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            list.append(kpValueFromPropertyListNode(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            map.insert(QString::fromUtf8(key ? key : ""), kpValueFromPropertyListNode(value));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return QVariant();
    }
}

bool kpIsPropertyListValue(const QVariant& value)
{
    plist_t node = kpPropertyListNodeFromValue(value);
    if (!node)
        return false;
    plist_free(node);
    return true;
}

QByteArray kpPropertyListData(const QVariant& value, KPPropertyListFormat format, KPError* error)
{
    plist_t node = kpPropertyListNodeFromValue(value);
    if (!node) {
        kpSetError(error, KPError(KPCocoaErrorDomain, 3851,
                                  {{KPLocalizedFailureReasonErrorKey,
                                    QStringLiteral("The value cannot be stored in a property list.")}}));
        return {};
    }
    char* out = nullptr;
    uint32_t length = 0;
    // libplist prints and reads reals with the C library, which follows the process locale.
    KPCLocaleScope cLocale;
    if (format == KPPropertyListFormat::XML)
        plist_to_xml(node, &out, &length);
    else
        plist_to_bin(node, &out, &length);
    plist_free(node);
    QByteArray data(out, qsizetype(length));
    if (format == KPPropertyListFormat::XML)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return data;
}

QVariant kpPropertyListFromData(const QByteArray& data, KPError* error)
{
    plist_t node = nullptr;
    KPCLocaleScope cLocale;
    if (!data.isEmpty() && data.size() < qsizetype(UINT32_MAX)) {
        if (plist_is_binary(data.constData(), uint32_t(data.size())))
            plist_from_bin(data.constData(), uint32_t(data.size()), &node);
        else
            plist_from_xml(data.constData(), uint32_t(data.size()), &node);
    }
    if (!node) {
        kpSetError(error, KPError(KPCocoaErrorDomain, 3840,
                                  {{KPLocalizedFailureReasonErrorKey,
                                    QStringLiteral("The data is not a readable property list.")}}));
        return QVariant();
    }
    QVariant out = kpValueFromPropertyListNode(node);
    plist_free(node);
    return out;
}
