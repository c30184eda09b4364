#include "decoders/mxf/KvnMXFFileC300.h"
#include "decoders/mxf/KvnMXFStreamFiles.h"
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

KP_REGISTER_CLASS(KIDC300ImportFileScannerItem, KIDImportFileScannerItem);

namespace {

// Larger clip XML files are not read: the clip then is the one of the file's own name.
constexpr qint64 kKIDMaxClipXMLSize = 1024 * 1024;

// The MXF names an XML names (attribute values or texts that end in ".MXF"). Names with a
// folder part are left out: a clip's XML names files beside it only.
QStringList kidMXFNamesInXML(const QString& path, qint64 size)
{
    QStringList names;
    if (size > kKIDMaxClipXMLSize)
        return names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    QXmlStreamReader xml(&file);
    auto consider = [&names](const QString& value) {
        const QString name = value.trimmed();
        if (name.endsWith(QLatin1String(".MXF"), Qt::CaseInsensitive) && !name.contains(QLatin1Char('/')) &&
            !name.contains(QLatin1Char('\\')) && !name.startsWith(QLatin1Char('.')) && !names.contains(name))
            names.append(name);
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                consider(attribute.value().toString());
        else if (xml.isCharacters())
            consider(xml.text().toString());
    }
    return names;
}

// The frames of a clip over its stream files, as the C300 reader counts them.
std::optional<qint64> kidC300FrameCount(const QStringList& spans)
{
    if (spans.isEmpty())
        return std::nullopt;
    KvnMXFFileC300 reader(spans.first());
    reader.prepareFrameOffsets();
    return reader.duration();
}

} // namespace

void KIDC300ImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    static const QRegularExpression clips(QStringLiteral("^CLIPS\\d{3}$"));
    if (!clips.match(folder.parentFolderName()).hasMatch())
        return;
    // One clip per run of stream files (NAME01.MXF, NAME02.MXF …), found in the scan's own listing;
    // files outside a run (after a gap, not starting at 01, ".mxf" in lower case) stay residual.
    QStringList names;
    for (const KIDScanEntry& entry : folder.files())
        names.append(entry.name);
    QHash<QString, QString> clipOfFile;
    for (const KIDScanEntry& entry : folder.files()) {
        if (entry.extension != QLatin1String("mxf"))
            continue;
        const QStringList run = kvnC300StreamFileNames(entry.name, names);
        if (run.isEmpty() || run.first() != entry.name)
            continue;
        QStringList paths;
        for (const QString& name : run)
            paths.append(folder.folder() + QLatin1Char('/') + name);
        if (auto clip = KIDCardLayout::movieClip(entry.path, paths, true, kidC300FrameCount)) {
            folder.addClip(clip, entry.path, paths);
            for (const QString& path : paths)
                clipOfFile.insert(path, entry.path);
        }
    }
    static const QRegularExpression xmlName(QStringLiteral("^(.+)M01\\.XML$"), QRegularExpression::CaseInsensitiveOption);
    for (const KIDScanEntry& entry : folder.files()) {
        const QRegularExpressionMatch match = xmlName.match(entry.name);
        if (!match.hasMatch())
            continue;
        QStringList xmlNames = kidMXFNamesInXML(entry.path, entry.size);
        if (xmlNames.isEmpty())
            xmlNames.append(match.captured(1) + QStringLiteral(".MXF"));
        // A named file of a run links its clip; a missing one implies a clip; a file on the card
        // that is in no run links nothing.
        QStringList keys;
        for (const QString& name : xmlNames) {
            const KIDScanEntry* mxf = folder.fileNamedCaseInsensitive(name);
            QString key;
            if (!mxf) {
                key = folder.folder() + QLatin1Char('/') + name;
                folder.addImpliedClip(key);
            } else {
                key = clipOfFile.value(mxf->path);
            }
            if (!key.isEmpty() && !keys.contains(key))
                keys.append(key);
        }
        folder.addSidecar(
            KIDSidecars::make<KIDC300XMLSidecarFile>(entry.path, {{QStringLiteral("clipNames"), xmlNames}}, true), keys);
    }
}
