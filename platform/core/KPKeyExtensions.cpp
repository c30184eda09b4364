/*
 * Holds one process-wide table of extra keys, by class name and then key. Registration writes
 * under an exclusive lock; both queries share one search that climbs from the object's class
 * through its superclasses and copies out the first match. Getters therefore run with no lock
 * held.
 */
#include "platform/core/KPKeyExtensions.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace {

struct KPKeyExtension
{
    KPKeyExtensions::Getter getter;
    QStringList affectingKeyPaths;
};

struct KPKeyExtensionTable
{
    std::shared_mutex mutex;
    QHash<QString, QHash<QString, KPKeyExtension>> byClass; // guarded by mutex
    // Lets lookups return without touching the lock until the first registration; it never goes
    // back to true.
    std::atomic<bool> empty{true};
};

KPKeyExtensionTable& kpKeyExtensionTable()
{
    // Never deleted, so the table still works for code that runs during static destruction.
    static KPKeyExtensionTable* table = new KPKeyExtensionTable;
    return *table;
}

// The registration nearest to the object's class, copied out of the table.
bool kpFindKeyExtension(const KPObject& object, const QString& key, KPKeyExtension& found)
{
    KPKeyExtensionTable& table = kpKeyExtensionTable();
    if (table.empty.load(std::memory_order_acquire))
        return false;
    for (QString name = object.className(); !name.isEmpty(); name = KPClassRegistry::shared().superclassName(name)) {
        // The lock lasts for one class only and is released before the loop asks the class
        // registry for the superclass.
        std::shared_lock lock(table.mutex);
        const auto classKeys = table.byClass.constFind(name);
        if (classKeys == table.byClass.constEnd())
            continue;
        const auto entry = classKeys->constFind(key);
        if (entry != classKeys->constEnd()) {
            // The copy stays valid after unlocking, even if another thread replaces the entry or
            // the hash grows.
            found = *entry;
            return true;
        }
    }
    return false;
}

} // namespace

void KPKeyExtensions::registerKey(const QString& className, const QString& key, Getter getter,
                                  const QStringList& affectingKeyPaths)
{
    KPKeyExtensionTable& table = kpKeyExtensionTable();
    std::unique_lock lock(table.mutex);
    table.byClass[className].insert(key, KPKeyExtension{std::move(getter), affectingKeyPaths});
    // Stored after the insert, with release paired to the acquire in the search.
    table.empty.store(false, std::memory_order_release);
}

bool KPKeyExtensions::valueForKey(const KPObject& object, const QString& key, QVariant& value)
{
    KPKeyExtension found;
    // An entry with an empty getter still ends the search, so a base class's getter is not tried;
    // its affecting key paths are reported all the same.
    if (!kpFindKeyExtension(object, key, found) || !found.getter)
        return false;
    value = found.getter(object);
    return true;
}

bool KPKeyExtensions::keyPathsForValuesAffectingValueForKey(const KPObject& object, const QString& key, QStringList& keyPaths)
{
    KPKeyExtension found;
    if (!kpFindKeyExtension(object, key, found))
        return false;
    keyPaths = found.affectingKeyPaths;
    return true;
}
