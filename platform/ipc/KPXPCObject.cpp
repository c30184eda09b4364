#include "platform/ipc/KPXPCObject.h"

#include "platform/core/KPPropertyList.h"

#include <QVariantList>

namespace {

// Tags of the wire form: [tag, value] pairs, so that kinds the property list cannot tell
// apart (signed and unsigned integers, dates as seconds) keep their kind.
QVariant toWire(const KPXPCObject& o)
{
    using K = KPXPCObject::Kind;
    switch (o.kind()) {
    case K::None:
    case K::Error:
        return QVariant();
    case K::Null:
        return QVariantList{QStringLiteral("n"), 0};
    case K::Bool:
        return QVariantList{QStringLiteral("b"), o.boolValue()};
    case K::Int64:
        return QVariantList{QStringLiteral("i"), qlonglong(o.int64Value())};
    case K::UInt64:
        return QVariantList{QStringLiteral("u"), qlonglong(o.int64Value())};
    case K::Double:
        return QVariantList{QStringLiteral("d"), o.doubleValue()};
    case K::String:
        return QVariantList{QStringLiteral("s"), o.stringValue()};
    case K::Date:
        return QVariantList{QStringLiteral("t"), qlonglong(o.dateValue())};
    case K::Data:
        return QVariantList{QStringLiteral("x"), o.dataValue()};
    case K::Array: {
        QVariantList items;
        for (const KPXPCObject& item : o.arrayItems()) {
            const QVariant w = toWire(item);
            if (w.isValid())
                items.append(w);
        }
        return QVariantList{QStringLiteral("A"), items};
    }
    case K::Dictionary: {
        QVariantMap entries;
        const auto map = o.dictionaryEntries();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QVariant w = toWire(it.value());
            if (w.isValid())
                entries.insert(it.key(), w);
        }
        return QVariantList{QStringLiteral("D"), entries};
    }
    }
    return QVariant();
}

KPXPCObject fromWire(const QVariant& w, int depth)
{
    const QVariantList pair = w.toList();
    if (depth > 64 || pair.size() != 2 || pair.at(0).typeId() != QMetaType::QString)
        return KPXPCObject();
    const QString tag = pair.at(0).toString();
    const QVariant& v = pair.at(1);
    if (tag == QLatin1String("n"))
        return KPXPCObject::null();
    if (tag == QLatin1String("b"))
        return KPXPCObject::boolean(v.toBool());
    if (tag == QLatin1String("i"))
        return KPXPCObject::int64(v.toLongLong());
    if (tag == QLatin1String("u"))
        return KPXPCObject::uint64(quint64(v.toLongLong()));
    if (tag == QLatin1String("d"))
        return KPXPCObject::real(v.toDouble());
    if (tag == QLatin1String("s"))
        return KPXPCObject::string(v.toString());
    if (tag == QLatin1String("t"))
        return KPXPCObject::date(v.toLongLong());
    if (tag == QLatin1String("x"))
        return KPXPCObject::data(v.toByteArray());
    if (tag == QLatin1String("A")) {
        QList<KPXPCObject> items;
        for (const QVariant& item : v.toList()) {
            KPXPCObject o = fromWire(item, depth + 1);
            if (o.isNone())
                return KPXPCObject();
            items.append(o);
        }
        return KPXPCObject::array(items);
    }
    if (tag == QLatin1String("D")) {
        QMap<QString, KPXPCObject> entries;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            KPXPCObject o = fromWire(it.value(), depth + 1);
            if (o.isNone())
                return KPXPCObject();
            entries.insert(it.key(), o);
        }
        return KPXPCObject::dictionary(entries);
    }
    return KPXPCObject();
}

} // namespace

KPXPCObject KPXPCObject::null()
{
    KPXPCObject o;
    o.mKind = Kind::Null;
    return o;
}

KPXPCObject KPXPCObject::boolean(bool v)
{
    KPXPCObject o;
    o.mKind = Kind::Bool;
    o.mInt = v ? 1 : 0;
    return o;
}

KPXPCObject KPXPCObject::int64(qint64 v)
{
    KPXPCObject o;
    o.mKind = Kind::Int64;
    o.mInt = v;
    return o;
}

KPXPCObject KPXPCObject::uint64(quint64 v)
{
    KPXPCObject o;
    o.mKind = Kind::UInt64;
    o.mInt = qint64(v);
    return o;
}

KPXPCObject KPXPCObject::real(double v)
{
    KPXPCObject o;
    o.mKind = Kind::Double;
    o.mDouble = v;
    return o;
}

KPXPCObject KPXPCObject::string(const QString& v)
{
    KPXPCObject o;
    o.mKind = Kind::String;
    o.mString = v;
    return o;
}

KPXPCObject KPXPCObject::date(qint64 secondsSince1970)
{
    KPXPCObject o;
    o.mKind = Kind::Date;
    o.mInt = secondsSince1970;
    return o;
}

KPXPCObject KPXPCObject::data(const QByteArray& v)
{
    KPXPCObject o;
    o.mKind = Kind::Data;
    o.mData = v;
    return o;
}

KPXPCObject KPXPCObject::array(const QList<KPXPCObject>& items)
{
    KPXPCObject o;
    o.mKind = Kind::Array;
    o.mArray = std::make_shared<QList<KPXPCObject>>(items);
    return o;
}

KPXPCObject KPXPCObject::dictionary(const QMap<QString, KPXPCObject>& entries)
{
    KPXPCObject o;
    o.mKind = Kind::Dictionary;
    o.mDictionary = std::make_shared<QMap<QString, KPXPCObject>>(entries);
    return o;
}

KPXPCObject KPXPCObject::error(ErrorKind kind, const QString& description)
{
    KPXPCObject o;
    o.mKind = Kind::Error;
    o.mInt = qint64(kind);
    o.mString = description;
    return o;
}

QList<KPXPCObject> KPXPCObject::arrayItems() const
{
    return mArray ? *mArray : QList<KPXPCObject>();
}

QMap<QString, KPXPCObject> KPXPCObject::dictionaryEntries() const
{
    return mDictionary ? *mDictionary : QMap<QString, KPXPCObject>();
}

KPXPCObject KPXPCObject::valueForKey(const QString& key) const
{
    return mDictionary ? mDictionary->value(key) : KPXPCObject();
}

void KPXPCObject::setValue(const QString& key, const KPXPCObject& value)
{
    if (mKind != Kind::Dictionary)
        return;
    // Copy on write: copies of a dictionary share their entries until one changes.
    if (mDictionary.use_count() > 1)
        mDictionary = std::make_shared<QMap<QString, KPXPCObject>>(*mDictionary);
    mDictionary->insert(key, value);
}

bool KPXPCObject::operator==(const KPXPCObject& other) const
{
    if (mKind != other.mKind)
        return false;
    switch (mKind) {
    case Kind::Double:
        return mDouble == other.mDouble;
    case Kind::String:
        return mString == other.mString;
    case Kind::Data:
        return mData == other.mData;
    case Kind::Array:
        return arrayItems() == other.arrayItems();
    case Kind::Dictionary:
        return dictionaryEntries() == other.dictionaryEntries();
    case Kind::Error:
        return mInt == other.mInt && mString == other.mString;
    default:
        return mInt == other.mInt;
    }
}

QByteArray KPXPCObject::encode() const
{
    const QVariant wire = toWire(*this);
    return wire.isValid() ? kpPropertyListData(wire, KPPropertyListFormat::Binary) : QByteArray();
}

KPXPCObject KPXPCObject::decode(const QByteArray& bytes)
{
    return fromWire(kpPropertyListFromData(bytes), 0);
}
