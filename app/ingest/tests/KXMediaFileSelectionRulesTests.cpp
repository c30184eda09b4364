// The file selection steps' rules without a view: scan-time buckets, paths against the scan
// folder, the output of placeholder lists, the status column and the offload summary.
#include "app/ingest/KXImportStatusValueTransformers.h"
#include "app/ingest/KXMediaFileSelectionRules.h"
#include "app/ingest/KXOffloadMediaFileSelectionAccessory.h"
#include "app/ingest/KXOffloadMediaFileSelectionSummary.h"
#include "app/ingest/XBFilePlaceholderQuickLook.h"
#include "app/ingest/tests/KXInputDeviceTestSupport.h"
#include "inputdevice/KIDImportItems.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"

#include <QCheckBox>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace KXMediaFileSelectionRules;

// Builds a checked clip row in one of two states. With media the row wraps an XBClip, so clip()
// has something to return; without it the row knows just a path, which is how the tests below
// model a clip that is implied by its sidecar but was not found.
std::shared_ptr<XBClipPlaceholder> kxRulesClipRow(const QString& path, bool withMedia)
{
    auto row = std::make_shared<XBClipPlaceholder>();
    if (withMedia)
        row->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBClip>(path)));
    else
        row->setPath(path);
    // Both states start checked, so a test that needs an unchecked row must clear the box itself,
    // as the output test does with A001C002.
    row->setEnabled(1);
    return row;
}

// Builds a checked row that wraps a file in either state. The flag picks XBSidecarFile over
// XBFile; the tests pass true for a row they nest under a clip and leave it false for residual
// files and their children.
std::shared_ptr<XBFilePlaceholder> kxRulesFileRow(const QString& path, bool sidecar = false)
{
    auto row = std::make_shared<XBFilePlaceholder>();
    if (sidecar)
        row->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBSidecarFile>(path)));
    else
        row->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBFile>(path)));
    row->setEnabled(1);
    return row;
}

// Flattens the residual items to paths in output order, so one comparison checks both content and
// sequence. An item without a file gives an empty string instead of being skipped, which keeps the
// list as long as the items and makes such an item show up as a mismatch.
QStringList kxRulesResidualPaths(const Output& output)
{
    QStringList paths;
    for (const auto& item : output.residualImportItems)
        paths.append(item->file() ? item->file()->path() : QString());
    return paths;
}

} // namespace

// The upper bound belongs to its bucket, and a fraction between two labels goes to the higher one.
// So 5.0 counts as 0-5, while 5.01 counts as 6-10 although it is less than 6, and 30.1 already
// counts as 31+.
TEST(KXMediaFileSelectionRules, ScanTimesFallIntoInclusiveBuckets)
{
    const struct
    {
        double seconds;
        const char* key;
    } cases[] = {{0.0, "offload.scanTime.0-5"},   {5.0, "offload.scanTime.0-5"},    {5.01, "offload.scanTime.6-10"},
                 {10.0, "offload.scanTime.6-10"}, {20.0, "offload.scanTime.16-20"}, {30.0, "offload.scanTime.26-30"},
                 {30.1, "offload.scanTime.31+"}};
    for (const auto& test : cases)
        EXPECT_EQ(scanTimeUsageKey(test.seconds), QString::fromLatin1(test.key)) << test.seconds;
}

// A path is inside when it is the folder itself or continues it after a slash. /cards/A001R1b/x
// shares all the characters of /cards/A001R1 but goes on with "b", so it is outside. An outside
// path comes back unchanged from relativePathFromFolder, and the folder itself gives an empty
// string.
TEST(KXMediaFileSelectionRules, PathsAreInsideByWholeComponents)
{
    const QString card = QStringLiteral("/cards/A001R1");
    const struct
    {
        const char* path;
        bool inside;
        const char* relative;
    } cases[] = {{"/cards/A001R1/CLIPS/a.mxf", true, "CLIPS/a.mxf"},
                 {"/cards/A001R1", true, ""},
                 {"/cards/A001R1b/x", false, "/cards/A001R1b/x"},
                 {"/elsewhere/b.xml", false, "/elsewhere/b.xml"}};
    for (const auto& test : cases) {
        const QString path = QString::fromLatin1(test.path);
        EXPECT_EQ(isPathInsideFolder(path, card), test.inside) << test.path;
        EXPECT_EQ(relativePathFromFolder(path, card), QString::fromLatin1(test.relative)) << test.path;
    }
    // A folder written with a trailing slash must give the same result as one without: "x",
    // neither "/x" nor the full path.
    EXPECT_EQ(relativePathFromFolder(QStringLiteral("/cards/A001R1/x"), QStringLiteral("/cards/A001R1/")),
              QStringLiteral("x"));
    // Every string begins with the empty string, so a plain prefix test would place all paths
    // inside an unset folder. An empty folder has to contain nothing.
    EXPECT_FALSE(isPathInsideFolder(QStringLiteral("/cards/x"), QString()));
}

