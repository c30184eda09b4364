// The ALE writer over the exchange test library: columns by group and option, the cell texts of
// the clip and media-file keys, the heading's video format, and the failures (nothing written,
// the reason kept). Every text is read back by a small Python reader of the published layout.
#include "app/exchange/formats/KXALEExporter.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// {"heading": {key: value}, "columns": [...], "rows": [[...]]} of an ALE text.
QVariantMap kxReadALE(const QString& text)
{
    // The exporter returns text, so it is put into a file that the Python reader can open by path.
    const QString path = kxWriteTemporaryFile(QStringLiteral("clips.ale"), text);
    // The reader is strict about the layout: "Heading" must be the first line, the column names
    // must fill exactly one line, and each row must have as many cells as there are columns. A
    // stray tab or newline inside a cell therefore fails here. Opening with newline='' keeps line
    // ends as written, and QUOTE_NONE treats quotation marks as ordinary characters.
    const QString script =
        QStringLiteral("import csv, json, sys\n"
                       "lines = open(sys.argv[1], newline='').read().split('\\n')\n"
                       "assert lines[0] == 'Heading'\n"
                       "c = lines.index('Column'); d = lines.index('Data')\n"
                       "heading = dict(l.split('\\t', 1) for l in lines[1:c] if l)\n"
                       "reader = lambda part: list(csv.reader(part, delimiter='\\t', quoting=csv.QUOTE_NONE))\n"
                       "columns = reader([l for l in lines[c + 1:d] if l])\n"
                       "rows = reader([l for l in lines[d + 1:] if l])\n"
                       "assert len(columns) == 1 and all(len(r) == len(columns[0]) for r in rows)\n"
                       "print(json.dumps({'heading': heading, 'columns': columns[0], 'rows': rows}))\n");
    QString error;
    const QString out = kxRunPython(script, {path}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString() << text.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).toVariant().toMap();
}

QString kxCell(const QVariantMap& ale, int row, const QString& column)
{
    const QStringList columns = ale.value(QStringLiteral("columns")).toStringList();
    const QVariantList rows = ale.value(QStringLiteral("rows")).toList();
    const qsizetype index = columns.indexOf(column);
    if (index < 0 || row >= rows.size())
        return QStringLiteral("<none>");
    return rows[row].toStringList().value(index);
}

// The exporter works on the library's context. The library is declared first and so is destroyed
// last, after the exporter that uses it.
struct KXALEFixture
{
    KXExchangeTestLibrary library;
    KXALEExporter exporter;
    KXALEFixture() { exporter.setManagedObjectContext(library.context); }
    std::optional<QString> write()
    {
        // Versions and resources are passed as two lists of equal length; the exporter refuses
        // lists whose counts differ.
        return exporter.aleForVideoVersionIDs(library.ids(library.versions), library.ids(library.resources), library.binID());
    }
    void allGroups()
    {
        // Switches on all five optional groups. Tests that don't call this see the default
        // columns, or those of the single group they set themselves.
        exporter.includeMasterInfo = exporter.includeExposureInfo = exporter.includeFormatInfo = exporter.includeUserInfo =
            exporter.includeFileInfo = true;
    }
};

} // namespace

TEST(KXALEExporter, DefaultColumnsHeadingAndCellTexts)
{
    KXALEFixture f;
    const std::optional<QString> text = f.write();
    ASSERT_TRUE(text);
    // Checked on the raw text because the reader turns the heading into a dictionary, which would
    // not show the order of its lines.
    EXPECT_TRUE(text->startsWith(QStringLiteral("Heading\nFIELD_DELIM\tTABS\nVIDEO_FORMAT\t1080\n")));
    const QVariantMap ale = kxReadALE(*text);
    EXPECT_EQ(ale.value(QStringLiteral("heading")).toMap().value(QStringLiteral("FPS")).toString(), QStringLiteral("24"));
    EXPECT_EQ(ale.value(QStringLiteral("columns")).toStringList(),
              QStringList({"CamRoll", "Duration", "End", "Mark IN", "Mark OUT", "Name", "Source File", "Start", "UUID"}));
    ASSERT_EQ(ale.value(QStringLiteral("rows")).toList().size(), 3);
    // The clip has 48 frames at 24 per second, so the duration is 00:00:02:00. The end names the
    // last frame and not the one after it: 47 frames past 01:00:00:00 is 01:00:01:23.
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Start")), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("End")), QStringLiteral("01:00:01:23"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Duration")), QStringLiteral("00:00:02:00"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("CamRoll")), QStringLiteral("A001"));
    // The ampersand and the space stay as they are; nothing is escaped for this format.
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Source File")), QStringLiteral("A001C001_R&D take.mov"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Mark IN")), QString()); // no in point
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("UUID")), f.library.versions[0]->uid());
    EXPECT_EQ(kxCell(ale, 2, QStringLiteral("Name")), QStringLiteral("DSLR_0001"));
}

