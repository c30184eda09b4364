#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

// A typed message value for local service requests (our stand-in for XPC values). Every kind
// survives the wire, signed and unsigned 64-bit integers apart.
class KPXPCObject
{
public:
    enum class Kind { None, Null, Bool, Int64, UInt64, Double, String, Date, Data, Array, Dictionary, Error };
    enum class ErrorKind { ConnectionInterrupted, ConnectionInvalid, Timeout };

    KPXPCObject() = default;
    static KPXPCObject null();
    static KPXPCObject boolean(bool v);
    static KPXPCObject int64(qint64 v);
    static KPXPCObject uint64(quint64 v);
    static KPXPCObject real(double v);
    static KPXPCObject string(const QString& v);
    // A date as whole seconds since 1970-01-01 00:00:00 UTC.
    static KPXPCObject date(qint64 secondsSince1970);
    static KPXPCObject data(const QByteArray& v);
    static KPXPCObject array(const QList<KPXPCObject>& items = {});
    static KPXPCObject dictionary(const QMap<QString, KPXPCObject>& entries = {});
    static KPXPCObject error(ErrorKind kind, const QString& description = {});

    Kind kind() const { return mKind; }
    bool isNone() const { return mKind == Kind::None; }
    bool boolValue() const { return mInt != 0; }
    qint64 int64Value() const { return mInt; }
    quint64 uint64Value() const { return quint64(mInt); }
    double doubleValue() const { return mDouble; }
    qint64 dateValue() const { return mInt; }
    QString stringValue() const { return mString; }
    QByteArray dataValue() const { return mData; }
    ErrorKind errorKind() const { return ErrorKind(mInt); }
    QString errorDescription() const { return mString; }

    QList<KPXPCObject> arrayItems() const;
    QMap<QString, KPXPCObject> dictionaryEntries() const;
    KPXPCObject valueForKey(const QString& key) const;
    void setValue(const QString& key, const KPXPCObject& value);

    bool operator==(const KPXPCObject& other) const;

    // Wire form: a binary property list in which every value is tagged with its kind, written and
    // read directly (see KPXPCObject.cpp); any binary property list of that shape is read.
    QByteArray encode() const;
    // None for a damaged message.
    static KPXPCObject decode(const QByteArray& bytes);

private:
    Kind mKind = Kind::None;
    qint64 mInt = 0;
    double mDouble = 0;
    QString mString;
    QByteArray mData;
    std::shared_ptr<QList<KPXPCObject>> mArray;
    std::shared_ptr<QMap<QString, KPXPCObject>> mDictionary;
};
