#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "TimecodeRange".
class KXTimecodeRangeProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> startFrame() const;
    void setStartFrame(std::optional<qint64> value);
    std::optional<qint64> endFrameInclusive() const;
    void setEndFrameInclusive(std::optional<qint64> value);
    std::optional<double> fps() const;
    void setFps(std::optional<double> value);
    std::optional<bool> dropFlag() const;
    void setDropFlag(std::optional<bool> value);
    QString reelName() const;
    void setReelName(const QString& value);
    std::optional<qint64> type() const;
    void setType(std::optional<qint64> value);
};
