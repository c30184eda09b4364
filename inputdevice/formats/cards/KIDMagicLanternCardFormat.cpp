/*
 * Adds each ".RAW" file as a clip of one file and each ".MLV" file as a clip over itself and its
 * numbered spans. Folder names are not tested. A span without its ".MLV" makes no clip, since only
 * the two main extensions start one.
 */
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

#include <QMap>

KP_REGISTER_CLASS(KIDMagicLanternImportFileScannerItem, KIDImportFileScannerItem);

void KIDMagicLanternImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    // Lower case, like the other extension tests here; covers "m00" to "m99".
    static const QRegularExpression span(QStringLiteral("^m\\d{2}$"));
    for (const KIDScanEntry& entry : folder.files()) {
        const QString& ext = entry.extension;
        if (ext == QLatin1String("raw")) {
            if (auto clip = KIDCardLayout::movieClip(entry.path, {}, false))
                folder.addClip(clip, entry.path, {entry.path});
        } else if (ext == QLatin1String("mlv")) {
            // The spans share the base name: "M19C0001.MLV", "M19C0001.M00", ….
            QMap<QString, QString> spans;
            const QString base = KIDCardLayout::baseName(entry.name);
            for (const KIDScanEntry& other : folder.files())
                if (KIDCardLayout::baseName(other.name) == base && span.match(other.extension).hasMatch())
                    spans.insert(other.name, other.path);
            // The ".MLV" leads, and the map's name order puts ".M00" before ".M01" however the
            // folder was listed.
            const QStringList paths = QStringList{entry.path} + spans.values();
            if (auto clip = KIDCardLayout::movieClip(entry.path, paths, false))
                folder.addClip(clip, entry.path, paths);
        }
    }
}
