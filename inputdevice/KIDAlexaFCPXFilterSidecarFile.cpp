/*
 * Writes an ALEXA look grade as XML template files, either as a clip grade effect or as a look
 * filter with a published parameter list. Both ways run alike: the name is made safe, the text is
 * built from the grade, and writeTemplate stores it as folder/name/name.moef. The target folders
 * come from the user defaults, with a fallback for each. The grade is only read, and may be null,
 * in which case the texts hold no grade values or the filter's defaults.
 */
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"

#include "extensions/strings/KUStringSequenceCompare.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXAlexaLookGrade.h"
#include "model/KXGrade.h"
#include "plugins/fxplug/KVXAlexaTavrelCore.h"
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
    // Registering on each read means the fallback is there even if nobody called registerDefaults
    // before.
    registerDefaults();
    QString path = KPUserDefaults::standardUserDefaults().stringForKey(clipGradeTemplatesPathKey);
    // Only a lone "~" or a leading "~/" is expanded; "~other/x" stays as it is. mid(1) keeps the
    // slash, so "~/Movies" becomes the home directory plus "/Movies".
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = KPFolders::homeDirectory() + path.mid(1);
    return path;
}

// Reduces a name to printable ASCII without blanks or path separators: "Café 1/2" becomes
// "Cafe_1_2". Characters with no ASCII form are dropped, and a name that loses all of them becomes
// "unnamed". Characters such as & and < survive, so callers must still escape the result for XML.
QString KIDAlexaFCPXFilterSidecarFile::safeName(const QString& name)
{
    // Compatibility decomposition splits "é" into "e" and a combining accent; the loop then drops
    // the accent and keeps the letter.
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

// Gives the name used for both folder and file. Applying it twice must change nothing, because the
// write methods pass a safe name to text builders that make it safe again. "Day/Night 2" is split
// into "Day/Night" and "2" and gives "Day_Night 2", which then maps to itself.
QString KIDAlexaFCPXFilterSidecarFile::safeTemplateName(const QString& name)
{
    // A number that makes a name unique ("Day_Night 2") is kept with its blank, so that a safe
    // name stays as it is.
    static const QRegularExpression numbered(QStringLiteral("^(.*[^ ]) ([0-9]+)$"));
    // The stem is shorter on each call, so the recursion ends. Just one blank before the digits
    // counts: "Take  2" with two blanks does not match and becomes "Take__2".
    if (const QRegularExpressionMatch match = numbered.match(name); match.hasMatch())
        return safeTemplateName(match.captured(1)) + QLatin1Char(' ') + match.captured(2);
    QString safe = safeName(name);
    // "." and ".." never name a folder, nor does a name hide itself.
    for (qsizetype i = 0; i < safe.size() && safe.at(i) == QLatin1Char('.'); ++i)
        safe[i] = QLatin1Char('_');
    // The limit holds for the stem alone; a number is appended afterwards, so a numbered name can
    // be longer than 100 characters.
    return safe.left(100);
}

// Cuts the stem to 25 characters before adding the extension, so the result has at most 29. A
// number gets no special treatment here: "Day 2" gives "Day_2.xml".
QString KIDAlexaFCPXFilterSidecarFile::alexaCompatibleLookFileNameFromString(const QString& name)
{
    return safeName(name).left(25) + QStringLiteral(".xml");
}

namespace {
// Formats three numbers separated by blanks; a null triple yields the fallback three times, for
// example "1 1 1" for a missing slope.
QString kidTriple(const std::shared_ptr<KURGBTriple>& triple, float fallback)
{
    // Nine significant digits are enough to read back the very same float.
    const auto number = [](float value) { return QString::number(double(value), 'g', 9); };
    if (!triple)
        return number(fallback) + QLatin1Char(' ') + number(fallback) + QLatin1Char(' ') + number(fallback);
    return number(triple->red()) + QLatin1Char(' ') + number(triple->green()) + QLatin1Char(' ') + number(triple->blue());
}
} // namespace

// Without a grade the effect element is still written, but with no parameters in it.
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
        // Base64 turns the raw table bytes into text that needs no escaping in an attribute.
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
    // Folder, file and effect name all start from this one string, so they agree.
    const QString safe = safeTemplateName(name);
    return writeTemplate(folder, safe, overwrite, templateText(safe).toUtf8());
}

