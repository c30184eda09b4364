/*
 * Turns the clip table's columns and a list of versions into CSV text. Visible columns become
 * pairs of header and key path, some key paths are replaced by ones that give readable text, and
 * the generic archiver then reads the values. For the cells, the archiver calls back through a
 * small delegate into cellValue, which formats by key path. Because cellValue and the list of
 * typed texts compare whole key paths, the replacement has to run before the archiver gets them.
 */
#include "app/exchange/formats/KXVersionsCSVExporterObject.h"

#include "app/exchange/formats/KXGenericCSVArchiver.h"
#include "model/KXHashInfo.h"
#include "platform/core/KPDateFormatter.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"

#include <cmath>

namespace {
// These are matched as whole strings in cellValue, so a column identifier that differs in any
// character gets its value written unformatted.
const QString kxMD5KeyPath = QStringLiteral("videoClip.hashInfos.md5.@delegate");
const QString kxSHA1KeyPath = QStringLiteral("videoClip.hashInfos.sha1.@delegate");
const QString kxFlagKeyPath = QStringLiteral("owner.userInfo.flag");
const QString kxStartTCKeyPath = QStringLiteral("videoClip.timecodeRange.startTC");
const QString kxEndTCKeyPath = QStringLiteral("videoClip.timecodeRange.endTCInclusive");
const QString kxDurationKeyPath = QStringLiteral("videoClip.durationInSeconds");

// A key path that the object cannot answer raises KPException; here that becomes an invalid
// variant, so one odd version does not stop the whole export.
QVariant kxValueOrNothing(const QVariant& object, const QString& keyPath)
{
    try {
        return kpValueForKeyPath(object, keyPath);
    } catch (const KPException&) {
        return {};
    }
}

// The clip's hash records: versions answer no "fileResource", so the clip's own are read.
QList<KXHashInfoRef> kxHashInfos(const QVariant& version)
{
    QList<KXHashInfoRef> hashes;
    const QVariant value = kxValueOrNothing(version, QStringLiteral("videoClip.hashInfos"));
    // An invalid value gives an empty list, and entries that are not KXHashInfo are dropped, so
    // the count that cellValue tests covers usable records only.
    for (const QVariant& entry : value.toList())
        if (auto hash = std::dynamic_pointer_cast<KXHashInfo>(entry.value<KPObjectRef>()))
            hashes.append(hash);
    return hashes;
}

// Carries the delimiter and the escaping choice of one export into cellValue, since the archiver's
// callback passes neither of them.
class KXVersionsCellDelegate : public KXGenericCSVArchiverDelegate
{
public:
    KXVersionsCellDelegate(qint32 delimiter, bool escaped) : mDelimiter(delimiter), mEscaped(escaped) {}
    bool respondsToStringValueForObject() const override { return true; }
    QVariant csvArchiverStringValueForObject(KXGenericCSVArchiver&, const QVariant& object, const QString& keyPath,
                                             const QVariant& value) override
    {
        return KXVersionsCSVText::cellValue(object, keyPath, value, mDelimiter, mEscaped);
    }

private:
    qint32 mDelimiter;
    bool mEscaped;
};
} // namespace

QString KXVersionsCSVExporterObject::KXCSVExporterKeyPathCuePointsSummary()
{
    return QStringLiteral("videoClip.cuePointsReportSummary");
}

QString KXVersionsCSVExporterObject::KXCSVExporterKeyPathResourcesReportSummary()
{
    return QStringLiteral("videoClip.resourcesReportSummary");
}

QString KXVersionsCSVExporterObject::KXCSVExporterKeyPathPlayableResourcesSummary()
{
    return QStringLiteral("videoClip.playableResourcesReportSummary");
}

QString KXVersionsCSVExporterObject::KXCSVExporterKeyPathMissingResourcesSummary()
{
    return QStringLiteral("videoClip.missingResourcesReportSummary");
}

