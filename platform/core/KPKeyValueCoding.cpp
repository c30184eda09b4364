/*
 * Reads and writes values by key across objects, dictionaries and lists held in QVariant.
 * kpValueForKeyPath() walks a dotted path one key at a time through kpValueForKey(), and hands
 * over to collectionOperator() when it meets an @ key on a list. The operator in turn evaluates
 * the remaining path on each member, so the functions recurse into each other. Reading through a
 * missing value gives an invalid QVariant instead of an error.
 */
#include "platform/core/KPKeyValueCoding.h"

#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPValue.h"

#include <QVariantList>
#include <QVariantMap>

void kpRaiseUndefinedKey(const KPObject& object, const QString& key, bool setting)
{
    KPException::raise(KPUndefinedKeyException,
                       kpFormat("[<%@ %p> %@]: this class is not key value coding-compliant for the key %@.",
                                object.className(), static_cast<const void*>(&object),
                                setting ? QStringLiteral("setValue:forUndefinedKey:")
                                        : QStringLiteral("valueForUndefinedKey:"),
                                key));
}

namespace {

bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

QVariant collectionOperator(const QVariantList& list, const QString& op, const QString& rest)
{
    // Counts all members, null ones included, and ignores the rest of the path; the other
    // operators skip nulls.
    if (op == QLatin1String("@count"))
        return qlonglong(list.size());
    QVariantList values;
    for (const QVariant& item : list) {
        // With "@sum.price" the rest is "price", read from each member; without a rest the members
        // themselves are used.
        const QVariant v = rest.isEmpty() ? item : kpValueForKeyPath(item, rest);
        if (!kpIsNullOrMissing(v))
            values.append(v);
    }
    if (op == QLatin1String("@sum") || op == QLatin1String("@avg")) {
        double sum = 0;
        for (const QVariant& v : values)
            sum += v.toDouble();
        if (op == QLatin1String("@sum"))
            return sum;
        // The average divides by the values that remain: 2, null, 4 gives 3. With none left it is
        // invalid, while @sum gives 0.
        return values.isEmpty() ? QVariant() : QVariant(sum / double(values.size()));
    }
    if (op == QLatin1String("@min") || op == QLatin1String("@max")) {
        QVariant best;
        for (const QVariant& v : values) {
            if (!best.isValid()) {
                best = v;
                continue;
            }
            // Only a strict Less or Greater replaces the best, so the first of equal values wins
            // and a value that cannot be compared with it is passed over.
            const auto order = QVariant::compare(v, best);
            if ((op == QLatin1String("@min") && order == QPartialOrdering::Less) ||
                (op == QLatin1String("@max") && order == QPartialOrdering::Greater))
                best = v;
        }
        return best;
    }
    return QVariant();
}

} // namespace

QVariant kpValueForKey(const QVariant& target, const QString& key)
{
    // An object asked directly, without taking a reference for the call (the value holds one).
    if (target.metaType() == QMetaType::fromType<KPObjectRef>() && !key.startsWith(QLatin1Char('@'))) {
        if (const KPObject* object = static_cast<const KPObjectRef*>(target.constData())->get())
            return object->valueForKey(key);
        return QVariant();
    }
    if (kpIsNullOrMissing(target))
        return QVariant();
    // Has to come before the general list case below, which would ask each member for the @ key
    // instead.
    if (key.startsWith(QLatin1Char('@')) && isList(target))
        return collectionOperator(target.toList(), key, QString());
    if (target.typeId() == QMetaType::QVariantMap)
        return target.toMap().value(key);
    if (target.typeId() == QMetaType::QVariantHash)
        return target.toHash().value(key);
    if (isList(target)) {
        QVariantList out;
        for (const QVariant& item : target.toList()) {
            const QVariant v = kpValueForKey(item, key);
            // A missing value becomes a null entry, so the result has one entry per member, in the
            // same positions.
            out.append(v.isValid() ? v : kpNull());
        }
        return out;
    }
    // The local reference keeps the object alive while its valueForKey() runs.
    if (const KPObjectRef object = kpObjectFromValue(target))
        return object->valueForKey(key);
    return QVariant();
}

QVariant kpValueForKeyPath(const QVariant& target, const QString& keyPath)
{
    QVariant current = target;
    qsizetype start = 0;
    // The bound is inclusive so that an empty path, or one ending in a dot, still looks up an
    // empty key.
    while (start <= keyPath.size()) {
        qsizetype dot = keyPath.indexOf(QLatin1Char('.'), start);
        const QString key = keyPath.mid(start, dot < 0 ? -1 : dot - start);
        if (key.startsWith(QLatin1Char('@')) && isList(current))
            return collectionOperator(current.toList(), key, dot < 0 ? QString() : keyPath.mid(dot + 1));
        current = kpValueForKey(current, key);
        if (dot < 0)
            break;
        start = dot + 1;
    }
    return current;
}

void kpSetValueForKey(const QVariant& target, const QVariant& value, const QString& key)
{
    // Targets that hold no object, dictionaries and lists among them, are left unchanged without
    // an exception.
    if (const KPObjectRef object = kpObjectFromValue(target))
        object->setValueForKey(value, key);
}

void kpSetValueForKeyPath(const QVariant& target, const QVariant& value, const QString& keyPath)
{
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        kpSetValueForKey(target, value, keyPath);
        return;
    }
    // Only the last key is set; the part before it is read: "a.b.c" reads "a.b" and sets c on the
    // result. If that read gives no object, nothing is set.
    kpSetValueForKey(kpValueForKeyPath(target, keyPath.left(dot)), value, keyPath.mid(dot + 1));
}