// Runs one set of rows through outputForPlaceholders twice, changing just the last argument: false
// takes the list regardless of the check boxes, true leaves out unchecked rows. A last call passes
// the implied clip alone.
TEST(KXMediaFileSelectionRules, OutputTakesClipsWithMediaAndResidualsWithTheirChildren)
{
    const QString card = QStringLiteral("/cards/A001R1");
    KXTestInputDevice device(QStringLiteral("a"), QStringLiteral("A"));

    auto clip = kxRulesClipRow(card + QStringLiteral("/A001C001.mxf"), true);
    clip->addObjectToChildren(kxRulesFileRow(card + QStringLiteral("/A001C001.xml"), true));
    // This row differs from the first clip in its name, its check and having no sidecar. It
    // appears in the first output and not in the second, which pins the effect of the last
    // argument.
    auto unchecked = kxRulesClipRow(card + QStringLiteral("/A001C002.mxf"), true);
    unchecked->setEnabled(0);
    // There is no media to copy here, so the row gives no clip item. Its sidecar must not turn up
    // among the residuals either.
    auto implied = kxRulesClipRow(card + QStringLiteral("/A001C003.mxf"), false);
    implied->addObjectToChildren(kxRulesFileRow(card + QStringLiteral("/A001C003.xml"), true));

    // A folder row inside the card gives three residual items: 1.txt, 2.txt and then DOCS itself.
    auto inside = kxRulesFileRow(card + QStringLiteral("/DOCS"));
    inside->addObjectToChildren(kxRulesFileRow(card + QStringLiteral("/DOCS/1.txt")));
    inside->addObjectToChildren(kxRulesFileRow(card + QStringLiteral("/DOCS/2.txt")));
    // The parent lies in a folder whose name merely begins with the card's, so it is left out as
    // outside. Its child is still output, because the inside test applies to the top-level
    // residual and not to its children.
    auto sibling = kxRulesFileRow(QStringLiteral("/cards/A001R1b/extra.txt"));
    sibling->addObjectToChildren(kxRulesFileRow(QStringLiteral("/cards/A001R1b/extra.md5")));

    const QList<XBPlaceholderRef> rows{clip, unchecked, implied, inside, sibling};

    // With false the cleared box on A001C002 is ignored, so two of the three clip rows give items;
    // the one left out is the implied clip.
    const Output all = outputForPlaceholders(rows, &device, card, false);
    // The size is asserted and not just expected, because the lines below index into the list and
    // would read past its end if it were shorter.
    ASSERT_EQ(all.clipImportItems.size(), 2);
    EXPECT_EQ(all.clipImportItems[0]->clip(), clip->clip());
    ASSERT_EQ(all.clipImportItems[0]->sidecarFiles().size(), 1);
    EXPECT_EQ(all.clipImportItems[0]->sidecarFiles()[0]->path(), card + QStringLiteral("/A001C001.xml"));
    EXPECT_EQ(all.clipImportItems[1]->clip(), unchecked->clip());
    // Children first, the residual itself only inside the card; the sibling folder is outside.
    EXPECT_EQ(kxRulesResidualPaths(all),
              (QStringList{card + QStringLiteral("/DOCS/1.txt"), card + QStringLiteral("/DOCS/2.txt"),
                           card + QStringLiteral("/DOCS"), QStringLiteral("/cards/A001R1b/extra.md5")}));

    // With true the unchecked clip drops out and one clip item remains, that of A001C001.
    const Output partial = outputForPlaceholders(rows, &device, card, true);
    ASSERT_EQ(partial.clipImportItems.size(), 1);
    EXPECT_EQ(partial.clipImportItems[0]->clip(), clip->clip());

    // On its own, the implied clip yields two empty lists. This catches a change that would pass
    // its sidecar on as a residual file, which the longer list above could hide less plainly.
    const Output none = outputForPlaceholders({implied}, &device, card, false);
    EXPECT_TRUE(none.clipImportItems.isEmpty());
    EXPECT_TRUE(none.residualImportItems.isEmpty());
}

