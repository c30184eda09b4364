#pragma once

#include "platform/ui/KPValueTransformer.h"

// Prints a clipping threshold (a number from 0 to 1) in the unit the visual controls chose:
// percent (unit 0 and every unknown unit) or the code values of 8 to 16 bits (units 1 to 5),
// e.g. "50%" or "1023/10bit". The unit is one setting for the whole process.
class KXClippingValueTransformer : public KPValueTransformer
{
public:
    static int unit();
    static void setUnit(int unit);

    // The text of a threshold in a unit.
    static QString textForValue(double value, int unit);
    // A string for a number, an invalid value for anything else.
    QVariant transformedValue(const QVariant& value) const override;
};
