/*
 * Builds an FCPXML document as text from render tasks. Identifiers are resolved to objects in a
 * background context, and each usable task becomes a row of prepared values. Formats, assets and
 * media go into one text and ref-clips into another, and both are filled into a template from the
 * application's resources. The elements refer to each other by numbers from one shared sequence,
 * so the rows must be final before assets and media are numbered. Unusable tasks are logged and
 * skipped; a missing folder, configuration or template gives no document.
 */
#include "jobs/engine/KXGeneralFCPXXMLExporter.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "jobs/engine/KXFCPXExtensions.h"
#include "jobs/engine/KXJobsLog.h"
#include "jobs/engine/KXJobsModelAccess.h"
#include "jobs/engine/KXTask.h"
#include "logging/KULogger.h"
#include "model/KXCuePoint.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"
#include "platform/store/KPManagedObjectID.h"

#include <QFile>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QUrl>
#include <algorithm>

namespace {
using namespace KXFCPXExtensions;

// XML 1.0 cannot carry control characters other than tab, line feed and carriage return, nor
// U+FFFE, U+FFFF and unpaired surrogates: those are dropped, as the wildcards drop them from paths.
QString fcpxXMLCharacters(const QString& text)
{
    // Surrogate halves lie in the gap between 0xD7FF and 0xE000, so one standing alone is refused.
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype length = text.size();
    QString kept;
    bool dropped = false;
    for (qsizetype i = 0; i < length; ++i) {
        // A proper pair is joined into one code point before the test. A lone half is tested by
        // its own value and dropped.
        const bool pair = QChar::isHighSurrogate(units[i]) && i + 1 < length && QChar::isLowSurrogate(units[i + 1]);
        const char32_t c = pair ? QChar::surrogateToUcs4(units[i], units[i + 1]) : char32_t(units[i]);
        const qsizetype width = pair ? 2 : 1;
        if (!allowed(c)) {
            // The copy begins at the first dropped character; until then nothing is built, and a
            // text without any is returned as it came. For "a", 0x01, "b" kept becomes "a" at
            // index 1, then "ab".
            if (!dropped)
                kept = text.left(i);
            dropped = true;
        } else if (dropped) {
            kept.append(text.constData() + i, width);
        }
        // Steps over the second half of a pair, which would otherwise be tested alone and dropped.
        i += width - 1;
    }
    return dropped ? kept : text;
}

QString fcpxEscaped(const QString& text)
{
    // Apply this once per value: a second pass would escape the ampersands the first one wrote.
    // The row fields marked as escaped are therefore written as they stand.
    return KUStringSequenceCompare::stringByEscapingXMLCharacters(fcpxXMLCharacters(text));
}

// An export without an options dictionary uses these defaults, with everything on.
struct KXFCPXOptions
{
    bool slate = true;
    bool basicKeywords = true;
    bool singleFrame = true;
    bool multiFrame = true;
    bool markRejected = true;
    bool metadata = true;
};

KXFCPXOptions fcpxReadOptions(const std::optional<QVariantMap>& options)
{
    KXFCPXOptions read;
    if (!options)
        return read;
    // Once a dictionary is given, a missing key counts as off, so an empty dictionary turns
    // everything off. The slate option is compared with 1; a value of 2 leaves it off.
    read.slate = options->value(KXFCPXXMLExporterAddSlateInfoToClipName).toInt() == 1;
    read.basicKeywords = options->value(KXFCPXXMLExporterBasicKeywords).toBool();
    read.singleFrame = options->value(KXFCPXXMLExporterSingleFrameCuePoints).toBool();
    read.multiFrame = options->value(KXFCPXXMLExporterMultiFrameCuePoints).toBool();
    read.markRejected = options->value(KXFCPXXMLExporterMarkRejected).toBool();
    read.metadata = options->value(KXFCPXXMLExporterAddMetadata).toBool();
    return read;
}

// "outputSize" as the preset stores it: a size, a rectangle, a dictionary or the text "{w, h}".
QSizeF fcpxOutputSize(const QVariant& value)
{
    // Text is kept out of this branch and left to the pattern below.
    if (value.canConvert<QSizeF>() && value.typeId() != QMetaType::QString)
        return value.toSizeF();
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return QSizeF(map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble());
    }
    static const QRegularExpression pair(QStringLiteral("^\\s*\\{?\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}?\\s*$"));
    const QRegularExpressionMatch match = pair.match(value.toString());
    if (match.hasMatch())
        return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
    return QSizeF();
}

