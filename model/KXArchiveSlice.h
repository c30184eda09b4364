#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXArchiveSliceProperties.h"

// The library entity "ArchiveSlice".
class KXArchiveSlice : public KXArchiveSliceProperties
{
    KP_OBJECT(KXArchiveSlice)
public:
    // One less than the difference of the block numbers (the block after an archive may be
    // its file mark); 0 while the end is unset or not above start + 1.
    quint64 blockCount() const;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
