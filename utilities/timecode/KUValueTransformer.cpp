/*
 * Finds value transformers by class name and keeps each one it creates in a map guarded by a
 * mutex; the base's reverse transformation only raises.
 */
#include "utilities/timecode/KUValueTransformer.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"

#include <map>
#include <mutex>

KP_REGISTER_ABSTRACT_CLASS(KUValueTransformer, KPObject);

QVariant KUValueTransformer::reverseTransformedValue(const QVariant&) const
{
    KPException::raise(KPInvalidArgumentException,
                       kpFormat("%@ does not allow reverse transformation", className()));
}

std::shared_ptr<KUValueTransformer> KUValueTransformer::valueTransformerForName(const QString& name)
{
    // Transformers keep no state: one instance per name serves every binding.
    static std::mutex mutex;
    // Never deleted, so the map stays usable while other static objects are destroyed at exit.
    static auto* instances = new std::map<QString, std::shared_ptr<KUValueTransformer>>;
    // Held until the return, so two threads cannot create the same transformer twice; a
    // constructor run by create must not call this function.
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = instances->find(name);
    if (found != instances->end())
        return found->second;
    const KPClassRegistry& registry = KPClassRegistry::shared();
    if (!registry.isSubclassOfClass(name, staticClassName()))
        return nullptr;
    auto transformer = registry.create<KUValueTransformer>(name);
    if (transformer)
        (*instances)[name] = transformer;
    return transformer;
}
