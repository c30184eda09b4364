#include "shared/media/ui/KXGradeThumbnailImage.h"

#include "jobs/engine/KXCopyJobOperation.h"
#include "model/KXGrade.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/desktop/KPWorkspaceIcons.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "utilities/files/KUIconHelper.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

KXGradeRef kxGradeRef(const KPObject& object)
{
    return std::const_pointer_cast<KXGrade>(std::static_pointer_cast<const KXGrade>(object.shared_from_this()));
}

// A poster's picture scaled into 512 pixels on its longer side, as JPEG; none for no poster.
std::optional<QByteArray> kxFolderIconPoster(const KXVersionRef& version)
{
    const QImage image = KXVersionPoster::posterWithoutCachingResult(version).image();
    if (image.isNull())
        return std::nullopt;
    const QByteArray data = kxJpegData(image.scaled(QSize(512, 512), Qt::KeepAspectRatio, Qt::SmoothTransformation), 0.8f);
    return data.isEmpty() ? std::nullopt : std::optional<QByteArray>(data);
}

void kxWriteFolderIcon(const QByteArray& poster, const QString& caption, const QString& folder)
{
    const QImage icon = KUIconHelper::folderIconForImage(QImage::fromData(poster), caption);
    QByteArray png;
    QBuffer buffer(&png);
    if (buffer.open(QIODevice::WriteOnly) && icon.save(&buffer, "PNG"))
        KPWorkspace::setIconForFile(png, folder);
}

[[maybe_unused]] const bool gKXPosterHooks = [] {
    kxInstallPosterHooks();
    return true;
}();

} // namespace

void kxInstallPosterHooks()
{
    KPKeyExtensions::registerKey(
        QStringLiteral("KXGrade"), QStringLiteral("thumbnail"),
        [](const KPObject& object) { return QVariant::fromValue(KXGradeThumbnailImage::thumbnail(kxGradeRef(object))); },
        {QStringLiteral("videoClip")});
    KXCopyJobOperation::setPosterHook(kxFolderIconPoster, kxWriteFolderIcon);
    KXGradeFactory::setGradeThumbnailHook(KXGradeThumbnailImage::createThumbnailForGrade);
}

KXPoster KXGradeThumbnailImage::thumbnail(const KXGradeRef& grade)
{
    if (!grade)
        return {};
    if (const KXVideoClipRef clip = grade->videoClip())
        return KXVersionPoster::poster(clip->originalVersion());
    const QVariant cached = grade->cachedThumbnail();
    if (cached.canConvert<KXPoster>() && !cached.value<KXPoster>().isNull())
        return cached.value<KXPoster>();
    KXPoster poster;
    if (KXGradeThumbnail::hasThumbnail(*grade))
        poster = KXPoster::withImage(QImage(KXGradeThumbnail::thumbnailPath(*grade)));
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
    kxWriteFileAtomically(KXGradeThumbnail::thumbnailPath(*grade), data);
}
