/*
 * Turns the numbered ".dng" runs of one camera's clip folder into sequence clips. The pattern
 * given at construction decides whether a folder is looked at; each run that yields a clip is
 * added with its frame paths, and the folder's sound files are then linked to the first such clip.
 */
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "mediafiles/XBClip.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDCinemaDNGImportFileScannerItem, KIDImportFileScannerItem);

KIDCinemaDNGImportFileScannerItem::KIDCinemaDNGImportFileScannerItem(const QString& identifier, const QString& folderPattern)
    : KIDImportFileScannerItem(identifier), mFolderPattern(folderPattern)
{
}

void KIDCinemaDNGImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    // An empty pattern, the constructor's default, would match every folder name, so it is refused
    // first.
    if (mFolderPattern.pattern().isEmpty() || !mFolderPattern.match(folder.folderName()).hasMatch())
        return;
    const QList<QStringList> runs = KIDCardLayout::frameRuns(folder, {QStringLiteral("dng")});
    QString firstClip;
    for (const QStringList& run : runs) {
        const auto clip = KIDCardLayout::sequenceClipForRun(folder, run);
        if (!clip)
            continue;
        QStringList paths;
        for (const QString& name : run)
            paths.append(folder.folder() + QLatin1Char('/') + name);
        if (firstClip.isEmpty())
            firstClip = clip->path();
        folder.addClip(clip, clip->path(), paths);
    }
    if (firstClip.isEmpty())
        return;
    // Sound comes after the runs because its link needs the first clip's path.
    for (const KIDScanEntry& entry : folder.files()) {
        const QString& ext = entry.extension;
        if (ext == QLatin1String("wav") || ext == QLatin1String("aif") || ext == QLatin1String("aiff"))
            folder.addSidecar(KIDSidecars::make<KIDDNGSoundSidecarFile>(entry.path, {}, true), {firstClip});
    }
}
