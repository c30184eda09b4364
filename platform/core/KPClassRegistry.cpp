/*
 * Keeps a process-wide table from class name to superclass name and factory, filled by static
 * registration objects and used to create objects by name. Inheritance is stored as names, so a
 * subclass test walks from a class up through its superclass names. Access to the table goes
 * through one recursive mutex, because some methods call isSubclassOfClass while they already hold
 * it. Factories are copied out under the lock and run after it is released.
 */
#include "platform/core/KPClassRegistry.h"

#include "platform/core/KPFormat.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <mutex>

QString KPObject::description() const
{
    return kpFormat("<%@: %p>", className(), static_cast<const void*>(this));
}

// The empty base argument becomes an empty string, which marks the root and ends the walk in
// isSubclassOfClass.
KP_REGISTER_ABSTRACT_CLASS(KPObject, );

struct KPClassRegistry::Impl
{
    mutable std::recursive_mutex mutex;
    std::map<QString, ClassInfo> classes;
    // createInstanceOfSubclass's answers by class and base name (an empty factory: none), until
    // the next registration.
    QHash<std::pair<QString, QString>, Factory> subclassFactories;
};

KPClassRegistry& KPClassRegistry::shared()
{
    // Created on first use, so registrations in other files' static initialisers work whatever
    // their order, and not deleted, so static destructors can still reach it.
    static KPClassRegistry* registry = new KPClassRegistry;
    return *registry;
}

KPClassRegistry::Impl& KPClassRegistry::impl() const
{
    static Impl* i = new Impl;
    return *i;
}

void KPClassRegistry::registerClass(const QString& name, const QString& superclassName, Factory factory)
{
    std::lock_guard<std::recursive_mutex> lock(impl().mutex);
    // Registering a name again replaces the earlier entry.
    impl().classes[name] = ClassInfo{name, superclassName, std::move(factory)};
    // Cached answers, including the empty ones, may depend on the class just added or replaced.
    impl().subclassFactories.clear();
}

bool KPClassRegistry::classExists(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(impl().mutex);
    return impl().classes.count(name) > 0;
}

std::optional<KPClassRegistry::ClassInfo> KPClassRegistry::classNamed(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(impl().mutex);
    auto it = impl().classes.find(name);
    if (it == impl().classes.end())
        return std::nullopt;
    // Returns a copy, which stays valid after the lock is released and the entry is replaced.
    return it->second;
}

QStringList KPClassRegistry::allClassNames() const
{
    std::lock_guard<std::recursive_mutex> lock(impl().mutex);
    QStringList names;
    names.reserve(qsizetype(impl().classes.size()));
    for (const auto& entry : impl().classes)
        names.append(entry.first);
    return names;
}

QString KPClassRegistry::superclassName(const QString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(impl().mutex);
    auto it = impl().classes.find(name);
    return it == impl().classes.end() ? QString() : it->second.superclassName;
}

bool KPClassRegistry::isSubclassOfClass(const QString& name, const QString& className) const
{
    std::lock_guard<std::recursive_mutex> lock(impl().mutex);
    QString current = name;
    // The hop limit guards against a registration cycle.
    for (int hops = 0; hops < 256 && !current.isEmpty(); ++hops) {
        // Compared before the lookup, so a name counts as a subclass of itself even when it is not
        // registered, and className itself need not be registered. With A derived from B and B a
        // root, asking for C tries A, then B, then stops at the empty name with false.
        if (current == className)
            return true;
        auto it = impl().classes.find(current);
        if (it == impl().classes.end())
            return false;
        current = it->second.superclassName;
    }
    return false;
}

std::shared_ptr<KPObject> KPClassRegistry::createInstance(const QString& name) const
{
    Factory factory;
    {
        std::lock_guard<std::recursive_mutex> lock(impl().mutex);
        auto it = impl().classes.find(name);
        if (it == impl().classes.end())
            return nullptr;
        // Copied so that the factory runs without the lock; a constructor that waits for another
        // thread using the registry would otherwise deadlock.
        factory = it->second.factory;
    }
    return factory ? factory() : nullptr;
}

std::shared_ptr<KPObject> KPClassRegistry::createInstanceOfSubclass(const QString& name, const QString& baseName) const
{
    Factory factory;
    {
        std::lock_guard<std::recursive_mutex> lock(impl().mutex);
        const std::pair<QString, QString> key{name, baseName};
        auto known = impl().subclassFactories.constFind(key);
        if (known == impl().subclassFactories.constEnd()) {
            Factory found;
            if (isSubclassOfClass(name, baseName))
                if (auto it = impl().classes.find(name); it != impl().classes.end())
                    found = it->second.factory;
            known = impl().subclassFactories.insert(key, std::move(found));
        }
        // Copied under the lock, because another thread's insert or clear would invalidate the
        // iterator.
        factory = *known;
    }
    return factory ? factory() : nullptr;
}

QStringList KPClassRegistry::classNames(const ClassQuery& query) const
{
    std::lock_guard<std::recursive_mutex> lock(impl().mutex);
    QStringList names;
    for (const auto& entry : impl().classes) {
        const QString& name = entry.first;
        if (name.startsWith(QLatin1Char('_')))
            continue;
        if (!query.suffix.isEmpty() && !name.endsWith(query.suffix))
            continue;
        if (!query.prefixes.isEmpty() &&
            std::none_of(query.prefixes.begin(), query.prefixes.end(),
                         [&](const QString& prefix) { return name.startsWith(prefix); }))
            continue;
        // The walk up the superclasses comes last, after the cheaper string tests have dropped
        // most non-matching names.
        if (!query.baseClass.isEmpty() && (name == query.baseClass || !isSubclassOfClass(name, query.baseClass)))
            continue;
        names.append(name);
    }
    return names;
}
