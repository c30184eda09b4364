/*
 * Finds the picture of a grade and writes thumbnail files for grades. The lookup goes from the
 * cheapest source to the last resort and stores its result on the grade, so later calls need no
 * file access. The writers build on it: one renders a picture into another grade's file, the other
 * takes ready image data.
 */
#include "shared/media/ui/KXGradeThumbnailImage.h"

#include "model/KXGrade.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/ui/KXVersionPoster.h"

#include <QFileInfo>
#include <QImage>

KXPoster KXGradeThumbnailImage::thumbnail(const KXGradeRef& grade)
{
    if (!grade)
        return {};
    if (const KXVideoClipRef clip = grade->videoClip())
        return KXVersionPoster::poster(clip->originalVersion());
    const QVariant cached = grade->cachedThumbnail();
    // A cached value of another type, or an empty poster, counts as no cache and leads on to the
    // file.
    if (cached.canConvert<KXPoster>() && !cached.value<KXPoster>().isNull())
        return cached.value<KXPoster>();
    KXPoster poster;
    if (KXGradeThumbnail::hasThumbnail(*grade))
        poster = KXPoster::withImage(QImage(KXGradeThumbnail::thumbnailPath(*grade)));
    // Also reached when the file exists but cannot be decoded.
    if (poster.isNull())
        poster = KXVersionPoster::placeholderPoster();
    grade->setCachedThumbnail(poster.isNull() ? QVariant() : QVariant::fromValue(poster));
    return poster;
}

void KXGradeThumbnailImage::createThumbnailForGrade(const KXGradeRef& grade, const KXGradeRef& other,
                                                    const KXVideoClipRef& clip)
{
    if (!grade || !other)
        return;
    const QString destination = KXGradeThumbnail::thumbnailPath(*other);
    if (destination.isEmpty())
        return;
    const KXPoster poster = clip ? KXVersionPoster::posterWithoutCachingResult(clip->originalVersion()) : thumbnail(grade);
    kxWriteFileAtomically(destination, kxJpegData(poster.image(), 0.8f));
}

void KXGradeThumbnailImage::createThumbnailForData(const KXGradeRef& grade, const QByteArray& data)
{
    if (!grade)
        return;
    // Data that is no picture changes nothing: no file that only looks like a thumbnail.
    const KXPoster poster = KXPoster::withImage(QImage::fromData(data));
    if (poster.isNull())
        return;
    grade->setCachedThumbnail(QVariant::fromValue(poster));
    // The bytes are stored as they came, not encoded again.
    kxWriteFileAtomically(KXGradeThumbnail::thumbnailPath(*grade), data);
}
