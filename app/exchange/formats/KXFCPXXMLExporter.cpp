/*
 * Turns a list of video versions and their chosen media files into one Final Cut Pro X XML text
 * and, when asked to, writes clip-grade effect templates to disk on the way. The main method
 * checks the records and builds one row per version, then collects the effects, and only then
 * numbers everything, because formats, effects, assets and media share one run of ids. Local
 * writer functions render the rows and are handed to fillTemplate. KXFCPXGradeIdentity decides
 * which grades share an effect. The legacy subclass switches layout and template through
 * legacyLayout().
 */
#include "app/exchange/formats/KXFCPXXMLExporter.h"

#include "app/exchange/formats/KXExchangeRecords.h"
#include "app/exchange/formats/KXFCPFilterStringProducers.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "extensions/strings/KUStringUnique.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "jobs/engine/fcpxml/KXFCPXExtensions.h"
#include "jobs/engine/fcpxml/KXFCPXXMLLines.h"
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"

#include <QDir>
#include <QHash>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

KP_REGISTER_CLASS(KXFCPXXMLExporter, KPObject);
KP_REGISTER_CLASS(KXFCPXXMLExporterLegacy, KXFCPXXMLExporter);

QString KXFCPXXMLExporter::clipGradesFailedTitle()
{
    return QStringLiteral("Export failed");
}

// The count replaces %1, so 3 failures read "Error while writing 3 Alexa Clip Grades, ...". One
// text covers all failures of a call.
QString KXFCPXXMLExporter::clipGradesFailedText(qsizetype failures)
{
    return QStringLiteral("Error while writing %1 Alexa Clip Grades, check the file permissions on the destination").arg(failures);
}

// Keeps the message for lastErrorMessage() and logs it. It does not end the export: each caller
// returns nothing right after it.
void KXFCPXXMLExporter::fail(const QString& message)
{
    mLastErrorMessage = message;
    KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), message);
}

namespace {
using namespace KXFCPXXMLLines;
using namespace Qt::StringLiterals;

struct KXFCPXOptions
{
    bool slate = false;
    KXFCPXAnnotations annotations{false, false, false, false};
    bool metadata = false;
    bool lumbrel = false;
    bool tavrel = false;
    bool dslrLumbrel = false;
    bool sLumbrel = false;
};

// Flattens the option map into plain flags once, so the export itself never looks up a key. A key
// that is absent reads as off.
KXFCPXOptions kxReadOptions(const std::optional<QVariantMap>& options)
{
    KXFCPXOptions read;
    if (!options)
        return read;
    const auto on = [&options](const QString& key) { return options->value(key).toBool(); };
    // Slate info is compared as an integer, unlike the other options, which are read as booleans:
    // 1 or true turns it on, 2 leaves it off.
    read.slate = options->value(KXFCPXXMLExporterAddSlateInfoToClipName).toInt() == 1;
    read.annotations = {on(KXFCPXXMLExporterBasicKeywords), on(KXFCPXXMLExporterSingleFrameCuePoints),
                        on(KXFCPXXMLExporterMultiFrameCuePoints), on(KXFCPXXMLExporterMarkRejected)};
    read.metadata = on(KXFCPXXMLExporterAddMetadata);
    read.lumbrel = on(KXFCPXXMLExporterApplyLumbrel);
    read.tavrel = on(KXFCPXXMLExporterApplyTavrel);
    read.dslrLumbrel = on(KXFCPXXMLExporterApplyDSLRLumbrel);
    read.sLumbrel = on(KXFCPXXMLExporterApplySLumbrel);
    return read;
}

// Devices whose clips carry no usable timecode start at zero in the document.
bool kxStartsAtZero(const KXVideoClip& clip)
{
    const QString plugin = clip.importPluginIdentifier();
    return plugin == u"com.korvane.importPlugin.canon" || plugin == u"com.korvane.importPlugin.gopro.hero" ||
           plugin == u"com.korvane.importPlugin.nikon";
}

// A clip without a colour space carries -1 in its row and so is never taken for LogC.
bool kxIsLogC(qint64 colorSpace)
{
    return colorSpace == 1 || colorSpace == 2;
}

const QString kxDSLRLumbrel = QStringLiteral("DSLRLumbrel");
const QString kxSLumbrel = QStringLiteral("SLumbrel");
const QString kxAlexaTavrel = QStringLiteral("Alexa Tavrel");

// The name serves as both folder and file name: "SLumbrel" gives
// "~/Effects.localized/Korvane/SLumbrel/SLumbrel.moef".
QString kxFixedEffectUID(const QString& name)
{
    return QStringLiteral("~/Effects.localized/Korvane/") + name + QLatin1Char('/') + name + QStringLiteral(".moef");
}

// Everything the writers need about one version, worked out once so that asset, media and clip
// elements agree on name, start and duration. The texts marked as escaped must not be escaped
// again when written. formatNumber and filters count from 1.
struct KXFCPXRow
{
    KXVideoVersionRef version;
    KXVideoClipRef clip;
    qint64 colorSpace = -1;
    qint64 formatNumber = 0;
    QString name;      // escaped display name
    QString assetName; // escaped
    QString note;      // escaped
    QString source;    // escaped file URL
    QString start;
    QString duration;
    QList<qint64> filters; // positions in the effect list
};

// Kept unescaped because the name is also the key by which effects are found again; escaping
// happens where the effect and filter elements are written.
struct KXFCPXEffect
{
    QString name; // unescaped
    QString uid;  // unescaped
};

} // namespace

