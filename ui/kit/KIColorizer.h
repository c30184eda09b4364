#pragma once

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPObject.h"

#include <QVariantMap>

// A theme provider: the application registers a subclass whose name ends in "ColorProvider"
// (KP_REGISTER_CLASS(MyColorProvider, KIColorProvider)); the base's tables are empty.
// Colour values are QColor or a QVariantList of QColor (gradient stops).
class KIColorProvider : public KPObject
{
    KP_OBJECT(KIColorProvider)

public:
    virtual QVariantMap colorIdentifierMap() const;
    virtual QVariantMap numberIdentifierMap() const;
};

// The theme registry: the merged tables of every provider class, read once when the shared
// instance is made (providers in class-name order, a later one replacing an identifier that an
// earlier one gave). Unknown identifiers answer an invalid value, 0 or 0.0. Main thread only.
class KIColorizer : public KPObject
{
    KP_OBJECT(KIColorizer)

public:
    static KIColorizer& sharedColorizer();

    static QVariant colorForIdentifier(const QString& identifier);
    static QVariant colorsForIdentifier(const QString& identifier);
    static qint64 integerForIdentifier(const QString& identifier);
    static float floatForIdentifier(const QString& identifier);

    QVariant colorValueForIdentifier(const QString& identifier) const;
    qint64 integerValueForIdentifier(const QString& identifier) const;
    float floatValueForIdentifier(const QString& identifier) const;

    QVariantMap colorIdentifierMap() const { return mColorIdentifierMap; }
    void setColorIdentifierMap(const QVariantMap& map) { mColorIdentifierMap = map; }
    QVariantMap numberIdentifierMap() const { return mNumberIdentifierMap; }
    void setNumberIdentifierMap(const QVariantMap& map) { mNumberIdentifierMap = map; }

    KIColorizer(const KIColorizer&) = delete;
    KIColorizer& operator=(const KIColorizer&) = delete;

private:
    KIColorizer();
    QVariantMap mColorIdentifierMap;
    QVariantMap mNumberIdentifierMap;
};
