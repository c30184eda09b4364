/*
 * Adds each MXF in "XDROOT/Clip" that yields a clip and links the camera's XML files to the MXF
 * they are named after. Everything is decided from the one folder listing, and other folders are
 * left alone.
 */
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDF55ImportFileScannerItem, KIDImportFileScannerItem);

void KIDF55ImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    if (folder.folderName() != QLatin1String("Clip") || folder.parentFolderName() != QLatin1String("XDROOT"))
        return;
    static const QRegularExpression xmlName(QStringLiteral("^(.+)M01\\.XML$"), QRegularExpression::CaseInsensitiveOption);
    for (const KIDScanEntry& entry : folder.files()) {
        if (entry.extension == QLatin1String("mxf")) {
            if (auto clip = KIDCardLayout::movieClip(entry.path))
                folder.addClip(clip, entry.path, {entry.path});
            continue;
        }
        // "A001C001M01.XML" captures "A001C001" and looks for "A001C001.MXF" in any case. With no
        // such file the XML is not added as a sidecar.
        const QRegularExpressionMatch match = xmlName.match(entry.name);
        const KIDScanEntry* mxf =
            match.hasMatch() ? folder.fileNamedCaseInsensitive(match.captured(1) + QStringLiteral(".MXF")) : nullptr;
        if (mxf)
            folder.addSidecar(
                KIDSidecars::make<KIDF55XMLSidecarFile>(entry.path, {{QStringLiteral("clipName"), match.captured(1)}}, true),
                {mxf->path});
    }
}
