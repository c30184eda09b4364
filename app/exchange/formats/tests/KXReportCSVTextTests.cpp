// The report export's CSV texts without any view: separators, columns, cell rules, formula
// protection and proposed file names, each text read back by python3's csv module.
#include "app/exchange/formats/KXGenericCSVArchiver.h"
#include "app/exchange/formats/KXReportExportViewCSVSeparator.h"
#include "app/exchange/formats/KXVersionsCSVExporterObject.h"
#include "app/exchange/formats/KXVolumeCSVText.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "model/KXHashInfo.h"
#include "model/KXResidual.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
// The rows python3's csv module reads from the text with the delimiter.
QList<QStringList> kxPythonRows(const QString& text, const QString& delimiter)
{
    QProcess python;
    // The text travels over standard input as UTF-8 and the delimiter as an argument. The empty
    // newline setting keeps line breaks inside quoted cells as they were written.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, io, json, sys\n"
                        "text = sys.stdin.buffer.read().decode('utf-8')\n"
                        "print(json.dumps(list(csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[1]))))"),
         delimiter});
    python.waitForStarted();
    python.write(text.toUtf8());
    // Python reads until the end of its input, so without closing the channel it would wait and
    // the call below would time out.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    QList<QStringList> rows;
    // If python fails there is no JSON to parse and the result is an empty list, which is why the
    // callers check the number of rows before they index into it.
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

// Lets nested maps be written in place as key and value pairs. A key given twice keeps its last
// value.
QVariantMap kxMap(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

// The columns of the cell tests, given directly: the table offers none of them.
const QList<KXClipTableColumn> kxCellColumns{
    {QStringLiteral("owner.name"), QStringLiteral("Name")},
    {QStringLiteral("videoClip.timecodeRange.startTC"), QStringLiteral("Start")},
    {QStringLiteral("videoClip.timecodeRange.endTCInclusive"), QStringLiteral("End")},
    {QStringLiteral("videoClip.countCuePoints"), QStringLiteral("Cue Points")},
    {QStringLiteral("owner.userInfo.flag"), QStringLiteral("Flag")},
    {QStringLiteral("owner.userInfo.comment"), QStringLiteral("Comment")},
    {QStringLiteral("videoClip.durationInSeconds"), QStringLiteral("Duration")},
    {QStringLiteral("offset"), QStringLiteral("Offset")},
    {QStringLiteral("videoClip.scene"), QStringLiteral("Scene"), true},
    {QStringLiteral("binTypeImage"), QStringLiteral("Type")},
    {QStringLiteral("poster"), QStringLiteral("Poster")},
    {QStringLiteral("owner.playStatusIconName"), QStringLiteral("Play"), false, QStringLiteral("Play Status")},
};

// Two rows of nested maps whose levels follow the key paths of the columns above: "owner.name" is
// the entry "name" in the map "owner". The first row has a value for each exported column, the
// second leaves several out to show how missing values are written.
QVariantList kxCellRows()
{
    // The name "@x" and the comment "-1" are text that a spreadsheet could take for a formula,
    // while the offset -5 is a real number. The cue points are stored under the summary's key, not
    // under the count named by the column.
    const QVariantMap first =
        kxMap({{QStringLiteral("owner"),
                kxMap({{QStringLiteral("name"), QStringLiteral("@x")},
                       {QStringLiteral("userInfo"),
                        kxMap({{QStringLiteral("flag"), true}, {QStringLiteral("comment"), QStringLiteral("-1")}})}})},
               {QStringLiteral("videoClip"),
                kxMap({{QStringLiteral("timecodeRange"),
                        kxMap({{QStringLiteral("startTC"), QStringLiteral("01:00:00:00")},
                               {QStringLiteral("endTCInclusive"), QStringLiteral("01:00:12:14")}})},
                       {QStringLiteral("cuePointsReportSummary"), QStringLiteral("0 | Marker | 1 | a\n10 | Marker | 5 | b")},
                       {QStringLiteral("durationInSeconds"), 12.6}})},
               {QStringLiteral("offset"), -5}});
    // No timecodes, cue points or comment here, and a flag that is present but false.
    const QVariantMap second =
        kxMap({{QStringLiteral("owner"), kxMap({{QStringLiteral("name"), QStringLiteral("Plain")},
                                                {QStringLiteral("userInfo"), kxMap({{QStringLiteral("flag"), false}})}})},
               {QStringLiteral("videoClip"), kxMap({{QStringLiteral("durationInSeconds"), 2.4}})},
               {QStringLiteral("offset"), 3}});
    return {first, second};
}
} // namespace