// Grades that count as one: equal look parameters and equal saturation (the proxies' own
// comparison leaves saturation out).
bool KXFCPXGradeIdentity::sameGrade(const KIDAlexaLookGradeProxy& a, const KIDAlexaLookGradeProxy& b)
{
    return a.isEqual(&b) && a.saturation() == b.saturation();
}

// What the comparison needs equal exactly: the tone map (and whether there is one), its channel
// count and the saturation (0 and -0 alike).
QByteArray KXFCPXGradeIdentity::keyOf(const KIDAlexaLookGradeProxy& proxy)
{
    const QByteArray toneMap = proxy.toneMapData();
    float saturation = proxy.saturation();
    // 0 and -0 compare equal but differ in their bytes, and the key is made of bytes. Without this
    // step two equal grades could land in different groups and never be compared.
    if (saturation == 0.0f)
        saturation = 0.0f;
    const qint32 channels = proxy.toneMapChannelCount();
    QByteArray key;
    key.reserve(toneMap.size() + 12);
    // Separates a missing tone map from one that is present but has no bytes; both would otherwise
    // add nothing to the key.
    key.append(toneMap.isNull() ? '0' : '1');
    key.append(reinterpret_cast<const char*>(&channels), sizeof channels);
    key.append(reinterpret_cast<const char*>(&saturation), sizeof saturation);
    key.append(toneMap);
    return key;
}

// The printer lights' red; no printer lights order before every number.
float KXFCPXGradeIdentity::redOf(const KIDAlexaLookGradeProxy& proxy)
{
    const auto lights = proxy.printerLights();
    return lights ? lights->red() : -std::numeric_limits<float>::infinity();
}

// Looks up the group with the same key, then compares only the entries whose red lies within the
// window around this one. The group is sorted by red, so a binary search finds the first candidate
// and the loop stops at the first red above the window.
qint64 KXFCPXGradeIdentity::effectOf(const std::shared_ptr<const KIDAlexaLookGradeProxy>& proxy, qsizetype* comparisons) const
{
    const float red = redOf(*proxy);
    if (std::isnan(red))
        return 0; // equal to no grade
    const auto group = mGroups.constFind(keyOf(*proxy));
    if (group == mGroups.cend())
        return 0;
    // The proxies' triples compare within 1e-5: a wider window, the comparison decides.
    const float window = std::isinf(red) ? 0.0f : std::max(2e-5f, std::fabs(red) * 1e-6f);
    const auto below = [](const Entry& entry, float value) { return entry.red < value; };
    const Entry* found = nullptr;
    for (auto it = std::lower_bound(group->cbegin(), group->cend(), red - window, below);
         it != group->cend() && it->red <= red + window; ++it) {
        // Equality within a tolerance is not transitive, so several entries may match. The one
        // declared first has to win, whatever its place by red, and an entry declared after the
        // current match need not be compared at all.
        if (found && it->order > found->order)
            continue;
        if (comparisons)
            ++*comparisons;
        if (sameGrade(*it->proxy, *proxy))
            found = &*it;
    }
    return found ? found->effect : 0;
}

