/*
 * Lets a caller read a managed object's attribute by pointer instead of through valueForKey.
 * Classes are declared into a fixed process-wide table, under a mutex for writers and without a
 * lock for readers. A read checks the object's exact class against that table, then finds the
 * property in its entity and returns the address of the stored value, or null at the first step
 * that does not fit.
 */
#include "platform/store/predicates/KPStoredAttributeReads.h"

#include "platform/store/KPManagedObjectModel.h"

#include <atomic>
#include <mutex>

namespace {

// Declared classes, appended to and never removed: readers walk the filled slots without a lock.
constexpr int kpStoredReadsSlots = 64;

struct KPStoredReadsTable
{
    std::mutex writing;
    std::atomic<int> count{0};
    std::atomic<const std::type_info*> types[kpStoredReadsSlots] = {};
};

KPStoredReadsTable& kpStoredReadsTable()
{
    // Created on first use, so declarations made during static initialization work in any order,
    // and never deleted, so reads during shutdown still find it.
    static KPStoredReadsTable* table = new KPStoredReadsTable;
    return *table;
}

[[maybe_unused]] const bool kpManagedObjectReadsStored = kpDeclareStoredAttributeReads<KPManagedObject>();

} // namespace

void kpDeclareStoredAttributeReads(const std::type_info& type)
{
    KPStoredReadsTable& table = kpStoredReadsTable();
    std::lock_guard<std::mutex> lock(table.writing);
    const int count = table.count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (*table.types[i].load(std::memory_order_relaxed) == type)
            return;
    // A class beyond the table keeps the general reads: slower, never wrong.
    if (count == kpStoredReadsSlots)
        return;
    // The slot is filled before the count is released; a reader that acquires the new count
    // therefore sees the pointer too.
    table.types[count].store(&type, std::memory_order_relaxed);
    table.count.store(count + 1, std::memory_order_release);
}

bool kpReadsStoredAttributes(const std::type_info& type)
{
    KPStoredReadsTable& table = kpStoredReadsTable();
    const int count = table.count.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (*table.types[i].load(std::memory_order_relaxed) == type)
            return true;
    return false;
}

const QVariant* kpStoredAttributeInPlace(const QVariant& object, const QString& key)
{
    if (object.metaType() != QMetaType::fromType<KPObjectRef>())
        return nullptr;
    const KPObject* target = static_cast<const KPObjectRef*>(object.constData())->get();
    if (!target)
        return nullptr;
    // The objects of one evaluation are mostly of one class: its answer is kept per thread.
    thread_local const std::type_info* lastType = nullptr;
    // The answer is renewed only when the class changes, so a class must be declared before a
    // thread first reads it.
    thread_local bool lastReadsStored = false;
    const std::type_info& type = typeid(*target);
    if (&type != lastType) {
        lastReadsStored = kpReadsStoredAttributes(type);
        lastType = &type;
    }
    if (!lastReadsStored)
        return nullptr;
    // The cast is unchecked and relies on the declaring template, which accepts only classes
    // derived from KPManagedObject.
    const auto* managed = static_cast<const KPManagedObject*>(target);
    const KPEntityDescription* entity = managed->entity();
    const KPPropertyDescription* property = entity ? entity->propertyNamed(key) : nullptr;
    if (!property || !property->isAttribute())
        return nullptr;
    return &managed->storedAttributeValue(property);
}