// One task of the document with what its lines read.
struct KXFCPXTaskRow
{
    // Version, clip and configuration are set in every row that gets into the list, so the code
    // writing the lines dereferences them without a test.
    KXVideoVersionRef version;
    KXVideoClipRef clip;
    KXRenderConfigurationRef configuration;
    QString formatName; // escaped
    QString name;       // escaped, with the slate when asked
    QString note;       // escaped
    // Start and duration are rational times as text, ready to be used as attribute values.
    QString start;
    QString duration;
};

// Each line ends with a line feed, so that blocks can be appended one after the other.
void fcpxAppendLine(QString& text, int tabs, const QString& line)
{
    text.append(QString(tabs, QLatin1Char('\t')));
    text.append(line);
    text.append(QLatin1Char('\n'));
}

// Writes the value unchanged. Callers pass text that is already escaped, or text that needs no
// escaping, such as numbers and rational times.
QString fcpxAttr(const char* name, const QString& value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

QString fcpxNote(const KXVideoVersion& version, const KXVideoClip& clip)
{
    // Caption "Night" and comment "grain" give "Night: grain"; one alone stands without the colon.
    // If both are empty, the note element is still written, with no text.
    QString note = version.caption();
    const QString comment = clip.comment();
    if (!comment.isEmpty()) {
        if (!note.isEmpty())
            note += QStringLiteral(": ");
        note += comment;
    }
    return fcpxEscaped(note);
}

QString fcpxShot(const KXVideoClip& clip)
{
    const QString shot = clip.shot();
    const QString take = clip.take();
    // Shot "3" and take "2" give "3 - 2"; if one is empty, the other stands alone without the
    // dash.
    if (!shot.isEmpty() && !take.isEmpty())
        return shot + QStringLiteral(" - ") + take;
    return shot.isEmpty() ? take : shot;
}

QStringList fcpxBasicKeywordValues(const KXVideoClip& clip)
{
    // The values are collected unescaped, as the caller joins them and escapes the whole. Empty
    // ones are left out so that the joined list has no gaps between its commas.
    QStringList values;
    if (const qint64 asa = qint64(clip.asa().value_or(0)); asa != 0)
        values.append(QStringLiteral("ASA") + QString::number(asa));
    if (const QString space = clip.colorSpaceString(); !space.isEmpty())
        values.append(space);
    if (const QString look = clip.lookName(); !look.isEmpty())
        values.append(look);
    // Spaces are removed, so "5600 K" becomes "5600K".
    if (QString kelvin = clip.whitepointKelvinString(); !kelvin.isEmpty())
        values.append(kelvin.remove(QLatin1Char(' ')));
    // A label that is missing or 0 adds nothing, whatever labelString() would return.
    if (clip.label().value_or(0) != 0)
        if (const QString label = clip.labelString(); !label.isEmpty())
            values.append(label);
    return values;
}

// Writes one media element whose sequence, clip, video and audio share the row's start and
// duration, so each covers the whole clip. The format and asset numbers must be those of the
// elements already written for this row, or the references lead elsewhere.
void fcpxAppendMediaBlock(QString& text, const KXFCPXTaskRow& row, qint64 mediaID, qint64 formatNumber,
                          qint64 assetNumber, const KXFCPXOptions& options)
{
    const KXVideoClip& clip = *row.clip;
    const QString format = QStringLiteral("r") + QString::number(formatNumber);
    const QString asset = QStringLiteral("r") + QString::number(assetNumber);
    // The uid is made anew on each call, so two exports of the same tasks differ here.
    fcpxAppendLine(text, 2, QStringLiteral("<media") + fcpxAttr("id", QStringLiteral("r") + QString::number(mediaID))
                                + fcpxAttr("name", row.name)
                                + fcpxAttr("uid", CreateUUID())
                                + QLatin1Char('>'));
    fcpxAppendLine(text, 3, QStringLiteral("<sequence") + fcpxAttr("duration", row.duration) + fcpxAttr("format", format)
                                + fcpxAttr("tcStart", row.start)
                                + QStringLiteral(" tcFormat=\"NDF\" audioLayout=\"surround\">"));
    fcpxAppendLine(text, 4, QStringLiteral("<spine>"));
    fcpxAppendLine(text, 5, QStringLiteral("<clip") + fcpxAttr("name", row.name) + fcpxAttr("duration", row.duration)
                                + fcpxAttr("start", row.start) + fcpxAttr("format", format)
                                + QStringLiteral(" tcFormat=\"NDF\">"));
    fcpxAppendLine(text, 6, QStringLiteral("<note>") + row.note + QStringLiteral("</note>"));
    // The enclosing clip's own time begins at row.start, so an offset of the same value puts the
    // video at its very beginning. The audio below is placed the same way.
    fcpxAppendLine(text, 6, QStringLiteral("<video") + fcpxAttr("offset", row.start) + fcpxAttr("ref", asset)
                                + fcpxAttr("duration", row.duration) + fcpxAttr("start", row.start) + QLatin1Char('>'));
    fcpxAppendLine(text, 7, QStringLiteral("<audio lane=\"-1\"") + fcpxAttr("offset", row.start) + fcpxAttr("ref", asset)
                                + fcpxAttr("duration", row.duration) + fcpxAttr("start", row.start)
                                + QStringLiteral(" role=\"dialogue\" outCh=\"L, R\"/>"));
    fcpxAppendLine(text, 6, QStringLiteral("</video>"));
    if (options.metadata) {
        // Escaped as well: a "&" or a quotation mark in camera metadata must not break the file.
        auto md = [&text](const char* key, const QString& value) {
            fcpxAppendLine(text, 6, QStringLiteral("<md key=\"") + QLatin1String(key) + QStringLiteral("\" value=\"")
                                        + fcpxEscaped(value) + QStringLiteral("\"/>"));
        };
        // The four entries are written even when the clip has no value for them; they are then
        // empty.
        fcpxAppendLine(text, 6, QStringLiteral("<metadata>"));
        md("com.apple.proapps.studio.reel", clip.reelName());
        md("com.apple.proapps.studio.scene", clip.scene());
        md("com.apple.proapps.mio.cameraName", clip.camera());
        md("com.apple.proapps.studio.shot", fcpxShot(clip));
        fcpxAppendLine(text, 6, QStringLiteral("</metadata>"));
    }
    fcpxAppendLine(text, 5, QStringLiteral("</clip>"));
    fcpxAppendLine(text, 4, QStringLiteral("</spine>"));
    fcpxAppendLine(text, 3, QStringLiteral("</sequence>"));
    fcpxAppendLine(text, 2, QStringLiteral("</media>"));
}

// The value goes in unescaped, so callers pass fixed words or text from fcpxEscaped.
void fcpxAppendTimedLine(QString& text, const char* element, const QString& start, const QString& duration,
                         const QString& value)
{
    fcpxAppendLine(text, 3, QLatin1Char('<') + QLatin1String(element) + fcpxAttr("start", start)
                                + fcpxAttr("duration", duration) + fcpxAttr("value", value) + QStringLiteral("/>"));
}

void fcpxAppendRefClipBlock(QString& text, const KXFCPXTaskRow& row, qint64 mediaID, const KXFCPXOptions& options)
{
    const KXVideoVersion& version = *row.version;
    const KXVideoClip& clip = *row.clip;
    // The reference must carry the number given to this row's media element; the name is the same
    // escaped one, slate included.
    fcpxAppendLine(text, 2, QStringLiteral("<ref-clip") + fcpxAttr("ref", QStringLiteral("r") + QString::number(mediaID))
                                + fcpxAttr("name", row.name) + fcpxAttr("duration", row.duration) + QLatin1Char('>'));
    fcpxAppendLine(text, 3, QStringLiteral("<note>") + row.note + QStringLiteral("</note>"));
    // A point of -1 or none counts as unset. The range is left out only when both ends are unset;
    // an in point of 10 without an out point still gets its line.
    if (!(version.inPoint().value_or(-1) == -1 && version.outPointInclusive().value_or(-1) == -1))
        fcpxAppendTimedLine(text, "keyword", fcpxInPoint(version), fcpxInOutDuration(version), QStringLiteral("In-Out"));
    // One keyword element over the whole clip holds all the values, for example "ASA800, 5600K".
    // Without values no element is written.
    if (options.basicKeywords)
        if (const QStringList values = fcpxBasicKeywordValues(clip); !values.isEmpty())
            fcpxAppendTimedLine(text, "keyword", row.start, row.duration, fcpxEscaped(values.join(QStringLiteral(", "))));
    if (options.singleFrame || options.multiFrame) {
        // Sorting works on a local list and leaves the clip's own cue points in their order.
        QList<KXCuePointRef> cuePoints = clip.cuePoints();
        // A set in the library; ordered by position so that the document is stable.
        std::stable_sort(cuePoints.begin(), cuePoints.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
            // A cue point without a position sorts as frame 0, and the stable sort keeps equal
            // positions in the order they came.
            return a->framePosition().value_or(0) < b->framePosition().value_or(0);
        });
        // Two passes over the sorted list: first the single frames as markers, then the longer
        // ones as keywords. Each pass is skipped when its option is off.
        for (const bool single : {true, false}) {
            if (single ? !options.singleFrame : !options.multiFrame)
                continue;
            for (const KXCuePointRef& cue : std::as_const(cuePoints)) {
                const qint64 duration = cue->duration().value_or(0);
                // A duration of 0, 1 or none makes a single frame. A cue point of 24 frames is
                // passed over in the first round and written in the second, so none appears twice.
                if ((duration == 0 || duration == 1) != single)
                    continue;
                // A cue point without a name is written as "Marker", in either pass.
                const QString name = cue->name().isEmpty() ? QStringLiteral("Marker") : cue->name();
                fcpxAppendTimedLine(text, single ? "marker" : "keyword", fcpxStartFrame(*cue), fcpxDuration(*cue),
                                    fcpxEscaped(name));
            }
        }
    }
    // No option governs the favorite mark, whereas the rejection below also needs markRejected.
    if (clip.flag().value_or(false))
        fcpxAppendTimedLine(text, "rating", row.start, row.duration, QStringLiteral("favorite"));
    // Only a rating of exactly 1 is written as a rejection; a missing rating counts as 0.
    if (options.markRejected && clip.rating().value_or(0) == 1)
        fcpxAppendTimedLine(text, "rating", row.start, row.duration, QStringLiteral("reject"));
    fcpxAppendLine(text, 2, QStringLiteral("</ref-clip>"));
}

