/*
 * Keeps one process-wide table of named transformers and fallback lookups, guarded by a mutex, and
 * answers a name from the first before asking the second.
 */
#include "platform/ui/KPValueTransformer.h"

#include <QHash>
#include <QList>
#include <mutex>

namespace {
struct KPValueTransformerTable
{
    std::mutex mutex;
    QHash<QString, KPValueTransformerRef> named;
    QList<KPValueTransformer::Lookup> lookups;
};

KPValueTransformerTable& valueTransformerTable()
{
    static KPValueTransformerTable table;
    return table;
}
} // namespace

KPValueTransformerRef KPValueTransformer::valueTransformerForName(const QString& name)
{
    // Copied so that the lookups run without the lock; one that calls back into this class would
    // otherwise deadlock.
    QList<Lookup> lookups;
    {
        KPValueTransformerTable& table = valueTransformerTable();
        std::lock_guard lock(table.mutex);
        if (KPValueTransformerRef found = table.named.value(name))
            return found;
        lookups = table.lookups;
    }
    for (const Lookup& lookup : lookups) {
        if (KPValueTransformerRef found = lookup(name))
            return found;
    }
    return nullptr;
}

void KPValueTransformer::setValueTransformerForName(KPValueTransformerRef transformer, const QString& name)
{
    KPValueTransformerTable& table = valueTransformerTable();
    std::lock_guard lock(table.mutex);
    // A transformer replaces any earlier one of that name, and null removes the name.
    if (transformer)
        table.named.insert(name, std::move(transformer));
    else
        table.named.remove(name);
}

void KPValueTransformer::addLookup(Lookup lookup)
{
    KPValueTransformerTable& table = valueTransformerTable();
    std::lock_guard lock(table.mutex);
    // Lookups are asked in the order added, and the first non-null answer wins.
    table.lookups.append(std::move(lookup));
}
