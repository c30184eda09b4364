/*
 * Tests the general information pane: an outline of sections whose rows show values of the current
 * version and its clip and open an edit panel for the selection. The fixture fills a library,
 * selects one version and builds a pane over the selection controller; tests then change the
 * selection, the model or a row, and read the outline, the panels and the reload count. Reloads
 * after model changes wait for the next turn of the event loop, so a test must run the posted
 * events before it looks at the result. The last test needs no pane and checks the defaults that
 * are registered from a resource. User defaults are shared by the process, so tests remove what
 * they store there.
 */
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXClipInformationViewController.h"
#include "app/info/KXEditPanelKinds.h"
#include "app/info/KXGeneralInformationViewController.h"
#include "app/info/KXInfoExtensions.h"
#include "app/info/KXTimecodeEditPanelController.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCameraInfo.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProductionInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFormatter.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXXandorackColorProvider.h"
#include "ui/kit/KIColorizer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The user defaults that hold the open or closed state, one for each of the seven sections.
const QStringList kxExpansionKeys{
    QStringLiteral("infoOutlineViewVideoVersionInfosExpanded"), QStringLiteral("infoOutlineViewClipInfosExpanded"),
    QStringLiteral("infoOutlineViewTimecodeInfosExpanded"),     QStringLiteral("infoOutlineViewExposureInfosExpanded"),
    QStringLiteral("infoOutlineViewProductionInfosExpanded"),   QStringLiteral("infoOutlineViewCameraInfosExpanded"),
    QStringLiteral("infoOutlineViewFileInfosExpanded")};

// Gives the bare pointer for comparing identity; it does not keep the object alive. A variant that
// holds no object reference gives nullptr.
const KPObject* kxObjectOf(const QVariant& value)
{
    return value.value<KPObjectRef>().get();
}

// Keeps order and duplicates, so that comparing two lists also checks in which order a panel got
// its objects.
QList<const KPObject*> kxObjectsOf(const QVariantList& values)
{
    QList<const KPObject*> objects;
    for (const QVariant& value : values)
        objects.append(kxObjectOf(value));
    return objects;
}

// Runs the event loop several times because a handler may post further events, and those may have
// to wait for the next pass.
void kxRunPostedEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Two clips of two versions each in one bin, every section of the first clip filled, and a pane
// over the library's selection controller, on a fresh user's expansion defaults.
struct KXGeneralInformationTest : public ::testing::Test
{
    // Builds the library first, then the selection, and the pane last, so that the pane finds a
    // current version when it is created.
    KXGeneralInformationTest()
    {
        KXVideoClipExtension::install();
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // Must happen before the pane exists, because a new pane opens its sections by these
        // values. With the user's values gone, the registered defaults count.
        for (const QString& key : kxExpansionKeys)
            defaults.removeObjectForKey(key);
        KDManagedObjectContext* c = library.library.context.get();
        KXFolderRef project = library.insertProject(QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        for (int i = 0; i < 2; ++i) {
            auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QStringLiteral("A001C00%1").arg(i + 1));
            clip->setScene(QStringLiteral("12"));
            auto range = library.library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
            // At 25 fps frame 90000 is 3600 seconds, so the clip starts at 01:00:00.00. The end,
            // 100 frames later, reads 01:00:04.00.
            range->setStartFrame(90000);
            range->setEndFrameInclusive(90100);
            range->setFps(25);
            range->setReelName(QStringLiteral("A001"));
            clip->setTimecodeRange(range);
            auto production = library.library.insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
            production->setDirector(QStringLiteral("M. Halvorsen"));
            clip->setProductionInfo(production);
            auto camera = library.library.insert<KXCameraInfo>(QStringLiteral("CameraInfo"));
            camera->setManufacturer(QStringLiteral("Arri"));
            clip->setCameraInfo(camera);
            clips.append(clip);
            // The versions are appended clip by clip: entries 0 and 1 belong to the first clip, 2
            // and 3 to the second. Tests rely on these positions, and the captions follow them,
            // from "take 1.1" to "take 2.2".
            for (int v = 0; v < 2; ++v) {
                auto version = std::dynamic_pointer_cast<KXVideoVersion>(
                    XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
                version->setCaption(QStringLiteral("take %1.%2").arg(i + 1).arg(v + 1));
                versions.append(version);
            }
        }
        library.select(bin);
        select({versions[0]});
        pane = std::make_unique<KXGeneralInformationViewController>(library.selection);
    }

    // Sets the selection and then the current version, which is the first selected one unless
    // another is given. An empty selection gives a null current version. Posted events are run at
    // the end, so a reload that was put off has happened when this returns.
    void select(const QList<KXVersionRef>& selected, const KXVersionRef& current = nullptr)
    {
        library.selection->setSelectedVersions(selected);
        library.selection->setCurrentVersion(current ? current : selected.value(0));
        kxRunPostedEvents();
    }
    KXInfoPanelOutlineView& outline() const { return *pane->outlineView(); }
    QAbstractItemModel& model() const { return *pane->outlineModel(); }
    // Takes the row at the top level, where separators and sections are counted together: Clip is
    // row 3 and Camera row 7.
    bool isExpanded(int rootRow) const { return outline().isExpanded(model().index(rootRow, 0)); }
    // Selects the row of the key and runs the edit road on it.
    KXEditPanelController* editRow(const QString& key)
    {
        const QModelIndex index = pane->indexForItem(key);
        // Replaces any earlier selection and takes the whole row, so that edit finds exactly one
        // row to work on.
        outline().selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        pane->edit();
        return pane->lastShownPanel();
    }
    // No panel counts as closed. The cast is needed because window() cannot be called on a const
    // controller.
    static bool isOpen(const KXEditPanelController* panel)
    {
        return panel && const_cast<KXEditPanelController*>(panel)->window()->isVisible();
    }

    KXVolumesTestLibrary library;
    KXFolderRef bin;
    QList<KXVideoClipRef> clips;
    QList<KXVersionRef> versions;
    // Declared last and so destroyed first, while the library and the selection controller it was
    // built on still exist.
    std::unique_ptr<KXGeneralInformationViewController> pane;
};

} // namespace

