#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXUserInfoProperties.h"
#include "platform/core/KPColor.h"

// The library entity "UserInfo".
class KXUserInfo : public KXUserInfoProperties
{
    KP_OBJECT(KXUserInfo)
public:
    // Display values: the flag image's name ("flagon.png", "flagoff.png"), "Flagged" or "Not
    // Flagged", the label colour (none for label 0 and outside 1 to 7), the label's name from
    // the label controller ("" outside 0 to 7) and "Rating %i of 5".
    QString flagImageName() const;
    QString flagString() const;
    std::optional<KPColor> labelColor() const;
    QString labelString() const;
    QString ratingString() const;
    static std::optional<KPColor> labelColorForLabel(qint64 label);

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
