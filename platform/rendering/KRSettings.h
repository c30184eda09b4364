#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

// Base of the rendering settings: every setting is an observable stored property declared by
// the class that adds it, and travels in a serialisation dictionary of property-list values
// keyed by the property's name (sizes as {"width", "height"}, frame rates as {"fps", "drop"},
// enumeration elements by identifier, nested settings as their own dictionaries). Reading a
// dictionary takes the keys it knows, ignores the others and leaves missing ones at their
// defaults; a value of the wrong type counts as missing.
class KRSettings : public KPObject
{
public:
    enum class Kind { Bool, Integer, Double, String, Size, FrameRate, Codec, OutputSize, DrawingMode, TimecodeSettings };
    struct Setting
    {
        QString key;
        Kind kind;
        QVariant defaultValue; // enumerations: the identifier of the default element, empty for none
    };
    struct Level
    {
        QString className;
        QList<Setting> settings;
    };

    // The class chain's settings, base class first; every class adds its own level.
    virtual QList<Level> settingLevels() const = 0;
    // The keys of all levels, for observers that follow every setting.
    QStringList settingKeys() const;

    virtual QVariantMap serializationDictionary() const;
    // Only the keys that the object's own class adds.
    QVariantMap serializationDictionaryWithoutSuperClasses() const;
    void initWithSerializationDictionary(const QVariantMap& dictionary);

    // Same class and every setting equal (enumerations by their selected element).
    bool isEqual(const KRSettings& other) const;

protected:
    // Declares the settings of one level with their defaults; called by each constructor.
    void declareSettings(const QList<Setting>& settings);
    static QStringList keysOfLevels(const QList<Level>& levels);
    // Stores a restored value; classes whose settings depend on one another override it.
    virtual void applySetting(const Setting& setting, const QVariant& value);

private:
    QVariantMap dictionaryOfSettings(const QList<Setting>& settings) const;
};
