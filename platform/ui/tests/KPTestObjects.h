/*
 * Gives the tests an observable model object and helpers to build it and read names back. The
 * constructor declares the item's keys, and later reads and changes go through those stored keys.
 * The helpers pass items as variants, the form in which content lists and the children key hold
 * them.
 */
#pragma once

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPObject.h"

#include <memory>

// A model object with stored, observable keys.
class KPTestItem : public KPObject
{
public:
    explicit KPTestItem(const QString& name, int age = 0, QVariantList children = {})
    {
        declareStoredKey(QStringLiteral("name"), name);
        declareStoredKey(QStringLiteral("age"), age);
        declareStoredKey(QStringLiteral("children"), children);
        // Declared without a value, so the key exists before a test sets it.
        declareStoredKey(QStringLiteral("parent"));
    }
    QString className() const override { return QStringLiteral("KPTestItem"); }
    QString name() const { return storedValue(QStringLiteral("name")).toString(); }
    void setKey(const QString& key, const QVariant& value) { setStoredValue(key, value); }
};

inline QVariant kpTestItem(const QString& name, int age = 0, QVariantList children = {})
{
    return kpObjectValue(std::make_shared<KPTestItem>(name, age, std::move(children)));
}

inline QStringList kpTestNames(const QVariantList& objects)
{
    QStringList names;
    for (const QVariant& object : objects)
        names << kpValueForKey(object, QStringLiteral("name")).toString();
    return names;
}