// Opening or closing a section writes its default at once, and a new pane reads the defaults back.
// Rows 0 and 2 are missing from the table because they are no sections that open.
TEST_F(KXGeneralInformationTest, ExpansionFollowsTheDefaultsAndIsRestoredByExpandingOnly)
{
    // A fresh user: Edit, Clip, Timecode and Format open.
    const std::pair<int, bool> fresh[] = {{1, true}, {3, true}, {4, true}, {5, false}, {6, false}, {7, false}, {8, true}};
    for (const auto& [row, expanded] : fresh)
        EXPECT_EQ(isExpanded(row), expanded) << row;

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString camera = QStringLiteral("infoOutlineViewCameraInfosExpanded");
    outline().expand(model().index(7, 0));
    EXPECT_TRUE(defaults.objectForKey(camera).toBool());
    outline().collapse(model().index(7, 0));
    // Closing stores an explicit false instead of removing the key. A removed key would fall back
    // to the registered default.
    EXPECT_EQ(defaults.objectForKey(camera), QVariant(false));
    // Leaves Camera stored as open and Clip as closed, the reverse of what a fresh user gets, so
    // the new pane cannot pass by using the registered values.
    outline().expand(model().index(7, 0));
    outline().collapse(model().index(3, 0));

    // A restart: Camera restored; Clip collapsed by its default; nothing else collapsed.
    pane = std::make_unique<KXGeneralInformationViewController>(library.selection);
    EXPECT_TRUE(isExpanded(7));
    EXPECT_FALSE(isExpanded(3));
    outline().expand(model().index(5, 0));
    pane->updateInfoSectionExpansion();
    EXPECT_TRUE(isExpanded(5)) << "updating never collapses";
    // The stored states would otherwise remain for later tests in the same process.
    for (const QString& key : kxExpansionKeys)
        defaults.removeObjectForKey(key);
}