TEST(KXReportCSVSeparator, AutomaticFollowsTheRegionAndTheFixedChoicesDoNot)
{
    struct Case
    {
        KUEnumElementRef element;
        const char* locale;
        QString separator;
    };
    // Automatic gives a semicolon for the German locale, where the comma is the decimal sign, and
    // a comma for the other two. The fixed choices are paired with locales for which automatic
    // would choose the opposite. The last element is none of the three choices and gives a
    // semicolon even in the C locale.
    const QList<Case> cases{
        {KXReportExportViewCSVSeparator::automatic(), "de_DE", QStringLiteral(";")},
        {KXReportExportViewCSVSeparator::automatic(), "C", QStringLiteral(",")},
        {KXReportExportViewCSVSeparator::automatic(), "en_US", QStringLiteral(",")},
        {KXReportExportViewCSVSeparator::comma(), "de_DE", QStringLiteral(",")},
        {KXReportExportViewCSVSeparator::semiColon(), "C", QStringLiteral(";")},
        {std::make_shared<KUEnumElement>(), "C", QStringLiteral(";")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.locale);
        KXGenericCSVArchiver archiver;
        // The choice passes through two steps: the enum element and the locale give a delimiter
        // code, and the archiver turns that code into the separator text.
        archiver.setDelimiter(KXReportExportViewCSVSeparator::delimiterForCSVEnumSeparator(
            test.element, QLocale(QString::fromLatin1(test.locale))));
        EXPECT_EQ(archiver.separator(), test.separator);
    }
    // The stored identifiers keep their spelling.
    EXPECT_EQ(KXReportExportViewCSVSeparator::automatic()->identifier(),
              QStringLiteral("reportExportSheet_csvSeparator_automic"));
}

TEST(KXVersionsCSVText, ColumnsSkipHiddenImageAndPlayStatusColumnsAndExportNamesForCodes)
{
    // Eleven columns go in and seven are expected. The poster, the hidden scene, the image column
    // and the play status are dropped, and the rest keep their order.
    const QList<KXClipTableColumn> columns{
        {QStringLiteral("poster"), QStringLiteral("Poster")},
        {QStringLiteral("owner.name"), QStringLiteral("Name")},
        {QStringLiteral("owner.userInfo.label"), QStringLiteral("Label")},
        {QStringLiteral("videoClip.scene"), QStringLiteral("Scene"), true},
        {QStringLiteral("binTypeImage"), QStringLiteral("Kind")},
        {QStringLiteral("owner.playStatusIconName"), QStringLiteral("Play Status"), false, QStringLiteral("Play Status")},
        {QStringLiteral("videoClip.colorSpace"), QStringLiteral("Color Space")},
        {QStringLiteral("videoClip.countCuePoints"), QStringLiteral("Cue Points")},
        {QStringLiteral("owner.numberOfResources"), QStringLiteral("Files")},
        {QStringLiteral("videoClip.numberOfPlayableResources"), QStringLiteral("Playable")},
        {QStringLiteral("videoClip.numberOfMissingResources"), QStringLiteral("Missing")},
    };
    QList<KXVersionsCSVExporterObject> objects = KXVersionsCSVText::exporterObjectsForColumns(columns);
    // Works on the list in place, so the objects compared below are the ones already changed.
    KXVersionsCSVText::mapExporterObjects(objects);
    // Titles stay as they were; the key paths are what changes. A code such as "label" is read
    // through "labelString", and counts are replaced by report summaries. A plain text column like
    // the name keeps its path.
    const QList<KXVersionsCSVExporterObject> expected{
        {QStringLiteral("Name"), QStringLiteral("owner.name")},
        {QStringLiteral("Label"), QStringLiteral("owner.userInfo.labelString")},
        {QStringLiteral("Color Space"), QStringLiteral("videoClip.colorSpaceString")},
        {QStringLiteral("Cue Points"), QStringLiteral("videoClip.cuePointsReportSummary")},
        {QStringLiteral("Files"), QStringLiteral("videoClip.resourcesReportSummary")},
        {QStringLiteral("Playable"), QStringLiteral("videoClip.playableResourcesReportSummary")},
        {QStringLiteral("Missing"), QStringLiteral("videoClip.missingResourcesReportSummary")},
    };
    EXPECT_EQ(objects, expected);
}

