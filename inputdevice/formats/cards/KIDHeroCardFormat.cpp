/*
 * Finds GoPro movies in folders such as "DCIM/100GOPRO" and lets the shared companion helper pair
 * them with their thumbnail and proxy files. The folder test is exact in case, while the movie
 * name test ignores it.
 */
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDHeroImportFileScannerItem, KIDImportFileScannerItem);

void KIDHeroImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    static const QRegularExpression reel(QStringLiteral("^\\d{3}GOPRO$"));
    if (folder.parentFolderName() != QLatin1String("DCIM") || !reel.match(folder.folderName()).hasMatch())
        return;
    KIDCardLayout::addMoviesWithCompanions(
        folder,
        [](const KIDFolderScan&, const KIDScanEntry& file, const void*) {
            // Four digits must follow "GOPR" or "GP" plus two digits, so "GP010001.MP4" passes and
            // "GP0001.MP4" does not. An ".LRV" file fails here and can only be a companion.
            static const QRegularExpression movie(QStringLiteral("^(GOPR|GP\\d{2})\\d{4}\\.MP4$"),
                                                  QRegularExpression::CaseInsensitiveOption);
            return movie.match(file.name).hasMatch();
        },
        nullptr,
        {{QStringLiteral("thm"),
          [](const QString& path) -> std::shared_ptr<XBSidecarFile> {
              return KIDSidecars::make<KIDThumbnailSidecarFile>(path, {}, true);
          }},
         {QStringLiteral("lrv"), [](const QString& path) -> std::shared_ptr<XBSidecarFile> {
              return KIDSidecars::make<KIDProxySidecarFile>(path, {}, true);
          }}});
}