// Expects a name that is already safe, since it becomes a path component unchecked. Returns false
// if the file exists and may not be overwritten, or if the folder, the opening or the final commit
// fails.
bool KIDAlexaFCPXFilterSidecarFile::writeTemplate(const QString& folder, const QString& safe, bool overwrite,
                                                  const QByteArray& text) const
{
    const QString templateFolder = QDir(folder).absoluteFilePath(safe);
    const QString path = QDir(templateFolder).absoluteFilePath(safe + QStringLiteral(".moef"));
    // The test is for the file, not its folder: an existing folder without the template does not
    // block the write.
    if (!overwrite && QFileInfo::exists(path))
        return false;
    if (!QDir().mkpath(templateFolder))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier template intact. Write errors also surface in commit, which is why
    // the result of write is not tested.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

const QString KIDAlexaFCPXFilterSidecarFile::lookTemplatesPathKey = QStringLiteral("alexaLookFCPXTemplatesPath");

// Returns null for a null grade, for a grade of another type, and when the synchronizer has no
// matching proxy.
std::unique_ptr<KIDAlexaFCPXFilterSidecarFile> KIDAlexaFCPXFilterSidecarFile::withGrade(const std::shared_ptr<KXGrade>& grade)
{
    if (!std::dynamic_pointer_cast<KXAlexaLookGrade>(grade))
        return nullptr;
    auto proxy = std::dynamic_pointer_cast<KIDAlexaLookGradeProxy>(KIDGradeSynchronizer::sharedProxyForGrade(grade));
    if (!proxy)
        return nullptr;
    return std::make_unique<KIDAlexaFCPXFilterSidecarFile>(proxy);
}

// Unlike the clip grade path, the fallback is built here when the setting is empty, not registered
// as a default.
QString KIDAlexaFCPXFilterSidecarFile::lookTemplatesPath()
{
    QString path = KPUserDefaults::standardUserDefaults().stringForKey(lookTemplatesPathKey);
    if (path.isEmpty())
        return QDir(KPFolders::applicationSupportDirectory())
            .absoluteFilePath(QStringLiteral("Motion Templates/Effects/Xandorack Looks"));
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = KPFolders::homeDirectory() + path.mid(1);
    return path;
}

// Starts from the filter's default values and overlays what the grade has, so a null grade or a
// null triple leaves defaults in place. The parameter table then decides which parameters are
// written and in what order.
QString KIDAlexaFCPXFilterSidecarFile::lookTemplateText(const QString& name) const
{
    KVXAlexaTavrelCore::Values values = KVXAlexaTavrelCore::defaultValues();
    std::optional<QByteArray> toneMap;
    if (mGrade) {
        values.setFloatValue(KVXAlexaTavrelCore::kSaturationID, mGrade->saturation());
        // Relies on the green and blue identifiers following the red one directly.
        const auto put = [&values](int first, const std::shared_ptr<KURGBTriple>& triple) {
            if (!triple)
                return;
            values.setFloatValue(first, triple->red());
            values.setFloatValue(first + 1, triple->green());
            values.setFloatValue(first + 2, triple->blue());
        };
        put(KVXAlexaTavrelCore::kPrinterLightsRedID, mGrade->printerLights());
        put(KVXAlexaTavrelCore::kSlopeRedID, mGrade->slope());
        put(KVXAlexaTavrelCore::kOffsetRedID, mGrade->offset());
        put(KVXAlexaTavrelCore::kPowerRedID, mGrade->power());
        // Only a single-channel table of exactly 8192 bytes is taken; otherwise the tone map
        // parameter is written with an empty value.
        if (mGrade->toneMapChannelCount() == 1 && mGrade->toneMapData().size() == 4096 * 2)
            toneMap = mGrade->toneMapData();
    }
    const auto escaped = [](const QString& text) { return KUStringSequenceCompare::stringByEscapingXMLCharacters(text); };
    const QString safe = escaped(safeTemplateName(name));
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozml>\n<ozml version=\"5.0\">\n");
    text += QStringLiteral("\t<scene name=\"%1\">\n").arg(safe);
    text += QStringLiteral("\t\t<filter name=\"ALEXA Look\" effect=\"%1\">\n").arg(escaped(KVXAlexaTavrelCore::kFilterName));
    // Sliders are written with five decimals, so 1 becomes "1.00000". Any other kind stays empty
    // unless it is the tone map or the look file, whose value is the name, already escaped above.
    for (const KVXEffectParameter& parameter : KVXAlexaTavrelCore::parameterTable()) {
        QString value;
        if (parameter.kind == KVXEffectParameter::Kind::FloatSlider)
            value = QString::number(double(values.floatValue(parameter.identifier)), 'f', 5);
        else if (parameter.identifier == KVXAlexaTavrelCore::kToneMapLUTID && toneMap)
            value = QString::fromLatin1(toneMap->toBase64());
        else if (parameter.identifier == KVXAlexaTavrelCore::kLookFileID)
            value = safe;
        // The number goes in first and cannot add a place marker. Name and value are then filled
        // in by one call, so a "%3" inside the name is not replaced in turn.
        text += QStringLiteral("\t\t\t<parameter id=\"%1\" name=\"%2\" published=\"1\" value=\"%3\"/>\n")
                    .arg(parameter.identifier)
                    .arg(escaped(parameter.name), value);
    }
    text += QStringLiteral("\t\t</filter>\n\t</scene>\n</ozml>\n");
    return text;
}

bool KIDAlexaFCPXFilterSidecarFile::writeAsTemplateWithName(const QString& name, bool overwrite) const
{
    const QString safe = safeTemplateName(name);
    return writeTemplate(lookTemplatesPath(), safe, overwrite, lookTemplateText(safe).toUtf8());
}