QList<KXVersionsCSVExporterObject> KXVersionsCSVText::exporterObjectsForColumns(const QList<KXClipTableColumn>& columns)
{
    QList<KXVersionsCSVExporterObject> objects;
    for (const KXClipTableColumn& column : columns) {
        // Hidden columns and those that show a picture or play state have no useful text; the play
        // state column is recognised by its tool tip, so changing that text would bring it into
        // the CSV.
        if (column.hidden || column.identifier == QStringLiteral("binTypeImage") ||
            column.identifier == QStringLiteral("poster") || column.headerToolTip == QStringLiteral("Play Status"))
            continue;
        objects.append({column.title, column.identifier});
    }
    return objects;
}

void KXVersionsCSVText::mapExporterObjects(QList<KXVersionsCSVExporterObject>& objects)
{
    // Replaces in place and looks each path up once; a path without an entry stays as it is, and
    // the header is never touched.
    for (KXVersionsCSVExporterObject& object : objects)
        if (const auto found = mappingKeyPathsDictionary().constFind(object.keyPath);
            found != mappingKeyPathsDictionary().constEnd())
            object.keyPath = *found;
}

// Maps the table's key paths to ones meant for reading, for example a count of cue points to the
// summary that lists them. No replacement is itself a key here, so mapping a list twice changes
// nothing more.
const QHash<QString, QString>& KXVersionsCSVText::mappingKeyPathsDictionary()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("owner.userInfo.label"), QStringLiteral("owner.userInfo.labelString")},
        {QStringLiteral("videoClip.colorSpace"), QStringLiteral("videoClip.colorSpaceString")},
        {QStringLiteral("videoClip.countCuePoints"), KXVersionsCSVExporterObject::KXCSVExporterKeyPathCuePointsSummary()},
        {QStringLiteral("owner.numberOfResources"), KXVersionsCSVExporterObject::KXCSVExporterKeyPathResourcesReportSummary()},
        {QStringLiteral("videoClip.numberOfPlayableResources"),
         KXVersionsCSVExporterObject::KXCSVExporterKeyPathPlayableResourcesSummary()},
        {QStringLiteral("videoClip.numberOfMissingResources"),
         KXVersionsCSVExporterObject::KXCSVExporterKeyPathMissingResourcesSummary()},
    };
    return table;
}

const QSet<QString>& KXVersionsCSVText::typedTextKeyPaths()
{
    // Both label paths are listed, so the label is protected whether or not mapExporterObjects has
    // already replaced "owner.userInfo.label" by "owner.userInfo.labelString".
    static const QSet<QString> paths{QStringLiteral("owner.name"),
                                     QStringLiteral("caption"),
                                     QStringLiteral("owner.userInfo.comment"),
                                     QStringLiteral("videoClip.scene"),
                                     QStringLiteral("videoClip.take"),
                                     QStringLiteral("owner.userInfo.labelString"),
                                     QStringLiteral("owner.userInfo.label")};
    return paths;
}

