// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "model/generated/KXTarnwickGradeProperties.h"

// Maps a set of optional real numbers onto string keys in the store inherited through KXGrade.
// Reading fetches a QVariant by key and passes it to kxOptionalReal; writing goes the other way
// through kxVariantFromOptional and then setValueForKey. The two literals of a pair must be
// identical, because a spelling slip still compiles and makes the getter look under a different
// key from the one written. No method here reads or changes a second key, so the setters can be
// called in whatever order suits the caller.
std::optional<double> KXTarnwickGradeProperties::exposure() const
{
    const QVariant v = valueForKey(QStringLiteral("exposure"));
    // The result says whether a number is present as well as what it is. An optional holding 0.0
    // tests true, so a bare if on the result checks presence and not a non-zero value.
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setExposure(std::optional<double> value)
{
    // std::nullopt takes the same route as a number, which is why there is no separate method for
    // an empty value.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("exposure"));
}

std::optional<double> KXTarnwickGradeProperties::contrast() const
{
    const QVariant v = valueForKey(QStringLiteral("contrast"));
    return kxOptionalReal(v);
}

// The number is passed on as given: setContrast(1.5) hands 1.5 to the conversion, with no clamping
// or rounding, so range limits are up to the caller.
void KXTarnwickGradeProperties::setContrast(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("contrast"));
}

// Has its own key and is not computed from contrast(); setting one does not write the other.
std::optional<double> KXTarnwickGradeProperties::softContrast() const
{
    const QVariant v = valueForKey(QStringLiteral("softContrast"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setSoftContrast(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("softContrast"));
}

// Comes back as a bare double with no unit attached or converted here, so reader and writer have
// to agree on the scale.
std::optional<double> KXTarnwickGradeProperties::whiteBalance() const
{
    const QVariant v = valueForKey(QStringLiteral("whiteBalance"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setWhiteBalance(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("whiteBalance"));
}

std::optional<double> KXTarnwickGradeProperties::tint() const
{
    const QVariant v = valueForKey(QStringLiteral("tint"));
    // Dereferencing an empty optional is undefined behaviour, so use value_or() or check first.
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setTint(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("tint"));
}

std::optional<double> KXTarnwickGradeProperties::saturation() const
{
    const QVariant v = valueForKey(QStringLiteral("saturation"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setSaturation(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("saturation"));
}

// Blur, sharpen and mix for the shadows sit under three keys. Copying the group from one grade to
// another takes three getter and setter pairs.
std::optional<double> KXTarnwickGradeProperties::shadowsBlur() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsBlur"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setShadowsBlur(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsBlur"));
}

std::optional<double> KXTarnwickGradeProperties::shadowsSharpen() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsSharpen"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setShadowsSharpen(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsSharpen"));
}

std::optional<double> KXTarnwickGradeProperties::shadowsMix() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsMix"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setShadowsMix(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsMix"));
}

// This key and the next two start with the singular "highlight", while the later colour keys start
// with "highlights". Code that builds key names from a prefix must respect both spellings.
std::optional<double> KXTarnwickGradeProperties::highlightBlur() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightBlur"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setHighlightBlur(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightBlur"));
}

std::optional<double> KXTarnwickGradeProperties::highlightSharpen() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightSharpen"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setHighlightSharpen(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightSharpen"));
}

std::optional<double> KXTarnwickGradeProperties::highlightMix() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightMix"));
    return kxOptionalReal(v);
}

// Writes the mix alone, even when blur and sharpen hold no number.
void KXTarnwickGradeProperties::setHighlightMix(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightMix"));
}

std::optional<double> KXTarnwickGradeProperties::dissolveTime() const
{
    // The value is returned without scaling, so any unit is a convention between callers.
    const QVariant v = valueForKey(QStringLiteral("dissolveTime"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setDissolveTime(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("dissolveTime"));
}

// The suffixed keys stand beside the plain ones and do not replace them. After setContrast(0.2)
// and setContrast2(0.7), two keys have been written, 0.2 under "contrast" and 0.7 under
// "contrast2".
std::optional<double> KXTarnwickGradeProperties::contrast2() const
{
    const QVariant v = valueForKey(QStringLiteral("contrast2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setContrast2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("contrast2"));
}

std::optional<double> KXTarnwickGradeProperties::softContrast2() const
{
    const QVariant v = valueForKey(QStringLiteral("softContrast2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setSoftContrast2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("softContrast2"));
}

// Red, green and blue are stored apart, so one of the three can be empty while the others hold
// numbers. Check each optional before combining them into a colour.
std::optional<double> KXTarnwickGradeProperties::shadowsRed2() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsRed2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setShadowsRed2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsRed2"));
}

std::optional<double> KXTarnwickGradeProperties::shadowsGreen2() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsGreen2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setShadowsGreen2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsGreen2"));
}

std::optional<double> KXTarnwickGradeProperties::shadowsBlue2() const
{
    const QVariant v = valueForKey(QStringLiteral("shadowsBlue2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setShadowsBlue2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("shadowsBlue2"));
}

std::optional<double> KXTarnwickGradeProperties::highlightsRed2() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightsRed2"));
    return kxOptionalReal(v);
}

// A full highlight colour needs this call and the green and blue ones; between them a reader sees
// a mix of new and old channels.
void KXTarnwickGradeProperties::setHighlightsRed2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightsRed2"));
}

std::optional<double> KXTarnwickGradeProperties::highlightsGreen2() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightsGreen2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setHighlightsGreen2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightsGreen2"));
}

std::optional<double> KXTarnwickGradeProperties::highlightsBlue2() const
{
    const QVariant v = valueForKey(QStringLiteral("highlightsBlue2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setHighlightsBlue2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("highlightsBlue2"));
}

// There is no plain "sharpen" key in this class; the nearest names are shadowsSharpen and
// highlightSharpen, which are separate values.
std::optional<double> KXTarnwickGradeProperties::sharpen2() const
{
    const QVariant v = valueForKey(QStringLiteral("sharpen2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setSharpen2(std::optional<double> value)
{
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("sharpen2"));
}

std::optional<double> KXTarnwickGradeProperties::haze2() const
{
    const QVariant v = valueForKey(QStringLiteral("haze2"));
    return kxOptionalReal(v);
}

void KXTarnwickGradeProperties::setHaze2(std::optional<double> value)
{
    // Keep this literal equal to the one in haze2(), suffix included.
    setValueForKey(kxVariantFromOptional(value), QStringLiteral("haze2"));
}