// Expects that effectOf() found no match before; it does not check for duplicates itself. The
// running count records the order of declaration, which the sorting by red would otherwise lose.
void KXFCPXGradeIdentity::add(const std::shared_ptr<const KIDAlexaLookGradeProxy>& proxy, qint64 effect)
{
    const float red = redOf(*proxy);
    // A red that is not a number has no place in a sorted list and would upset the binary search.
    // Such a grade is not remembered, so each version carrying it gets a template of its own.
    if (std::isnan(red))
        return;
    QList<Entry>& group = mGroups[keyOf(*proxy)];
    const auto place =
        std::upper_bound(group.begin(), group.end(), red, [](float value, const Entry& entry) { return value < entry.red; });
    group.insert(place, Entry{red, mCount++, proxy, effect});
}

// Works in stages whose order matters: records and template text are checked first, rows and
// formats are built next, effects after them, and the text last. Failures that return nothing all
// occur before the first clip-grade file is written.
std::optional<QString>
KXFCPXXMLExporter::fcpXmlForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                            const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                            const KPManagedObjectID& folderID, const std::optional<QVariantMap>& options)
{
    // Cleared before the first check, so a call that fails early does not show the template names
    // or the message of the call before it.
    mLastErrorMessage.clear();
    mTemplateNames.clear();
    QString missing;
    const KXFolderRef folder = KXExchangeRecords::exportFolder(QStringLiteral("fcpxml"), videoVersionIDs, videoResourceIDs,
                                                               folderID, mContext, &missing);
    // The steps below dereference both ID lists and pair them by index, so they depend on a folder
    // being returned only for present lists of equal length.
    if (!folder) {
        fail(missing);
        return std::nullopt;
    }
    KDManagedObjectContext* context = mContext ? mContext : KXExchangeRecords::mainContext();
    const KXFCPXOptions read = kxReadOptions(options);
    const bool legacy = legacyLayout();
    const QString templateString =
        mTemplateString.isNull()
            ? KXFCPXXMLLines::templateText(legacy ? QStringLiteral("fcpxxmlexport_template_v1") : KXFCPXXMLTemplateName)
            : mTemplateString;
    if (templateString.isNull()) {
        fail(QStringLiteral("couldn't load fcpxxml template"));
        return std::nullopt;
    }
    // Every record must still exist before anything is written.
    const std::optional<QList<KPManagedObjectRef>> versions =
        KXExchangeRecords::objectsWithIDs(context, *videoVersionIDs, &missing);
    // Resources are looked up only once the versions were found, so the reason in missing stays
    // that of the first failure.
    const std::optional<QList<KPManagedObjectRef>> resources =
        versions ? KXExchangeRecords::objectsWithIDs(context, *videoResourceIDs, &missing) : std::nullopt;
    if (!versions || !resources) {
        fail(missing);
        return std::nullopt;
    }

    // Rows and formats.
    QList<KXFCPXRow> rows;
    rows.reserve(versions->size());
    QStringList formatLines;
    QHash<QString, qint64> formatNumbers;
    for (qsizetype i = 0; i < versions->size(); ++i) {
        KXFCPXRow row;
        // The casts give null for a record of another class, which the check below treats like a
        // missing one.
        row.version = std::dynamic_pointer_cast<KXVideoVersion>(versions->at(i));
        const auto resource = std::dynamic_pointer_cast<KXVideoResource>(resources->at(i));
        row.clip = row.version ? row.version->videoClip() : nullptr;
        if (!row.version || !resource || !row.clip) {
            fail(QStringLiteral("can't create fcpxml for a version without clip or media file"));
            return std::nullopt;
        }
        const KXVideoClip& clip = *row.clip;
        row.colorSpace = clip.colorSpace().value_or(-1);
        const QString formatName = escaped(KXFCPXExtensions::fcpxFormatName(clip));
        // Formats are shared by name: the first clip with a given name supplies frame duration,
        // width and height, and later clips with that name only take its number.
        if (!formatNumbers.contains(formatName)) {
            QString line;
            // The line is not in the list yet, hence the + 1: for the third format the size is 2
            // and the id 3. After the append the size itself is that number, which is what the map
            // stores.
            KXFCPXLine(line, 2, "<format"_L1)
                .id("id", formatLines.size() + 1)
                .attr("name", formatName)
                .attr("frameDuration", KXFCPXExtensions::fcpxFrameDuration(clip))
                .attr("width", QString::number(clip.pixelWidth().value_or(0)))
                .attr("height", QString::number(clip.pixelHeight().value_or(0)))
                .end("/>"_L1);
            formatLines.append(line);
            formatNumbers.insert(formatName, formatLines.size());
        }
        row.formatNumber = formatNumbers.value(formatName);
        const KXTimecodeRangeRef range = clip.timecodeRange();
        const QString zero = QStringLiteral("0s");
        // Only the start is forced to zero for these devices; the duration still comes from the
        // timecode range when there is one.
        row.start = kxStartsAtZero(clip) || !range ? zero : KXFCPXExtensions::fcpxStartFrame(*range);
        row.duration = range ? KXFCPXExtensions::fcpxTcDuration(*range) : zero;
        row.name =
            escaped(read.slate ? KXFCPXExtensions::slateInfoString(clip) + QLatin1Char(' ') + clip.name() : clip.name());
        // The asset keeps the plain clip name even when slate info is put in front of the name
        // shown on clips and media.
        row.assetName = escaped(clip.name());
        row.note = noteText(*row.version, clip);
        const QString path = resource->absolutePath();
        // URL encoding leaves an ampersand in a path as it is, so the result still has to be
        // escaped for XML.
        row.source = escaped(path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        rows.append(row);
    }

    // Effects: the fixed ones, then one per distinct grade.
    QList<KXFCPXEffect> effects;
    QHash<QString, qint64> effectPositions;
    // Returns the effect's position counted from 1, which leaves 0 free to mean "no effect".
    // Declaring a known name again returns its first position and ignores the new uid, so callers
    // may declare the same effect for many rows.
    const auto declare = [&effects, &effectPositions](const QString& name, const QString& uid) {
        if (!effectPositions.contains(name)) {
            effects.append({name, uid});
            effectPositions.insert(name, effects.size());
        }
        return effectPositions.value(name);
    };
    const auto any = [&rows](auto test) { return std::any_of(rows.cbegin(), rows.cend(), test); };
    // A fixed effect is declared only if at least one row will use it. The same tests choose the
    // filters further down and must stay in step with these.
    if (read.dslrLumbrel && any([](const KXFCPXRow& r) { return r.colorSpace == 4; }))
        declare(kxDSLRLumbrel, kxFixedEffectUID(kxDSLRLumbrel));
    if (read.sLumbrel && any([](const KXFCPXRow& r) { return r.colorSpace == 5; }))
        declare(kxSLumbrel, kxFixedEffectUID(kxSLumbrel));
    // The grade option takes precedence over this one: when both are on, the loop below declares
    // the fixed effect itself, and only if a LogC clip has no usable grade.
    if (read.lumbrel && !read.tavrel && any([](const KXFCPXRow& r) { return kxIsLogC(r.colorSpace); }))
        declare(kxAlexaTavrel, kxFixedEffectUID(kxAlexaTavrel));
    QList<qint64> gradeEffects(rows.size(), 0);
    if (read.tavrel) {
        const QString folderPath =
            mTemplatesPath.isEmpty() ? KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPath() : mTemplatesPath;
        // The folder is listed once. Names given out below are added to the list, so two different
        // grades with the same name in one document cannot overwrite each other's template, nor
        // one already in the folder.
        QStringList rivals = QDir(folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The distinct grades so far with their effects: a version is compared against these only.
        KXFCPXGradeIdentity seen;
        int failures = 0;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!kxIsLogC(rows.at(i).colorSpace))
                continue;
            const KXGradeRef grade = rows.at(i).version->grade();
            // A grade needs a name, since its template is named after it, and a proxy of the Alexa
            // look kind. Otherwise the clip falls back to the fixed effect and its entry in
            // gradeEffects stays 0.
            const auto proxy = grade && !grade->name().isEmpty()
                                   ? std::dynamic_pointer_cast<const KIDAlexaLookGradeProxy>(
                                         KXFCPFilterStringProducer::gradeProxyOfVersion(*rows.at(i).version))
                                   : nullptr;
            if (!proxy) {
                declare(kxAlexaTavrel, kxFixedEffectUID(kxAlexaTavrel));
                continue;
            }
            // Asked before a name is chosen, so that a repeated grade neither uses up a name nor
            // writes a second file.
            if (const qint64 same = seen.effectOf(proxy)) {
                gradeEffects[i] = same;
                continue;
            }
            const QString name =
                KUStringUnique::uniqueStringWithRivals(KIDAlexaFCPXFilterSidecarFile::safeTemplateName(grade->name()), rivals);
            rivals.append(name);
            // A failed write does not stop the export. The effect is declared all the same, and
            // the failures are reported together after the loop.
            if (!KIDAlexaFCPXFilterSidecarFile(proxy).writeAsClipGradeTemplateWithName(name, false, folderPath))
                ++failures;
            mTemplateNames.append(name);
            const qint64 position = declare(name, QStringLiteral("~/Effects.localized/Alexa Clip Grades/") + name +
                                                      QLatin1Char('/') + name + QStringLiteral(".moef"));
            seen.add(proxy, position);
            gradeEffects[i] = position;
        }
        if (failures > 0) {
            const QString text = clipGradesFailedText(failures);
            KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), text);
            if (mAlertHandler)
                mAlertHandler(clipGradesFailedTitle(), text);
        }
    }
    // The filters of each version in their order.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        KXFCPXRow& row = rows[i];
        // Each lookup here relies on the effect having been declared above under the same
        // condition. An undeclared name would give position 0, and writeFilters would then read
        // the effect list at -1.
        if (read.dslrLumbrel && row.colorSpace == 4)
            row.filters.append(effectPositions.value(kxDSLRLumbrel));
        if (read.sLumbrel && row.colorSpace == 5)
            row.filters.append(effectPositions.value(kxSLumbrel));
        if (read.lumbrel && !read.tavrel && kxIsLogC(row.colorSpace))
            row.filters.append(effectPositions.value(kxAlexaTavrel));
        if (read.tavrel) {
            if (gradeEffects.at(i) != 0)
                row.filters.append(gradeEffects.at(i));
            else if (kxIsLogC(row.colorSpace))
                row.filters.append(effectPositions.value(kxAlexaTavrel));
        }
    }

    // The counts are final from here on, and the ids build on them. With 2 formats, 1 effect and 3
    // versions, the formats are 1 and 2, the effect 3, the assets 4 to 6 and the media 7 to 9.
    // Adding a format or effect later would shift every number after it.
    const qint64 formatCount = formatLines.size();
    const qint64 effectCount = effects.size();
    const qint64 count = rows.size();
    const auto assetNumber = [&](qsizetype i) { return formatCount + effectCount + i + 1; };
    const auto mediaNumber = [&](qsizetype i) { return formatCount + effectCount + count + i + 1; };
    const auto writeFilters = [&](QString& text, int tabs, const KXFCPXRow& row) {
        for (const qint64 position : row.filters)
            KXFCPXLine(text, tabs, "<filter"_L1)
                .id("ref", formatCount + position)
                .attr("name", escaped(effects.at(position - 1).name))
                .end("/>"_L1);
    };
    // Picture and sound both refer to the same asset with the same times; the audio element sits
    // inside the video element.
    const auto writeVideo = [](QString& text, int tabs, const KXFCPXRow& row, qint64 asset) {
        KXFCPXLine(text, tabs, "<video"_L1)
            .attr("offset", row.start)
            .id("ref", asset)
            .attr("duration", row.duration)
            .attr("start", row.start)
            .end(">"_L1);
        KXFCPXLine(text, tabs + 1, "<audio lane=\"-1\""_L1)
            .attr("offset", row.start)
            .id("ref", asset)
            .attr("duration", row.duration)
            .attr("start", row.start)
            .end(" role=\"dialogue\" outCh=\"L, R\"/>"_L1);
        appendLine(text, tabs, "</video>"_L1);
    };
    // Leaves the clip element open; the caller adds the content and writes the closing tag at the
    // same depth.
    const auto writeClipStart = [](QString& text, int tabs, const KXFCPXRow& row) {
        KXFCPXLine(text, tabs, "<clip"_L1)
            .attr("name", row.name)
            .attr("duration", row.duration)
            .attr("start", row.start)
            .id("format", row.formatNumber)
            .end(" tcFormat=\"NDF\">"_L1);
    };
    const auto writeResources = [&](QString& text) {
        for (const QString& line : std::as_const(formatLines))
            text.append(line);
        for (qint64 k = 0; k < effectCount; ++k) {
            const QString name = escaped(effects.at(k).name);
            KXFCPXLine(text, 2, "<effect"_L1)
                .id("id", formatCount + k + 1)
                .attr("name", name)
                .attr("uid", escaped(effects.at(k).uid))
                .end("/>"_L1);
        }
        for (qsizetype i = 0; i < count; ++i) {
            const KXFCPXRow& row = rows.at(i);
            KXFCPXLine(text, 2, "<asset"_L1)
                .id("id", assetNumber(i))
                .attr("name", row.assetName)
                .attr("uid", row.version->uid())
                .attr("src", row.source)
                .attr("start", row.start)
                .attr("duration", row.duration)
                .end(" hasVideo=\"1\"/>"_L1);
        }
        // The legacy layout has no media elements, so the media numbers stay unused and its clips
        // refer to the assets directly.
        if (legacy)
            return;
        for (qsizetype i = 0; i < count; ++i) {
            const KXFCPXRow& row = rows.at(i);
            KXFCPXLine(text, 2, "<media"_L1)
                .id("id", mediaNumber(i))
                .attr("name", row.name)
                .attr("uid", KUStringSequenceCompare::UUID())
                .end(">"_L1);
            KXFCPXLine(text, 3, "<sequence"_L1)
                .attr("duration", row.duration)
                .id("format", row.formatNumber)
                .attr("tcStart", row.start)
                .end(" tcFormat=\"NDF\" audioLayout=\"surround\">"_L1);
            appendLine(text, 4, "<spine>"_L1);
            writeClipStart(text, 5, row);
            appendNote(text, 6, row.note);
            writeVideo(text, 6, row, assetNumber(i));
            // In this layout the filters belong to the clip inside the media, while keywords,
            // markers and ratings go on the ref-clip that points to it.
            writeFilters(text, 6, row);
            if (read.metadata)
                appendMetadata(text, 6, *row.clip);
            appendLine(text, 5, "</clip>"_L1);
            appendLine(text, 4, "</spine>"_L1);
            appendLine(text, 3, "</sequence>"_L1);
            appendLine(text, 2, "</media>"_L1);
        }
    };
    const auto writeClips = [&](QString& text) {
        for (qsizetype i = 0; i < count; ++i) {
            const KXFCPXRow& row = rows.at(i);
            if (legacy) {
                // With no media to hold them, the filters are written here, after the annotations.
                writeClipStart(text, 2, row);
                appendNote(text, 3, row.note);
                writeVideo(text, 3, row, assetNumber(i));
                appendAnnotations(text, 3, *row.version, *row.clip, row.start, row.duration, read.annotations);
                writeFilters(text, 3, row);
                appendLine(text, 2, "</clip>"_L1);
            } else {
                KXFCPXLine(text, 2, "<ref-clip"_L1)
                    .id("ref", mediaNumber(i))
                    .attr("name", row.name)
                    .attr("duration", row.duration)
                    .end(">"_L1);
                appendNote(text, 3, row.note);
                appendAnnotations(text, 3, *row.version, *row.clip, row.start, row.duration, read.annotations);
                appendLine(text, 2, "</ref-clip>"_L1);
            }
        }
    };
    // Both writers capture locals of this function by reference, so they must not be kept or
    // called after it returns.
    return fillTemplate(templateString, escaped(folder->name()), folder->uid(), writeResources, writeClips,
                        count * 2400 + formatCount * 128 + effectCount * 160);
}
