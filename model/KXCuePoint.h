#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "CuePoint".
class KXCuePoint : public KDManagedObject
{
    KP_OBJECT(KXCuePoint)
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
    std::optional<qint64> type() const;
    void setType(std::optional<qint64> value);
    QString name() const;
    void setName(const QString& value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
};
