// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXCDLGradeProperties.h"

// Stores a set of grading numbers and one byte array under separate keys of the managed object
// base. Ten of the eleven keys hold optional doubles, which pass through kxOptionalReal on reading
// and kxVariantFromOptional on writing; the byte array goes through QVariant directly. No grading
// arithmetic is done here and no key depends on another, so the numbers can be set in any order.
std::optional<double> KXCDLGradeProperties::slopeR() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeR"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setSlopeR(std::optional<double> value)
{
    // A value such as 1.2 becomes a variant under "slopeR", the same key that slopeR() reads back.
    // Green and blue keep their own values, so changing all three channels takes three calls.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeR"));
}

std::optional<double> KXCDLGradeProperties::slopeG() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeG"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setSlopeG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeG"));
}

std::optional<double> KXCDLGradeProperties::slopeB() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeB"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setSlopeB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeB"));
}

std::optional<double> KXCDLGradeProperties::offsetR() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetR"));
    // An empty optional and 0.0 are different results. Code that needs a number must choose its
    // own fallback, for instance with value_or.
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setOffsetR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetR"));
}

std::optional<double> KXCDLGradeProperties::offsetG() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetG"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setOffsetG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetG"));
}

std::optional<double> KXCDLGradeProperties::offsetB() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetB"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setOffsetB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetB"));
}

std::optional<double> KXCDLGradeProperties::powerR() const
{
    const QVariant v = valueForKey(QStringLiteral("powerR"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setPowerR(std::optional<double> value)
{
    // The value is not compared with any limit before it is handed to the base.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerR"));
}

std::optional<double> KXCDLGradeProperties::powerG() const
{
    const QVariant v = valueForKey(QStringLiteral("powerG"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setPowerG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerG"));
}

std::optional<double> KXCDLGradeProperties::powerB() const
{
    const QVariant v = valueForKey(QStringLiteral("powerB"));
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setPowerB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerB"));
}

std::optional<double> KXCDLGradeProperties::saturation() const
{
    const QVariant v = valueForKey(QStringLiteral("saturation"));
    // Saturation is a single number for the whole grade, unlike the per-channel keys above.
    return kxOptionalReal(v);
}

void KXCDLGradeProperties::setSaturation(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("saturation"));
}

QByteArray KXCDLGradeProperties::lookupTablesArchive() const
{
    const QVariant v = valueForKey(QStringLiteral("lookupTablesArchive"));
    // An unset key gives an empty array, because toByteArray on an invalid variant returns one.
    // The bytes are returned undecoded.
    return v.toByteArray();
}

void KXCDLGradeProperties::setLookupTablesArchive(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("lookupTablesArchive"));
}
