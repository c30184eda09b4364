/*
 * Builds the whole XML document in memory from records and a template. fcpXmlForVideoVersionIDs
 * checks the input, cuts the template into head, clip element and tail, fetches the records, and
 * then has kxClipText fill the clip element for each version, with kxMarkers and kxFilters
 * supplying ready-made markup. A failure at any step goes through fail() and returns nothing, so a
 * partial document never reaches the caller.
 */
#include "app/exchange/formats/KXFCP7XMLExporter.h"

#include "app/exchange/formats/KXExchangeRecords.h"
#include "app/exchange/formats/KXExchangeText.h"
#include "app/exchange/formats/KXFCPFilterStringProducers.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "logging/KULogger.h"
#include "model/KXCameraInfo.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPValue.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

KP_REGISTER_CLASS(KXFCP7XMLExporter, KPObject);

// Each failing path of an export calls this just before it returns nothing, so the stored message
// belongs to the latest call.
void KXFCP7XMLExporter::fail(const QString& message)
{
    mLastErrorMessage = message;
    KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), message);
}

namespace {

using KXValues = QHash<QString, QString>;

// Builds the exact key that fillPlaceholders looks up: "IN" becomes "%%_IN_%%". A name with other
// characters than upper-case letters, digits and "_" would never be matched.
QString kxToken(const char* name)
{
    return QStringLiteral("%%_") + QString::fromLatin1(name) + QStringLiteral("_%%");
}

QString kxNumberText(double value)
{
    return kpDescription(QVariant(value));
}

QString kxBool(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool kxOption(const QVariantMap& options, const char* key)
{
    return options.value(QString::fromLatin1(key)).toBool();
}

// A rate with a fraction and its rounded value.
bool kxIsNtsc(double rate)
{
    // 23.976 rounds to 24 and differs, so it is written as timebase 24 with TRUE; 25.0 equals its
    // rounded value and gives FALSE. A missing rate arrives as 0.0 and gives FALSE with timebase
    // 0.
    return rate != std::round(rate);
}

QString kxMarkers(const KXVideoClip& clip)
{
    // Sorts a list of its own, so the clip's order stays as it is. Points without a position count
    // as 0, and points at the same position keep their order.
    QList<KXCuePointRef> points = clip.cuePoints();
    std::stable_sort(points.begin(), points.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
        return a->framePosition().value_or(0) < b->framePosition().value_or(0);
    });
    static const QString element =
        QStringLiteral("<marker>\n\t\t<name>%%_MARKER_NAME_%%</name>\n\t\t<comment/>\n\t\t<in>%%_MARKER_IN_%%</in>\n\t\t"
                       "<out>%%_MARKER_OUT_%%</out>\n\t</marker>");
    QString fragment;
    for (const KXCuePointRef& point : points) {
        const QString name = point->name().isEmpty() ? QStringLiteral("Marker") : point->name();
        // Position 10 with duration 5 gives in 11 and out 16. A duration of 1, 0 or none gives out
        // -1, so such a point is written without an end.
        const qint64 in = point->framePosition().value_or(0) + 1;
        const qint64 duration = point->duration().value_or(0);
        const qint64 out = duration > 1 ? in + duration : -1;
        fragment += QStringLiteral("\n\t\t") +
                    KXExchangeText::fillPlaceholders(element, {{kxToken("MARKER_NAME"), KXExchangeText::xmlEscaped(name)},
                                                               {kxToken("MARKER_IN"), QString::number(in)},
                                                               {kxToken("MARKER_OUT"), QString::number(out)}}) +
                    QLatin1Char('\n');
    }
    return fragment;
}

// Returns the markup for the clip's effect filter, or empty text when no option applies to its
// colour space. The tested colour spaces exclude each other, so at most one branch sets the text,
// and the -1 for a missing colour space matches none of them.
QString kxFilters(const KXVideoVersion& version, const KXVideoClip& clip, const QVariantMap& options)
{
    const qint64 colorSpace = clip.colorSpace().value_or(-1);
    std::optional<QString> text;
    // "logToLookConversion" counts only inside this branch, together with "logToVideoConversion".
    if (kxOption(options, "logToVideoConversion") && (colorSpace == 1 || colorSpace == 2)) {
        const std::shared_ptr<XBGradeProxy> proxy = KXFCPFilterStringProducer::gradeProxyOfVersion(version);
        // A version without a grade falls back to the plain filter. Once there is a proxy the look
        // producer decides alone, and it returns nothing for a proxy that isn't a
        // KIDAlexaLookGradeProxy.
        if (kxOption(options, "logToLookConversion") && proxy)
            text = KXKorvaneAlexaTavrelFilterStringProducer().filterStringForGradeProxy(proxy.get());
        else
            text = KXKorvaneAlexaLumbrelFilterStringProducer().filterStringForVideoVersion(version);
    }
    if (kxOption(options, "applyDSLRLumbrel") && colorSpace == 4)
        text = KXKorvaneDSLRLumbrelFilterStringProducer().filterStringForVideoVersion(version);
    if (kxOption(options, "applySLumbrel") && colorSpace == 5)
        text = KXKorvaneSLumbrelFilterStringProducer().filterStringForVideoVersion(version);
    return text.value_or(QString());
}

// The clip element's values in the order the template lists them; every text escaped, every
// value but the two fragments without control characters.
QString kxClipText(const QString& clipTemplate, const KXVideoVersion& version, const KXVideoClip& clip,
                   const KXVideoResource& resource, const QString& updateBehavior, const QVariantMap& options)
{
    const KXTimecodeRangeRef range = clip.timecodeRange();
    const KXCameraInfoRef camera = clip.cameraInfo();
    const KXProductionInfoRef production = clip.productionInfo();
    const KXUserInfoRef user = clip.userInfo();
    const QString condensed = clip.condensedName();
    const double clipRate = clip.fps().value_or(0.0);
    const double rangeRate = range ? range->fps().value_or(0.0) : 0.0;
    const QString relative = resource.relativePath();
    const std::optional<qint64> inPoint = version.inPoint();
    const std::optional<qint64> outPoint = version.outPointInclusive();

    QString shutterAngle;
    const double shutter = clip.shutter().value_or(0.0);
    // A shutter of 0.02 at 25 frames gives 0.02 * 25 * 360 = "180.0". If either value is zero or
    // missing the text stays empty, so no angle of "0.0" is written.
    if (shutter != 0.0 && clipRate != 0.0)
        shutterAngle = KXExchangeText::cNumber(double(float(shutter) * float(clipRate) * 360.0f), 1);
    QString colorGamma;
    if (clip.colorSpace())
        colorGamma = clip.colorSpaceString();
    // The camera and production records may be absent; these two helpers then give empty text for
    // each of their fields, which saves a null check per line in the table.
    const auto cameraValue = [&camera](QString (KXCameraInfo::*getter)() const) {
        return camera ? (camera.get()->*getter)() : QString();
    };
    const auto productionValue = [&production](QString (KXProductionInfo::*getter)() const) {
        return production ? (production.get()->*getter)() : QString();
    };

    // Tokens with empty text, such as DATE or USER1, must stay in this table: fillPlaceholders
    // leaves a token without an entry as it is, and "%%_DATE_%%" would show up in the document.
    // The clip and its timecode range have separate rates, so each has its own NTSC and TIMEBASE
    // pair. The out point is stored inclusive and written exclusive: 99 becomes 100, while -1 or
    // no value stays -1 and must not turn into 0.
    const KXValues values{
        {kxToken("CLIP_ID"), condensed},
        {kxToken("CLIP_UUID"), version.uid()},
        {kxToken("CLIP_NAME"), clip.name()},
        {kxToken("CLIP_DURATION"), QString::number(clip.duration().value_or(0))},
        {kxToken("CLIP_NTSC"), kxBool(kxIsNtsc(clipRate))},
        {kxToken("CLIP_TIMEBASE"), QString::number(qint64(std::llround(clipRate)))},
        {kxToken("TC_START_FRAME"), range && range->startFrame() ? QString::number(*range->startFrame()) : QString()},
        {kxToken("TC_NTSC"), kxBool(kxIsNtsc(rangeRate))},
        {kxToken("TC_TIMEBASE"), QString::number(qint64(std::llround(rangeRate)))},
        {kxToken("REEL_NAME"), range && !range->reelName().isEmpty() ? range->reelName() : QStringLiteral(" ")},
        {kxToken("FILE_ID"), QStringLiteral("FILE_") + condensed},
        {kxToken("FILE_NAME"), relative.section(QLatin1Char('/'), -1)},
        {kxToken("FILE_URL"), QString::fromUtf8(QUrl::fromLocalFile(resource.absolutePath()).toEncoded())},
        {kxToken("UPDATE_BEHAVIOR"), updateBehavior},
        {kxToken("IN"), inPoint && *inPoint != -1 ? QString::number(*inPoint) : QStringLiteral("-1")},
        {kxToken("OUT"), outPoint && *outPoint != -1 ? QString::number(*outPoint + 1) : QStringLiteral("-1")},
        {kxToken("SENSOR_FPS"), clip.fps() ? KXExchangeText::cNumber(double(float(*clip.fps())), 3) : QString()},
        {kxToken("SHUTTER_ANGLE"), shutterAngle},
        {kxToken("WHITE_BALANCE"), clip.whitepointKelvin() ? kxNumberText(*clip.whitepointKelvin()) : QString()},
        {kxToken("CC_SHIFT"), QString()},
        {kxToken("EXPOSURE_INDEX_ASA"), clip.asa() ? kxNumberText(*clip.asa()) : QString()},
        {kxToken("COLOR_GAMMA"), colorGamma},
        {kxToken("CAMERA"), cameraValue(&KXCameraInfo::model)},
        {kxToken("CAM_ID"), cameraValue(&KXCameraInfo::identifier)},
        {kxToken("SERIAL_NUMBER"), cameraValue(&KXCameraInfo::serialNumber)},
        {kxToken("SUP_VERSION"), cameraValue(&KXCameraInfo::firmwareVersion)},
        {kxToken("DATE"), QString()},
        {kxToken("TIME"), QString()},
        {kxToken("PRODUCTION"), productionValue(&KXProductionInfo::production)},
        {kxToken("DIRECTOR"), productionValue(&KXProductionInfo::director)},
        {kxToken("CINEMATOGRAPHER"), productionValue(&KXProductionInfo::cinematographer)},
        {kxToken("CAMERA_ASSISTANT"), productionValue(&KXProductionInfo::cameraAssistant)},
        {kxToken("LOCATION"), productionValue(&KXProductionInfo::location)},
        {kxToken("USER1"), QString()},
        {kxToken("USER2"), QString()},
        {kxToken("MASTER_CLIP_ID"), QStringLiteral("MASTER_") + condensed},
        {kxToken("LOG_DESCRIPTION"), clip.comment()},
        {kxToken("LOG_SCENE"), clip.scene()},
        {kxToken("LOG_SHOTTAKE"), clip.take()},
        {kxToken("LOG_NOTE"), clip.comment()},
        {kxToken("LOG_GOOD_STRING"), kxBool(clip.isFlag())},
        {kxToken("LABEL"), user ? user->labelString() : QString()},
        {kxToken("LABEL_2"), user ? user->ratingString() : QString()},
    };
    KXValues filled;
    filled.reserve(values.size() + 2);
    // Removing control characters also takes out line breaks and tabs, so a comment "a", line
    // break, "b" is written as "ab". The entities from the escaping are plain ASCII and pass
    // through unchanged.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        filled.insert(it.key(), KXExchangeText::withoutControlCharacters(KXExchangeText::xmlEscaped(it.value())));
    // The two fragments are added after the loop because they are markup: the loop would turn
    // "<marker>" into "&lt;marker&gt;" and strip the line breaks. Text inside them therefore has
    // to be escaped where they are built, as kxMarkers does with the name.
    filled.insert(kxToken("MARKERS"), kxOption(options, "exportCuePoints") ? kxMarkers(clip) : QString());
    filled.insert(kxToken("FILTERS"), kxFilters(version, clip, options));
    // The template is stripped before it is filled, not after, so its own tabs and line breaks go
    // while those of the fragments survive.
    return KXExchangeText::fillPlaceholders(KXExchangeText::withoutControlCharacters(clipTemplate), filled);
}

} // namespace