// The template with its placeholders filled in one pass over the template, so that no value
// is searched again (a folder named like a placeholder stays as it is).
QString fcpxFillTemplate(const QString& text, const QString& binName, const QString& binUID, const QString& resources,
                         const QString& clips)
{
    static const QRegularExpression placeholder(QStringLiteral("%%_(BIN_UUID|BIN_NAME|RESOURCES|CLIPS_)_%%"));
    QString document;
    document.reserve(text.size() + resources.size() + clips.size() + binName.size() + binUID.size());
    // End of the last placeholder handled. The template text between it and the next match is
    // copied unchanged.
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        document.append(QStringView(text).mid(done, match.capturedStart() - done));
        const QStringView which = match.capturedView(1);
        // The pattern admits just four names, so the last branch can only be CLIPS_.
        document.append(which == u"BIN_UUID" ? binUID
                        : which == u"BIN_NAME" ? binName
                        : which == u"RESOURCES" ? resources
                                                : clips);
        done = match.capturedEnd();
    }
    // Adds what follows the last placeholder, or the whole template if it has none.
    document.append(QStringView(text).mid(done));
    return document;
}
} // namespace

QString KXGeneralFCPXXMLExporter::templateText()
{
    QFile file(QStringLiteral(":/jobs/engine/") + KXFCPXXMLTemplateName + QLatin1Char('.') + KXFCPXXMLTemplateType);
    // A null string tells the caller that the template couldn't be opened.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

std::optional<QString> KXGeneralFCPXXMLExporter::fcpXmlForRenderTaskIDs(const QList<KPManagedObjectID>& renderTaskIDs,
                                                                        const KPManagedObjectID& renderConfigurationID,
                                                                        const KPManagedObjectID& folderID,
                                                                        const std::optional<QVariantMap>& options) const
{
    if (renderTaskIDs.isEmpty() || !folderID) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("can't create fcpxml from nothing"));
        return std::nullopt;
    }
    // Has to live until the document is built, since folder, configuration and tasks come from its
    // context. The result is plain text and doesn't depend on it.
    KXJobsModelAccess::BackgroundContext background(QStringLiteral("KXGeneralFCPXXMLExporter"));
    KDManagedObjectContext* context = background.context();
    if (!context) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("can't create fcpxml without a library"));
        return std::nullopt;
    }
    auto folder = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(folderID));
    auto configuration =
        std::dynamic_pointer_cast<KXRenderConfiguration>(context->existingObjectWithPermanentID(renderConfigurationID));
    QList<KXRenderTaskRef> tasks;
    // Identifiers that lead to no render task are passed over without a message; the export stops
    // only when none is left.
    for (const KPManagedObjectID& id : renderTaskIDs)
        if (auto task = std::dynamic_pointer_cast<KXRenderTask>(context->existingObjectWithPermanentID(id)))
            tasks.append(task);
    if (!folder || !configuration || tasks.isEmpty()) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("can't create fcpxml from nothing"));
        return std::nullopt;
    }
    return fcpXmlForRenderTasks(tasks, configuration, folder, options);
}

