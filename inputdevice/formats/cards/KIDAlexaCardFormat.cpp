#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/media/KPMediaProbe.h"

KP_REGISTER_CLASS(KIDAlexaImportFileScannerItem, KIDImportFileScannerItem);

namespace {

// ALEXA and AMIRA reels share one layout; the camera names its model in the movies' metadata
// ("com.arri.camera.CameraModel" and the like), the same for every clip of a reel.
bool kidMovieNamesAmira(const QString& path)
{
    const std::optional<KPMediaProbeResult> probed = kpProbeMediaFile(path);
    if (!probed)
        return false;
    for (auto it = probed->formatTags.cbegin(); it != probed->formatTags.cend(); ++it) {
        const QString key = it.key().toLower();
        if ((key.endsWith(QLatin1String("cameramodel")) || key.endsWith(QLatin1String("camera_model")) ||
             key == QLatin1String("com.apple.quicktime.model")) &&
            it.value().contains(QLatin1String("AMIRA"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

void KIDAlexaImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    static const QRegularExpression reel(QStringLiteral("^[A-Z]\\d{3}R[A-Z0-9]{3}$"));
    static const QRegularExpression clip(QStringLiteral("^[A-Z]\\d{3}C\\d{3}_\\d{6}_[A-Z0-9]{4}\\.mov$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!reel.match(folder.folderName()).hasMatch())
        return;
    QList<const KIDScanEntry*> movies;
    for (const KIDScanEntry& entry : folder.files())
        if (clip.match(entry.name).hasMatch())
            movies.append(&entry);
    if (movies.isEmpty())
        return;
    // The AMIRA device takes the reels whose first clip names an AMIRA; the ALEXA device the others.
    const bool wantsAmira = inputDeviceIdentifier().endsWith(QLatin1String("arri.amira"));
    if (kidMovieNamesAmira(movies.first()->path) != wantsAmira)
        return;
    QStringList clips;
    for (const KIDScanEntry* entry : movies)
        if (auto movie = KIDCardLayout::movieClip(entry->path)) {
            folder.addClip(movie, entry->path, {entry->path});
            clips.append(entry->path);
        }
    // The reel's edit list "<reel>.ale" describes every clip of the reel.
    if (const KIDScanEntry* list = folder.fileNamedCaseInsensitive(folder.folderName() + QStringLiteral(".ale"));
        list && !clips.isEmpty())
        folder.addSidecar(KIDSidecars::make<KIDAlexaReelListSidecarFile>(
                              list->path, {{QStringLiteral("reel"), folder.folderName()}}, false, true),
                          clips);
}
