#pragma once

#include "platform/store/KPManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

// The library entity "Archive".
class KXArchive : public KPManagedObject
{
    KP_OBJECT(KXArchive)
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

    // More than one slice.
    bool isPartial() const;
    quint64 blockCount() const;
    // The tape set of the tape of one of its slices.
    KXTapeSetRef tapeSet() const;
    // By index, ascending.
    QList<KXArchiveSliceRef> sortedParts() const;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
