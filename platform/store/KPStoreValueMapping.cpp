#include "KPStoreValueMapping.h"

#include "KPPersistentStore.h"

#include "KPKeyValueCoding.h"
#include "KPPredicate.h"
#include "KPPropertyList.h"
#include "KPValue.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <sqlite3.h>

// Dates are stored as seconds since the platform's reference date (2001-01-01 UTC).
static constexpr qint64 kStoreReferenceDateMSecs = 978307200000LL;

void kpStoreBindSQL(sqlite3_stmt* s, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull() || kpIsNull(v)) {
        sqlite3_bind_null(s, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        sqlite3_bind_int64(s, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(s, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(s, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

QVariant kpStoreColumnSQL(sqlite3_stmt* s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, col);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)), sqlite3_column_bytes(s, col));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col));
    default:
        return {};
    }
}

QVariant kpStoreValueToSQL(const KPAttributeDescription* a, const QVariant& v)
{
    if (!v.isValid() || kpIsNull(v) || (v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray))
        return {};
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
        return qlonglong(v.toLongLong());
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return v.toDouble();
    case KPAttributeType::String:
        return v.toString();
    case KPAttributeType::Date:
        return double(v.toDateTime().toMSecsSinceEpoch() - kStoreReferenceDateMSecs) / 1000.0;
    case KPAttributeType::BinaryData:
        return v.toByteArray();
    case KPAttributeType::ObjectID:
        if (v.metaType() == QMetaType::fromType<KPManagedObjectID>())
            return v.value<KPManagedObjectID>().URIRepresentation().toString();
        return v.toString();
    case KPAttributeType::Transformable:
    case KPAttributeType::Undefined: {
        // Plain property-list values only: nothing is ever archived by class name.
        QVariant plain = v;
        if (a->transformableKind() == KPTransformableKind::Predicate && v.typeId() != QMetaType::QString) {
            auto predicate = kpObjectFromValue<KPPredicate>(v);
            plain = predicate ? predicate->predicateFormat() : kpDescription(v);
        }
        KPError error;
        const QByteArray data = kpPropertyListData(plain, KPPropertyListFormat::Binary, &error);
        return error ? QVariant() : QVariant(data);
    }
    }
    return {};
}

QVariant kpStoreValueFromSQL(const KPAttributeDescription* a, const QVariant& v)
{
    if (!v.isValid())
        return {};
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
        return int(v.toLongLong());
    case KPAttributeType::Integer64:
        return qlonglong(v.toLongLong());
    case KPAttributeType::Boolean:
        return v.toLongLong() != 0;
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return v.toDouble();
    case KPAttributeType::String:
        return v.toString();
    case KPAttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(v.toDouble() * 1000.0)) + kStoreReferenceDateMSecs,
                                              QTimeZone::utc());
    case KPAttributeType::BinaryData:
        return v.toByteArray();
    case KPAttributeType::ObjectID:
        return v.toString();
    case KPAttributeType::Transformable:
    case KPAttributeType::Undefined: {
        const QVariant plain = kpPropertyListFromData(v.toByteArray());
        if (a->transformableKind() == KPTransformableKind::Predicate && plain.typeId() == QMetaType::QString)
            if (KPPredicateRef predicate = KPPredicate::predicateWithFormat(plain.toString()))
                return QVariant::fromValue(std::const_pointer_cast<KPObject>(std::static_pointer_cast<const KPObject>(predicate)));
        return plain;
    }
    }
    return {};
}

QString kpStoreSQLType(const KPAttributeDescription* a)
{
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
    case KPAttributeType::Date:
        return QStringLiteral("REAL");
    case KPAttributeType::String:
    case KPAttributeType::ObjectID:
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("BLOB");
    }
}
