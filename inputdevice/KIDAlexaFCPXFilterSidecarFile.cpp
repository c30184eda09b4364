#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"

#include "extensions/strings/KUStringSequenceCompare.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/colour/KUTriple.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

const QString KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPathKey = QStringLiteral("fcpxClipGradeTemplatesPath");
const QString KIDAlexaFCPXFilterSidecarFile::defaultClipGradeTemplatesPath =
    QStringLiteral("~/Movies/Motion Templates.localized/Effects.localized/Alexa Clip Grades");

KIDAlexaFCPXFilterSidecarFile::KIDAlexaFCPXFilterSidecarFile(std::shared_ptr<const KIDAlexaLookGradeProxy> grade)
    : mGrade(std::move(grade))
{
}

void KIDAlexaFCPXFilterSidecarFile::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{clipGradeTemplatesPathKey, defaultClipGradeTemplatesPath}});
}

QString KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPath()
{
    registerDefaults();
    QString path = KPUserDefaults::standardUserDefaults().stringForKey(clipGradeTemplatesPathKey);
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = KPFolders::homeDirectory() + path.mid(1);
    return path;
}

QString KIDAlexaFCPXFilterSidecarFile::safeName(const QString& name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString safe;
    for (const QChar c : decomposed) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            continue;
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\') || c == QLatin1Char(' '))
            safe.append(QLatin1Char('_'));
        else
            safe.append(c);
    }
    return safe.isEmpty() ? QStringLiteral("unnamed") : safe;
}

QString KIDAlexaFCPXFilterSidecarFile::safeTemplateName(const QString& name)
{
    // A number that makes a name unique ("Day_Night 2") is kept with its blank, so that a safe
    // name stays as it is.
    static const QRegularExpression numbered(QStringLiteral("^(.*[^ ]) ([0-9]+)$"));
    if (const QRegularExpressionMatch match = numbered.match(name); match.hasMatch())
        return safeTemplateName(match.captured(1)) + QLatin1Char(' ') + match.captured(2);
    QString safe = safeName(name);
    // "." and ".." never name a folder, nor does a name hide itself.
    for (qsizetype i = 0; i < safe.size() && safe.at(i) == QLatin1Char('.'); ++i)
        safe[i] = QLatin1Char('_');
    return safe.left(100);
}

QString KIDAlexaFCPXFilterSidecarFile::alexaCompatibleLookFileNameFromString(const QString& name)
{
    return safeName(name).left(25) + QStringLiteral(".xml");
}

namespace {
QString kidTriple(const std::shared_ptr<KURGBTriple>& triple, float fallback)
{
    const auto number = [](float value) { return QString::number(double(value), 'g', 9); };
    if (!triple)
        return number(fallback) + QLatin1Char(' ') + number(fallback) + QLatin1Char(' ') + number(fallback);
    return number(triple->red()) + QLatin1Char(' ') + number(triple->green()) + QLatin1Char(' ') + number(triple->blue());
}
} // namespace

QString KIDAlexaFCPXFilterSidecarFile::templateText(const QString& name) const
{
    const QString safe = KUStringSequenceCompare::stringByEscapingXMLCharacters(safeTemplateName(name));
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozml>\n<ozml version=\"5.0\">\n");
    text += QStringLiteral("\t<effect name=\"%1\" kind=\"Alexa Clip Grade\">\n").arg(safe);
    if (mGrade) {
        const auto parameter = [&text](const char* key, const QString& value) {
            text += QStringLiteral("\t\t<parameter name=\"%1\" value=\"%2\"/>\n").arg(QLatin1StringView(key), value);
        };
        parameter("printerLights", kidTriple(mGrade->printerLights(), 0.0f));
        parameter("slope", kidTriple(mGrade->slope(), 1.0f));
        parameter("offset", kidTriple(mGrade->offset(), 0.0f));
        parameter("power", kidTriple(mGrade->power(), 1.0f));
        parameter("saturation", QString::number(double(mGrade->saturation()), 'g', 9));
        parameter("toneMapChannelCount", QString::number(mGrade->toneMapChannelCount()));
        parameter("toneMap", QString::fromLatin1(mGrade->toneMapData().toBase64()));
    }
    text += QStringLiteral("\t</effect>\n</ozml>\n");
    return text;
}

bool KIDAlexaFCPXFilterSidecarFile::writeAsClipGradeTemplateWithName(const QString& name, bool overwrite) const
{
    return writeAsClipGradeTemplateWithName(name, overwrite, clipGradeTemplatesPath());
}

bool KIDAlexaFCPXFilterSidecarFile::writeAsClipGradeTemplateWithName(const QString& name, bool overwrite,
                                                                     const QString& folder) const
{
    const QString safe = safeTemplateName(name);
    const QString templateFolder = QDir(folder).absoluteFilePath(safe);
    const QString path = QDir(templateFolder).absoluteFilePath(safe + QStringLiteral(".moef"));
    if (!overwrite && QFileInfo::exists(path))
        return false;
    if (!QDir().mkpath(templateFolder))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(templateText(safe).toUtf8());
    return file.commit();
}
