/*
 * Connects the poster code to the copy jobs, the grade factory and the key registry by handing
 * them functions, so they can get pictures without calling this library directly. For a copied
 * folder, one hook turns a version into JPEG bytes and the other turns such bytes and a caption
 * into the folder's icon.
 */
#include "shared/media/ui/KXPosterHooks.h"

#include "jobs/engine/KXCopyJobOperation.h"
#include "model/KXGrade.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/desktop/KPWorkspaceIcons.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/ui/KXGradeThumbnailImage.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "utilities/files/KUIconHelper.h"

#include <QBuffer>
#include <QImage>

namespace {

// Nothing reads this constant; its initializer runs the installation during static initialization.
[[maybe_unused]] const bool gKXPosterHooks = [] {
    kxInstallPosterHooks();
    return true;
}();

} // namespace

void kxInstallPosterHooks()
{
    KPKeyExtensions::registerKey(QStringLiteral("KXGrade"), QStringLiteral("thumbnail"),
                                 [](const KPObject& object) {
                                     const auto grade = std::const_pointer_cast<KXGrade>(
                                         std::static_pointer_cast<const KXGrade>(object.shared_from_this()));
                                     return QVariant::fromValue(KXGradeThumbnailImage::thumbnail(grade));
                                 },
                                 {QStringLiteral("videoClip")});
    KXCopyJobOperation::setPosterHook(kxFolderIconPosterOfVersion, kxWriteFolderIcon);
    KXGradeFactory::setGradeThumbnailHook(KXGradeThumbnailImage::createThumbnailForGrade);
}

std::optional<QByteArray> kxFolderIconPosterOfVersion(const KXVersionRef& version)
{
    // A video version without a usable poster file still yields the placeholder's picture here,
    // not an empty result.
    const QImage image = KXVersionPoster::posterWithoutCachingResult(version).image();
    if (image.isNull())
        return std::nullopt;
    // Smaller pictures are enlarged too: 1920x1080 and 240x135 both become 512x288.
    const QByteArray data = kxJpegData(image.scaled(QSize(512, 512), Qt::KeepAspectRatio, Qt::SmoothTransformation), 0.8f);
    return data.isEmpty() ? std::nullopt : std::optional<QByteArray>(data);
}

void kxWriteFolderIcon(const QByteArray& poster, const QString& caption, const QString& folder)
{
    const QImage icon = KUIconHelper::folderIconForImage(QImage::fromData(poster), caption);
    QByteArray png;
    QBuffer buffer(&png);
    // If encoding fails, as it does for a null icon, the folder's icon is left untouched.
    if (buffer.open(QIODevice::WriteOnly) && icon.save(&buffer, "PNG"))
        KPWorkspace::setIconForFile(png, folder);
}