// Checks what a row shows in its three columns: the label, the value, and an edit button where the
// value can be changed.
TEST_F(KXGeneralInformationTest, RowsShowLabelsValuesHeightsColoursAndEditButtonsOnlyWhereEditable)
{
    // Two separators and seven sections.
    ASSERT_EQ(model().rowCount({}), 9);
    EXPECT_EQ(outline().separators(), (QVariantList{QStringLiteral("Version Info"), QStringLiteral("Clip Info")}));
    EXPECT_EQ(model().index(3, 0).data().toString(), QStringLiteral("Clip"));
    EXPECT_EQ(model().rowCount(model().index(3, 0)), 6);
    // A separator has no children, unlike the section rows.
    EXPECT_EQ(model().rowCount(model().index(0, 0)), 0);
    // Separators are 24 high, sections and value rows 16. The rectangle of a row in a closed
    // section would be empty, so the caption's section has to be open here.
    EXPECT_EQ(outline().visualRect(model().index(0, 0)).height(), 24);
    EXPECT_EQ(outline().visualRect(model().index(1, 0)).height(), 16);
    EXPECT_EQ(outline().visualRect(pane->indexForItem(QStringLiteral("caption"))).height(), 16);

    const QColor bright = KIColorizer::colorForIdentifier(KXColorKeyInfoBackgroundBright).value<QColor>();
    const QColor dark = KIColorizer::colorForIdentifier(KXColorKeyInfoBackgroundDark).value<QColor>();
    const QModelIndex any = model().index(1, 0);
    // The colour follows the row number given, not the item: even rows are bright, odd ones dark.
    // Without a valid item the answer is bright, even for an odd row.
    EXPECT_EQ(pane->outlineViewColorOfRowByItem(&outline(), any, 0), bright);
    EXPECT_EQ(pane->outlineViewColorOfRowByItem(&outline(), any, 1), dark);
    EXPECT_EQ(pane->outlineViewColorOfRowByItem(&outline(), any, 2), bright);
    EXPECT_EQ(pane->outlineViewColorOfRowByItem(&outline(), QModelIndex(), 1), bright);

    // One expected row: its key, the texts of the first two columns, and whether the third one has
    // a button.
    struct Row
    {
        const char* key;
        const char* label;
        const char* value;
        bool button;
    };
    // The timecodes come from the fixture's range: 90000 frames at 25 fps are one hour, and 90100
    // are four seconds more. The end is derived from the clip and has no button, while the start
    // has one. The import plugin row shows the fallback text, as the fixture names no plugin.
    const Row rows[] = {
        {"startTC", "Start TC:", "01:00:00.00", true},
        {"endTCInclusive", "End TC:", "01:00:04.00", false},
        {"importPluginIdentifierHumanReadableString", "Import Plugin:", "Unknown Source Device (fix in KXVideoClip)", false},
        {"director", "Director:", "M. Halvorsen", true},
        {"manufacturer", "Manufacturer:", "Arri", false},
        {"caption", "Caption:", "take 1.1", true},
        {"name", "Name:", "A001C001", true},
    };
    for (const Row& row : rows) {
        const QModelIndex key = pane->indexForItem(QString::fromLatin1(row.key));
        ASSERT_TRUE(key.isValid()) << row.key;
        EXPECT_EQ(key.data().toString(), QString::fromLatin1(row.label)) << row.key;
        EXPECT_EQ(key.siblingAtColumn(1).data().toString(), QString::fromLatin1(row.value)) << row.key;
        // The button is the decoration of the third column; a row that cannot be edited has no
        // valid decoration there.
        EXPECT_EQ(key.siblingAtColumn(2).data(Qt::DecorationRole).isValid(), row.button) << row.key;
    }

    // No current version: the labels stay, the values go.
    library.selection->setAllowNoCurrentVersion(true);
    select({});
    library.selection->setCurrentVersion(nullptr);
    kxRunPostedEvents();
    EXPECT_EQ(pane->indexForItem(QStringLiteral("startTC")).data().toString(), QStringLiteral("Start TC:"));
    // The row itself must survive. If the outline dropped its rows, the index would be invalid and
    // the label check above would fail.
    EXPECT_EQ(pane->indexForItem(QStringLiteral("startTC")).siblingAtColumn(1).data().toString(), QString());
}

