#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/fcpxml/KXFCPXExtensions.h"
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
#include <functional>
#include <optional>

namespace {
using namespace KXFCPXExtensions;
using namespace Qt::StringLiterals;

// XML 1.0 cannot carry control characters other than tab, line feed and carriage return, nor
// U+FFFE, U+FFFF and unpaired surrogates: those are dropped, as the wildcards drop them from paths.
QString fcpxXMLCharacters(const QString& text)
{
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype length = text.size();
    QString kept;
    bool dropped = false;
    for (qsizetype i = 0; i < length; ++i) {
        const bool pair = QChar::isHighSurrogate(units[i]) && i + 1 < length && QChar::isLowSurrogate(units[i + 1]);
        const char32_t c = pair ? QChar::surrogateToUcs4(units[i], units[i + 1]) : char32_t(units[i]);
        const qsizetype width = pair ? 2 : 1;
        if (!allowed(c)) {
            if (!dropped)
                kept = text.left(i);
            dropped = true;
        } else if (dropped) {
            kept.append(text.constData() + i, width);
        }
        i += width - 1;
    }
    return dropped ? kept : text;
}

QString fcpxEscaped(const QString& text)
{
    return KUStringSequenceCompare::stringByEscapingXMLCharacters(fcpxXMLCharacters(text));
}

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
    KXVideoVersionRef version;
    KXVideoClipRef clip;
    KXRenderConfigurationRef configuration;
    QString formatName; // escaped
    QString name;       // escaped, with the slate when asked
    QString note;       // escaped
    QString start;
    QString duration;
};

// One line of the document written in place: its indent and opening, attributes, its end.
class KXFCPXLine
{
public:
    KXFCPXLine(QString& text, int tabs, QLatin1StringView opening) : mText(text)
    {
        mText.append(QLatin1StringView("\t\t\t\t\t\t\t\t", std::min(tabs, 8)));
        mText.append(opening);
    }
    // value: escaped text (QStringView or QLatin1StringView).
    template <typename Text> KXFCPXLine& attr(const char* name, Text value)
    {
        mText.append(QLatin1Char(' '));
        mText.append(QLatin1StringView(name));
        mText.append(QLatin1StringView("=\""));
        mText.append(value);
        mText.append(QLatin1Char('"'));
        return *this;
    }
    KXFCPXLine& id(const char* name, qint64 number)
    {
        mText.append(QLatin1Char(' '));
        mText.append(QLatin1StringView(name));
        mText.append(QLatin1StringView("=\"r"));
        mText.append(QString::number(number));
        mText.append(QLatin1Char('"'));
        return *this;
    }
    void end(QLatin1StringView closing)
    {
        mText.append(closing);
        mText.append(QLatin1Char('\n'));
    }

private:
    QString& mText;
};

// A line without attributes: its indent, its text and the line feed.
void fcpxAppendLine(QString& text, int tabs, QLatin1StringView line)
{
    KXFCPXLine(text, tabs, line).end({});
}

QString fcpxNote(const KXVideoVersion& version, const KXVideoClip& clip)
{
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
    if (!shot.isEmpty() && !take.isEmpty())
        return shot + QStringLiteral(" - ") + take;
    return shot.isEmpty() ? take : shot;
}

QStringList fcpxBasicKeywordValues(const KXVideoClip& clip)
{
    QStringList values;
    if (const qint64 asa = qint64(clip.asa().value_or(0)); asa != 0)
        values.append(QStringLiteral("ASA") + QString::number(asa));
    if (const QString space = clip.colorSpaceString(); !space.isEmpty())
        values.append(space);
    if (const QString look = clip.lookName(); !look.isEmpty())
        values.append(look);
    if (QString kelvin = clip.whitepointKelvinString(); !kelvin.isEmpty())
        values.append(kelvin.remove(QLatin1Char(' ')));
    if (clip.label().value_or(0) != 0)
        if (const QString label = clip.labelString(); !label.isEmpty())
            values.append(label);
    return values;
}

