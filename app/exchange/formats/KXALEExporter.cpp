/*
 * Builds the text of an ALE file by filling a template with project values, a column line and data
 * lines. The column methods map headers to key paths, which start at the "videoVersion" and
 * "videoResource" entries of the rows built in aleForVideoVersionIDs(). That method checks its
 * input, fetches the records, lets the CSV archiver evaluate the key paths and splits the result
 * into the two pieces the template wants. The selected enum elements and the include flags are
 * read anew at each export, so set them before calling it.
 */
#include "app/exchange/formats/KXALEExporter.h"

#include "app/exchange/formats/KXALEExportExtensions.h"
#include "app/exchange/formats/KXExchangeText.h"
#include "app/exchange/formats/KXExchangeRecords.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"

#include <algorithm>

KP_REGISTER_CLASS(KXALEExporter, KPObject);

KXALEExporter::KXALEExporter() : mCsvArchiver(std::make_shared<KXGenericCSVArchiver>())
{
    // Makes sure the aleExport keys used in the column key paths are registered before an export
    // can evaluate them, whatever the order of static initialisation.
    KXALEExport::install();
    mCsvArchiver->setDelimiter(KXGenericCSVArchiver::Tab);
    mCsvArchiver->setEmbracing(KXGenericCSVArchiver::None);
    mCsvArchiver->setDelegate(this);
    const std::optional<QString> text =
        KXExchangeText::loadResource(QStringLiteral("ale_template.ale"), QStringLiteral("txt"));
    // Raising here means that no exporter comes into being without a template, so the export
    // itself doesn't check for one.
    if (!text)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Couldn't load ALE template"));
    mAleTemplateString = *text;
    // The four choices start as fresh enum objects. The setters accept null as well, and the
    // readers below then fall back to the default element of the class.
    mVideoFormat = KUEnum::create<KXALEVideoFormatEnum>();
    mSceneShotTakeFormat = KUEnum::create<KXALESceneShotTakeFormatEnum>();
    mMatchingMode = KUEnum::create<KXALEMatchingModeEnum>();
    mClipNameFormat = KUEnum::create<KXALEClipNameFormatEnum>();
}

// Only records and logs the message; the caller still has to return std::nullopt itself.
void KXALEExporter::fail(const QString& message)
{
    mLastErrorMessage = message;
    KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), message);
}

QString KXALEExporter::replaceProjectInfoInString(const QString& text) const
{
    const KUEnumElementRef element =
        mVideoFormat ? mVideoFormat->selectedElement() : KXALEVideoFormatEnum::classDefaultElement();
    // The selected element carries a map with "VIDEO_FORMAT" and "FPS". A missing element or entry
    // yields an empty string, so the placeholder disappears from the text instead of staying in
    // it. The placeholders for headers and clips are left for aleForVideoVersionIDs().
    const QVariantMap info = element ? element->representedObject().toMap() : QVariantMap();
    QString out = text;
    out.replace(QStringLiteral("%%_VIDEOFORMAT_%%"), info.value(QStringLiteral("VIDEO_FORMAT")).toString());
    out.replace(QStringLiteral("%%_FRAMERATE_%%"), info.value(QStringLiteral("FPS")).toString());
    return out;
}

namespace {

// Compares identifiers, not pointers, so two distinct element objects with the same identifier
// count as the same choice. A null enumeration is judged by its class default; a null element on
// either side gives false.
template <typename E> bool kxIsSelected(const std::shared_ptr<E>& enumeration, const KUEnumElementRef& element)
{
    const KUEnumElementRef selected = enumeration ? enumeration->selectedElement() : E::classDefaultElement();
    return selected && element && selected->identifier() == element->identifier();
}

} // namespace

QMap<QString, QString> KXALEExporter::columnsDefault() const
{
    QMap<QString, QString> columns{
        // The clip's length, not the model's duration timecode that counts one frame less.
        {QStringLiteral("Duration"), QStringLiteral("videoVersion.videoClip.timecodeRange.aleExportDurationTCColons")},
        {QStringLiteral("Start"), QStringLiteral("videoVersion.videoClip.timecodeRange.startTCColons")},
        {QStringLiteral("End"), QStringLiteral("videoVersion.videoClip.timecodeRange.endTCColonsInclusive")},
        {QStringLiteral("CamRoll"), QStringLiteral("videoVersion.videoClip.timecodeRange.reelName")},
        {QStringLiteral("Mark IN"), QStringLiteral("videoVersion.inPointTC")},
        {QStringLiteral("Mark OUT"), QStringLiteral("videoVersion.outPointTC")},
        {QStringLiteral("UUID"), QStringLiteral("videoVersion.uid")},
    };
    // "Name" is inserted after the fixed columns because its key path depends on the chosen clip
    // name format: either the joined scene, shot and take, or the clip's own name.
    columns.insert(QStringLiteral("Name"), kxIsSelected(mClipNameFormat, KXALEClipNameFormatEnum::sceneShotTake())
                                               ? QStringLiteral("videoVersion.videoClip.aleExportSceneShotTakeString")
                                               : QStringLiteral("videoVersion.videoClip.name"));
    // One of "Tape" and "Source File" is present, never both. "Tape" holds the reel name or the
    // file name, depending on the mode; any other selection ends in the last branch, which puts
    // the file name under "Source File".
    if (kxIsSelected(mMatchingMode, KXALEMatchingModeEnum::reelNameAsTape()))
        columns.insert(QStringLiteral("Tape"), QStringLiteral("videoVersion.videoClip.timecodeRange.reelName"));
    else if (kxIsSelected(mMatchingMode, KXALEMatchingModeEnum::sourceFileAsTape()))
        columns.insert(QStringLiteral("Tape"), QStringLiteral("videoResource.aleExportFilename"));
    else
        columns.insert(QStringLiteral("Source File"), QStringLiteral("videoResource.aleExportFilename"));
    return columns;
}

