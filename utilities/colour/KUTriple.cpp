/*
 * Does the arithmetic, key-value access and colour-model conversions of three-float values. The
 * scalar operations and the clamp build their answer through the virtual tripleOfSameClass, so a
 * subclass gets its own type back without overriding them. RGB converts directly to and from HSV
 * and TTL, while ARL is reached through HSV. The conversions put their results in new triples;
 * setters and setValueForKey are what change an existing one.
 */
#include "utilities/colour/KUTriple.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

// NaN fails both comparisons and falls through to the last return. The maximum is tested first,
// which matters when the limits are reversed: 5 with minimum 3 and maximum 1 gives 1.
float KXClamp(float value, float minimum, float maximum)
{
    if (value > maximum)
        return maximum;
    if (value < minimum)
        return minimum;
    return value;
}

KUTriple::KUTriple(float x, float y, float z)
{
    setX(x);
    setY(y);
    setZ(z);
}

std::shared_ptr<KUTriple> KUTriple::tripleOfSameClass(float x, float y, float z) const
{
    return std::make_shared<KUTriple>(x, y, z);
}

std::shared_ptr<KUTriple> KUTriple::tripleByAdding(float scalar) const
{
    return tripleOfSameClass(mX + scalar, mY + scalar, mZ + scalar);
}

std::shared_ptr<KUTriple> KUTriple::tripleBySubstracting(float scalar) const
{
    return tripleOfSameClass(mX - scalar, mY - scalar, mZ - scalar);
}

std::shared_ptr<KUTriple> KUTriple::tripleByMultiplying(float scalar) const
{
    return tripleOfSameClass(mX * scalar, mY * scalar, mZ * scalar);
}

// A zero scalar is not caught: components become infinite, or NaN for 0 / 0.
std::shared_ptr<KUTriple> KUTriple::tripleByDividing(float scalar) const
{
    return tripleOfSameClass(mX / scalar, mY / scalar, mZ / scalar);
}

// The nesting decides what NaN does: in x it is the answer, in y or z it is passed over. The same
// holds for minimum().
float KUTriple::maximum() const
{
    return std::max(std::max(mX, mY), mZ);
}

float KUTriple::minimum() const
{
    return std::min(std::min(mX, mY), mZ);
}

std::shared_ptr<KUTriple> KUTriple::clampToMinimum(float minimum, float maximum) const
{
    return tripleOfSameClass(KXClamp(mX, minimum, maximum), KXClamp(mY, minimum, maximum),
                             KXClamp(mZ, minimum, maximum));
}

// Any non-null pointer is already a KUTriple, so the base class needs no cast; the subclasses
// override this with a dynamic_cast.
bool KUTriple::isKindOfReceiverClass(const KUTriple* other) const
{
    return other != nullptr;
}

bool KUTriple::isEqual(const KUTriple* other) const
{
    // Also rejects null, so it must come before the components are read.
    if (!isKindOfReceiverClass(other))
        return false;
    const float tolerance = 1e-5f;
    // A NaN component makes the comparison false, so such a triple does not even equal itself.
    return std::fabs(mX - other->mX) < tolerance && std::fabs(mY - other->mY) < tolerance
           && std::fabs(mZ - other->mZ) < tolerance;
}

QVariant KUTriple::valueForKey(const QString& key) const
{
    if (key == QLatin1String("x"))
        return mX;
    if (key == QLatin1String("y"))
        return mY;
    if (key == QLatin1String("z"))
        return mZ;
    // The virtual lookup maps the class's own names to a position: "green" gives 1 on an RGB
    // triple and -1 on an HSV one, which sends the key on to the root class.
    switch (componentIndexForKey(key)) {
    case 0:
        return mX;
    case 1:
        return mY;
    case 2:
        return mZ;
    default:
        return KPObject::valueForKey(key);
    }
}

int KUTriple::componentIndexForNames(const QString& key, const char* first, const char* second, const char* third)
{
    if (key == QLatin1String(first))
        return 0;
    if (key == QLatin1String(second))
        return 1;
    if (key == QLatin1String(third))
        return 2;
    return -1;
}

void KUTriple::setValueForKey(const QVariant& value, const QString& key)
{
    // A value that cannot be converted is stored as 0, because toFloat() answers 0 on failure.
    if (key == QLatin1String("x"))
        setX(value.toFloat());
    else if (key == QLatin1String("y"))
        setY(value.toFloat());
    else if (key == QLatin1String("z") || componentIndexForKey(key) == 2)
        setZ(value.toFloat());
    else if (componentIndexForKey(key) == 0)
        setX(value.toFloat());
    else if (componentIndexForKey(key) == 1)
        setY(value.toFloat());
    else
        KPObject::setValueForKey(value, key);
}

