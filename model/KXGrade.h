#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXGradeProperties.h"

#include <QUrl>

// The library entity "Grade".
class KXGrade : public KXGradeProperties
{
    KP_OBJECT(KXGrade)
public:
    // "gradeUid://" and the uid: the identity under which players and thumbnails find a grade.
    QUrl URIIdentifier() const;
    // The transient thumbnail, held only in memory and dropped with the object: an opaque value
    // that the player layer sets (the headless model has no image type).
    QVariant cachedThumbnail() const { return mCachedThumbnail; }
    void setCachedThumbnail(const QVariant& thumbnail) { mCachedThumbnail = thumbnail; }

    QVariant valueForKey(const QString& key) const override;

private:
    QVariant mCachedThumbnail;
};
