#pragma once

#include "platform/ui/KPValueTransformer.h"

#include <QString>

// The platform's is-not-nil transformer: true for any value that is neither missing nor null,
// false otherwise; one way only. Registered under its name when the library loads.
class KPIsNotNilValueTransformer : public KPValueTransformer
{
public:
    inline static const QString KPIsNotNilTransformerName = QStringLiteral("NSIsNotNil");

    QVariant transformedValue(const QVariant& value) const override;
};