QMap<QString, QString> KXALEExporter::columnsMasterInfo() const
{
    // The shot has no column of its own and joins one of its neighbours. With scene 12, shot A and
    // take 3, the separate format gives Scene "12" and Take "A - 3"; otherwise Scene is "12 - A"
    // and Take is "3".
    const bool sceneSeparately = kxIsSelected(mSceneShotTakeFormat, KXALESceneShotTakeFormatEnum::sceneSeparately());
    return {
        {QStringLiteral("Camera"), QStringLiteral("videoVersion.videoClip.camera")},
        {QStringLiteral("Reel name"), QStringLiteral("videoVersion.videoClip.timecodeRange.reelName")},
        {QStringLiteral("Shoot Date"), QStringLiteral("videoVersion.videoClip.aleExportShootingDateString")},
        {QStringLiteral("Scene"), sceneSeparately ? QStringLiteral("videoVersion.videoClip.scene")
                                                  : QStringLiteral("videoVersion.videoClip.aleExportSceneShotString")},
        {QStringLiteral("Take"), sceneSeparately ? QStringLiteral("videoVersion.videoClip.aleExportShotTakeString")
                                                 : QStringLiteral("videoVersion.videoClip.take")},
    };
}

QMap<QString, QString> KXALEExporter::columnsExposureInfo() const
{
    return {
        {QStringLiteral("ASA"), QStringLiteral("videoVersion.videoClip.asa")},
        {QStringLiteral("Whitepoint"), QStringLiteral("videoVersion.videoClip.whitepointKelvin")},
        {QStringLiteral("F-Stop"), QStringLiteral("videoVersion.videoClip.fStop")},
        {QStringLiteral("Shutter"), QStringLiteral("videoVersion.videoClip.shutterString")},
        {QStringLiteral("Sensor Fps"), QStringLiteral("videoVersion.videoClip.sensorFps")},
        {QStringLiteral("Lens"), QStringLiteral("videoVersion.videoClip.lens")},
        {QStringLiteral("Look Name"), QStringLiteral("videoVersion.videoClip.lookName")},
    };
}

QMap<QString, QString> KXALEExporter::columnsFormatInfo() const
{
    // "Frame count" reads the duration attribute of the clip itself, whereas the default
    // "Duration" column is a timecode made from the clip's timecode range.
    return {
        {QStringLiteral("Resolution"), QStringLiteral("videoVersion.videoClip.shortResolutionString")},
        {QStringLiteral("Frame count"), QStringLiteral("videoVersion.videoClip.duration")},
        {QStringLiteral("FPS"), QStringLiteral("videoVersion.videoClip.shortFpsString")},
        {QStringLiteral("Filetype"), QStringLiteral("videoVersion.videoClip.fileType")},
        {QStringLiteral("Codec"), QStringLiteral("videoVersion.videoClip.codecName")},
        {QStringLiteral("Colorspace"), QStringLiteral("videoVersion.videoClip.colorSpaceString")},
        {QStringLiteral("Import Plugin"),
         QStringLiteral("videoVersion.videoClip.importPluginIdentifierHumanReadableString")},
    };
}

QMap<QString, QString> KXALEExporter::columnsUserInfo() const
{
    // "Circled Take" shows the clip's flag, although its key is called aleExportRatingString; the
    // "Rating" column is a separate value taken from userInfo.
    return {
        {QStringLiteral("Description"), QStringLiteral("videoVersion.videoClip.comment")},
        {QStringLiteral("Caption"), QStringLiteral("videoVersion.caption")},
        {QStringLiteral("Circled Take"), QStringLiteral("videoVersion.videoClip.aleExportRatingString")},
        {QStringLiteral("Color Label"), QStringLiteral("videoVersion.videoClip.userInfo.labelString")},
        {QStringLiteral("Rating"), QStringLiteral("videoVersion.videoClip.userInfo.ratingString")},
    };
}

