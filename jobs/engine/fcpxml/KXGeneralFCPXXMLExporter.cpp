/*
 * Writes an FCP X XML document for a list of render tasks. The entry that takes IDs looks the
 * objects up in a background context and passes them to the entry that takes objects. That one
 * collects a row for each usable task and then lets fillTemplate call two writers, one for the
 * resources and one for the clips. Both writers compute resource numbers from the same counts, so
 * the rows must be final before any text is written. Problems that stop the export are logged and
 * give no value, while a task without a source clip or a matching configuration is logged and left
 * out.
 */
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/fcpxml/KXFCPXExtensions.h"
#include "jobs/engine/fcpxml/KXFCPXXMLLines.h"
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

using namespace KXFCPXXMLLines;

QString fcpxEscaped(const QString& text)
{
    return escaped(text);
}

// These defaults hold only when the caller passes no options at all; see fcpxReadOptions.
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
    // No map means everything is on. With a map, a missing key reads as 0 or false, so a caller
    // that passes one must name every feature it wants.
    if (!options)
        return read;
    // The slate needs the number 1 exactly, so 2 leaves it off. The other options are read as
    // booleans.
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
        // A missing width or height reads as 0.
        return QSizeF(map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble());
    }
    // The braces and the blanks are optional: "{1920, 1080}" and "1920,1080" both give 1920 by
    // 1080.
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
    // The task's own configuration, not the one passed to the export; its destination path becomes
    // the source of the asset.
    KXRenderConfigurationRef configuration;
    QString formatName; // escaped
    QString name;       // escaped, with the slate when asked
    QString note;       // escaped
    QString start;
    QString duration;
};

// Writes a compound clip into the resources: media, sequence, spine, clip, then video with its
// audio. mediaID is the number this block defines, and the ref-clip points to it. formatNumber and
// assetNumber refer to lines that writeResources has written before.
void fcpxAppendMediaBlock(QString& text, const KXFCPXTaskRow& row, qint64 mediaID, qint64 formatNumber, qint64 assetNumber,
                          const KXFCPXOptions& options)
{
    const KXVideoClip& clip = *row.clip;
    KXFCPXLine(text, 2, "<media"_L1).id("id", mediaID).attr("name", row.name).attr("uid", KUStringSequenceCompare::UUID()).end(">"_L1);
    // The sequence, the clip, the video and the audio all carry the row's start and duration, so
    // the block covers the clip's whole timecode range.
    KXFCPXLine(text, 3, "<sequence"_L1)
        .attr("duration", row.duration)
        .id("format", formatNumber)
        .attr("tcStart", row.start)
        .end(" tcFormat=\"NDF\" audioLayout=\"surround\">"_L1);
    appendLine(text, 4, "<spine>"_L1);
    KXFCPXLine(text, 5, "<clip"_L1)
        .attr("name", row.name)
        .attr("duration", row.duration)
        .attr("start", row.start)
        .id("format", formatNumber)
        .end(" tcFormat=\"NDF\">"_L1);
    appendNote(text, 6, row.note);
    KXFCPXLine(text, 6, "<video"_L1)
        .attr("offset", row.start)
        .id("ref", assetNumber)
        .attr("duration", row.duration)
        .attr("start", row.start)
        .end(">"_L1);
    // The audio stands inside the video element and refers to the same asset, one lane below it.
    KXFCPXLine(text, 7, "<audio lane=\"-1\""_L1)
        .attr("offset", row.start)
        .id("ref", assetNumber)
        .attr("duration", row.duration)
        .attr("start", row.start)
        .end(" role=\"dialogue\" outCh=\"L, R\"/>"_L1);
    appendLine(text, 6, "</video>"_L1);
    // Metadata goes into the media block, while keywords, markers and ratings go to the ref-clip.
    if (options.metadata)
        appendMetadata(text, 6, clip);
    appendLine(text, 5, "</clip>"_L1);
    appendLine(text, 4, "</spine>"_L1);
    appendLine(text, 3, "</sequence>"_L1);
    appendLine(text, 2, "</media>"_L1);
}

