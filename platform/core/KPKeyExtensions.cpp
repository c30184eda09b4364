#include "platform/core/KPKeyExtensions.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace {

struct KPKeyExtension
{
    KPKeyExtensions::Getter getter;
    QStringList affectingKeyPaths;
};

using KPKeyExtensionRef = std::shared_ptr<const KPKeyExtension>;

struct KPKeyExtensionTable
{
    std::shared_mutex mutex;
    QHash<QString, QHash<QString, KPKeyExtensionRef>> byClass; // guarded by mutex
    // The registration each class answers for a key (null for none), found through its
    // superclasses once: a key read of every row of a list walks no class chain.
    QHash<QString, QHash<QString, KPKeyExtensionRef>> resolved; // guarded by mutex
    std::atomic<bool> empty{true};
};

KPKeyExtensionTable& kpKeyExtensionTable()
{
    static KPKeyExtensionTable* table = new KPKeyExtensionTable;
    return *table;
}

// The registration nearest to the object's class; null when none.
KPKeyExtensionRef kpFindKeyExtension(const KPObject& object, const QString& key)
{
    KPKeyExtensionTable& table = kpKeyExtensionTable();
    if (table.empty.load(std::memory_order_acquire))
        return nullptr;
    const QString className = object.className();
    {
        std::shared_lock lock(table.mutex);
        const auto classKeys = table.resolved.constFind(className);
        if (classKeys != table.resolved.constEnd()) {
            const auto entry = classKeys->constFind(key);
            if (entry != classKeys->constEnd())
                return *entry;
        }
    }
    KPKeyExtensionRef found;
    for (QString name = className; !name.isEmpty() && !found; name = KPClassRegistry::shared().superclassName(name)) {
        std::shared_lock lock(table.mutex);
        const auto classKeys = table.byClass.constFind(name);
        if (classKeys == table.byClass.constEnd())
            continue;
        const auto entry = classKeys->constFind(key);
        if (entry != classKeys->constEnd())
            found = *entry;
    }
    std::unique_lock lock(table.mutex);
    table.resolved[className].insert(key, found);
    return found;
}

} // namespace

void KPKeyExtensions::registerKey(const QString& className, const QString& key, Getter getter,
                                  const QStringList& affectingKeyPaths)
{
    KPKeyExtensionTable& table = kpKeyExtensionTable();
    std::unique_lock lock(table.mutex);
    table.byClass[className].insert(
        key, std::make_shared<const KPKeyExtension>(KPKeyExtension{std::move(getter), affectingKeyPaths}));
    table.resolved.clear();
    table.empty.store(false, std::memory_order_release);
}

bool KPKeyExtensions::valueForKey(const KPObject& object, const QString& key, QVariant& value)
{
    const KPKeyExtensionRef found = kpFindKeyExtension(object, key);
    if (!found || !found->getter)
        return false;
    value = found->getter(object);
    return true;
}

bool KPKeyExtensions::keyPathsForValuesAffectingValueForKey(const KPObject& object, const QString& key, QStringList& keyPaths)
{
    const KPKeyExtensionRef found = kpFindKeyExtension(object, key);
    if (!found)
        return false;
    keyPaths = found->affectingKeyPaths;
    return true;
}
