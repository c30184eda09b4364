/*
 * Passes each folder to the shared companion helper with a test for QTake movies and a maker for
 * their XML sidecars.
 */
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDQTakeImportFileScannerItem, KIDImportFileScannerItem);

void KIDQTakeImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    KIDCardLayout::addMoviesWithCompanions(
        folder,
        [](const KIDFolderScan& scan, const KIDScanEntry& file, const void*) {
            // The XML is what marks a recording: a ".mov" without one of the same base name is not
            // taken.
            return file.extension == QLatin1String("mov") &&
                   scan.fileNamedCaseInsensitive(KIDCardLayout::baseName(file.name) + QStringLiteral(".xml"));
        },
        nullptr, {{QStringLiteral("xml"), [](const QString& path) -> std::shared_ptr<XBSidecarFile> {
                       return KIDSidecars::make<KIDQTakeSidecarFile>(path, {}, true);
                   }}});
}