// Sends the same rows through the three status transformers, each of which decides on its own. The
// table therefore lists one expected image name per transformer, and an empty string means that it
// draws nothing.
TEST(KXImportStatusValueTransformers, StatusImagesPerRow)
{
    // Kept in a variable so that the table can ask about a row that has a parent. The sidecar
    // itself gets no image; the clip that holds it gets file_import_ok.png.
    auto nested = kxRulesFileRow(QStringLiteral("/c/a.xml"), true);
    auto withMedia = kxRulesClipRow(QStringLiteral("/c/a.mxf"), true);
    withMedia->addObjectToChildren(nested);
    auto bareClip = kxRulesClipRow(QStringLiteral("/c/b.mxf"), true);
    auto missing = kxRulesClipRow(QStringLiteral("/c/d.mxf"), false);
    missing->addObjectToChildren(kxRulesFileRow(QStringLiteral("/c/d.xml"), true));
    auto residual = kxRulesFileRow(QStringLiteral("/c/notes.txt"));
    auto likely = kxRulesClipRow(QStringLiteral("/c/e.mxf"), true);
    // A probability of 0.5 is enough for the duplicate image. The enablement test below shows that
    // the same 0.5 does not lock the row, so the image and the lock have different thresholds.
    likely->setDuplicateProbability(0.5f);

    // The implied clip is the row with two images at once: its media is missing, yet a sidecar
    // refers to it. Whoever shows a single status has to choose between them; the step's cell test
    // expects the missing image.
    const struct
    {
        const char* row;
        KPObjectRef value;
        const char* duplicate;
        const char* missing;
        const char* referenced;
    } cases[] = {{"nested sidecar", nested, "", "", ""},
                 {"clip with media and sidecar", withMedia, "", "", "file_import_ok.png"},
                 {"clip without sidecar", bareClip, "", "", ""},
                 {"implied clip", missing, "", "file_import_missing.png", "file_import_ok.png"},
                 {"residual", residual, "", "", ""},
                 {"probability 0.5", likely, "file_import_duplicate.png", "", ""}};
    for (const auto& test : cases) {
        const QVariant value = kpObjectValue(test.value);
        EXPECT_EQ(KXImportStatusFileDuplicateImageValueTransformer::imageNameForValue(value), QString::fromLatin1(test.duplicate))
            << test.row;
        EXPECT_EQ(KXImportStatusFileMissingImageValueTransformer::imageNameForValue(value), QString::fromLatin1(test.missing))
            << test.row;
        EXPECT_EQ(KXImportStatusReferencedBySidecarImageValueTransformer::imageNameForValue(value),
                  QString::fromLatin1(test.referenced))
            << test.row;
    }
    // Registered by class name, drawing the program's artwork.
    const KPValueTransformerRef transformer = KPValueTransformer::valueTransformerForName(
        QStringLiteral("KXImportStatusReferencedBySidecarImageValueTransformer"));
    ASSERT_TRUE(transformer);
    // The transformer turns a row into a picture for display, and a picture cannot be turned back
    // into a row.
    EXPECT_FALSE(transformer->allowsReverseTransformation());
    EXPECT_FALSE(transformer->transformedValue(kpObjectValue(withMedia)).value<QImage>().isNull());
    // A row without an image gives an invalid variant and not a variant holding a null QImage, so
    // callers can test isValid() to learn whether there is anything to draw.
    EXPECT_FALSE(transformer->transformedValue(kpObjectValue(bareClip)).isValid());
    for (const char* name :
         {"KXImportStatusFileDuplicateImageValueTransformer", "KXImportStatusFileMissingImageValueTransformer"})
        EXPECT_TRUE(KPValueTransformer::valueTransformerForName(QString::fromLatin1(name))) << name;
    // Artwork is found by name at run time, so a renamed or absent resource would otherwise show
    // up as nothing more than an empty cell. The references icon is included here because none of
    // the transformer cases above names it.
    for (const char* name : {"file_import_duplicate.png", "file_import_missing.png", "outline_icon_references.png"})
        EXPECT_FALSE(kxFileSelectionImageNamed(QString::fromLatin1(name)).isNull()) << name;

    EXPECT_EQ(previewItemURL(*residual), QUrl::fromLocalFile(QStringLiteral("/c/notes.txt")));
    // The preview title is the whole path and not just the file name, so files of the same name in
    // different folders can be told apart.
    EXPECT_EQ(previewItemTitle(*residual), QStringLiteral("/c/notes.txt"));
}

