#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXArchiveProperties.h"

// The library entity "Archive".
class KXArchive : public KXArchiveProperties
{
    KP_OBJECT(KXArchive)
public:
    // More than one slice.
    bool isPartial() const;
    quint64 blockCount() const;
    // The tape set of the tape of one of its slices.
    KXTapeSetRef tapeSet() const;
    // By index, ascending.
    QList<KXArchiveSliceRef> sortedParts() const;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
