#pragma once

#include "platform/core/KPError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class KPKeyedArchiver;
class KPKeyedUnarchiver;

// An object that writes itself into a keyed archive and is rebuilt from one. The class names
// go into the archive's "$classes" (the object's class first, its bases after); rebuilding
// creates the first of them that the class registry knows and asks it to decode itself.
class KPCoding
{
public:
    virtual ~KPCoding() = default;
    virtual QStringList archiveClassNames() const = 0;
    virtual void encodeWithCoder(KPKeyedArchiver& coder) const = 0;
    // False when the values found are not usable; the object is then dropped.
    virtual bool initWithCoder(const KPKeyedUnarchiver& coder) = 0;
};

// The platform's keyed archive, written as a binary property list: {"$archiver":
// "NSKeyedArchiver", "$version": 100000, "$top": {key: UID}, "$objects": ["$null", ...]}.
// Strings, numbers, booleans and data are stored inline in "$objects"; dates, arrays and
// dictionaries as the platform's NSDate, NSArray and NSDictionary objects; objects that adopt
// KPCoding (passed as KPObjectRef values) as dictionaries with "$class" and their own keys.
// Every value is stored once per encoding (no sharing of equal values); one object (the same
// KPObject) referenced from several places is stored once and decoded as one object.
class KPKeyedArchiver
{
public:
    KPKeyedArchiver();
    ~KPKeyedArchiver();
    KPKeyedArchiver(const KPKeyedArchiver&) = delete;
    KPKeyedArchiver& operator=(const KPKeyedArchiver&) = delete;

    // The archive of one value stored without a key.
    static QByteArray archivedDataWithRootObject(const QVariant& value, KPError* error = nullptr);

    // Without a key the value goes under "$0", "$1", … in order. An invalid value is stored
    // as the "$null" reference. Values that cannot be archived set the error of finish().
    void encodeObject(const QVariant& value);
    void encodeObject(const QVariant& value, const QString& key);
    // Scalars are stored inline under the key, as the platform does.
    void encodeBool(bool value, const QString& key);
    void encodeInt64(qint64 value, const QString& key);
    void encodeDouble(double value, const QString& key);

    // The archive; empty with an error when something could not be encoded. Encoding ends here.
    QByteArray finishEncoding(KPError* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Reads a keyed archive written by KPKeyedArchiver or the platform (binary or XML). Damaged
// archives (references out of range, cycles, unknown layouts) give invalid values, never a
// crash.
class KPKeyedUnarchiver
{
public:
    explicit KPKeyedUnarchiver(const QByteArray& data);
    ~KPKeyedUnarchiver();
    KPKeyedUnarchiver(const KPKeyedUnarchiver&) = delete;
    KPKeyedUnarchiver& operator=(const KPKeyedUnarchiver&) = delete;

    // The value under "root" or, without one, under "$0"; invalid with an error for data that
    // is no keyed archive.
    static QVariant unarchiveObjectWithData(const QByteArray& data, KPError* error = nullptr);

    bool isValid() const;
    KPError error() const;
    bool containsValueForKey(const QString& key) const;
    QVariant decodeObjectForKey(const QString& key) const;
    bool decodeBoolForKey(const QString& key) const;
    qint64 decodeInt64ForKey(const QString& key) const;
    double decodeDoubleForKey(const QString& key) const;
    // The class names of the object being decoded (inside initWithCoder) or of the top level.
    QStringList classNames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
