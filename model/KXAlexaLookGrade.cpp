#include "model/KXAlexaLookGrade.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXAlexaLookGrade, KXGrade);

std::optional<double> KXAlexaLookGrade::slopeR() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeR"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setSlopeR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeR"));
}

std::optional<double> KXAlexaLookGrade::slopeG() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setSlopeG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeG"));
}

std::optional<double> KXAlexaLookGrade::slopeB() const
{
    const QVariant v = valueForKey(QStringLiteral("slopeB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setSlopeB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("slopeB"));
}

std::optional<double> KXAlexaLookGrade::offsetR() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetR"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setOffsetR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetR"));
}

std::optional<double> KXAlexaLookGrade::offsetG() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setOffsetG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetG"));
}

std::optional<double> KXAlexaLookGrade::offsetB() const
{
    const QVariant v = valueForKey(QStringLiteral("offsetB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setOffsetB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("offsetB"));
}

std::optional<double> KXAlexaLookGrade::powerR() const
{
    const QVariant v = valueForKey(QStringLiteral("powerR"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setPowerR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerR"));
}

std::optional<double> KXAlexaLookGrade::powerG() const
{
    const QVariant v = valueForKey(QStringLiteral("powerG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setPowerG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerG"));
}

std::optional<double> KXAlexaLookGrade::powerB() const
{
    const QVariant v = valueForKey(QStringLiteral("powerB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setPowerB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("powerB"));
}

std::optional<double> KXAlexaLookGrade::saturation() const
{
    const QVariant v = valueForKey(QStringLiteral("saturation"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setSaturation(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("saturation"));
}

std::optional<double> KXAlexaLookGrade::printerLightsR() const
{
    const QVariant v = valueForKey(QStringLiteral("printerLightsR"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setPrinterLightsR(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("printerLightsR"));
}

std::optional<double> KXAlexaLookGrade::printerLightsG() const
{
    const QVariant v = valueForKey(QStringLiteral("printerLightsG"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setPrinterLightsG(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("printerLightsG"));
}

std::optional<double> KXAlexaLookGrade::printerLightsB() const
{
    const QVariant v = valueForKey(QStringLiteral("printerLightsB"));
    return kxOptionalReal(v);
}

void KXAlexaLookGrade::setPrinterLightsB(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("printerLightsB"));
}

QByteArray KXAlexaLookGrade::toneMap() const
{
    const QVariant v = valueForKey(QStringLiteral("toneMap"));
    return v.toByteArray();
}

void KXAlexaLookGrade::setToneMap(const QByteArray& value)
{
    setValueForKey(value, QStringLiteral("toneMap"));
}

std::optional<qint64> KXAlexaLookGrade::toneMapChannelCount() const
{
    const QVariant v = valueForKey(QStringLiteral("toneMapChannelCount"));
    return kxOptionalInteger(v);
}

void KXAlexaLookGrade::setToneMapChannelCount(std::optional<qint64> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("toneMapChannelCount"));
}
