#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Archive".
class KXArchiveProperties : public KPManagedObject
{
public:
    QString identifier() const;
    void setIdentifier(const QString& value);
    QString label() const;
    void setLabel(const QString& value);
    QString relativePath() const;
    void setRelativePath(const QString& value);
    KXArchiveResourceRef resource() const;
    void setResource(const KXArchiveResourceRef& value);
    QList<KXArchiveSliceRef> parts() const;
    void setParts(const QList<KXArchiveSliceRef>& values);
    void addPartsObject(const KXArchiveSliceRef& value);
    void removePartsObject(const KXArchiveSliceRef& value);
    void addParts(const QList<KXArchiveSliceRef>& values);
    void removeParts(const QList<KXArchiveSliceRef>& values);
};
