#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXCuePointProperties.h"

class KPError;

// The library entity "CuePoint".
class KXCuePoint : public KXCuePointProperties
{
    KP_OBJECT(KXCuePoint)
public:
    std::optional<qint64> type() const;
    void setType(std::optional<qint64> value);
    QString name() const;
    void setName(const QString& value);

    // setName and setType above are undoable on the application's undo manager ("Cue Point
    // Name Change", "Cue Point Type Change"); every value is valid.
    bool validateName(QVariant& value, KPError* error) const;
    bool validateType(QVariant& value, KPError* error) const;
    // XMExtensions: the clip's timecode of framePosition, else its decimal text; the type name
    // ("" outside 0 to 7).
    QString framePositionTCString() const;
    QString typeString() const;

    void initialize() override;
    void willTurnIntoFault() override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    friend class KXVideoClip;
    template <typename T> void setUndoably(const QString& key, const T& value, const QString& actionName);
    std::weak_ptr<KXVideoClip> mObservingClip;
};

// The eight type names by code, bindable from an interface.
class KXCuePointTypeStrings : public KPObject
{
    KP_OBJECT(KXCuePointTypeStrings)
public:
    static QStringList typeStrings();
    QStringList instanceTypeStrings() const { return typeStrings(); }
    QVariant valueForKey(const QString& key) const override;
};
