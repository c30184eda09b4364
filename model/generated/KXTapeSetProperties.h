#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "TapeSet".
class KXTapeSetProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    KXProjectInfoRef projectInfo() const;
    void setProjectInfo(const KXProjectInfoRef& value);
    QList<KXTapeRef> tapes() const;
    void setTapes(const QList<KXTapeRef>& values);
    void addTapesObject(const KXTapeRef& value);
    void removeTapesObject(const KXTapeRef& value);
    void addTapes(const QList<KXTapeRef>& values);
    void removeTapes(const QList<KXTapeRef>& values);
};