// Two ways into a row are tried, the double click and the in-place editor. For rows that cannot be
// edited the first does nothing and the second gives a field that can be read but not changed.
TEST_F(KXGeneralInformationTest, RowsThatAreNotEditableOpenNothingAndTheirEditorIsReadOnly)
{
    outline().resize(320, 600);
    for (const char* key : {"endTCInclusive", "manufacturer"}) {
        const QModelIndex value = pane->indexForItem(QString::fromLatin1(key), 1);
        // The value column is used on purpose, since a double click on the label opens nothing
        // even in an editable row.
        pane->outlineViewDoubleAction(value);
        EXPECT_EQ(pane->lastShownPanel(), nullptr) << key;
        outline().setCurrentIndex(value);
        outline().edit(value);
        // The view creates its in-place editor as a child of the viewport, which is where it is
        // looked up.
        auto* editor = outline().viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << key;
        EXPECT_TRUE(editor->isReadOnly());
        const QString before = value.data().toString();
        EXPECT_EQ(editor->text(), before) << key;
        // Real key events go through the widget's read-only check, which setText would pass by.
        QTest::keyClicks(editor, QStringLiteral("zz"));
        EXPECT_EQ(editor->text(), before) << key;
        // Return ends the editing and hands the text back to the model, so this also covers the
        // way through commit.
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(value.data().toString(), before) << key;
        EXPECT_EQ(pane->lastShownPanel(), nullptr) << key;
        // The view itself would delete a closed editor only later, from the event loop. Without
        // this, the next round could find the old field instead of its own.
        delete editor;
    }
    // A double click in the key column of an editable row opens nothing; on its value it opens
    // the row's panel, and the edit request gives no editor.
    pane->outlineViewDoubleAction(pane->indexForItem(QStringLiteral("scene"), 0));
    EXPECT_EQ(pane->lastShownPanel(), nullptr);
    pane->outlineViewDoubleAction(pane->indexForItem(QStringLiteral("scene"), 1));
    EXPECT_EQ(pane->lastShownPanel(), pane->simpleEditController());
    // An editable row is changed in its panel, so the in-place editor is refused for it.
    EXPECT_FALSE(pane->outlineViewShouldEdit(pane->indexForItem(QStringLiteral("scene"), 1)));
}

// Three sources of a reload are told apart: keys of the version, keys of the clip, and a change of
// the current version. Each part compares with the count taken just before it.
TEST_F(KXGeneralInformationTest, ReloadsOnClipChangesAndPanelChangesOncePerTurn)
{
    int reloads = pane->reloadCount();
    // The caption is a version key: set in the model it does not reload.
    std::dynamic_pointer_cast<KXVideoVersion>(versions[0])->setCaption(QStringLiteral("new"));
    kxRunPostedEvents();
    EXPECT_EQ(pane->reloadCount(), reloads);
    // Through a panel it does.
    KXEditPanelController* panel = editRow(QStringLiteral("caption"));
    ASSERT_NE(panel, nullptr);
    // Writes through the panel, which announces the change, unlike the plain setter used above. No
    // events are run before the check, so this reload has to happen at once.
    panel->setValueForKeyPathOfObject(QStringLiteral("newer"), QStringLiteral("caption"),
                                      QVariant::fromValue(std::static_pointer_cast<KPObject>(versions[0])), false);
    EXPECT_EQ(pane->reloadCount(), reloads + 1);
    EXPECT_EQ(pane->indexForItem(QStringLiteral("caption"), 1).data().toString(), QStringLiteral("newer"));

    // Clip keys changed together reload once, in the next turn.
    reloads = pane->reloadCount();
    clips[0]->setScene(QStringLiteral("13"));
    clips[0]->setShot(QStringLiteral("2"));
    // Nothing may have happened yet. An immediate reload would run once for each key, with the
    // second value still missing the first time.
    EXPECT_EQ(pane->reloadCount(), reloads);
    kxRunPostedEvents();
    EXPECT_EQ(pane->reloadCount(), reloads + 1);

    // Another current version, even of the same clip, closes every panel and reloads once.
    for (const QString& key : {QStringLiteral("director"), QStringLiteral("scene")}) {
        KXEditPanelController* open = editRow(key);
        ASSERT_TRUE(isOpen(open)) << key.toStdString();
        reloads = pane->reloadCount();
        // Takes whichever of the first clip's two versions is not current. The first round moves
        // from version 0 to 1, the second back again, so the clip stays the same in both.
        const KXVersionRef next = library.selection->currentVersion() == versions[0] ? versions[1] : versions[0];
        select({next});
        EXPECT_FALSE(isOpen(open)) << key.toStdString();
        EXPECT_EQ(pane->reloadCount(), reloads + 1) << key.toStdString();
    }
}

