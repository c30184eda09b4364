#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Grade".
class KXGradeProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<bool> isEnabled() const;
    void setIsEnabled(std::optional<bool> value);
    std::optional<bool> modified() const;
    void setModified(std::optional<bool> value);
    std::optional<qint64> frameIndex() const;
    void setFrameIndex(std::optional<qint64> value);
    KXGradeBinInfoRef gradeBin() const;
    void setGradeBin(const KXGradeBinInfoRef& value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
    KXVideoVersionRef videoVersion() const;
    void setVideoVersion(const KXVideoVersionRef& value);
    KXGradeRef copiedFromGrade() const;
    void setCopiedFromGrade(const KXGradeRef& value);
};