// Checks the text, state and log button that summaryForCounts derives from five counts. Parts are
// joined with " / ", a part whose count is zero is dropped, and the nouns follow the number: "1
// duplicate file" but "4 duplicate files".
TEST(KXOffloadMediaFileSelectionSummary, TextsAndColoursOfTheBox)
{
    using namespace KXOffloadMediaFileSelectionSummary;
    const struct
    {
        // The braces fill clips, missing, duplicates, ignored folders and ignored files in that
        // order. So {3, 2, 0, 1, 3} reads as three clips, two missing, no duplicate, one skipped
        // folder and three skipped files.
        Counts counts;
        // This changes both text and state. For {3, 2, 1, 0, 0}, refusing duplicates leaves out
        // the missing files and names just the duplicate; allowing them shows both parts as a
        // warning. Skipped files are still named when duplicates are refused.
        bool allowDuplicates;
        const char* text;
        BoxState state;
        // The button appears in the cases with an ignored folder or file, since the log lists
        // exactly those. Missing and duplicate files alone do not bring it up.
        bool log;
    } cases[] = {
        {{3, 2, 0, 1, 3},
         false,
         "Missing 2 implied files / Skipped 1 ignored folder / Skipped 3 ignored files.",
         BoxState::Warning,
         true},
        {{3, 1, 0, 0, 0}, false, "Missing 1 implied file.", BoxState::Warning, false},
        {{0, 0, 0, 0, 0}, false, "Ingesting NO clips.", BoxState::Warning, false},
        {{3, 2, 1, 0, 0}, false, "Found 1 duplicate file.", BoxState::DuplicatesNotAllowed, false},
        {{3, 2, 1, 0, 0}, true, "Missing 2 implied files / Found 1 duplicate file.", BoxState::Warning, false},
        {{3, 0, 4, 0, 2}, false, "Found 4 duplicate files / Skipped 2 ignored files.", BoxState::DuplicatesNotAllowed, true},
        {{3, 0, 0, 0, 0}, false, "", BoxState::Normal, false},
    };
    for (const auto& test : cases) {
        const Summary summary = summaryForCounts(test.counts, test.allowDuplicates);
        EXPECT_EQ(summary.text, QString::fromLatin1(test.text));
        EXPECT_EQ(summary.state, test.state) << test.text;
        EXPECT_EQ(summary.showsLogButton, test.log) << test.text;
    }
    // The step tests compare the box colour with these same values, so a changed colour has to be
    // changed there too.
    EXPECT_EQ(colorForState(BoxState::Warning), QColor::fromHsvF(0.12f, 0.9f, 1.0f));
    EXPECT_EQ(colorForState(BoxState::Normal), QColor::fromRgbF(0.92f, 0.953f, 0.952f));
    EXPECT_EQ(colorForState(BoxState::DuplicatesNotAllowed), QColor::fromRgbF(0.947f, 0.701f, 0.707f));
}

// The folder x.kvncopy lies in the card and is printed relative to it. The ignored file lies in
// the sibling A001R1b, so its full path is printed. The whole text is compared, so spacing and
// line breaks count as well.
TEST(KXOffloadMediaFileSelectionSummary, LogTextListsIgnoredPathsRelativeToTheCard)
{
    const QString text = KXOffloadMediaFileSelectionSummary::detailedLogText(QStringLiteral("/cards/A001R1"),
                                                                             {QStringLiteral("/cards/A001R1/x.kvncopy")},
                                                                             {QStringLiteral("/cards/A001R1b/.DS_Store")});
    EXPECT_EQ(text, QStringLiteral("Scanned path: /cards/A001R1\n"
                                   "\n** Folders ignored:\n    x.kvncopy\n"
                                   "\n** Files ignored:\n    /cards/A001R1b/.DS_Store\n"
                                   "\n\n** Note:\nYou can adjust which files and folders are ignored in the "
                                   "\"Ingest\" preferences.\nIn addition to the preferences the following files "
                                   "are always ignored:\n  - Mac OS X resource fork files (starting with ._)\n"
                                   "  - md5 and sha1 files created by Xandorack\n"));
}