// Works as a chain of cases on the key path, where the first match returns. Only the hash case
// reads the version itself; the others format the value that was passed in.
QVariant KXVersionsCSVText::cellValue(const QVariant& version, const QString& keyPath, const QVariant& value,
                                      qint32 delimiter, bool escapedFields)
{
    if (keyPath == kxMD5KeyPath || keyPath == kxSHA1KeyPath) {
        const QList<KXHashInfoRef> hashes = kxHashInfos(version);
        if (hashes.isEmpty())
            return QString();
        // One cell cannot show several hashes, so two or more records give this word, even if only
        // one of them holds the kind of hash asked for.
        if (hashes.size() > 1)
            return QStringLiteral("Multiple");
        return keyPath == kxMD5KeyPath ? hashes.first()->md5() : hashes.first()->sha1();
    }
    // A missing, null or false flag gives an empty cell rather than "false" or "0".
    if (keyPath == kxFlagKeyPath)
        return value.isValid() && !kpIsNull(value) && value.toBool() ? QStringLiteral("X") : QString();
    if (keyPath == kxStartTCKeyPath || keyPath == kxEndTCKeyPath) {
        if (!escapedFields || !value.isValid() || kpIsNull(value))
            return value;
        // Gives ="01:00:00:00" for the timecode 01:00:00:00, a formula whose result is text, so a
        // spreadsheet does not turn it into a time of day. The timecode paths must stay out of
        // typedTextKeyPaths, or the leading "=" would get an apostrophe.
        return QStringLiteral("=\"%1\"").arg(kpDescription(value));
    }
    if (keyPath == kxDurationKeyPath) {
        if (!value.isValid() || kpIsNull(value))
            return QString();
        // Rounds to the nearest whole second, so 12.6 gives "13" and 12.4 gives "12"; with no
        // decimals, no decimal sign can clash with the delimiter.
        return QString::asprintf("%.0f", value.toDouble());
    }
    if (keyPath == KXVersionsCSVExporterObject::KXCSVExporterKeyPathCuePointsSummary() ||
        keyPath == KXVersionsCSVExporterObject::KXCSVExporterKeyPathResourcesReportSummary() ||
        keyPath == KXVersionsCSVExporterObject::KXCSVExporterKeyPathPlayableResourcesSummary() ||
        keyPath == KXVersionsCSVExporterObject::KXCSVExporterKeyPathMissingResourcesSummary()) {
        if (!value.isValid() || kpIsNull(value))
            return value;
        // Inside the cell the other character is used, so the entries do not contain the
        // delimiter: with a semicolon delimiter, "a" and "b" on two lines become "a," and "b",
        // still on two lines.
        const QString inCell = delimiter == KXGenericCSVArchiver::Semicolon ? QStringLiteral(",") : QStringLiteral(";");
        return kpDescription(value).replace(QLatin1Char('\n'), inCell + QLatin1Char('\n'));
    }
    return value;
}

QString KXVersionsCSVText::csvText(const QVariantList& versions, const QList<KXClipTableColumn>& columns, qint32 delimiter,
                                   bool escapedFields)
{
    QList<KXVersionsCSVExporterObject> objects = exporterObjectsForColumns(columns);
    // Must come before the key paths are collected below, because the summary cases of cellValue
    // match the replaced paths only.
    mapExporterObjects(objects);
    QStringList headers;
    QStringList keyPaths;
    // The two lists are filled together, so the header at an index belongs to the key path at the
    // same index.
    for (const KXVersionsCSVExporterObject& object : objects) {
        headers.append(object.header);
        keyPaths.append(object.keyPath);
    }
    KXGenericCSVArchiver archiver;
    // The archiver is given only a pointer to this local object, so it has to live until
    // csvRepresentationOfObjects has returned.
    KXVersionsCellDelegate cells(delimiter, escapedFields);
    archiver.setDelegate(&cells);
    archiver.setDelimiter(delimiter);
    archiver.setProtectsFormulas(true);
    archiver.setTypedTextKeyPaths(typedTextKeyPaths());
    return archiver.csvRepresentationOfObjects(versions, keyPaths, headers);
}

QString KXVersionsCSVText::proposedFileName(const QString& kind, const QString& name, const QDateTime& date,
                                            const QString& localeIdentifier)
{
    // Takes its text by value, so the caller's string stays unchanged; "5/3/24, 10:15" becomes
    // "5-3-24, 10-15".
    const auto safe = [](QString text) {
        text.replace(QLatin1Char(':'), QLatin1Char('-'));
        text.replace(QLatin1Char('/'), QLatin1Char('-'));
        return text;
    };
    const QString when =
        KPDateFormatter::stringWithStyles(date, KPDateFormatterStyle::Short, KPDateFormatterStyle::Short, localeIdentifier);
    // The arg call with several strings fills all places in one pass, so a name that contains "%3"
    // is kept as typed. The kind goes in unchanged, so callers must pass one without "/" or ":".
    return QStringLiteral("%1 - %2 - %3").arg(kind, safe(name), safe(when));
}
