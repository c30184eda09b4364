#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

class KPFilter;
class KPFilterGenerator;

// CIFilter(KUExtensions): sets the filter's value for each key of the dictionary, in its
// order (key-value coding); an empty dictionary changes nothing.
namespace KUFilterExtensions {
void setParametersFromDictionary(KPFilter& filter, const QVariantMap& parameters);
} // namespace KUFilterExtensions

// CIFilterGenerator(KRFilterGenerator) on KPFilterGenerator.
namespace KUFilterGeneratorExtensions {
// Exports each key, in order, from the object under its own name.
void exportKeys(KPFilterGenerator& generator, const QStringList& keys, const std::shared_ptr<KPFilter>& object);
// A linear chain of the filters in processing order: every input of every filter exported
// under its own name, each "outputImage" connected to the next filter's "inputImage", then the
// first filter's "inputImage" and the last one's "outputImage" exported. Empty: no change.
void concatenateFiltersFromArray(KPFilterGenerator& generator, const QList<std::shared_ptr<KPFilter>>& filters);
// The target object and the exported name of the first export (in export order) whose
// key is "outputImage"; null and empty when there is none.
std::shared_ptr<KPFilter> outputFilter(const KPFilterGenerator& generator);
QString outputKey(const KPFilterGenerator& generator);
} // namespace KUFilterGeneratorExtensions
