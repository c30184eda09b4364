#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "SearchableProperty".
class KXSearchablePropertyProperties : public KPManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> version() const;
    void setVersion(std::optional<qint64> value);
    QString name() const;
    void setName(const QString& value);
    QVariant value() const;
    void setValue(const QVariant& value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
    KXVideoVersionRef videoVersion() const;
    void setVideoVersion(const KXVideoVersionRef& value);
    KXSearchablePropertyKeyRef key() const;
    void setKey(const KXSearchablePropertyKeyRef& value);
};
