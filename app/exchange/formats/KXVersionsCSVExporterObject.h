#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

// One column of the clip table as the clip reports and the clip CSV read it.
struct KXClipTableColumn
{
    QString identifier;
    QString title;
    bool hidden = false;
    QString headerToolTip;
};

// One column of a clip-list CSV: the title in the header row and the key path read from each
// version.
class KXVersionsCSVExporterObject
{
public:
    QString header;
    QString keyPath;
    bool operator==(const KXVersionsCSVExporterObject&) const = default;

    // The summary columns: "videoClip." and the report's summary key.
    static QString KXCSVExporterKeyPathCuePointsSummary();
    static QString KXCSVExporterKeyPathResourcesReportSummary();
    static QString KXCSVExporterKeyPathPlayableResourcesSummary();
    static QString KXCSVExporterKeyPathMissingResourcesSummary();
};

// The text of a clip-list CSV without any view: the columns of the clip table (hidden ones,
// "binTypeImage", "poster" and the one whose tool tip is "Play Status" left out), the key-path
// replacements and the cell rules. Cells of the texts the user types (names, caption, comments,
// scene, take, label) that begin with "=", "+", "-" or "@" get a leading apostrophe.
namespace KXVersionsCSVText {
QList<KXVersionsCSVExporterObject> exporterObjectsForColumns(const QList<KXClipTableColumn>& columns);
void mapExporterObjects(QList<KXVersionsCSVExporterObject>& objects);
const QHash<QString, QString>& mappingKeyPathsDictionary();
// The key paths whose cells are protected against formulas.
const QSet<QString>& typedTextKeyPaths();
// A cell's value by the rules of the clip CSV (hashes, flag, escaped timecodes, whole seconds,
// summaries joined for the separator); the value unchanged otherwise.
QVariant cellValue(const QVariant& version, const QString& keyPath, const QVariant& value, qint32 delimiter,
                   bool escapedFields);
// The whole text: header row of the columns' titles, then one row per version in the given order.
QString csvText(const QVariantList& versions, const QList<KXClipTableColumn>& columns, qint32 delimiter, bool escapedFields);
// "<kind> - <name> - <short date and time>" with every ":" and "/" of the name and the date as
// "-" (a short date may hold "/", which would make the name a path).
QString proposedFileName(const QString& kind, const QString& name, const QDateTime& date,
                         const QString& localeIdentifier = QString());
} // namespace KXVersionsCSVText
