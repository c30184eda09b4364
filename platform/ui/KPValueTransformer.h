#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// What a binding applies to the values between model and widget.
class KPValueTransformer
{
public:
    virtual ~KPValueTransformer() = default;
    virtual QVariant transformedValue(const QVariant& value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    // Only asked when allowsReverseTransformation() is true.
    virtual QVariant reverseTransformedValue(const QVariant& value) const { return value; }

    // The transformer registered under a name, else the one the installed lookups find (the
    // libraries above the platform install theirs); null for an unknown name.
    static std::shared_ptr<KPValueTransformer> valueTransformerForName(const QString& name);
    static void setValueTransformerForName(std::shared_ptr<KPValueTransformer> transformer, const QString& name);
    using Lookup = std::function<std::shared_ptr<KPValueTransformer>(const QString& name)>;
    static void addLookup(Lookup lookup);
};
using KPValueTransformerRef = std::shared_ptr<KPValueTransformer>;
