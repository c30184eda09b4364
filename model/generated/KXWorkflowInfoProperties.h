#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "WorkflowInfo".
class KXWorkflowInfoProperties : public KDManagedObject
{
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