// Checks, row by row, which panel opens, on which objects, with which primary object and which key
// path. Rows of the clip edit each selected clip once, rows of the version edit each selected
// version.
TEST_F(KXGeneralInformationTest, TheEditRoadChoosesPanelObjectsAndKeyPathPerRow)
{
    // Three versions of two clips; the selection keeps them in the bin's order.
    select({versions[0], versions[2], versions[1]});
    // The order is read back from the controller instead of assumed, and the expected lists are
    // built from it. The result is optional; an empty list in its place fails the size check.
    const QList<KXVideoVersionRef> selected = library.selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    ASSERT_EQ(selected.size(), 3);
    QList<const KPObject*> versionList;
    QList<const KPObject*> clipList;
    for (const KXVideoVersionRef& version : selected) {
        versionList.append(version.get());
        // Two of the three versions share a clip. It is listed once, at its first appearance, so
        // the three versions give two clips.
        if (!clipList.contains(version->videoClip().get()))
            clipList.append(version->videoClip().get());
    }
    ASSERT_EQ(clipList.size(), 2);
    // What a row must hand to its panel. The objects are bare pointers, so they are compared by
    // identity and not by content.
    struct Case
    {
        const char* key;
        QString panelClass;
        QList<const KPObject*> objects;
        const KPObject* primary;
        const char* keyPath;
    };
    // The key shown is often not the key edited. Rows that show a text form, such as fStopString,
    // edit the value behind it, fStop. Reel name and start timecode both lie in the timecode
    // range, but the first is reached from the clip and the second from the version, so its path
    // starts with videoClip.
    const Case cases[] = {
        {"scene", QStringLiteral("KXSimpleEditPanelController"), clipList, clips[0].get(), "scene"},
        {"caption", QStringLiteral("KXSimpleEditPanelController"), versionList, versions[0].get(), "caption"},
        {"reelName", QStringLiteral("KXSimpleEditPanelController"), clipList, clips[0].get(), "timecodeRange.reelName"},
        {"director", QStringLiteral("KXProductionInfoEditPanelController"), clipList, clips[0].get(),
         "productionInfo.director"},
        {"inPointTC", QStringLiteral("KXTimecodeEditPanelController"), versionList, versions[0].get(), "inPointTC"},
        {"startTC", QStringLiteral("KXTimecodeEditPanelController"), versionList, versions[0].get(),
         "videoClip.timecodeRange.startTC"},
        {"asa", QStringLiteral("KXComboBoxEditPanelController"), clipList, clips[0].get(), "asa"},
        {"fStopString", QStringLiteral("KXComboBoxEditPanelController"), clipList, clips[0].get(), "fStop"},
        {"shootingDate", QStringLiteral("KXDateTimeEditPanelController"), clipList, clips[0].get(), "shootingDate"},
        {"colorSpaceString", QStringLiteral("KXDropDownListEditPanelController"), clipList, clips[0].get(), "colorSpace"},
        {"processingInfo.flipModeString", QStringLiteral("KXDropDownListEditPanelController"), clipList, clips[0].get(),
         "processingInfo.flip"},
    };
    for (const Case& c : cases) {
        KXEditPanelController* panel = editRow(QString::fromLatin1(c.key));
        ASSERT_NE(panel, nullptr) << c.key;
        EXPECT_EQ(panel->className(), c.panelClass) << c.key;
        EXPECT_EQ(kxObjectsOf(panel->editedObjects()), c.objects) << c.key;
        EXPECT_EQ(kxObjectOf(panel->primaryEditedObject()), c.primary) << c.key;
        EXPECT_EQ(panel->editedKeyPath(), QString::fromLatin1(c.keyPath)) << c.key;
        EXPECT_EQ(panel->panelTitle(), QStringLiteral("Edit ") + pane->niceKeyForItem(QString::fromLatin1(c.key)));
        // Panels opened through edit have no delegate, so they apply their value themselves.
        EXPECT_EQ(panel->panelDelegate(), nullptr) << c.key;
        EXPECT_TRUE(isOpen(panel)) << c.key;
    }
    // A panel opens reset from its settings: the primary object's value is its current one.
    KXEditPanelController* scene = editRow(QStringLiteral("scene"));
    // The field may be missing from a panel's window, so it is checked before its text is read.
    ASSERT_NE(scene->originalValueTextField(), nullptr);
    EXPECT_EQ(scene->originalValueTextField()->text(), QStringLiteral("12"));
    auto* dropDown = pane->dropDownListEditController();
    editRow(QStringLiteral("colorSpaceString"));
    EXPECT_EQ(dropDown->itemList(), KXVideoClip::sourceColorSpaces());
    // The formatter turns a position in the list into its name; the model stores the number and
    // the list shows the text.
    EXPECT_EQ(dropDown->formatter()->stringForObjectValue(1), KXVideoClip::sourceColorSpaces().value(1));
}

