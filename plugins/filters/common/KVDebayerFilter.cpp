/*
 * Checks the input of a debayer filter, turns the pattern code into a sample position and passes
 * both to the unit's demosaic method. The same table lookup backs the class operation, so callers
 * can ask for the offsets the filter would use.
 */
#include "plugins/filters/common/KVDebayerFilter.h"

#include "plugins/filters/common/KVDebayerKernel.h"
#include "plugins/filters/common/KVFilterSupport.h"

namespace {
const QString kBayerPatternKey = QStringLiteral("inputBayerPattern");
}

// Only a reference to the table is kept, so the array must outlive the filter; a temporary would
// leave it dangling.
KVDebayerFilter::KVDebayerFilter(const QString& name, const int (&offsets)[3][2]) : KPFilter(name), mOffsets(offsets)
{
    declareInput(kKPFilterInputImageKey, kvImageAttributes());
    declareInput(kBayerPatternKey, kvPlainInput());
    // During base construction this calls the version in this class, even if a subclass overrides
    // it.
    setDefaults();
}

void KVDebayerFilter::setDefaults()
{
    setValueForKey(0, kBayerPatternKey);
}

std::shared_ptr<KPImage> KVDebayerFilter::makeOutputImage() const
{
    const auto input = inputImage();
    if (!input || input->extent().isEmpty() || input->extent().isInfinite())
        return nullptr;
    const QVariantList offsets = kvDebayerPatternOffsets(inputValue(kBayerPatternKey), mOffsets);
    return demosaic(input, offsets.at(0).toInt(), offsets.at(1).toInt());
}

void kvRegisterDebayerFilter(KPFilterRegistry* registry, const QString& name, KPFilterRegistry::Factory factory,
                             const int (&offsets)[3][2])
{
    registry->registerFilter(name, std::move(factory), {QStringLiteral("CICategoryColorAdjustment")});
    registry->registerClassOperation(name, QStringLiteral("patternOffsetsForPattern:"),
                                     [&offsets](const QVariantList& arguments) {
                                         return QVariant(kvDebayerPatternOffsets(arguments.value(0), offsets));
                                     });
}
