// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXAlexaLookGradeProperties.h"

// Each colour channel has its own key and its own optional, so a grade can be partly filled:
// slopeR may hold a value while slopeG has none. Code that needs all three must check each one,
// and choose its own fallback, since none is supplied here.
std::optional<double> KXAlexaLookGradeProperties::slopeR() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeR"));
    return kxOptionalReal(v);
}

// Writes the red channel alone. Changing a triple takes three calls, and a reader between them can
// see new and old channels mixed.
void KXAlexaLookGradeProperties::setSlopeR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeR"));
}

std::optional<double> KXAlexaLookGradeProperties::slopeG() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setSlopeG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeG"));
}

std::optional<double> KXAlexaLookGradeProperties::slopeB() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setSlopeB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeB"));
}

// For an offset, 0.0 is an ordinary number, so test has_value() rather than comparing with zero to
// find out whether one was stored.
std::optional<double> KXAlexaLookGradeProperties::offsetR() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetR"));
    return kxOptionalReal(v);
}

// Negative numbers are passed on like positive ones; no limit is applied before the store call.
void KXAlexaLookGradeProperties::setOffsetR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetR"));
}

std::optional<double> KXAlexaLookGradeProperties::offsetG() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setOffsetG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetG"));
}

std::optional<double> KXAlexaLookGradeProperties::offsetB() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setOffsetB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetB"));
}

// Returned as stored, without a check for zero or negative numbers, so code that uses it as an
// exponent has to guard its own range.
std::optional<double> KXAlexaLookGradeProperties::powerR() const
{
    const QVariant v = valueForKey(QStringLiteral("powerR"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setPowerR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerR"));
}

std::optional<double> KXAlexaLookGradeProperties::powerG() const
{
    const QVariant v = valueForKey(QStringLiteral("powerG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setPowerG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerG"));
}

std::optional<double> KXAlexaLookGradeProperties::powerB() const
{
    const QVariant v = valueForKey(QStringLiteral("powerB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setPowerB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerB"));
}

// A single value for the whole grade, unlike the slope, offset and power values, which come one
// per channel.
std::optional<double> KXAlexaLookGradeProperties::saturation() const
{
    const QVariant v = valueForKey(QStringLiteral("saturation"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setSaturation(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("saturation"));
}

// Stored beside slope, offset and power and not worked out from them, so changing those leaves
// these three as they were.
std::optional<double> KXAlexaLookGradeProperties::printerLightsR() const
{
    const QVariant v = valueForKey(QStringLiteral("printerLightsR"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setPrinterLightsR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("printerLightsR"));
}

std::optional<double> KXAlexaLookGradeProperties::printerLightsG() const
{
    const QVariant v = valueForKey(QStringLiteral("printerLightsG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setPrinterLightsG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("printerLightsG"));
}

std::optional<double> KXAlexaLookGradeProperties::printerLightsB() const
{
    const QVariant v = valueForKey(QStringLiteral("printerLightsB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGradeProperties::setPrinterLightsB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("printerLightsB"));
}

// Returns the raw bytes without decoding them. Missing data and a stored empty array both give an
// empty result, so check the size before indexing. The array is the caller's copy; edits reach the
// record only through setToneMap.
QByteArray KXAlexaLookGradeProperties::toneMap() const
{
    const QVariant v = valueForKey(QStringLiteral("toneMap"));
    return v.toByteArray();
}

// Stores the bytes alone and does not adjust toneMapChannelCount. When the new data has a
// different number of channels, set the count as well.
void KXAlexaLookGradeProperties::setToneMap(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("toneMap"));
}

// Comes from its own key, not from the length of toneMap, and may be empty even when bytes exist.
// Check for a value, and for zero, before dividing the data by it.
std::optional<qint64> KXAlexaLookGradeProperties::toneMapChannelCount() const
{
    const QVariant v = valueForKey(QStringLiteral("toneMapChannelCount"));
    return kxOptionalInteger(v);
}

// Not compared with the size of the stored tone map, so the caller must keep the two in step.
void KXAlexaLookGradeProperties::setToneMapChannelCount(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("toneMapChannelCount"));
}