// The order of the steps matters: the argument check makes the later dereferences and the pairing
// by index valid, and the template is split before the records are fetched, so a bad template
// fails without reading them.
std::optional<QString>
KXFCP7XMLExporter::fcpXmlForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                            const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                            const KPManagedObjectID& folderID, const QVariantMap& options)
{
    // Without this, a message from an earlier failed call would still be there after a successful
    // one.
    mLastErrorMessage.clear();
    QString missing;
    // Success here guarantees that both optionals hold lists of equal length and that the folder
    // exists.
    const KXFolderRef folder = KXExchangeRecords::exportFolder(QStringLiteral("fcpxml"), videoVersionIDs, videoResourceIDs,
                                                               folderID, mContext, &missing);
    if (!folder) {
        fail(missing);
        return std::nullopt;
    }
    // Same fallback as in exportFolder, so the folder and the records come from the same context.
    KDManagedObjectContext* context = mContext ? mContext : KXExchangeRecords::mainContext();
    // A missing option converts to 0 and so gives "add".
    const QString updateBehavior = options.value(QStringLiteral("updateBehavior")).toLongLong() == 1
                                       ? QStringLiteral("replaceoradd")
                                       : QStringLiteral("add");

    std::optional<QString> templateText = mTemplateString;
    // Tests for null, not for empty: an empty text that isn't null is used as the template and
    // then stops at the first parse check.
    if (mTemplateString.isNull())
        templateText = KXExchangeText::loadResource(QStringLiteral("fcp7xmlexport_template_v4"), QStringLiteral("xml"));
    if (!templateText) {
        fail(QStringLiteral("couldn't load fcpxml template"));
        return std::nullopt;
    }
    // The space in the separator keeps longer element names such as "<clipitem" from matching. One
    // clip element gives exactly two pieces; none gives one and two give three, and both are
    // refused.
    const QStringList first = templateText->split(QStringLiteral("<clip "));
    if (first.size() != 2) {
        fail(QStringLiteral("couldn't parse1 fcpxml template"));
        return std::nullopt;
    }
    const QStringList second = first[1].split(QStringLiteral("</clip>"));
    if (second.size() != 2) {
        fail(QStringLiteral("couldn't parse2 fcpxml template"));
        return std::nullopt;
    }
    // split() drops the separators, so both are put back around the element's content.
    const QString clipTemplate = QStringLiteral("<clip ") + second[0] + QStringLiteral("</clip>");

    // Every record must still exist before anything is written.
    const std::optional<KXExchangeRecords::VersionsAndResources> records =
        KXExchangeRecords::versionsAndResources(context, *videoVersionIDs, *videoResourceIDs, &missing);
    if (!records) {
        fail(missing);
        return std::nullopt;
    }
    const QList<KPManagedObjectRef>& versions = records->versions;
    const QList<KPManagedObjectRef>& resources = records->resources;

    // The head keeps its line breaks, as only the clip element is stripped. The update behaviour
    // needs no escaping, being one of two fixed words.
    QString document =
        KXExchangeText::fillPlaceholders(first[0], {{kxToken("BIN_UUID"), KXExchangeText::xmlEscaped(folder->uid())},
                                                    {kxToken("BIN_NAME"), KXExchangeText::xmlEscaped(folder->name())},
                                                    {kxToken("UPDATE_BEHAVIOR"), updateBehavior}});
    for (qsizetype i = 0; i < versions.size(); ++i) {
        // Entry i of both lists belongs together. A record of an unexpected type casts to null and
        // is treated like a missing one, which discards the text built so far.
        const auto version = std::dynamic_pointer_cast<KXVideoVersion>(versions.at(i));
        const auto resource = std::dynamic_pointer_cast<KXVideoResource>(resources.at(i));
        const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
        if (!version || !resource || !clip) {
            fail(QStringLiteral("can't create fcpxml for a version without clip or media file"));
            return std::nullopt;
        }
        document += QStringLiteral("\n\t\t") +
                    kxClipText(clipTemplate, *version, *clip, *resource, updateBehavior, options) + QLatin1Char('\n');
    }
    // The tail is appended unfilled, so a placeholder placed after the clip element would stay in
    // the document.
    document += second[1];
    return document;
}
