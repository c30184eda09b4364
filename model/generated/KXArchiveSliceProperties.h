#pragma once

// Written by scripts/entity-accessors.py from the library model: change the model and run it again.

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The stored keys of the library entity "ArchiveSlice".
class KXArchiveSliceProperties : public KDManagedObject
{
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    std::optional<qint64> index() const;
    void setIndex(std::optional<qint64> value);
    std::optional<qint64> startingBlock() const;
    void setStartingBlock(std::optional<qint64> value);
    std::optional<qint64> endingBlockExclusive() const;
    void setEndingBlockExclusive(std::optional<qint64> value);
    KXTapeRef tape() const;
    void setTape(const KXTapeRef& value);
    KXArchiveRef archive() const;
    void setArchive(const KXArchiveRef& value);
};
