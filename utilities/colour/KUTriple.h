#pragma once

#include "platform/core/KPObject.h"

#include <memory>

// Clamps a value to [minimum, maximum]; a NaN value is answered unchanged.
float KXClamp(float value, float minimum, float maximum);

class KURGBTriple;
class KUHSVTriple;
class KUARLTriple;
class KUTTLTriple;

// Three single-precision numbers and their arithmetic. Every operation answers a new triple of
// the receiver's class and leaves the receiver unchanged; triples travel in values as objects.
class KUTriple : public KPObject
{
    KP_OBJECT(KUTriple)
public:
    KUTriple() = default;
    KUTriple(float x, float y, float z);

    static std::shared_ptr<KUTriple> tripleZero() { return std::make_shared<KUTriple>(0.0f, 0.0f, 0.0f); }
    static std::shared_ptr<KUTriple> tripleOne() { return std::make_shared<KUTriple>(1.0f, 1.0f, 1.0f); }

    float x() const { return mX; }
    float y() const { return mY; }
    float z() const { return mZ; }
    void setX(float x) { mX = x; }
    void setY(float y) { mY = y; }
    void setZ(float z) { mZ = z; }

    // A new triple of the receiver's class with the given components.
    virtual std::shared_ptr<KUTriple> tripleOfSameClass(float x, float y, float z) const;

    std::shared_ptr<KUTriple> tripleByAdding(float scalar) const;
    std::shared_ptr<KUTriple> tripleBySubstracting(float scalar) const;
    std::shared_ptr<KUTriple> tripleByMultiplying(float scalar) const;
    std::shared_ptr<KUTriple> tripleByDividing(float scalar) const;
    float maximum() const;
    float minimum() const;
    std::shared_ptr<KUTriple> clampToMinimum(float minimum, float maximum) const;

    // True when other is of the receiver's class or derives from it and each component differs
    // by strictly less than 1e-5 (so a plain triple equals an RGB one, not the reverse).
    virtual bool isEqual(const KUTriple* other) const;
    // Whether other is of this object's class or a subclass of it.
    virtual bool isKindOfReceiverClass(const KUTriple* other) const;

    // Key-value access to "x", "y", "z" and to the component names of the triple's class
    // ("red", "green", "blue" of an RGB triple), so that "firstChannelRGB.red" is a key path.
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

protected:
    // 0, 1 or 2 for a component name of the class; -1 for any other key.
    virtual int componentIndexForKey(const QString&) const { return -1; }
    static int componentIndexForNames(const QString& key, const char* first, const char* second, const char* third);

    // The root description, a line break, then one line per component with eight decimals.
    QString componentDescription(const char* first, const char* second, const char* third) const;

private:
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
};

// Casts the answer of a KUTriple operation to the class that the receiver knows it has.
template <typename T> std::shared_ptr<T> kuTripleAs(const std::shared_ptr<KUTriple>& triple)
{
    return std::static_pointer_cast<T>(triple);
}

#define KU_TRIPLE_CLASS_BODY(Class)                                                                         \
public:                                                                                                     \
    using KUTriple::KUTriple;                                                                               \
    static std::shared_ptr<Class> tripleZero() { return std::make_shared<Class>(0.0f, 0.0f, 0.0f); }        \
    static std::shared_ptr<Class> tripleOne() { return std::make_shared<Class>(1.0f, 1.0f, 1.0f); }         \
    std::shared_ptr<KUTriple> tripleOfSameClass(float x, float y, float z) const override                  \
    {                                                                                                       \
        return std::make_shared<Class>(x, y, z);                                                            \
    }                                                                                                       \
    bool isKindOfReceiverClass(const KUTriple* other) const override                                        \
    {                                                                                                       \
        return dynamic_cast<const Class*>(other) != nullptr;                                                \
    }