// In and out points share a window without suffix controls, while the start timecode uses another
// one with them. The controller is kept as long as the window fits and is replaced otherwise.
TEST_F(KXGeneralInformationTest, TheTimecodePanelIsReplacedOnlyWhenItsLayoutChanges)
{
    editRow(QStringLiteral("inPointTC"));
    KXTimecodeEditPanelController* inPoints = pane->timecodeEditController();
    EXPECT_EQ(inPoints->windowNibName(), QStringLiteral("KXTimecodeNonSequentialEditPanel"));
    EXPECT_FALSE(inPoints->supportsSequentialSuffix());
    editRow(QStringLiteral("outPointTC"));
    // The same pointer means that the controller was reused.
    EXPECT_EQ(pane->timecodeEditController(), inPoints);
    editRow(QStringLiteral("startTC"));
    // Asks the pane again instead of using the earlier pointer, because the old controller may be
    // gone once it has been replaced.
    EXPECT_EQ(pane->timecodeEditController()->windowNibName(), QStringLiteral("KXTimecodeEditPanel"));
    EXPECT_TRUE(pane->timecodeEditController()->supportsSequentialSuffix());
}

// The rows share one combo-box panel, which is set up anew for each key with its list of own
// values, its formatter and, where needed, a validator.
TEST_F(KXGeneralInformationTest, ComboBoxPanelsFormatAndCheckTheirNumbers)
{
    KXEditPanelController* panel = editRow(QStringLiteral("whitepointKelvinString"));
    ASSERT_EQ(panel, pane->comboBoxEditPanelController());
    EXPECT_EQ(pane->comboBoxEditPanelController()->userDefaultsKey(), QStringLiteral("KXUserDefinedWhitepointValues"));
    EXPECT_EQ(panel->editedKeyPath(), QStringLiteral("whitepointKelvin"));
    // A bare pointer into the panel's current formatter. It is not used after the next row is
    // edited, since that gives the panel another formatter.
    const KPFormatter* kelvin = panel->formatter().get();
    EXPECT_EQ(kelvin->stringForObjectValue(5600), QStringLiteral("5600 K"));
    QVariant read;
    // The unit may be left out when typing: "3200" is read as 3200, although it is shown as "3200
    // K". A negative temperature is refused while reading, so this row needs no validator.
    EXPECT_TRUE(kelvin->getObjectValue(&read, QStringLiteral("3200")));
    EXPECT_EQ(read.toDouble(), 3200);
    EXPECT_FALSE(kelvin->getObjectValue(&read, QStringLiteral("-100")));
    EXPECT_TRUE(panel->allowsNilValue());
    EXPECT_FALSE(panel->objectValidator());

    panel = editRow(QStringLiteral("fStopString"));
    const KPFormatter* stop = panel->formatter().get();
    // At most one decimal is shown, and none when it would be zero: 5.66 becomes 5.7 and 4 stays
    // 4. Zero is no aperture and gives an empty text.
    EXPECT_EQ(stop->stringForObjectValue(2.8), QStringLiteral("f/2.8"));
    EXPECT_EQ(stop->stringForObjectValue(4), QStringLiteral("f/4"));
    EXPECT_EQ(stop->stringForObjectValue(5.66), QStringLiteral("f/5.7"));
    EXPECT_EQ(stop->stringForObjectValue(0), QString());
    ASSERT_TRUE(panel->objectValidator());
    // Zero and negative numbers are refused by the validator, after reading, while 1.4 passes.
    EXPECT_FALSE(panel->objectValidator()(0.0));
    EXPECT_FALSE(panel->objectValidator()(-1.0));
    EXPECT_TRUE(panel->objectValidator()(1.4));

    // The combo-box panel opened while the simple panel is open closes it.
    KXEditPanelController* simple = editRow(QStringLiteral("scene"));
    ASSERT_TRUE(isOpen(simple));
    KXEditPanelController* combo = editRow(QStringLiteral("asa"));
    // Both are checked, because closing the other panels must not close the one that is being
    // opened.
    EXPECT_TRUE(isOpen(combo));
    EXPECT_FALSE(isOpen(simple));
}