TEST(KXVersionsCSVText, CellRulesAndFormulaProtectionReadBackByPython)
{
    struct Case
    {
        qint32 delimiter;
        // The separator given to python, which must match the delimiter code used for writing.
        QString separator;
        // Whether timecodes are written in the protected form.
        bool escaped;
        QString start;
        QString cuePoints;
    };
    // The line break between two cue points becomes a semicolon in comma-separated text and a
    // comma in semicolon-separated text, so the joining mark is never the delimiter itself. With
    // escaping on, a timecode is written as a formula that yields a string, so a spreadsheet keeps
    // it as text; with it off, the bare timecode is expected.
    const QList<Case> cases{
        {KXGenericCSVArchiver::Comma, QStringLiteral(","), true, QStringLiteral("=\"01:00:00:00\""),
         QStringLiteral("0 | Marker | 1 | a; 10 | Marker | 5 | b")},
        {KXGenericCSVArchiver::Semicolon, QStringLiteral(";"), true, QStringLiteral("=\"01:00:00:00\""),
         QStringLiteral("0 | Marker | 1 | a, 10 | Marker | 5 | b")},
        {KXGenericCSVArchiver::Comma, QStringLiteral(","), false, QStringLiteral("01:00:00:00"),
         QStringLiteral("0 | Marker | 1 | a; 10 | Marker | 5 | b")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.separator.toStdString() + (test.escaped ? " escaped" : " plain"));
        const QString text = KXVersionsCSVText::csvText(kxCellRows(), kxCellColumns, test.delimiter, test.escaped);
        const QList<QStringList> rows = kxPythonRows(text, test.separator);
        // One header and two data rows; the checks below index into them.
        ASSERT_EQ(rows.size(), 3) << text.toStdString();
        // Eight of the twelve columns remain: the hidden scene, the two image columns and the play
        // status have no title here.
        EXPECT_EQ(rows[0], (QStringList{"Name", "Start", "End", "Cue Points", "Flag", "Comment", "Duration", "Offset"}));
        // A name and a comment the user typed are no formulas; the timecode cells, a negative
        // number and the summaries are written as they are.
        EXPECT_EQ(rows[1], (QStringList{"'@x", test.start,
                                        test.escaped ? QStringLiteral("=\"01:00:12:14\"") : QStringLiteral("01:00:12:14"),
                                        test.cuePoints, "X", "'-1", "13", "-5"}));
        // Missing values and a false flag all give empty cells, the row still has its eight cells,
        // and 2.4 seconds are rounded down to 2.
        EXPECT_EQ(rows[2], (QStringList{"Plain", "", "", "", "", "", "2", "3"}));
    }
}

TEST(KXVersionsCSVText, HashColumnsReadTheClipsHashRecords)
{
    KXExchangeTestLibrary library;
    // The first clip gets two records with different hashes, the second none and the third one,
    // which covers the three results a hash cell can have here.
    library.clips[0]->addHashInfosObject(
        XMManagedObjectContext::insertNewHashInfoWithMD5Hash(library.context, QStringLiteral("aa"), QStringLiteral("a1")));
    library.clips[0]->addHashInfosObject(
        XMManagedObjectContext::insertNewHashInfoWithMD5Hash(library.context, QStringLiteral("bb"), QStringLiteral("b1")));
    library.clips[2]->addHashInfosObject(
        XMManagedObjectContext::insertNewHashInfoWithMD5Hash(library.context, QStringLiteral("cc"), QStringLiteral("c1")));
    QVariantList versions;
    // Each version is stored as a reference to its base type, so the CSV code receives objects
    // here where the cell test passes maps.
    for (const KXVideoVersionRef& version : library.versions)
        versions.append(QVariant::fromValue<KPObjectRef>(version));
    const QList<KXClipTableColumn> columns{{QStringLiteral("owner.name"), QStringLiteral("Name")},
                                           {QStringLiteral("videoClip.hashInfos.md5.@delegate"), QStringLiteral("MD5")},
                                           {QStringLiteral("videoClip.hashInfos.sha1.@delegate"), QStringLiteral("SHA1")},
                                           {QStringLiteral("videoClip.colorSpace"), QStringLiteral("Color Space")}};
    const QList<QStringList> rows =
        kxPythonRows(KXVersionsCSVText::csvText(versions, columns, KXGenericCSVArchiver::Comma, true), QStringLiteral(","));
    ASSERT_EQ(rows.size(), 4);
    // Two differing records can't be shown in one cell, so both hash columns say "Multiple". A
    // clip without records gives empty cells, and a single record gives its own values.
    EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"A001C001", "Multiple", "Multiple"}));
    EXPECT_EQ(rows[2].mid(0, 3), (QStringList{"A001C002", "", ""}));
    EXPECT_EQ(rows[3].mid(0, 3), (QStringList{"DSLR_0001", "cc", "c1"}));
    // The colour space's name, not its number.
    EXPECT_EQ(rows[1][3], library.clips[0]->colorSpaceString());
    // Needed beside the comparison above, which would also hold if both names were empty.
    EXPECT_FALSE(rows[1][3].isEmpty());
}