void fcpxAppendMediaBlock(QString& text, const KXFCPXTaskRow& row, qint64 mediaID, qint64 formatNumber, qint64 assetNumber,
                          const KXFCPXOptions& options)
{
    const KXVideoClip& clip = *row.clip;
    KXFCPXLine(text, 2, "<media"_L1).id("id", mediaID).attr("name", row.name).attr("uid", KUStringSequenceCompare::UUID()).end(">"_L1);
    KXFCPXLine(text, 3, "<sequence"_L1)
        .attr("duration", row.duration)
        .id("format", formatNumber)
        .attr("tcStart", row.start)
        .end(" tcFormat=\"NDF\" audioLayout=\"surround\">"_L1);
    fcpxAppendLine(text, 4, "<spine>"_L1);
    KXFCPXLine(text, 5, "<clip"_L1)
        .attr("name", row.name)
        .attr("duration", row.duration)
        .attr("start", row.start)
        .id("format", formatNumber)
        .end(" tcFormat=\"NDF\">"_L1);
    KXFCPXLine note(text, 6, "<note>"_L1);
    text.append(row.note);
    note.end("</note>"_L1);
    KXFCPXLine(text, 6, "<video"_L1)
        .attr("offset", row.start)
        .id("ref", assetNumber)
        .attr("duration", row.duration)
        .attr("start", row.start)
        .end(">"_L1);
    KXFCPXLine(text, 7, "<audio lane=\"-1\""_L1)
        .attr("offset", row.start)
        .id("ref", assetNumber)
        .attr("duration", row.duration)
        .attr("start", row.start)
        .end(" role=\"dialogue\" outCh=\"L, R\"/>"_L1);
    fcpxAppendLine(text, 6, "</video>"_L1);
    if (options.metadata) {
        // Escaped as well: a "&" or a quotation mark in camera metadata must not break the file.
        auto md = [&text](const char* key, const QString& value) {
            KXFCPXLine(text, 6, "<md"_L1).attr("key", QLatin1StringView(key)).attr("value", fcpxEscaped(value)).end("/>"_L1);
        };
        fcpxAppendLine(text, 6, "<metadata>"_L1);
        md("com.apple.proapps.studio.reel", clip.reelName());
        md("com.apple.proapps.studio.scene", clip.scene());
        md("com.apple.proapps.mio.cameraName", clip.camera());
        md("com.apple.proapps.studio.shot", fcpxShot(clip));
        fcpxAppendLine(text, 6, "</metadata>"_L1);
    }
    fcpxAppendLine(text, 5, "</clip>"_L1);
    fcpxAppendLine(text, 4, "</spine>"_L1);
    fcpxAppendLine(text, 3, "</sequence>"_L1);
    fcpxAppendLine(text, 2, "</media>"_L1);
}

void fcpxAppendTimedLine(QString& text, QLatin1StringView opening, const QString& start, const QString& duration,
                         QStringView value)
{
    KXFCPXLine(text, 3, opening).attr("start", start).attr("duration", duration).attr("value", value).end("/>"_L1);
}

void fcpxAppendRefClipBlock(QString& text, const KXFCPXTaskRow& row, qint64 mediaID, const KXFCPXOptions& options)
{
    const KXVideoVersion& version = *row.version;
    const KXVideoClip& clip = *row.clip;
    KXFCPXLine(text, 2, "<ref-clip"_L1).id("ref", mediaID).attr("name", row.name).attr("duration", row.duration).end(">"_L1);
    KXFCPXLine note(text, 3, "<note>"_L1);
    text.append(row.note);
    note.end("</note>"_L1);
    if (!(version.inPoint().value_or(-1) == -1 && version.outPointInclusive().value_or(-1) == -1))
        fcpxAppendTimedLine(text, "<keyword"_L1, fcpxInPoint(version), fcpxInOutDuration(version), u"In-Out");
    if (options.basicKeywords)
        if (const QStringList values = fcpxBasicKeywordValues(clip); !values.isEmpty())
            fcpxAppendTimedLine(text, "<keyword"_L1, row.start, row.duration, fcpxEscaped(values.join(QStringLiteral(", "))));
    if (options.singleFrame || options.multiFrame) {
        QList<KXCuePointRef> cuePoints = clip.cuePoints();
        // A set in the library; ordered by position so that the document is stable.
        std::stable_sort(cuePoints.begin(), cuePoints.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
            return a->framePosition().value_or(0) < b->framePosition().value_or(0);
        });
        for (const bool single : {true, false}) {
            if (single ? !options.singleFrame : !options.multiFrame)
                continue;
            for (const KXCuePointRef& cue : std::as_const(cuePoints)) {
                const qint64 duration = cue->duration().value_or(0);
                if ((duration == 0 || duration == 1) != single)
                    continue;
                const QString name = cue->name().isEmpty() ? QStringLiteral("Marker") : cue->name();
                fcpxAppendTimedLine(text, single ? "<marker"_L1 : "<keyword"_L1, fcpxStartFrame(*cue), fcpxDuration(*cue),
                                    fcpxEscaped(name));
            }
        }
    }
    if (clip.flag().value_or(false))
        fcpxAppendTimedLine(text, "<rating"_L1, row.start, row.duration, u"favorite");
    if (options.markRejected && clip.rating().value_or(0) == 1)
        fcpxAppendTimedLine(text, "<rating"_L1, row.start, row.duration, u"reject");
    fcpxAppendLine(text, 2, "</ref-clip>"_L1);
}

