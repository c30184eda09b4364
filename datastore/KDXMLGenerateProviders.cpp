/*
 * Keeps one process-wide table of export operations by entity name and answers, for an entity,
 * with a provider pieced together from its own entry and those of its super-entities. Registering
 * and removing take the table's lock exclusively, while lookups share it and can run side by side.
 * A lookup returns a copy, so a later removal does not change a provider already handed out.
 */
#include "datastore/KDXMLGenerateProviders.h"

#include <QHash>
#include <mutex>
#include <shared_mutex>

namespace {
struct KDXMLProviderRegistry
{
    std::shared_mutex mutex;
    QHash<QString, KDXMLGenerateProvider> providers;
};

KDXMLProviderRegistry& kdXMLProviderRegistry()
{
    // Created on first use and never deleted, so calls made while other static objects are being
    // destroyed still find it.
    static KDXMLProviderRegistry* registry = new KDXMLProviderRegistry;
    return *registry;
}
} // namespace

// A second registration under the same name replaces the whole entry; callables the new provider
// leaves unset are not kept from the old one.
void KDXMLGenerateProviders::registerProvider(const QString& entityName, const KDXMLGenerateProvider& provider)
{
    auto& registry = kdXMLProviderRegistry();
    std::unique_lock lock(registry.mutex);
    registry.providers.insert(entityName, provider);
}

void KDXMLGenerateProviders::removeProvider(const QString& entityName)
{
    auto& registry = kdXMLProviderRegistry();
    std::unique_lock lock(registry.mutex);
    registry.providers.remove(entityName);
}

KDXMLGenerateProvider KDXMLGenerateProviders::resolvedProviderForEntity(const KPEntityDescription* entity)
{
    KDXMLGenerateProvider resolved;
    auto& registry = kdXMLProviderRegistry();
    std::shared_lock lock(registry.mutex);
    for (const KPEntityDescription* e = entity; e; e = e->superentity()) {
        auto it = registry.providers.constFind(e->name());
        if (it == registry.providers.constEnd())
            continue;
        // The walk goes upward, so the first callable found wins, one operation at a time. If a
        // sub-entity sets only ignoredProperties and its parent sets all three, the result has the
        // first from the sub-entity and the other two from the parent.
        if (!resolved.ignoredProperties && it->ignoredProperties)
            resolved.ignoredProperties = it->ignoredProperties;
        if (!resolved.additionalAttributes && it->additionalAttributes)
            resolved.additionalAttributes = it->additionalAttributes;
        if (!resolved.additionalRelationships && it->additionalRelationships)
            resolved.additionalRelationships = it->additionalRelationships;
    }
    return resolved;
}