std::optional<QString> KXGeneralFCPXXMLExporter::fcpXmlForRenderTasks(const QList<KXRenderTaskRef>& tasks,
                                                                      const KXRenderConfigurationRef& configuration,
                                                                      const KXFolderRef& folder,
                                                                      const std::optional<QVariantMap>& options)
{
    // Repeats the checks of the variant that takes identifiers, so that this one holds when called
    // with objects directly.
    if (tasks.isEmpty() || !folder || !configuration) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("can't create fcpxml from nothing"));
        return std::nullopt;
    }
    const KXFCPXOptions read = fcpxReadOptions(options);
    const QString templateString = templateText();
    if (templateString.isNull()) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("couldn't load fcpxxml template"));
        return std::nullopt;
    }
    QString binName = folder->name();
    // A folder "Day 1/A:2" becomes the bin "Day 1-A-2". Clip names aren't changed this way.
    binName.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));

    const KXRenderPresetRef preset = configuration->renderPreset();
    // Without a preset the name is null, which QString treats as equal to an empty one when the
    // tasks' presets are compared below.
    const QString presetName = preset ? preset->name() : QString();
    const QSizeF size = preset ? fcpxOutputSize(preset->configuration().value(QStringLiteral("outputSize"))) : QSizeF();
    // Fractions are cut off, not rounded: 1919.9 becomes 1919.
    const qint64 width = qint64(size.width());
    const qint64 height = qint64(size.height());

    // The rows first, so that a task left out takes no identifier.
    QList<KXFCPXTaskRow> rows;
    rows.reserve(tasks.size());
    // The two grow together: the name at index k has the number k + 1, which is also the id its
    // format element gets. Names stay in the order of first use.
    QStringList formatNames;
    QHash<QString, qint64> formatNumbers;
    for (const KXRenderTaskRef& task : tasks) {
        KXFCPXTaskRow row;
        const QList<KXVideoVersionRef> versions = task->sourceVersions();
        // Only the first source version is exported, even if a task has several.
        row.version = versions.isEmpty() ? nullptr : versions.first();
        row.clip = row.version ? row.version->videoClip() : nullptr;
        if (!row.clip) {
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                            kpFormat(QStringLiteral("no source version in task %@"), task->uid()));
            continue;
        }
        // Looks for the task's own configuration by preset name, because its destination path
        // becomes the asset's source. The loop doesn't stop at a match, so the last one wins.
        for (const KXRenderConfigurationRef& own : task->renderConfigurations()) {
            const KXRenderPresetRef ownPreset = own ? own->renderPreset() : nullptr;
            if (ownPreset && ownPreset->name() == presetName)
                row.configuration = own;
        }
        if (!row.configuration) {
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                            kpFormat(QStringLiteral("no render configuration named %@ in task %@"), presetName, task->uid()));
            continue;
        }
        row.formatName = fcpxEscaped(fcpxFormatName(*row.clip));
        // Reached only by tasks that passed the checks above, so each format noted here has a row.
        // Clips with the formats A, B, A get the numbers 1, 2, 1.
        if (!formatNumbers.contains(row.formatName)) {
            formatNames.append(row.formatName);
            formatNumbers.insert(row.formatName, formatNames.size());
        }
        const KXTimecodeRangeRef range = row.clip->timecodeRange();
        // A clip without a timecode range gets a start and duration of zero, at the rate
        // fcpxRateForFps gives when no frame rate is known.
        row.start = range ? fcpxStartFrame(*range) : fcpxRationalTime(fcpxRateForFps(std::nullopt), 0);
        row.duration = range ? fcpxTcDuration(*range) : fcpxRationalTime(fcpxRateForFps(std::nullopt), 0);
        QString name = row.clip->name();
        // Slate and name are joined before escaping, so the whole is escaped once. The asset line
        // below uses the clip's plain name instead.
        if (read.slate)
            name = slateInfoString(*row.clip) + QLatin1Char(' ') + name;
        row.name = fcpxEscaped(name);
        row.note = fcpxNote(*row.version, *row.clip);
        rows.append(row);
    }

    // The counts fix the numbering: formats first, then one asset per row, then one media per row.
    // Two formats and three rows give r1 to r2, r3 to r5 and r6 to r8. Changing one of these
    // offsets means changing the matching references too.
    const qint64 formatCount = formatNames.size();
    const qint64 taskCount = rows.size();
    QString resources;
    QString clips;
    // Rough estimates that save reallocations; longer text still fits.
    resources.reserve(taskCount * 1600 + formatCount * 128);
    clips.reserve(taskCount * 600);
    for (qint64 k = 0; k < formatCount; ++k) {
        // Every format of one document has the configuration's output size.
        const KXFCPXTaskRow* first = nullptr;
        // Finds the first row with this format, whose clip supplies the frame duration. One exists
        // for each name, as names are noted only for tasks whose row is kept, so first isn't null
        // afterwards.
        for (const KXFCPXTaskRow& row : std::as_const(rows))
            if (row.formatName == formatNames.at(k)) {
                first = &row;
                break;
            }
        fcpxAppendLine(resources, 2, QStringLiteral("<format") + fcpxAttr("id", QStringLiteral("r") + QString::number(k + 1))
                                         + fcpxAttr("name", formatNames.at(k))
                                         + fcpxAttr("frameDuration", fcpxFrameDuration(*first->clip))
                                         + fcpxAttr("width", QString::number(width))
                                         + fcpxAttr("height", QString::number(height)) + QStringLiteral("/>"));
    }
    for (qint64 i = 0; i < taskCount; ++i) {
        const KXFCPXTaskRow& row = rows.at(i);
        const KXDestinationPathRef destination = row.configuration->destinationPath();
        const QString path = destination ? destination->absolutePath() : QString();
        // Percent-encoding leaves an ampersand in a path as it is, so the URL still goes through
        // fcpxEscaped below. Without a destination path the source is empty.
        const QString source = path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        fcpxAppendLine(resources, 2, QStringLiteral("<asset")
                                         + fcpxAttr("id", QStringLiteral("r") + QString::number(formatCount + i + 1))
                                         + fcpxAttr("name", fcpxEscaped(row.clip->name()))
                                         + fcpxAttr("uid", fcpxEscaped(row.version->uid()))
                                         + fcpxAttr("src", fcpxEscaped(source)) + fcpxAttr("start", row.start)
                                         + fcpxAttr("duration", row.duration) + QStringLiteral(" hasVideo=\"1\"/>"));
    }
    // A loop of its own after the assets, so that in the resources each media element follows the
    // format and asset it refers to.
    for (qint64 i = 0; i < taskCount; ++i) {
        const KXFCPXTaskRow& row = rows.at(i);
        // Both calls get the same media number, which ties the ref-clip to its media.
        fcpxAppendMediaBlock(resources, row, formatCount + taskCount + i + 1, formatNumbers.value(row.formatName),
                             formatCount + i + 1, read);
        fcpxAppendRefClipBlock(clips, row, formatCount + taskCount + i + 1, read);
    }
    // Resources and clips are finished markup whose values were escaped one by one; escaping them
    // here would turn their tags into text. Bin name and uid are still raw and are escaped now.
    return fcpxFillTemplate(templateString, fcpxEscaped(binName), fcpxEscaped(folder->uid()), resources, clips);
}