TEST(KXALEExporter, EveryGroupGivesTheThirtyEightColumnsInCharacterOrder)
{
    KXALEFixture f;
    f.allGroups();
    const std::optional<QString> text = f.write();
    ASSERT_TRUE(text);
    const QVariantMap ale = kxReadALE(*text);
    // The order goes by character code, not by the alphabet: "ASA" precedes "CamRoll", "F-Stop"
    // precedes "FPS" because the hyphen comes before letters, and "File Size" precedes "File path"
    // because capitals come before small letters.
    EXPECT_EQ(ale.value(QStringLiteral("columns")).toStringList(),
              QStringList({"ASA",           "CamRoll",    "Camera",      "Caption",        "Circled Take",    "Codec",
                           "Color Label",   "Colorspace", "Description", "Drive",          "Duration",        "End",
                           "F-Stop",        "FPS",        "File Size",   "File path",      "Filetype",        "Frame count",
                           "Import Plugin", "Lens",       "Look Name",   "Mark IN",        "Mark OUT",        "Name",
                           "Rating",        "Reel name",  "Resolution",  "Resource count", "Resource sumary", "Scene",
                           "Sensor Fps",    "Shoot Date", "Shutter",     "Source File",    "Start",           "Take",
                           "UUID",          "Whitepoint"}));
    // The markup characters come out literally, and the text stays within one cell, since a tab or
    // newline would have broken the row for the reader.
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Description")), QStringLiteral("Focus   soft R&D <check>"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Circled Take")), QStringLiteral("circled"));
    EXPECT_EQ(kxCell(ale, 1, QStringLiteral("Circled Take")), QStringLiteral("-"));
    // By default scene and shot share the "Scene" column. A part the clip doesn't have is shown as
    // "?", so the second clip, with neither, reads "? - ?".
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Scene")), QStringLiteral("12 - A"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Take")), QStringLiteral("3"));
    EXPECT_EQ(kxCell(ale, 1, QStringLiteral("Scene")), QStringLiteral("? - ?"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Frame count")), QStringLiteral("48"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Resource count")), QStringLiteral("1"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("File path")), f.library.paths[0]);
    // The expected size is taken from the file on disk, so the test doesn't depend on how large
    // the library makes its media.
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("File Size")), QString::number(QFileInfo(f.library.paths[0]).size()));
    EXPECT_EQ(kxCell(ale, 1, QStringLiteral("Colorspace")), QStringLiteral("LogC"));
}

