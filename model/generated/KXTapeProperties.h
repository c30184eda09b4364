#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "Tape".
class KXTapeProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString identifier() const;
    void setIdentifier(const QString& value);
    std::optional<qint64> type() const;
    void setType(std::optional<qint64> value);
    std::optional<bool> isFull() const;
    void setIsFull(std::optional<bool> value);
    KXTapeSetRef tapeSet() const;
    void setTapeSet(const KXTapeSetRef& value);
    QList<KXArchiveSliceRef> archiveSlices() const;
    void setArchiveSlices(const QList<KXArchiveSliceRef>& values);
    void addArchiveSlicesObject(const KXArchiveSliceRef& value);
    void removeArchiveSlicesObject(const KXArchiveSliceRef& value);
    void addArchiveSlices(const QList<KXArchiveSliceRef>& values);
    void removeArchiveSlices(const QList<KXArchiveSliceRef>& values);
};