// The pane can also set a row's value directly, without a panel. Such a change reloads the outline
// and leaves an undo step named after the row.
TEST_F(KXGeneralInformationTest, SettingARowsValueReloadsAndUndoesInOneStep)
{
    const std::shared_ptr<KDUndoManager> undo = KDUndoManager::sharedManager();
    const int reloads = pane->reloadCount();
    pane->setStringValueForItem(QStringLiteral("Night"), QStringLiteral("reelName"), true);
    EXPECT_EQ(clips[0]->timecodeRange()->reelName(), QStringLiteral("Night"));
    // More than one reload is accepted here; what matters is that the row shows the new text
    // without any events being run.
    EXPECT_GT(pane->reloadCount(), reloads);
    EXPECT_EQ(pane->indexForItem(QStringLiteral("reelName"), 1).data().toString(), QStringLiteral("Night"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Reelname"));
    undo->undo();
    // One undo is enough to bring back the fixture's reel name, so the edit was a single step.
    EXPECT_EQ(clips[0]->timecodeRange()->reelName(), QStringLiteral("A001"));

    pane->setStringValueForItem(QStringLiteral("Halvorsen"), QStringLiteral("director"), false);
    EXPECT_EQ(clips[0]->productionInfo()->director(), QStringLiteral("Halvorsen"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit Director"));

    // Format keys are read-only here.
    const QString before = pane->valueForItem(QStringLiteral("fileType")).toString();
    const int formatReloads = pane->reloadCount();
    pane->setStringValueForItem(QStringLiteral("x"), QStringLiteral("fileType"), true);
    EXPECT_EQ(pane->valueForItem(QStringLiteral("fileType")).toString(), before);
    // A refused change must not reload either, as nothing in the outline is different.
    EXPECT_EQ(pane->reloadCount(), formatReloads);

    // The simple panel asking its delegate applies through the pane.
    KXEditPanelController* panel = editRow(QStringLiteral("caption"));
    pane->simpleEditController()->setNextStringValue(QStringLiteral("delegated"));
    // Asked as a delegate, the pane writes the simple panel's value itself and answers no, so that
    // the panel does not apply it a second time. For the combo-box panel it answers yes and leaves
    // the work to the panel.
    EXPECT_FALSE(pane->editPanelControllerShouldApply(panel));
    EXPECT_EQ(versions[0]->caption(), QStringLiteral("delegated"));
    EXPECT_TRUE(pane->editPanelControllerShouldApply(pane->comboBoxEditPanelController()));
}

// install registers a factory, and the clip information then uses it to build its general pane. It
// must be called before the clip information loads its view.
TEST_F(KXGeneralInformationTest, TheClipInformationShowsThisPaneOnceInstalled)
{
    KXGeneralInformationViewController::install();
    KXClipInformationViewController clipInfo(library.selection);
    clipInfo.view();
    clipInfo.updateCurrentTab();
    EXPECT_NE(dynamic_cast<KXGeneralInformationViewController*>(clipInfo.generalInfoViewController.get()), nullptr);
    EXPECT_EQ(clipInfo.visiblePaneView(), clipInfo.generalInfoViewController->view());
    // The factory is static and would outlive this test, so it is taken back.
    KXClipInformationViewController::setGeneralPaneFactory(nullptr);
}

// The resource from the sources, read back with Python's plistlib, and what registering does with
// a resource of the test's own or none.
TEST(KXGeneralInformationDefaults, TheShippedListsAndTheResourceOverTheExpansionKeys)
{
    // The path is put together at compile time from the source folder, so the file in the sources
    // is tested and not a copy in a bundle.
    const QString shipped = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../info/resources/preDefinedDefaultValues.plist");
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without Python this part is skipped and the test goes on with registering.
    if (!python.isEmpty()) {
        QProcess process;
        // Converts the property list to JSON. The path is handed over as an argument, which spares
        // any quoting inside the script. A file that cannot be parsed ends the script with an
        // error, and the exit code shows it.
        process.start(python, {QStringLiteral("-c"),
                               QStringLiteral("import json, plistlib, sys\n"
                                              "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb'))))"),
                               shipped});
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QJsonObject lists = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        // A missing list reads as an empty array, so a misspelt or absent name fails here just as
        // an empty list does.
        for (const char* name : {"Asa", "Whitepoint", "WhitepointCCShift", "Fstop", "Shutter", "SensorFps", "Camera"})
            EXPECT_FALSE(lists.value(QStringLiteral("KXUserDefined%1Values").arg(QLatin1String(name))).toArray().isEmpty())
                << name;
        // The shipped file leaves the section states alone, so those of a fresh user come from the
        // code.
        for (const QString& key : kxExpansionKeys)
            EXPECT_FALSE(lists.contains(key)) << key.toStdString();
        const QJsonArray asa = lists.value(QStringLiteral("KXUserDefinedAsaValues")).toArray();
        EXPECT_EQ(asa.first().toInt(), 100);
        EXPECT_EQ(asa.last().toInt(), 3200);
    }

    QTemporaryDir resources;
    // Kept so that it can be put back at the end, because the variable applies to the whole
    // process.
    const QByteArray previousResourcePath = qgetenv("KORVANE_RESOURCE_PATH");
    qputenv("KORVANE_RESOURCE_PATH", resources.path().toLocal8Bit());
    // Resources are looked up in a folder with the main bundle's name below the resource path, so
    // that folder has to be made first.
    const QString bundleFolder = QDir(resources.path()).filePath(KPBundle::mainBundle().name());
    QDir().mkpath(bundleFolder);
    const QString path = QDir(bundleFolder).filePath(QStringLiteral("preDefinedDefaultValues.plist"));
    {
        // The inner block closes the file at its end, so that its content is written out before
        // registering reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The two values differ from what the code registers alone: Clip is open there, and Camera
        // is not among its keys. This shows that the resource both overrides a value and adds one.
        file.write(kpPropertyListData(QVariantMap{{QStringLiteral("infoOutlineViewClipInfosExpanded"), false},
                                                  {QStringLiteral("infoOutlineViewCameraInfosExpanded"), true}},
                                      KPPropertyListFormat::XML));
    }
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    KXGeneralInformationViewController::registerDefaults();
    QVariantMap registered = defaults.registeredDefaults();
    EXPECT_EQ(registered.value(QStringLiteral("infoOutlineViewClipInfosExpanded")), QVariant(false));
    EXPECT_EQ(registered.value(QStringLiteral("infoOutlineViewCameraInfosExpanded")), QVariant(true));
    // The resource does not name this key, so its value comes from the code and is kept beside
    // those of the resource.
    EXPECT_EQ(registered.value(QStringLiteral("infoOutlineViewFileInfosExpanded")), QVariant(true));

    // Without the resource only the four are registered.
    QFile::remove(path);
    // Registering again merges into what is there. Clip goes back from false to true, while Camera
    // keeps the true it got from the removed resource.
    KXGeneralInformationViewController::registerDefaults();
    for (const char* key : {"infoOutlineViewClipInfosExpanded", "infoOutlineViewTimecodeInfosExpanded",
                            "infoOutlineViewVideoVersionInfosExpanded", "infoOutlineViewFileInfosExpanded"})
        registered.insert(QString::fromLatin1(key), true);
    // The whole map is compared, so a key registered beyond the four would show up too.
    EXPECT_EQ(defaults.registeredDefaults(), registered);
    // A registered value stays for the rest of the process, and the true from above would open
    // Camera for a fresh user in other tests. It is overwritten with false, as it cannot be
    // dropped by registering again.
    defaults.registerDefaults({{QStringLiteral("infoOutlineViewCameraInfosExpanded"), false}});
    qputenv("KORVANE_RESOURCE_PATH", previousResourcePath);
}
