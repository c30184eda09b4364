#include "model/KXCDLGrade.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCDLGrade, KXGrade);

std::optional<double> KXCDLGrade::slopeR() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeR"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setSlopeR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeR"));
}

std::optional<double> KXCDLGrade::slopeG() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeG"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setSlopeG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeG"));
}

std::optional<double> KXCDLGrade::slopeB() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeB"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setSlopeB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeB"));
}

std::optional<double> KXCDLGrade::offsetR() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetR"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setOffsetR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetR"));
}

std::optional<double> KXCDLGrade::offsetG() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetG"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setOffsetG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetG"));
}

std::optional<double> KXCDLGrade::offsetB() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetB"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setOffsetB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetB"));
}

std::optional<double> KXCDLGrade::powerR() const
{
    const QVariant v = valueForKey(QStringLiteral("powerR"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setPowerR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerR"));
}

std::optional<double> KXCDLGrade::powerG() const
{
    const QVariant v = valueForKey(QStringLiteral("powerG"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setPowerG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerG"));
}

std::optional<double> KXCDLGrade::powerB() const
{
    const QVariant v = valueForKey(QStringLiteral("powerB"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setPowerB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerB"));
}

std::optional<double> KXCDLGrade::saturation() const
{
    const QVariant v = valueForKey(QStringLiteral("saturation"));
    return kxOptionalReal(v);
}

void KXCDLGrade::setSaturation(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("saturation"));
}
