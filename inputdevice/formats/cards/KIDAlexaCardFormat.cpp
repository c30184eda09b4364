#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDAlexaImportFileScannerItem, KIDImportFileScannerItem);

void KIDAlexaImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    static const QRegularExpression reel(QStringLiteral("^[A-Z]\\d{3}R[A-Z0-9]{3}$"));
    static const QRegularExpression clip(QStringLiteral("^[A-Z]\\d{3}C\\d{3}_\\d{6}_[A-Z0-9]{4}\\.mov$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!reel.match(folder.folderName()).hasMatch())
        return;
    QStringList clips;
    for (const KIDScanEntry& entry : folder.files())
        if (clip.match(entry.name).hasMatch())
            if (auto movie = KIDCardLayout::movieClip(entry.path)) {
                folder.addClip(movie, entry.path, {entry.path});
                clips.append(entry.path);
            }
    // The reel's edit list "<reel>.ale" describes every clip of the reel.
    if (const KIDScanEntry* list = folder.fileNamedCaseInsensitive(folder.folderName() + QStringLiteral(".ale"));
        list && !clips.isEmpty())
        folder.addSidecar(KIDSidecars::make<KIDAlexaReelListSidecarFile>(
                              list->path, {{QStringLiteral("reel"), folder.folderName()}}, false, true),
                          clips);
}