QString KUTriple::componentDescription(const char* first, const char* second, const char* third) const
{
    return KPObject::description() + QLatin1Char('\n')
           + QString::asprintf("\t %s: %.8f\n\t %s: %.8f\n\t %s: %.8f\n", first, double(mX), second, double(mY),
                               third, double(mZ));
}

// RGB

std::shared_ptr<KURGBTriple> KURGBTriple::tripleWithRed(float red) const
{
    return std::make_shared<KURGBTriple>(red, y(), z());
}

std::shared_ptr<KURGBTriple> KURGBTriple::tripleWithGreen(float green) const
{
    return std::make_shared<KURGBTriple>(x(), green, z());
}

std::shared_ptr<KURGBTriple> KURGBTriple::tripleWithBlue(float blue) const
{
    return std::make_shared<KURGBTriple>(x(), y(), blue);
}

// Hue is stored as a fraction of the circle, 0 to 1, not in degrees. Pure green gives 60 * (2 + 0)
// = 120 degrees, stored as one third.
std::shared_ptr<KUHSVTriple> KURGBTriple::hsvTriple() const
{
    const float r = red(), g = green(), b = blue();
    const float maxComponent = maximum(), minComponent = minimum();
    const float d = maxComponent - minComponent;
    double hue = 0.0;
    // Greys have no hue and keep 0; the test also avoids dividing by a zero difference.
    if (!(maxComponent == minComponent)) {
        const double fromRed = 60.0 * (0.0 + double((g - b) / d));
        const double fromGreen = 60.0 * (2.0 + double((b - r) / d));
        const double fromBlue = 60.0 * (4.0 + double((r - g) / d));
        // On a tie the later test wins, which is harmless: for (1, 0, 1) red gives -60 and blue
        // gives 300, the same angle once 360 is added.
        if (maxComponent == r)
            hue = fromRed;
        if (maxComponent == g)
            hue = fromGreen;
        if (maxComponent == b)
            hue = fromBlue;
    }
    // Only the red formula can go below zero. (1, 0, 0.5) gives -30, which becomes 330 and is
    // stored as about 0.917.
    if (hue < 0.0)
        hue += 360.0;
    hue /= 360.0;
    // Black would divide by zero, so its saturation is set to 0.
    const float saturation = maxComponent != 0.0f ? (maxComponent - minComponent) / maxComponent : 0.0f;
    return std::make_shared<KUHSVTriple>(float(hue), saturation, maxComponent);
}

std::shared_ptr<KUTTLTriple> KURGBTriple::ttlTriple() const
{
    // Shifting and clamping keep finite components above zero, so none of the divisors below can
    // be zero. The cost is range: components outside about -0.49999 to 0.49999 are cut and do not
    // come back from rgbTriple().
    const auto scaled = tripleByAdding(0.5f)->clampToMinimum(0.00001f, 0.99999f)->tripleByMultiplying(0.05f);
    const float r = scaled->x(), g = scaled->y(), b = scaled->z();
    const float tint = g / (g + r);
    const float temperature = r / (b + r);
    // Equals (r + g)(r + b) / (8r), the form that lets rgbTriple() recover r, g and b exactly,
    // rounding aside. (0, 0, 0) scales to 0.025 each and gives tint 0.5, temperature 0.5, level
    // 0.0125.
    const float level = (r + b + g) / 8.0f + (b * g) / (8.0f * r);
    return std::make_shared<KUTTLTriple>(tint, temperature, level);
}

QString KURGBTriple::description() const
{
    return componentDescription("red", "green", "blue");
}

// HSV

std::shared_ptr<KUHSVTriple> KUHSVTriple::tripleWithHue(float hue) const
{
    return std::make_shared<KUHSVTriple>(hue, y(), z());
}

std::shared_ptr<KUHSVTriple> KUHSVTriple::tripleWithSaturation(float saturation) const
{
    return std::make_shared<KUHSVTriple>(x(), saturation, z());
}

std::shared_ptr<KUHSVTriple> KUHSVTriple::tripleWithValue(float value) const
{
    return std::make_shared<KUHSVTriple>(x(), y(), value);
}

