/*
 * Sets filter values from a dictionary and wires filters into a chain inside a generator. Chaining
 * exports the inputs, links neighbours and then exports the two ends; the output lookups later
 * search those exports.
 */
#include "extensions/appkit/KUFilterExtensions.h"

#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterGenerator.h"

// QVariantMap iterates in ascending key order, so the values are set in that order, however the
// map was filled.
void KUFilterExtensions::setParametersFromDictionary(KPFilter& filter, const QVariantMap& parameters)
{
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        filter.setValueForKey(it.value(), it.key());
}

void KUFilterGeneratorExtensions::exportKeys(KPFilterGenerator& generator, const QStringList& keys,
                                             const std::shared_ptr<KPFilter>& object)
{
    for (const QString& key : keys)
        generator.exportKey(key, object, key);
}

void KUFilterGeneratorExtensions::concatenateFiltersFromArray(KPFilterGenerator& generator,
                                                              const QList<std::shared_ptr<KPFilter>>& filters)
{
    // first() and last() below need at least one filter.
    if (filters.isEmpty())
        return;
    for (const std::shared_ptr<KPFilter>& filter : filters)
        exportKeys(generator, filter->inputKeys(), filter);
    // Three filters give the links 0 to 1 and 1 to 2; a single filter gives none and is simply
    // exported at both ends.
    for (qsizetype i = 0; i + 1 < filters.size(); ++i)
        generator.connectObject(filters[i], kKPFilterOutputImageKey, filters[i + 1], kKPFilterInputImageKey);
    generator.exportKey(kKPFilterInputImageKey, filters.first(), kKPFilterInputImageKey);
    generator.exportKey(kKPFilterOutputImageKey, filters.last(), kKPFilterOutputImageKey);
}

namespace {
// Matches the filter's own key, not the exported name, so a renamed output is still found. Both
// lookups below use it and so describe the same export.
const KPFilterGenerator::Export* firstOutputExport(const KPFilterGenerator& generator)
{
    for (const KPFilterGenerator::Export& entry : generator.exports())
        if (entry.key == kKPFilterOutputImageKey)
            return &entry;
    return nullptr;
}
} // namespace

std::shared_ptr<KPFilter> KUFilterGeneratorExtensions::outputFilter(const KPFilterGenerator& generator)
{
    const KPFilterGenerator::Export* entry = firstOutputExport(generator);
    return entry ? entry->targetObject : nullptr;
}

QString KUFilterGeneratorExtensions::outputKey(const KPFilterGenerator& generator)
{
    const KPFilterGenerator::Export* entry = firstOutputExport(generator);
    return entry ? entry->exportedName : QString();
}
