#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "WorkflowInfo".
class KXWorkflowInfo : public KDManagedObject
{
    KP_OBJECT(KXWorkflowInfo)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<bool> transcoded() const;
    void setTranscoded(std::optional<bool> value);
    std::optional<bool> played() const;
    void setPlayed(std::optional<bool> value);
    std::optional<bool> graded() const;
    void setGraded(std::optional<bool> value);
    std::optional<bool> duplicated() const;
    void setDuplicated(std::optional<bool> value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
};
