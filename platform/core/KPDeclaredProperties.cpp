/*
 * Keeps a process-wide table of the stored keys each class has declared, in order of first
 * declaration. Recording fills it, and KPObject::declaredPropertyKeys() reads it by the object's
 * class name.
 */
#include "platform/core/KPDeclaredProperties.h"

#include "platform/core/KPObject.h"

#include <QHash>
#include <mutex>
#include <shared_mutex>

namespace {

struct KPDeclaredPropertyTable {
    std::shared_mutex mutex;
    QHash<QString, QStringList> keysByClass;
};

KPDeclaredPropertyTable& declaredPropertyTable()
{
    // Never deleted, so it still works for code that runs while static objects are destroyed.
    static KPDeclaredPropertyTable* table = new KPDeclaredPropertyTable;
    return *table;
}

} // namespace

void kpRecordDeclaredProperty(const QString& className, const QString& key)
{
    KPDeclaredPropertyTable& table = declaredPropertyTable();
    {
        // Every object of a class declares the same keys: after the first one only this read runs.
        std::shared_lock read(table.mutex);
        const auto found = table.keysByClass.constFind(className);
        if (found != table.keysByClass.constEnd() && found->contains(key))
            return;
    }
    // Another thread may have added the key between the two locks, hence the second check.
    std::unique_lock write(table.mutex);
    QStringList& keys = table.keysByClass[className];
    if (!keys.contains(key))
        keys.append(key);
}

QStringList kpDeclaredProperties(const QString& className)
{
    KPDeclaredPropertyTable& table = declaredPropertyTable();
    std::shared_lock read(table.mutex);
    // An unknown class gives an empty list.
    return table.keysByClass.value(className);
}

QStringList KPObject::declaredPropertyKeys() const
{
    return kpDeclaredProperties(className());
}