TEST(KXMediaFileSelectionRules, EnablementLocksImpliedClipsUnknownDevicesAndLikelyDuplicates)
{
    // Probability x duplicates allowed x partial ingest: the row's check and lock, and Continue.
    const struct
    {
        float probability;
        bool allowDuplicates;
        bool allowPartial;
        qint32 enabled;
        bool selectable;
        bool refusesContinue;
    } cases[] = {{0.5f, false, false, 1, true, true},   {0.5f, true, false, 1, true, false},
                 {0.5f, false, true, 1, true, false},   {0.95f, false, false, 0, false, true},
                 {0.95f, false, true, 0, false, false}, {0.95f, true, false, 1, true, false},
                 {0.0f, false, false, 1, true, false}};
    for (const auto& test : cases) {
        // The rows are built anew for each case because updateEnablability writes to their check
        // and lock; a shared row would carry one case's result into the next.
        auto clip = kxRulesClipRow(QStringLiteral("/c/a.mxf"), true);
        clip->setDuplicateProbability(test.probability);
        auto sidecar = kxRulesFileRow(QStringLiteral("/c/a.xml"), true);
        clip->addObjectToChildren(sidecar);
        QList<XBPlaceholder*> visited;
        // The first two settings stay fixed at values that do not lock this clip, so the outcome
        // depends on the probability and on allowDuplicates. The callback records the rows in the
        // order they are visited.
        updateEnablability(*clip, {false, true, test.allowDuplicates},
                           [&visited](XBPlaceholder& row) { visited.append(&row); });
        EXPECT_EQ(clip->enabled(), test.enabled) << test.probability << test.allowDuplicates;
        EXPECT_EQ(clip->isSelectable(), test.selectable) << test.probability << test.allowDuplicates;
        // Asked after the update, so it sees the row as the locks left it. The 0.95 row, by then
        // unchecked, still refuses Continue unless duplicates or partial ingest are allowed.
        EXPECT_EQ(KXOffloadMediaFileSelectionSummary::duplicatesRefuseContinue({clip}, test.allowDuplicates, test.allowPartial),
                  test.refusesContinue)
            << test.probability << test.allowDuplicates << test.allowPartial;
        // Nested rows keep their check but are never selectable; children are visited first.
        EXPECT_EQ(sidecar->enabled(), 1);
        EXPECT_FALSE(sidecar->isSelectable());
        EXPECT_EQ(visited, (QList<XBPlaceholder*>{sidecar.get(), clip.get()}));
    }

    // These two rows have no duplicate probability set, so their locks come from the other rules:
    // the clip has no media, and the file row is locked by the settings passed with it.
    auto implied = kxRulesClipRow(QStringLiteral("/c/b.mxf"), false);
    auto residual = kxRulesFileRow(QStringLiteral("/c/notes.txt"));
    updateEnablability(*implied, {});
    updateEnablability(*residual, {true, false, false});
    for (const XBPlaceholderRef& row : {XBPlaceholderRef(implied), XBPlaceholderRef(residual)}) {
        EXPECT_EQ(row->enabled(), 0);
        EXPECT_FALSE(row->isSelectable());
    }
    // Allowing duplicates again unlocks a row locked only as a duplicate.
    auto duplicate = kxRulesClipRow(QStringLiteral("/c/d.mxf"), true);
    duplicate->setDuplicateProbability(1.0f);
    updateEnablability(*duplicate, {false, true, false});
    // The lock has to be proven before it is lifted; otherwise the checks below would also pass
    // for a row that had never been locked.
    ASSERT_EQ(duplicate->enabled(), 0);
    updateEnablability(*duplicate, {false, true, true});
    EXPECT_EQ(duplicate->enabled(), 1);
    EXPECT_TRUE(duplicate->isSelectable());
}