// The template with its placeholders filled in one pass over the template, so that no value
// is searched again (a folder named like a placeholder stays as it is). The resources and the
// clips are written straight into the document where their placeholder stands (a placeholder
// met again gets a copy of what was written the first time).
QString fcpxFillTemplate(const QString& text, const QString& binName, const QString& binUID,
                         const std::function<void(QString&)>& writeResources,
                         const std::function<void(QString&)>& writeClips, qsizetype expectedSize)
{
    static const QRegularExpression placeholder(QStringLiteral("%%_(BIN_UUID|BIN_NAME|RESOURCES|CLIPS_)_%%"));
    QString document;
    document.reserve(text.size() + expectedSize + binName.size() + binUID.size());
    qsizetype done = 0;
    std::optional<std::pair<qsizetype, qsizetype>> resources, clips;
    const auto written = [&document](std::optional<std::pair<qsizetype, qsizetype>>& range,
                                     const std::function<void(QString&)>& write) {
        if (range) {
            document.append(QStringView(document).mid(range->first, range->second).toString());
            return;
        }
        const qsizetype start = document.size();
        write(document);
        range.emplace(start, document.size() - start);
    };
    for (QRegularExpressionMatchIterator it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        document.append(QStringView(text).mid(done, match.capturedStart() - done));
        const QStringView which = match.capturedView(1);
        if (which == u"BIN_UUID")
            document.append(binUID);
        else if (which == u"BIN_NAME")
            document.append(binName);
        else if (which == u"RESOURCES")
            written(resources, writeResources);
        else
            written(clips, writeClips);
        done = match.capturedEnd();
    }
    document.append(QStringView(text).mid(done));
    return document;
}
} // namespace

QString KXGeneralFCPXXMLExporter::templateText()
{
    QFile file(QStringLiteral(":/jobs/engine/") + KXFCPXXMLTemplateName + QLatin1Char('.') + KXFCPXXMLTemplateType);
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
    binName.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));

    const KXRenderPresetRef preset = configuration->renderPreset();
    const QString presetName = preset ? preset->name() : QString();
    const QSizeF size = preset ? fcpxOutputSize(preset->configuration().value(QStringLiteral("outputSize"))) : QSizeF();
    const qint64 width = qint64(size.width());
    const qint64 height = qint64(size.height());

    // The rows first, so that a task left out takes no identifier.
    QList<KXFCPXTaskRow> rows;
    rows.reserve(tasks.size());
    QStringList formatNames;
    QHash<QString, qint64> formatNumbers;
    for (const KXRenderTaskRef& task : tasks) {
        KXFCPXTaskRow row;
        const QList<KXVideoVersionRef> versions = task->sourceVersions();
        row.version = versions.isEmpty() ? nullptr : versions.first();
        row.clip = row.version ? row.version->videoClip() : nullptr;
        if (!row.clip) {
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                            kpFormat(QStringLiteral("no source version in task %@"), task->uid()));
            continue;
        }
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
        if (!formatNumbers.contains(row.formatName)) {
            formatNames.append(row.formatName);
            formatNumbers.insert(row.formatName, formatNames.size());
        }
        const KXTimecodeRangeRef range = row.clip->timecodeRange();
        row.start = range ? fcpxStartFrame(*range) : fcpxRationalTime(fcpxRateForFps(std::nullopt), 0);
        row.duration = range ? fcpxTcDuration(*range) : fcpxRationalTime(fcpxRateForFps(std::nullopt), 0);
        QString name = row.clip->name();
        if (read.slate)
            name = slateInfoString(*row.clip) + QLatin1Char(' ') + name;
        row.name = fcpxEscaped(name);
        row.note = fcpxNote(*row.version, *row.clip);
        rows.append(row);
    }

    const qint64 formatCount = formatNames.size();
    const qint64 taskCount = rows.size();
    const auto writeResources = [&](QString& resources) {
        for (qint64 k = 0; k < formatCount; ++k) {
            // Every format of one document has the configuration's output size.
            const KXFCPXTaskRow* first = nullptr;
            for (const KXFCPXTaskRow& row : std::as_const(rows))
                if (row.formatName == formatNames.at(k)) {
                    first = &row;
                    break;
                }
            KXFCPXLine(resources, 2, "<format"_L1)
                .id("id", k + 1)
                .attr("name", formatNames.at(k))
                .attr("frameDuration", fcpxFrameDuration(*first->clip))
                .attr("width", QString::number(width))
                .attr("height", QString::number(height))
                .end("/>"_L1);
        }
        for (qint64 i = 0; i < taskCount; ++i) {
            const KXFCPXTaskRow& row = rows.at(i);
            const KXDestinationPathRef destination = row.configuration->destinationPath();
            const QString path = destination ? destination->absolutePath() : QString();
            const QString source = path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            KXFCPXLine(resources, 2, "<asset"_L1)
                .id("id", formatCount + i + 1)
                .attr("name", fcpxEscaped(row.clip->name()))
                .attr("uid", fcpxEscaped(row.version->uid()))
                .attr("src", fcpxEscaped(source))
                .attr("start", row.start)
                .attr("duration", row.duration)
                .end(" hasVideo=\"1\"/>"_L1);
        }
        for (qint64 i = 0; i < taskCount; ++i) {
            const KXFCPXTaskRow& row = rows.at(i);
            fcpxAppendMediaBlock(resources, row, formatCount + taskCount + i + 1, formatNumbers.value(row.formatName),
                                 formatCount + i + 1, read);
        }
    };
    const auto writeClips = [&](QString& clips) {
        for (qint64 i = 0; i < taskCount; ++i)
            fcpxAppendRefClipBlock(clips, rows.at(i), formatCount + taskCount + i + 1, read);
    };
    return fcpxFillTemplate(templateString, fcpxEscaped(binName), fcpxEscaped(folder->uid()), writeResources, writeClips,
                            taskCount * 2200 + formatCount * 128);
}