// Writes the clip that appears in the bin. It holds no format or asset of its own; mediaID must be
// the number given to fcpxAppendMediaBlock for the same row, or the reference points to another
// resource.
void fcpxAppendRefClipBlock(QString& text, const KXFCPXTaskRow& row, qint64 mediaID, const KXFCPXOptions& options)
{
    KXFCPXLine(text, 2, "<ref-clip"_L1).id("ref", mediaID).attr("name", row.name).attr("duration", row.duration).end(">"_L1);
    appendNote(text, 3, row.note);
    // The four options are matched by position with the fields of KXFCPXAnnotations. All are bool,
    // so a changed order in either place would still compile and switch the wrong features.
    appendAnnotations(text, 3, *row.version, *row.clip, row.start, row.duration,
                      {options.basicKeywords, options.singleFrame, options.multiFrame, options.markRejected});
    appendLine(text, 2, "</ref-clip>"_L1);
}
} // namespace

QString KXGeneralFCPXXMLExporter::templateText()
{
    // Qualified because the member function of the same name hides the one in the namespace.
    return KXFCPXXMLLines::templateText(KXFCPXXMLTemplateName);
}
std::optional<QString> KXGeneralFCPXXMLExporter::fcpXmlForRenderTaskIDs(const QList<KPManagedObjectID>& renderTaskIDs,
                                                                        const KPManagedObjectID& renderConfigurationID,
                                                                        const KPManagedObjectID& folderID,
                                                                        const std::optional<QVariantMap>& options) const
{
    // The configuration ID is not tested here; a configuration that is not found is caught after
    // the lookups.
    if (renderTaskIDs.isEmpty() || !folderID) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("can't create fcpxml from nothing"));
        return std::nullopt;
    }
    // The context belongs to this object, which therefore has to stay in scope until the document
    // is complete, including the call at the end.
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
    // IDs that lead to no render task are passed over without a log line. The others keep their
    // order, and an ID given twice yields two entries.
    for (const KPManagedObjectID& id : renderTaskIDs)
        if (auto task = std::dynamic_pointer_cast<KXRenderTask>(context->existingObjectWithPermanentID(id)))
            tasks.append(task);
    // Missing tasks matter only when none is left, but the folder and the configuration are both
    // required.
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
    // Tests for null because templateText returns a null string when the template cannot be
    // opened.
    if (templateString.isNull()) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName, QStringLiteral("couldn't load fcpxxml template"));
        return std::nullopt;
    }
    QString binName = folder->name();
    // Colons and slashes become hyphens: a folder "A/B:C" gives the bin "A-B-C".
    binName.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));

    // The preset is used twice: its name selects the matching configuration in each task, and its
    // output size fills the width and height of the format lines.
    const KXRenderPresetRef preset = configuration->renderPreset();
    const QString presetName = preset ? preset->name() : QString();
    const QSizeF size = preset ? fcpxOutputSize(preset->configuration().value(QStringLiteral("outputSize"))) : QSizeF();
    // Fractions are cut off, not rounded.
    const qint64 width = qint64(size.width());
    const qint64 height = qint64(size.height());

    // The rows first, so that a task left out takes no identifier.
    QList<KXFCPXTaskRow> rows;
    rows.reserve(tasks.size());
    // formatNames keeps the order of first use and formatNumbers gives each name its resource
    // number. The two must be filled together.
    QStringList formatNames;
    QHash<QString, qint64> formatNumbers;
    for (const KXRenderTaskRef& task : tasks) {
        KXFCPXTaskRow row;
        const QList<KXVideoVersionRef> versions = task->sourceVersions();
        // Only the first source version of a task is exported.
        row.version = versions.isEmpty() ? nullptr : versions.first();
        row.clip = row.version ? row.version->videoClip() : nullptr;
        if (!row.clip) {
            KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                            kpFormat(QStringLiteral("no source version in task %@"), task->uid()));
            continue;
        }
        // The loop runs to the end, so among several configurations with the same preset name the
        // last one is used.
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
        // The name follows from the clip's own pixel size and rate, not from the output size.
        // Names are compared in escaped form here and in writeResources.
        row.formatName = fcpxEscaped(fcpxFormatName(*row.clip));
        if (!formatNumbers.contains(row.formatName)) {
            formatNames.append(row.formatName);
            // Read after the append, so the numbers start at 1. Clips in formats X, Y and X get
            // the numbers 1, 2 and 1.
            formatNumbers.insert(row.formatName, formatNames.size());
        }
        const KXTimecodeRangeRef range = row.clip->timecodeRange();
        // Without a timecode range, start and duration both become 0/24s, because an absent rate
        // counts as 24.
        row.start = range ? fcpxStartFrame(*range) : fcpxRationalTime(fcpxRateForFps(std::nullopt), 0);
        row.duration = range ? fcpxTcDuration(*range) : fcpxRationalTime(fcpxRateForFps(std::nullopt), 0);
        QString name = row.clip->name();
        // With scene 12, shot A and take 3, a clip "C001" becomes "12-A-3 C001".
        if (read.slate)
            name = slateInfoString(*row.clip) + QLatin1Char(' ') + name;
        // Used by the media block and the ref-clip. The asset line takes the clip's name without
        // the slate.
        row.name = fcpxEscaped(name);
        row.note = noteText(*row.version, *row.clip);
        rows.append(row);
    }

    // Resource numbers run through formats, assets and media blocks in that order. With 2 formats
    // and 3 tasks the formats are 1 and 2, the assets 3 to 5 and the media blocks 6 to 8.
    const qint64 formatCount = formatNames.size();
    const qint64 taskCount = rows.size();
    // The writers capture local variables by reference, which holds because fillTemplate calls
    // them before this function returns.
    const auto writeResources = [&](QString& resources) {
        for (qint64 k = 0; k < formatCount; ++k) {
            // Every format of one document has the configuration's output size.
            const KXFCPXTaskRow* first = nullptr;
            // A row is found for each name: once a format is registered above, nothing skips its
            // task any more. A new skip placed after that point would leave first null and crash
            // below.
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
            // The path is made a percent-encoded file URL, so a blank becomes %20, and is escaped
            // for XML afterwards. A missing destination or an empty path gives an empty src
            // attribute.
            const QString source = path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            // Assets follow directly after the formats, one for each row, even when two rows share
            // a clip.
            KXFCPXLine(resources, 2, "<asset"_L1)
                .id("id", formatCount + i + 1)
                .attr("name", fcpxEscaped(row.clip->name()))
                .attr("uid", fcpxEscaped(row.version->uid()))
                .attr("src", fcpxEscaped(source))
                .attr("start", row.start)
                .attr("duration", row.duration)
                .end(" hasVideo=\"1\"/>"_L1);
        }
        // A separate loop, so that all assets stand before the first media block that refers to
        // them.
        for (qint64 i = 0; i < taskCount; ++i) {
            const KXFCPXTaskRow& row = rows.at(i);
            fcpxAppendMediaBlock(resources, row, formatCount + taskCount + i + 1, formatNumbers.value(row.formatName),
                                 formatCount + i + 1, read);
        }
    };
    const auto writeClips = [&](QString& clips) {
        // The media number must be computed as in writeResources above; a change to the numbering
        // has to be made in both places.
        for (qint64 i = 0; i < taskCount; ++i)
            fcpxAppendRefClipBlock(clips, rows.at(i), formatCount + taskCount + i + 1, read);
    };
    // The bin name and the folder's uid are escaped here because fillTemplate inserts them
    // unchanged. The last argument is a rough size in characters, about 2200 for a task and 128
    // for a format, and serves only to reserve memory.
    return fillTemplate(templateString, fcpxEscaped(binName), fcpxEscaped(folder->uid()), writeResources, writeClips,
                        taskCount * 2200 + formatCount * 128);
}
