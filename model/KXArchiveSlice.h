#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "ArchiveSlice".
class KXArchiveSlice : public KDManagedObject
{
    KP_OBJECT(KXArchiveSlice)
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

    // One less than the difference of the block numbers (the block after an archive may be
    // its file mark); 0 while the end is unset or not above start + 1.
    quint64 blockCount() const;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
