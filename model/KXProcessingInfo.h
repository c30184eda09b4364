#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXProcessingInfoProperties.h"

// Report column keys of the two mode texts.
inline const QString KXProcessingInfoKeyFlipModeString = QStringLiteral("flipModeString");
inline const QString KXProcessingInfoKeyAnamorphicModeString = QStringLiteral("anamorphicModeString");

// The library entity "ProcessingInfo".
class KXProcessingInfo : public KXProcessingInfoProperties
{
    KP_OBJECT(KXProcessingInfo)
public:
    // "None", "Flip Horizontally", "Flip Vertically", "Flip Both" by flip code.
    static QStringList flipModeNames();
    // "None", "1.3x", "2.0x" by anamorphic code.
    static QStringList anamorphicModeNames();
    // The name at the stored code; null outside the list.
    QString flipModeString() const;
    QString anamorphicModeString() const;
    // 1.3 for mode 1, 2.0 for mode 2, else 1.0.
    float anamorphicFactor() const;

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
