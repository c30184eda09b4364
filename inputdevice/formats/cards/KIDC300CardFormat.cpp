#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "platform/core/KPClassRegistry.h"

#include <QFile>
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

} // namespace

void KIDC300ImportFileScannerItem::scanFolder(KIDFolderScan& folder) const
{
    static const QRegularExpression clips(QStringLiteral("^CLIPS\\d{3}$"));
    if (!clips.match(folder.parentFolderName()).hasMatch())
        return;
    for (const KIDScanEntry& entry : folder.files())
        if (entry.extension == QLatin1String("mxf"))
            if (auto clip = KIDCardLayout::movieClip(entry.path))
                folder.addClip(clip, entry.path, {entry.path});
    static const QRegularExpression xmlName(QStringLiteral("^(.+)M01\\.XML$"), QRegularExpression::CaseInsensitiveOption);
    for (const KIDScanEntry& entry : folder.files()) {
        const QRegularExpressionMatch match = xmlName.match(entry.name);
        if (!match.hasMatch())
            continue;
        QStringList names = kidMXFNamesInXML(entry.path, entry.size);
        if (names.isEmpty())
            names.append(match.captured(1) + QStringLiteral(".MXF"));
        QStringList keys;
        for (const QString& name : names) {
            const KIDScanEntry* mxf = folder.fileNamedCaseInsensitive(name);
            const QString key = mxf ? mxf->path : folder.folder() + QLatin1Char('/') + name;
            if (!mxf)
                folder.addImpliedClip(key);
            keys.append(key);
        }
        folder.addSidecar(KIDSidecars::make<KIDC300XMLSidecarFile>(entry.path, {{QStringLiteral("clipNames"), names}}, true),
                          keys);
    }
}