TEST(KXVolumeCSVText, FilesInPlainCharacterOrderWithSizesAndOnlyClipsWithoutResiduals)
{
    KXExchangeTestLibrary library;
    // A residual can own a file just as a clip can; the file it owns is the one that the option
    // decides about.
    const auto residual =
        std::dynamic_pointer_cast<KXResidual>(library.context->insertNewObjectForEntityForName(QStringLiteral("Residual")));
    residual->setName(QStringLiteral("notes.txt"));
    // Builds a file in the library's context with the given path, size, owner and date. A null
    // date stands for a file whose creation date is unknown.
    const auto file = [&](const QString& path, qint64 size, const KXResourceOwnerRef& owner, const QDateTime& created) {
        const auto resource = std::dynamic_pointer_cast<KXVideoResource>(
            library.context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        resource->setRelativePath(path);
        resource->setFileSize(size);
        resource->setOwner(owner);
        resource->setCreationDate(created);
        return resource;
    };
    const QDateTime created(QDate(2024, 12, 18), QTime(14, 5), QTimeZone::utc());
    // Given out of order on purpose. By character code "=" comes before the capitals and the
    // capitals before "a", so "a/clip.mov" must move from first to last; an order that ignores
    // case would put it next to "A/clip.mov".
    const QList<KXVideoResourceRef> files{
        file(QStringLiteral("a/clip.mov"), 999, library.clips[0], created),
        file(QStringLiteral("=B/notes.txt"), 10, residual, created),
        file(QStringLiteral("B/clip.mov"), 1500000, library.clips[1], QDateTime()),
        file(QStringLiteral("A/clip.mov"), 5, library.clips[2], created),
    };
    // Changed before the text is made: the name starts like a formula and also holds quotes, so it
    // tests both the protection and the CSV quoting.
    library.clips[1]->setName(QStringLiteral("=HYPERLINK(\"x\")"));
    for (const bool residuals : {false, true}) {
        SCOPED_TRACE(residuals ? "with residuals" : "without residuals");
        const QString text = KXVolumeCSVText::csvText(files, residuals);
        // No delimiter is set on this archiver, so its separator is the default one, and the
        // volume text must have been written with the same.
        KXGenericCSVArchiver automatic;
        const QList<QStringList> rows = kxPythonRows(text, automatic.separator());
        // The header and four files, or three when the residual's file is left out.
        ASSERT_EQ(rows.size(), residuals ? 5 : 4) << text.toStdString();
        EXPECT_EQ(rows[0], (QStringList{"Path", "Size", "Clip", "Creation Date", "Size (in bytes)"}));
        QStringList paths;
        for (const QStringList& row : rows.mid(1))
            paths.append(row.value(0));
        // The path "=B/notes.txt" is expected without an apostrophe, unlike the clip name further
        // down.
        EXPECT_EQ(paths, residuals ? QStringList({"=B/notes.txt", "A/clip.mov", "B/clip.mov", "a/clip.mov"})
                                   : QStringList({"A/clip.mov", "B/clip.mov", "a/clip.mov"}));
        // The row of "B/clip.mov". The residual's file sorts first, so when it is included this
        // row moves from index 2 to 3.
        const QStringList big = rows[residuals ? 3 : 2];
        // Sizes count in thousands: 1500000 bytes are 1.5 MB, and the last column keeps the exact
        // number.
        EXPECT_EQ(big[1], QStringLiteral("1.5 MB"));
        EXPECT_EQ(big[2], QStringLiteral("'=HYPERLINK(\"x\")"));
        // A null creation date leaves the cell empty.
        EXPECT_EQ(big[3], QString());
        EXPECT_EQ(big[4], QStringLiteral("1500000"));
        // "a/clip.mov" is last with or without residuals, so no index has to be chosen.
        const QStringList small = rows.last();
        // 999 bytes are already shown in KB, rounded to one decimal place.
        EXPECT_EQ(small[1], QStringLiteral("1.0 KB"));
        EXPECT_EQ(small[4], QStringLiteral("999"));
        EXPECT_FALSE(small[3].isEmpty());
    }
}

TEST(KXVersionsCSVText, ProposedNamesHoldNeitherColonsNorSlashes)
{
    // A fixed time, so the names don't depend on when the test runs.
    const QDateTime date(QDate(2024, 12, 18), QTime(14, 5), QTimeZone::utc());
    for (const char* locale : {"de_DE", "en_US", "C"}) {
        SCOPED_TRACE(locale);
        // The slash and the colon in "Day 1/2: A" each become a hyphen and the spaces stay, which
        // gives "Day 1-2- A".
        const QString name = KXVersionsCSVText::proposedFileName(QStringLiteral("Clip Report"), QStringLiteral("Day 1/2: A"),
                                                                 date, QString::fromLatin1(locale));
        EXPECT_TRUE(name.startsWith(QStringLiteral("Clip Report - Day 1-2- A - "))) << name.toStdString();
        // These two checks cover the whole name, including the part after the second title, where
        // a date or time written the locale's way could bring in slashes or colons.
        EXPECT_FALSE(name.contains(QLatin1Char(':')));
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
    }
}
