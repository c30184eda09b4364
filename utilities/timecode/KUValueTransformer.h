#pragma once

#include "platform/core/KPObject.h"

#include <QMetaType>
#include <QVariant>
#include <memory>

// The base of the value transformers that bindings apply to model values. A transformer is
// found by its class name in the class registry.
class KUValueTransformer : public KPObject
{
    KP_OBJECT(KUValueTransformer)
public:
    // The type of the values that transformedValue gives.
    virtual QMetaType transformedValueClass() const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    virtual QVariant transformedValue(const QVariant& value) const = 0;
    // Raises the platform's invalid-argument exception for a transformer that cannot transform
    // back.
    virtual QVariant reverseTransformedValue(const QVariant& value) const;

    // The transformer registered under a class name; null for a name that is no transformer.
    static std::shared_ptr<KUValueTransformer> valueTransformerForName(const QString& name);
};
