/*
 * Hands each scanned folder to the shared sequence helper to find ".ari" frame runs; no folder
 * name is tested here.
 */
#include "inputdevice/formats/cards/KIDCardFormats.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDArriRawImportFileScannerItem, KIDImportFileScannerItem);

void KIDArriRawImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    KIDCardLayout::addSequenceClips(folder, {QStringLiteral("ari")});
}