TEST(KXALEExporter, TheFourChoicesShapeTheColumns)
{
    KXALEFixture f;
    // The second clip gets a scene and a take but no shot, so the texts below show how a single
    // missing part is filled in.
    f.library.clips[1]->setScene(QStringLiteral("12"));
    f.library.clips[1]->setTake(QStringLiteral("4"));
    f.exporter.includeMasterInfo = true;
    // With the scene in a column of its own the shot moves over to the take: "12 - A" and "3"
    // become "12" and "A - 3".
    f.exporter.sceneShotTakeFormat()->setSelectedElement(KXALESceneShotTakeFormatEnum::sceneSeparately());
    f.exporter.matchingMode()->setSelectedElement(KXALEMatchingModeEnum::reelNameAsTape());
    f.exporter.clipNameFormat()->setSelectedElement(KXALEClipNameFormatEnum::sceneShotTake());
    // This choice is set by identifier rather than by element. It has to change two heading lines
    // together, VIDEO_FORMAT to PAL and FPS to 25.
    f.exporter.videoFormat()->setSelectedIdentifier(QStringLiteral("com.korvane.aleExport.videoFormat.PAL.25i"));
    const std::optional<QString> text = f.write();
    ASSERT_TRUE(text);
    const QVariantMap ale = kxReadALE(*text);
    const QVariantMap heading = ale.value(QStringLiteral("heading")).toMap();
    EXPECT_EQ(heading.value(QStringLiteral("VIDEO_FORMAT")).toString(), QStringLiteral("PAL"));
    EXPECT_EQ(heading.value(QStringLiteral("FPS")).toString(), QStringLiteral("25"));
    const QStringList columns = ale.value(QStringLiteral("columns")).toStringList();
    // The matching mode replaces "Source File" with a "Tape" column instead of adding one, and
    // here fills it with the reel name.
    EXPECT_FALSE(columns.contains(QStringLiteral("Source File")));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Tape")), QStringLiteral("A001"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Scene")), QStringLiteral("12"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Take")), QStringLiteral("A - 3"));
    EXPECT_EQ(kxCell(ale, 1, QStringLiteral("Take")), QStringLiteral("? - 4"));
    EXPECT_EQ(kxCell(ale, 0, QStringLiteral("Name")), QStringLiteral("12 - A - 3"));
    // The third clip has none of the three parts, yet its name keeps the full pattern with three
    // question marks.
    EXPECT_EQ(kxCell(ale, 2, QStringLiteral("Name")), QStringLiteral("? - ? - ?"));
    // The exporter is used again with just the matching mode changed, so a second write must
    // follow the new choice: "Tape" now holds the file name.
    f.exporter.matchingMode()->setSelectedElement(KXALEMatchingModeEnum::sourceFileAsTape());
    EXPECT_EQ(kxCell(kxReadALE(*f.write()), 1, QStringLiteral("Tape")), QStringLiteral("A001C002.mov"));
    // The keys are the model's: the same texts through the key lookup.
    EXPECT_EQ(kpValueForKeyPath(kpObjectValue(f.library.clips[0]), QStringLiteral("aleExportSceneShotTakeString")).toString(),
              QStringLiteral("12 - A - 3"));
    EXPECT_EQ(kpValueForKeyPath(kpObjectValue(f.library.resources[0]), QStringLiteral("aleExportFilename")).toString(),
              QStringLiteral("A001C001_R&D take.mov"));
}

TEST(KXALEExporter, EmptyListsGiveTheColumnLineAndFailuresGiveNothing)
{
    KXALEFixture f;
    // Two empty lists have equal counts, so this is a valid export with no rows and not a failure.
    const std::optional<QString> empty =
        f.exporter.aleForVideoVersionIDs(QList<KPManagedObjectID>(), QList<KPManagedObjectID>(), f.library.binID());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->endsWith(
        QStringLiteral("Column\nCamRoll\tDuration\tEnd\tMark IN\tMark OUT\tName\tSource File\tStart\tUUID\n\nData\n\n")));
    EXPECT_EQ(kxReadALE(*empty).value(QStringLiteral("rows")).toList().size(), 0);

    // No list at all is treated differently from an empty one: it fails, and the reason is kept in
    // lastErrorMessage().
    EXPECT_FALSE(f.exporter.aleForVideoVersionIDs(std::nullopt, QList<KPManagedObjectID>(), f.library.binID()));
    EXPECT_EQ(f.exporter.lastErrorMessage(), QStringLiteral("can't create ale from nothing"));
    // Three versions against no resources: the counts are compared and the export is refused as a
    // whole, not cut to the shorter list.
    EXPECT_FALSE(
        f.exporter.aleForVideoVersionIDs(f.library.ids(f.library.versions), QList<KPManagedObjectID>(), f.library.binID()));
    EXPECT_EQ(f.exporter.lastErrorMessage(),
              QStringLiteral("can't create ale with [videoResourceIDs count] != [videoVersionIDs count]"));

    // A version that vanished from the library is a failure, not a file without its line.
    const QList<KPManagedObjectID> versions = f.library.ids(f.library.versions);
    // Both lists are taken before the delete, so they still hold three ids each. The count check
    // passes, and the failure has to come from looking up the deleted version.
    const QList<KPManagedObjectID> resources = f.library.ids(f.library.resources);
    f.library.context->deleteObject(f.library.versions[2]);
    f.library.context->save();
    // The appender is started before the export and stopped after the checks, so it sees the
    // message. The failure must reach both the log and lastErrorMessage().
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    EXPECT_FALSE(f.exporter.aleForVideoVersionIDs(versions, resources, f.library.binID()));
    // Just the beginning is compared, because the rest of the message depends on the id.
    EXPECT_TRUE(f.exporter.lastErrorMessage().startsWith(QStringLiteral("Could not find object with id")));
    EXPECT_TRUE(log->containsMessage(f.exporter.lastErrorMessage()));
    log->stop();
}
