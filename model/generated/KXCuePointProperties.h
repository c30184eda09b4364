#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "CuePoint".
class KXCuePointProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
    std::optional<qint64> framePosition() const;
    void setFramePosition(std::optional<qint64> value);
    std::optional<qint64> channelIndex() const;
    void setChannelIndex(std::optional<qint64> value);
    std::optional<qint64> duration() const;
    void setDuration(std::optional<qint64> value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
};