std::shared_ptr<KURGBTriple> KUHSVTriple::rgbTriple() const
{
    // Hue is clamped, not wrapped: -0.1 becomes 0, not 0.9. Values above 1 are cut to 1.
    const auto clamped = clampToMinimum(0.0f, 1.0f);
    const float h = clamped->x(), s = clamped->y(), v = clamped->z();
    float sector = float(std::floor(360.0 * double(h) / 60.0));
    // A NaN hue stays NaN through the clamp: it must never reach the integer conversion.
    if (!std::isfinite(sector))
        return std::make_shared<KURGBTriple>(0.0f, 0.0f, 0.0f);
    // Hue 1 lands on sector 6, which has no case. As sector 5 with f = 1 it gives (v, p, p), the
    // same colour as hue 0.
    if (sector == 6.0f)
        sector = 5.0f;
    // f is the position inside the 60 degree sector; q falls and t rises with it. Hue 0.25 with s
    // = v = 1 gives sector 1, f = 0.5, q = 0.5 and so (0.5, 1, 0).
    const float f = float(360.0 * double(h) / 60.0 - double(sector));
    const float p = float(double(v) * (1.0 - double(s)));
    const float q = float(double(v) * (1.0 - double(s) * double(f)));
    const float t = float(double(v) * (1.0 - double(s) * (1.0 - double(f))));
    switch (int(sector)) {
    case 0:
        return std::make_shared<KURGBTriple>(v, t, p);
    case 1:
        return std::make_shared<KURGBTriple>(q, v, p);
    case 2:
        return std::make_shared<KURGBTriple>(p, v, t);
    case 3:
        return std::make_shared<KURGBTriple>(p, q, v);
    case 4:
        return std::make_shared<KURGBTriple>(t, p, v);
    case 5:
        return std::make_shared<KURGBTriple>(v, p, q);
    default:
        return std::make_shared<KURGBTriple>(0.0f, 0.0f, 0.0f);
    }
}

// Angle is in degrees here, against a fraction in HSV. A logarithmic level of value 0.01 is -2;
// value 0 gives minus infinity and a negative value NaN.
std::shared_ptr<KUARLTriple> KUHSVTriple::arlTripleWithLogarithmicLevel(bool logarithmic) const
{
    const float level = logarithmic ? std::log10(value()) : value();
    return std::make_shared<KUARLTriple>(hue() * 360.0f, saturation(), level);
}

QString KUHSVTriple::description() const
{
    return componentDescription("hue", "saturation", "value");
}

// ARL

std::shared_ptr<KUARLTriple> KUARLTriple::tripleWithAngle(float angle) const
{
    return std::make_shared<KUARLTriple>(angle, y(), z());
}

std::shared_ptr<KUARLTriple> KUARLTriple::tripleWithRadius(float radius) const
{
    return std::make_shared<KUARLTriple>(x(), radius, z());
}

std::shared_ptr<KUARLTriple> KUARLTriple::tripleWithLevel(float level) const
{
    return std::make_shared<KUARLTriple>(x(), y(), level);
}

// Undoes arlTripleWithLogarithmicLevel when both get the same flag. Black survives the trip, since
// 10 to the power of minus infinity is 0.
std::shared_ptr<KUHSVTriple> KUARLTriple::hsvTripleWithExponentialValue(bool exponential) const
{
    const float value = exponential ? std::pow(10.0f, level()) : level();
    return std::make_shared<KUHSVTriple>(angle() / 360.0f, radius(), value);
}

QString KUARLTriple::description() const
{
    return componentDescription("angle", "radius", "level");
}

// TTL

std::shared_ptr<KUTTLTriple> KUTTLTriple::tripleWithTint(float tint) const
{
    return std::make_shared<KUTTLTriple>(tint, y(), z());
}

std::shared_ptr<KUTTLTriple> KUTTLTriple::tripleWithTemperature(float temperature) const
{
    return std::make_shared<KUTTLTriple>(x(), temperature, z());
}

std::shared_ptr<KUTTLTriple> KUTTLTriple::tripleWithLevel(float level) const
{
    return std::make_shared<KUTTLTriple>(x(), y(), level);
}

std::shared_ptr<KURGBTriple> KUTTLTriple::rgbTriple() const
{
    const double t = tint(), p = temperature(), l = level();
    // Multiplying out the forward formulas leaves just the scaled component. Tint 0.5, temperature
    // 0.5 and level 0.0125 give 0.025, which the last line turns back into 0.
    const double r = p * (1.0 - t) * l * 8.0;
    const double g = p * t * l * 8.0;
    const double b = (1.0 - p) * (1.0 - t) * l * 8.0;
    // Back from the scaled range of the forward conversion; not limited.
    return std::make_shared<KURGBTriple>(float(r / 0.05 - 0.5), float(g / 0.05 - 0.5), float(b / 0.05 - 0.5));
}

QString KUTTLTriple::description() const
{
    return componentDescription("tint", "temperature", "level");
}