// The clip and the implied clip make two clips, and the implied one also counts as missing. The
// duplicates are the clip at 1.0 and the notes at 0.5; the nested sidecar at 1.0 is left out
// because it is not a top-level row. The ignored counts are the lengths of the two lists.
TEST(KXOffloadMediaFileSelectionSummary, CountsComeFromTheTopLevelRowsAndTheScanner)
{
    auto clip = kxRulesClipRow(QStringLiteral("/c/a.mxf"), true);
    clip->setDuplicateProbability(1.0f);
    auto nested = kxRulesFileRow(QStringLiteral("/c/a.xml"), true);
    nested->setDuplicateProbability(1.0f);
    clip->addObjectToChildren(nested);
    auto implied = kxRulesClipRow(QStringLiteral("/c/b.mxf"), false);
    auto notes = kxRulesFileRow(QStringLiteral("/c/notes.txt"));
    notes->setDuplicateProbability(0.5f);
    const auto counts = KXOffloadMediaFileSelectionSummary::countsForPlaceholders(
        {clip, implied, notes}, {QStringLiteral("/c/x.kvncopy")}, {QStringLiteral("/c/.DS_Store"), QStringLiteral("/c/y")});
    EXPECT_EQ(counts.clips, 2u);
    EXPECT_EQ(counts.missing, 1u);
    EXPECT_EQ(counts.duplicates, 2u);
    EXPECT_EQ(counts.ignoredFolders, 1u);
    EXPECT_EQ(counts.ignoredFiles, 2u);
}

TEST(KXOffloadMediaFileSelectionAccessory, SwitchesRegisterTheFiltersOnAndEditTheDefaults)
{
    const auto accessory = KXOffloadMediaFileSelectionAccessory::create();
    ASSERT_TRUE(accessory);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The registered defaults are under test: a switch another test of the program set is not.
    for (const QString& key : KXOffloadMediaFileSelectionAccessory::displayFilterKeys())
        defaults.removeObjectForKey(key);
    QWidget* view = accessory->view();
    for (const QString& key : KXOffloadMediaFileSelectionAccessory::displayFilterKeys()) {
        EXPECT_TRUE(defaults.boolForKey(key)) << qPrintable(key);
        // Each check box carries its defaults key as object name, so the key alone finds the
        // switch. Renaming a key on one side makes this lookup return null.
        auto* box = view->findChild<QCheckBox*>(key);
        ASSERT_TRUE(box) << qPrintable(key);
        EXPECT_TRUE(box->isChecked()) << qPrintable(key);
    }
    EXPECT_EQ(view->findChild<QCheckBox*>(QStringLiteral("offloadClipsOnly"))->text(), QStringLiteral("Show clips only"));
    // The two rules have no registered default; their switches write them.
    auto* partial = view->findChild<QCheckBox*>(QStringLiteral("allowPartialIngest"));
    ASSERT_TRUE(partial);
    ASSERT_TRUE(view->findChild<QCheckBox*>(QStringLiteral("allowDuplicatesIngest")));
    // The value is read first and not assumed, because the defaults are shared by the tests of the
    // program and another may have set this one.
    const bool before = defaults.boolForKey(QStringLiteral("allowPartialIngest"));
    EXPECT_EQ(partial->isChecked(), before);
    partial->click();
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("allowPartialIngest")), !before);
    // The second click checks the way back and also returns the shared default to the value it had
    // before the test.
    partial->click();
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("allowPartialIngest")), before);
}

// The first row warns because the C300 device is selected, the second because the automatic entry
// stands for the most common device, here the C300. Either codec alone is enough to stop the
// warning, and so is the suppression flag.
TEST(KXMediaFileSelectionRules, C300WarningNeedsTheDeviceNoCodecAndNoSuppression)
{
    const QString c300 = QStringLiteral("com.korvane.importPlugin.canon.c300");
    const QString other = QStringLiteral("com.korvane.importPlugin.r3d");
    const QString automatic = QStringLiteral("com.korvane.importPlugin.automatic");
    const struct
    {
        QString selected;
        QString mostCommon;
        bool apple;
        bool canon;
        bool dontWarn;
        bool applies;
    } cases[] = {{c300, QString(), false, false, false, true},   {automatic, c300, false, false, false, true},
                 {automatic, other, false, false, false, false}, {c300, QString(), true, false, false, false},
                 {c300, QString(), false, true, false, false},   {c300, QString(), false, false, true, false}};
    for (const auto& test : cases)
        EXPECT_EQ(c300WarningApplies(test.selected, test.mostCommon, test.apple, test.canon, test.dontWarn), test.applies)
            << qPrintable(test.selected) << qPrintable(test.mostCommon) << test.apple << test.canon << test.dontWarn;
    // This machine's FFmpeg decodes and encodes the XDCAM formats: the real checks never warn.
    EXPECT_FALSE(c300WarningApplies(c300, QString()));
}
