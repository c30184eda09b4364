#include "platform/ui/KPValueTransformer.h"
#include "utilities/timecode/KUValueTransformer.h"

namespace {
// A utilities transformer as the platform's bindings apply it.
class KUBindingValueTransformer : public KPValueTransformer
{
public:
    explicit KUBindingValueTransformer(std::shared_ptr<KUValueTransformer> transformer)
        : mTransformer(std::move(transformer))
    {
    }
    QVariant transformedValue(const QVariant& value) const override { return mTransformer->transformedValue(value); }
    bool allowsReverseTransformation() const override { return mTransformer->allowsReverseTransformation(); }
    QVariant reverseTransformedValue(const QVariant& value) const override
    {
        return mTransformer->reverseTransformedValue(value);
    }

private:
    std::shared_ptr<KUValueTransformer> mTransformer;
};

// Bindings find the transformers of the class registry by name once this library is loaded.
const bool kuValueTransformerLookupInstalled = [] {
    KPValueTransformer::addLookup([](const QString& name) -> KPValueTransformerRef {
        std::shared_ptr<KUValueTransformer> transformer = KUValueTransformer::valueTransformerForName(name);
        return transformer ? std::make_shared<KUBindingValueTransformer>(std::move(transformer)) : nullptr;
    });
    return true;
}();
} // namespace