QMap<QString, QString> KXALEExporter::columnsFileInfo() const
{
    // Path, drive and size describe the one media file paired with the version in this row, while
    // the two resource columns cover the clip's whole resource collection. "@count" is a
    // collection operator that gives the number of members, not an attribute of them.
    return {
        {QStringLiteral("File path"), QStringLiteral("videoResource.absolutePath")},
        {QStringLiteral("Drive"), QStringLiteral("videoResource.volume.label")},
        {QStringLiteral("File Size"), QStringLiteral("videoResource.fileSize")},
        {QStringLiteral("Resource count"), QStringLiteral("videoVersion.videoClip.resources.@count")},
        {QStringLiteral("Resource sumary"), QStringLiteral("videoVersion.videoClip.resourcesSummary")},
    };
}

QMap<QString, QString> KXALEExporter::visibleColumns() const
{
    QMap<QString, QString> columns = columnsDefault();
    // Inserting a map replaces the value of a header that is already there, so a later group would
    // win over an earlier one. The headers are distinct at present; keep them so when adding a
    // column, or one silently hides the other.
    const auto merge = [&columns](const QMap<QString, QString>& group) { columns.insert(group); };
    if (includeMasterInfo)
        merge(columnsMasterInfo());
    if (includeExposureInfo)
        merge(columnsExposureInfo());
    if (includeFormatInfo)
        merge(columnsFormatInfo());
    if (includeUserInfo)
        merge(columnsUserInfo());
    if (includeFileInfo)
        merge(columnsFileInfo());
    return columns;
}

std::optional<QString> KXALEExporter::aleForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                                            const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                                            const KPManagedObjectID& folderID)
{
    // Clearing first keeps the message of an earlier failed export from showing after a successful
    // one.
    mLastErrorMessage.clear();
    // An absent list is an error, but an empty one passes and produces a file without data lines.
    if (!videoVersionIDs || !videoResourceIDs || folderID.isNull()) {
        fail(QStringLiteral("can't create ale from nothing"));
        return std::nullopt;
    }
    // Versions and media files are paired by position, the first with the first and so on, so
    // lists of different length have no valid pairing.
    if (videoVersionIDs->size() != videoResourceIDs->size()) {
        fail(QStringLiteral("can't create ale with [videoResourceIDs count] != [videoVersionIDs count]"));
        return std::nullopt;
    }
    KDManagedObjectContext* context = mContext ? mContext : KXExchangeRecords::mainContext();
    QString missing;
    const std::optional<KXExchangeRecords::VersionsAndResources> records =
        KXExchangeRecords::versionsAndResources(context, *videoVersionIDs, *videoResourceIDs, &missing);
    // A record that vanished from the library makes the export fail rather than leave its line out.
    if (!records) {
        fail(missing);
        return std::nullopt;
    }
    const QList<KPManagedObjectRef>& versions = records->versions;
    const QList<KPManagedObjectRef>& resources = records->resources;
    // Checked again on the fetched records, because the loop below takes its bound from the
    // versions and uses the same index on the resources.
    if (versions.size() != resources.size()) {
        fail(QStringLiteral("can't create ale with [videoResources count] != [videoVersions count]"));
        return std::nullopt;
    }
    // Works on a copy, so the stored template keeps its placeholders for the next export. Doing
    // this before the clip data goes in also means that clip text that happens to contain a
    // project placeholder isn't replaced by this step.
    const QString text = replaceProjectInfoInString(mAleTemplateString);
    QVariantList rows;
    rows.reserve(versions.size());
    // The two map keys are the first components of the column key paths; renaming one here means
    // changing it in all the column methods.
    for (qsizetype i = 0; i < versions.size(); ++i)
        rows.append(QVariantMap{{QStringLiteral("videoVersion"), kpObjectValue(versions.at(i))},
                                {QStringLiteral("videoResource"), kpObjectValue(resources.at(i))}});
    // QMap orders its keys by UTF-16 code units: "F-Stop" before "FPS", upper case first.
    const QMap<QString, QString> columns = visibleColumns();
    // keys() and values() of a QMap run in the same order, which is what keeps a header above the
    // value of its own key path.
    const QStringList headers = columns.keys();
    const QStringList keyPaths = columns.values();
    const QString csv = mCsvArchiver->csvRepresentationOfObjects(rows, keyPaths, headers);
    // The first line holds the headers and the rest is data. Output of "H", "a" and "b" on three
    // lines gives the column line "H" and the data lines "a" and "b"; without a line feed the
    // whole text is the column line and the data stays empty.
    const qsizetype lineEnd = csv.indexOf(QLatin1Char('\n'));
    const QString columnLine = lineEnd < 0 ? csv : csv.left(lineEnd);
    QString dataLines = csv.mid(columnLine.size());
    // Line ends are stripped at both ends of the data, so the breaks around the inserted block
    // come from the template alone. Those between the data lines stay.
    while (!dataLines.isEmpty() && (dataLines.front() == QLatin1Char('\n') || dataLines.front() == QLatin1Char('\r')))
        dataLines.remove(0, 1);
    while (!dataLines.isEmpty() && (dataLines.back() == QLatin1Char('\n') || dataLines.back() == QLatin1Char('\r')))
        dataLines.chop(1);
    return KXExchangeText::fillPlaceholders(
        text, {{QStringLiteral("%%_HEADERS_%%"), columnLine}, {QStringLiteral("%%_CLIPS_%%"), dataLines}});
}
