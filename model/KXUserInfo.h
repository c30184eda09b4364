#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "platform/core/KPColor.h"

// The library entity "UserInfo".
class KXUserInfo : public KDManagedObject
{
    KP_OBJECT(KXUserInfo)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString comment() const;
    void setComment(const QString& value);
    std::optional<bool> flag() const;
    void setFlag(std::optional<bool> value);
    std::optional<qint64> label() const;
    void setLabel(std::optional<qint64> value);
    std::optional<qint64> rating() const;
    void setRating(std::optional<qint64> value);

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
