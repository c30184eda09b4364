#include "model/KXTarnwickGrade.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXTarnwickGrade, KXGrade);

std::optional<double> KXTarnwickGrade::exposure() const
{
    const QVariant v = valueForKey(QStringLiteral("exposure"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setExposure(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("exposure"));
}

std::optional<double> KXTarnwickGrade::contrast() const
{
    const QVariant v = valueForKey(QStringLiteral("contrast"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setContrast(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("contrast"));
}

std::optional<double> KXTarnwickGrade::softContrast() const
{
    const QVariant v = valueForKey(QStringLiteral("softContrast"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setSoftContrast(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("softContrast"));
}

std::optional<double> KXTarnwickGrade::whiteBalance() const
{
    const QVariant v = valueForKey(QStringLiteral("whiteBalance"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setWhiteBalance(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("whiteBalance"));
}

std::optional<double> KXTarnwickGrade::tint() const
{
    const QVariant v = valueForKey(QStringLiteral("tint"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setTint(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("tint"));
}

std::optional<double> KXTarnwickGrade::saturation() const
{
    const QVariant v = valueForKey(QStringLiteral("saturation"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setSaturation(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("saturation"));
}

std::optional<double> KXTarnwickGrade::shadowsBlur() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsBlur"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setShadowsBlur(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsBlur"));
}

std::optional<double> KXTarnwickGrade::shadowsSharpen() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsSharpen"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setShadowsSharpen(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsSharpen"));
}

std::optional<double> KXTarnwickGrade::shadowsMix() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsMix"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setShadowsMix(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsMix"));
}

std::optional<double> KXTarnwickGrade::highlightBlur() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightBlur"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setHighlightBlur(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightBlur"));
}

std::optional<double> KXTarnwickGrade::highlightSharpen() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightSharpen"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setHighlightSharpen(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightSharpen"));
}

std::optional<double> KXTarnwickGrade::highlightMix() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightMix"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setHighlightMix(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightMix"));
}

std::optional<double> KXTarnwickGrade::dissolveTime() const
{
    const QVariant v = valueForKey(QStringLiteral("dissolveTime"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setDissolveTime(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("dissolveTime"));
}

std::optional<double> KXTarnwickGrade::contrast2() const
{
    const QVariant v = valueForKey(QStringLiteral("contrast2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setContrast2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("contrast2"));
}

std::optional<double> KXTarnwickGrade::softContrast2() const
{
    const QVariant v = valueForKey(QStringLiteral("softContrast2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setSoftContrast2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("softContrast2"));
}

std::optional<double> KXTarnwickGrade::shadowsRed2() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsRed2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setShadowsRed2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsRed2"));
}

std::optional<double> KXTarnwickGrade::shadowsGreen2() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsGreen2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setShadowsGreen2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsGreen2"));
}

std::optional<double> KXTarnwickGrade::shadowsBlue2() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsBlue2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setShadowsBlue2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsBlue2"));
}

std::optional<double> KXTarnwickGrade::highlightsRed2() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightsRed2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setHighlightsRed2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightsRed2"));
}

std::optional<double> KXTarnwickGrade::highlightsGreen2() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightsGreen2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setHighlightsGreen2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightsGreen2"));
}

std::optional<double> KXTarnwickGrade::highlightsBlue2() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightsBlue2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setHighlightsBlue2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightsBlue2"));
}

std::optional<double> KXTarnwickGrade::sharpen2() const
{
    const QVariant v = valueForKey(QStringLiteral("sharpen2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setSharpen2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sharpen2"));
}

std::optional<double> KXTarnwickGrade::haze2() const
{
    const QVariant v = valueForKey(QStringLiteral("haze2"));
    return kxOptionalReal(v);
}

void KXTarnwickGrade::setHaze2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("haze2"));
}
