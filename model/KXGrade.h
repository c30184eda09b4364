#pragma once

#include "datastore/KDManagedObject.h"
#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"

#include <QUrl>

// The library entity "Grade".
class KXGrade : public KDManagedObject
{
    KP_OBJECT(KXGrade)
public:
    QString uid() const;
    void setUid(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    QString name() const;
    void setName(const QString& value);
    std::optional<bool> isEnabled() const;
    void setIsEnabled(std::optional<bool> value);
    std::optional<bool> modified() const;
    void setModified(std::optional<bool> value);
    std::optional<qint64> frameIndex() const;
    void setFrameIndex(std::optional<qint64> value);
    KXGradeBinInfoRef gradeBin() const;
    void setGradeBin(const KXGradeBinInfoRef& value);
    KXVideoClipRef videoClip() const;
    void setVideoClip(const KXVideoClipRef& value);
    KXVideoVersionRef videoVersion() const;
    void setVideoVersion(const KXVideoVersionRef& value);
    KXGradeRef copiedFromGrade() const;
    void setCopiedFromGrade(const KXGradeRef& value);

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
