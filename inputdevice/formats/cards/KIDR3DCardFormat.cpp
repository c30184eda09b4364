/*
 * Groups the R3D files of an ".RDC" folder into one clip per base name and links each RMD file to
 * its clip. A first pass sorts the spans by number; the second uses that map, so the order of the
 * folder listing does not matter.
 */
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

#include <QMap>

KP_REGISTER_CLASS(KIDR3DImportFileScannerItem, KIDImportFileScannerItem);

namespace {
// Captures the clip name and the three-digit span number: "A001_C002_003.R3D" gives "A001_C002"
// and "003".
const QRegularExpression& kidR3DSpanPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)_(\\d{3})\\.R3D$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
} // namespace

QString KIDR3DImportFileScannerItem::rmdFilePathForClipAtPath(const QString& path)
{
    // Without a slash the index is -1, so the whole path is taken as the name and the folder part
    // is empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QRegularExpressionMatch match = kidR3DSpanPattern().match(path.mid(slash + 1));
    if (!match.hasMatch())
        return {};
    return path.left(slash + 1) + match.captured(1) + QStringLiteral(".RMD");
}

void KIDR3DImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    if (!folder.folderName().endsWith(QLatin1String(".RDC"), Qt::CaseInsensitive))
        return;
    // The spans of each clip by their number.
    QMap<QString, QMap<int, QString>> spans;
    for (const KIDScanEntry& entry : folder.files()) {
        const QRegularExpressionMatch match = kidR3DSpanPattern().match(entry.name);
        if (match.hasMatch())
            spans[match.captured(1)].insert(match.captured(2).toInt(), entry.path);
    }
    for (const KIDScanEntry& entry : folder.files()) {
        if (entry.extension == QLatin1String("rmd")) {
            const QString base = KIDCardLayout::baseName(entry.name);
            const QMap<int, QString> clipSpans = spans.value(base);
            // The key must be the path under which the clip is added below, its lowest span. With
            // no span in the folder, the path of span 001 is used instead: "A001_C002.RMD" gives
            // "A001_C002_001.R3D".
            const QString key = clipSpans.isEmpty() ? folder.folder() + QLatin1Char('/') + base + QStringLiteral("_001.R3D")
                                                    : clipSpans.first();
            folder.addSidecar(KIDSidecars::make<KIDR3DMetadataSidecarFile, KIDR3DMetadataSidecarHeaderInfo>(
                                  entry.path, {{QStringLiteral("clipName"), base}}, true),
                              {key});
            continue;
        }
        const QRegularExpressionMatch match = kidR3DSpanPattern().match(entry.name);
        if (!match.hasMatch())
            continue;
        const QMap<int, QString> clipSpans = spans.value(match.captured(1));
        // The map cannot be empty here, as the first pass stored a span under this same name, so
        // first() has an element to return.
        if (clipSpans.first() != entry.path)
            continue; // a later span of a clip already added
        const QStringList paths = clipSpans.values();
        if (auto clip = KIDCardLayout::movieClip(paths.first(), paths, false))
            folder.addClip(clip, paths.first(), paths);
    }
}
