#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDQTakeImportFileScannerItem, KIDImportFileScannerItem);

void KIDQTakeImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    KIDCardLayout::addMoviesWithCompanions(
        folder,
        [](const KIDFolderScan& scan, const QString& name, const void*) {
            return KIDCardLayout::extension(name) == QLatin1String("mov") &&
                   scan.fileNamedCaseInsensitive(KIDCardLayout::baseName(name) + QStringLiteral(".xml"));
        },
        nullptr, {{QStringLiteral("xml"), [](const QString& path) -> std::shared_ptr<XBSidecarFile> {
                       return KIDSidecars::make<KIDQTakeSidecarFile>(path, {}, true);
                   }}});
}