class KURGBTriple : public KUTriple
{
    KP_OBJECT(KURGBTriple)
    KU_TRIPLE_CLASS_BODY(KURGBTriple)
protected:
    int componentIndexForKey(const QString& key) const override
    {
        return componentIndexForNames(key, "red", "green", "blue");
    }

public:
    static std::shared_ptr<KURGBTriple> tripleWithRed(float red, float green, float blue)
    {
        return std::make_shared<KURGBTriple>(red, green, blue);
    }
    float red() const { return x(); }
    float green() const { return y(); }
    float blue() const { return z(); }
    std::shared_ptr<KURGBTriple> tripleWithRed(float red) const;
    std::shared_ptr<KURGBTriple> tripleWithGreen(float green) const;
    std::shared_ptr<KURGBTriple> tripleWithBlue(float blue) const;
    std::shared_ptr<KUHSVTriple> hsvTriple() const;
    std::shared_ptr<KUTTLTriple> ttlTriple() const;
    QString description() const override;
};

class KUHSVTriple : public KUTriple
{
    KP_OBJECT(KUHSVTriple)
    KU_TRIPLE_CLASS_BODY(KUHSVTriple)
protected:
    int componentIndexForKey(const QString& key) const override
    {
        return componentIndexForNames(key, "hue", "saturation", "value");
    }

public:
    static std::shared_ptr<KUHSVTriple> tripleWithHue(float hue, float saturation, float value)
    {
        return std::make_shared<KUHSVTriple>(hue, saturation, value);
    }
    float hue() const { return x(); }
    float saturation() const { return y(); }
    float value() const { return z(); }
    std::shared_ptr<KUHSVTriple> tripleWithHue(float hue) const;
    std::shared_ptr<KUHSVTriple> tripleWithSaturation(float saturation) const;
    std::shared_ptr<KUHSVTriple> tripleWithValue(float value) const;
    std::shared_ptr<KURGBTriple> rgbTriple() const;
    std::shared_ptr<KUARLTriple> arlTripleWithLogarithmicLevel(bool logarithmic) const;
    std::shared_ptr<KUARLTriple> arlTriple() const { return arlTripleWithLogarithmicLevel(true); }
    QString description() const override;
};

class KUARLTriple : public KUTriple
{
    KP_OBJECT(KUARLTriple)
    KU_TRIPLE_CLASS_BODY(KUARLTriple)
protected:
    int componentIndexForKey(const QString& key) const override
    {
        return componentIndexForNames(key, "angle", "radius", "level");
    }

public:
    static std::shared_ptr<KUARLTriple> tripleWithAngle(float angle, float radius, float level)
    {
        return std::make_shared<KUARLTriple>(angle, radius, level);
    }
    float angle() const { return x(); }
    float radius() const { return y(); }
    float level() const { return z(); }
    std::shared_ptr<KUARLTriple> tripleWithAngle(float angle) const;
    std::shared_ptr<KUARLTriple> tripleWithRadius(float radius) const;
    std::shared_ptr<KUARLTriple> tripleWithLevel(float level) const;
    std::shared_ptr<KUHSVTriple> hsvTripleWithExponentialValue(bool exponential) const;
    std::shared_ptr<KUHSVTriple> hsvTriple() const { return hsvTripleWithExponentialValue(true); }
    QString description() const override;
};

class KUTTLTriple : public KUTriple
{
    KP_OBJECT(KUTTLTriple)
    KU_TRIPLE_CLASS_BODY(KUTTLTriple)
protected:
    int componentIndexForKey(const QString& key) const override
    {
        return componentIndexForNames(key, "tint", "temperature", "level");
    }

public:
    static std::shared_ptr<KUTTLTriple> tripleWithTint(float tint, float temperature, float level)
    {
        return std::make_shared<KUTTLTriple>(tint, temperature, level);
    }
    float tint() const { return x(); }
    float temperature() const { return y(); }
    float level() const { return z(); }
    std::shared_ptr<KUTTLTriple> tripleWithTint(float tint) const;
    std::shared_ptr<KUTTLTriple> tripleWithTemperature(float temperature) const;
    std::shared_ptr<KUTTLTriple> tripleWithLevel(float level) const;
    std::shared_ptr<KURGBTriple> rgbTriple() const;
    QString description() const override;
};
