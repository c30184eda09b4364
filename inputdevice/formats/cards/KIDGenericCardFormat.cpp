/*
 * Takes any folder without testing its name: each movie file that yields a clip is added on its
 * own, then numbered still frames, DNG included, go through the shared sequence helper.
 */
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDGenericImportFileScannerItem, KIDImportFileScannerItem);

void KIDGenericImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    for (const KIDScanEntry& entry : folder.files())
        if (KIDCardLayout::isMovieExtension(entry.extension))
            if (auto clip = KIDCardLayout::movieClip(entry.path))
                folder.addClip(clip, entry.path, {entry.path});
    KIDCardLayout::addSequenceClips(folder, {QStringLiteral("dpx"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                             QStringLiteral("exr"), QStringLiteral("dng")});
}
