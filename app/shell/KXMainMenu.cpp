/*
 * Builds the application's menu bar and the Clip menu, which can also be made on its own for
 * another parent widget. The menus are mostly tables of title, action name and shortcut, which
 * kxAddRows turns into KPAction items; choosing one sends the action's name along the responder
 * chain, so this code knows nothing of the objects that answer. kxInstallMainMenu creates the bar,
 * calls the kxAdd functions from left to right and attaches the bar to the window last. Position
 * in a menu follows the order of the calls, so a table is split wherever a submenu has to sit
 * between its rows.
 */
#include "app/shell/KXMainMenu.h"

#include "app/shell/KXAboutPanelController.h"
#include "app/shell/KXActionTargetUserInfo.h"
#include "app/shell/KXDebugMenuController.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPTitleBandWindow.h"
#include "platform/ui/KPWindowMenu.h"

#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace {
// Items are appended, so the order of the calls is the order on screen. QWidget::addAction does
// not take ownership of an action; the menu is therefore also handed to the constructor. The item
// is returned for callers that set more on it, such as the tag of a zoom level or the role of
// Quit.
KPAction* kxItem(QMenu* menu, const QString& title, const QString& action, const QKeySequence& shortcut = {})
{
    auto* item = new KPAction(title, action, menu);
    // An empty sequence, the default, leaves the item without a shortcut.
    item->setShortcut(shortcut);
    menu->addAction(item);
    return item;
}

// A row of a menu table: title (null: a separator), action, shortcut.
struct KXMenuRow
{
    const char* title;
    const char* action;
    // The default lets a row stop after its action: {"Relink…", "relink:"} gets an empty sequence
    // and so no shortcut.
    QKeySequence shortcut = {};
};

// The rows into the menu, each sent along the chain from the key window's first responder.
void kxAddRows(QMenu* menu, std::initializer_list<KXMenuRow> rows)
{
    // The rows last only as long as the call. The items keep nothing of them, since title and
    // action are converted to QString copies.
    for (const KXMenuRow& row : rows) {
        // This test has to come before the conversion: QString::fromUtf8 turns a null pointer into
        // an empty string, which would add a blank item instead of a separator. The action of such
        // a row is not read.
        if (!row.title) {
            menu->addSeparator();
            continue;
        }
        // Titles are read as UTF-8 because some hold characters outside ASCII, such as "★" and
        // "…"; action names are plain ASCII, for which Latin-1 is enough. The trailing colon is
        // part of the name and must be kept.
        kxItem(menu, QString::fromUtf8(row.title), QString::fromLatin1(row.action), row.shortcut);
    }
}

// The submenu lands after whatever the menu holds at that moment and belongs to it. It is returned
// for callers that need it; the calls here ignore the result.
QMenu* kxSubmenu(QMenu* menu, const QString& title, std::initializer_list<KXMenuRow> rows)
{
    QMenu* sub = menu->addMenu(title);
    // Validation is installed menu by menu, here as well as for the Clip and Zoom menus. In each
    // case the menu is still empty, so the call cannot depend on items being present.
    KPAction::installValidation(sub);
    kxAddRows(sub, rows);
    return sub;
}

// Gives the tables a readable name for the null title that kxAddRows tests for. Each use in a
// table is a copy of this row.
const KXMenuRow kxSeparator{nullptr, nullptr};
} // namespace

// Looks through the menu's own items, not those of its submenus. Separators and the entries that
// open submenus are ordinary QActions, so the cast gives null and they are skipped. The item is
// found by its action name because its title is the very thing that changes; renaming "flag:" in
// the table without changing it here would leave the title fixed.
void kxUpdateClipMenuTitles(QMenu* clip)
{
    for (QAction* item : clip->actions())
        if (auto* sent = dynamic_cast<KPAction*>(item); sent && sent->actionName() == QLatin1String("flag:"))
            sent->setText(KXActionTargetUserInfo::flagTitle());
}

// Each call makes a new, independent menu that refreshes its own flag title. The parent owns it,
// so a caller passing null has to delete the menu itself.
QMenu* kxCreateClipMenu(QWidget* parent)
{
    auto* clip = new QMenu(QStringLiteral("Clip"), parent);
    clip->setObjectName(QStringLiteral("clipMenu"));
    KPAction::installValidation(clip);
    kxAddRows(clip, {{"Flag", "flag:", QKeySequence(Qt::CTRL | Qt::Key_F)}});
    // Digits are shared between menus and told apart by modifier: Ctrl+1 rates one star, Alt+1
    // sets Label 1, Ctrl+Alt+1 toggles the left sidebar and Ctrl+Shift+1 opens Browse. Check the
    // other tables before adding a shortcut, because Qt treats two enabled actions with the same
    // keys in one window as ambiguous and triggers neither.
    kxSubmenu(clip, QStringLiteral("Rating"),
              {{"No Rating", "setRatingToClear:", QKeySequence(Qt::CTRL | Qt::Key_0)},
               {"★", "setRatingToOne:", QKeySequence(Qt::CTRL | Qt::Key_1)},
               {"★★", "setRatingToTwo:", QKeySequence(Qt::CTRL | Qt::Key_2)},
               {"★★★", "setRatingToThree:", QKeySequence(Qt::CTRL | Qt::Key_3)},
               {"★★★★", "setRatingToFour:", QKeySequence(Qt::CTRL | Qt::Key_4)},
               {"★★★★★", "setRatingToFive:", QKeySequence(Qt::CTRL | Qt::Key_5)},
               kxSeparator,
               {"Increase Rating", "increaseRating:", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
               {"Decrease Rating", "decreaseRating:", QKeySequence(Qt::CTRL | Qt::Key_Minus)}});
    // Eight values, 0 to 7, each with an action name of its own, since a row has no place for an
    // argument. "No Label" is value 0, and the digit in the shortcut matches the one in the name:
    // Alt+3 sends "setLabelTo3:".
    kxSubmenu(clip, QStringLiteral("Label"),
              {{"No Label", "setLabelTo0:", QKeySequence(Qt::ALT | Qt::Key_0)},
               {"Label 1", "setLabelTo1:", QKeySequence(Qt::ALT | Qt::Key_1)},
               {"Label 2", "setLabelTo2:", QKeySequence(Qt::ALT | Qt::Key_2)},
               {"Label 3", "setLabelTo3:", QKeySequence(Qt::ALT | Qt::Key_3)},
               {"Label 4", "setLabelTo4:", QKeySequence(Qt::ALT | Qt::Key_4)},
               {"Label 5", "setLabelTo5:", QKeySequence(Qt::ALT | Qt::Key_5)},
               {"Label 6", "setLabelTo6:", QKeySequence(Qt::ALT | Qt::Key_6)},
               {"Label 7", "setLabelTo7:", QKeySequence(Qt::ALT | Qt::Key_7)},
               kxSeparator,
               {"Next Label", "increaseLabel:", QKeySequence(Qt::ALT | Qt::Key_Plus)},
               {"Previous Label", "decreaseLabel:", QKeySequence(Qt::ALT | Qt::Key_Minus)}});
    kxSubmenu(clip, QStringLiteral("Scene, Shot and Take"),
              {{"Next Scene", "increaseScene:"},
               {"Previous Scene", "decreaseScene:"},
               {"Next Shot", "increaseShot:"},
               {"Previous Shot", "decreaseShot:"},
               {"Next Take", "increaseTake:"},
               {"Previous Take", "decreaseTake:"},
               kxSeparator,
               {"Mark as Pick-Up", "markAsPickUp:"}});
    // A second call on the same menu, so that these rows come after the three submenus. The
    // leading separator divides them from the submenus.
    kxAddRows(clip, {kxSeparator,
                     {"Open with Default Application", "openInFinder:", QKeySequence(Qt::CTRL | Qt::Key_O)},
                     {"Open in Player", "openInPlayer:", QKeySequence(Qt::CTRL | Qt::Key_Return)},
                     {"Preview", "previewInQuickLook:", QKeySequence(Qt::CTRL | Qt::Key_Y)},
                     kxSeparator,
                     {"Recreate Thumbnails", "recreateThumbnails:"},
                     {"Set Current Frame as Thumbnail", "setCurrentFrameAsThumbnail:"},
                     {"Save Current Frame as Still Image", "saveCurrentFrameAsStillImage:"},
                     kxSeparator,
                     {"Reveal in Project Tree", "revealCurrentVersionInProjectTree:"},
                     {"Duplicate Versions", "duplicateSelectedVersions:"}});
    // Until the menu is first opened the item reads "Flag", as in the table. Refreshing on
    // aboutToShow sets the title for the state at that moment. The menu is also the connection's
    // context object, so the connection ends with it and the captured pointer is not used
    // afterwards.
    QObject::connect(clip, &QMenu::aboutToShow, clip, [clip] { kxUpdateClipMenuTitles(clip); });
    return clip;
}

namespace {

// Built in five steps, rows, Import, Export, Reports, rows, to get the submenus into the middle.
// The separators around them come from the neighbouring rows: the first table ends with one and
// the last begins with one.
void kxAddFileMenu(QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    kxAddRows(file, {{"New Project", "newProjectAndSelect:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                     {"New Folder", "newFolder:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
                     {"New Bin", "newMediaBinFolder:", QKeySequence(Qt::CTRL | Qt::Key_N)},
                     {"New Smart Folder…", "newSmartFolder:"},
                     {"Edit Smart Folder…", "editSmartFolder:"},
                     {"New Bin from Smart Folder", "newBinFromSmartFolder:"},
                     kxSeparator,
                     {"Duplicate", "duplicateItem:"},
                     {"Delete", "deleteItem:", QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
                     {"Delete Project…", "deleteCurrentProject:"},
                     kxSeparator,
                     {"Offload…", "offload:", QKeySequence(Qt::CTRL | Qt::Key_I)},
                     {"Backup…", "backup:", QKeySequence(Qt::CTRL | Qt::Key_B)},
                     {"Relink…", "relink:"},
                     {"Archive to Tape…", "archive:"},
                     {"Restore from Tape…", "restore:"},
                     kxSeparator});
    kxSubmenu(file, QStringLiteral("Import"),
              {{"EDL…", "importEDL:"},
               {"EDL Across the Library (with Handles)…", "importEDLWithHandles:"},
               {"QTake XML…", "importQTakeXML:"},
               {"MovieSlate XML…", "importMovieSlateXML:"}});
    kxSubmenu(file, QStringLiteral("Export"),
              {{"Final Cut Pro 7 XML…", "exportFCP7XML:"},
               {"Final Cut Pro X XML…", "exportFCPXXML:"},
               {"Avid ALE…", "exportALE:"},
               {"REDCine-X Lua Script…", "exportREDCineXLuaScript:"},
               {"IRCP…", "exportIRCP:"}});
    kxSubmenu(file, QStringLiteral("Reports"),
              {{"Export Reports…", "exportReports:", QKeySequence(Qt::CTRL | Qt::Key_R)},
               kxSeparator,
               {"CSV…", "reportAsCSV:"},
               {"XML…", "reportAsXML:"},
               {"HTML…", "reportAsHTML:"},
               {"PDF…", "reportAsPDF:"},
               {"Print…", "reportAsPrint:"}});
    kxAddRows(file, {kxSeparator,
                     {"Transcode Selected Versions…", "transcodeSelectedVersions:", QKeySequence(Qt::CTRL | Qt::Key_T)},
                     {"Create Render Job…", "createRenderJob:"},
                     {"Append Timecode Track…", "appendTimecode:"}});
}

// The standard editing commands, to the first responder: a focused text field or list edits
// itself, the undo manager of the key window takes what nothing before it answers.
void kxAddEditMenu(QMenuBar* bar)
{
    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    // Redo has its keys spelled out instead of QKeySequence::Redo, which on Windows stands for
    // Ctrl+Y, the shortcut of Preview in the Clip menu. This "delete:" is a different action from
    // "deleteItem:" in the File menu, which has Ctrl+Backspace.
    kxAddRows(edit, {{"Undo", "undo:", QKeySequence::Undo},
                     {"Redo", "redo:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                     kxSeparator,
                     {"Cut", "cut:", QKeySequence::Cut},
                     {"Copy", "copy:", QKeySequence::Copy},
                     {"Paste", "paste:", QKeySequence::Paste},
                     {"Delete", "delete:"},
                     {"Select All", "selectAll:", QKeySequence::SelectAll}});
}

void kxAddClipMenu(QMenuBar* bar)
{
    // QMenuBar::addMenu does not take ownership of an existing menu, so the bar is also passed as
    // the parent that will delete it.
    bar->addMenu(kxCreateClipMenu(bar));
}

void kxAddPlaybackMenu(QMenuBar* bar)
{
    QMenu* playback = bar->addMenu(QStringLiteral("Playback"));
    // Space is the one shortcut in these tables without a modifier. Qt offers a key to shortcuts
    // before the focused widget handles it, but a text field being edited claims printable keys
    // first, so a space can still be typed there.
    kxAddRows(playback, {{"Play", "startPlaybackAction:"},
                         {"Stop", "stopPlaybackAction:"},
                         {"Play or Stop", "togglePlaybackAction:", QKeySequence(Qt::Key_Space)},
                         {"Step Forward", "stepForwardAction:", QKeySequence(Qt::CTRL | Qt::Key_Right)},
                         {"Step Backward", "stepBackwardAction:", QKeySequence(Qt::CTRL | Qt::Key_Left)},
                         {"Next Clip", "jumpToNextClipAction:", QKeySequence(Qt::CTRL | Qt::Key_Down)},
                         {"Previous Clip", "jumpToPreviousClipAction:", QKeySequence(Qt::CTRL | Qt::Key_Up)},
                         {"Middle of Clip", "jumpToMiddleOfCurrentClipAction:"},
                         {"Next Cue Point", "jumpToNextCuePointAction:"},
                         {"Loop Playback", "togglePlaybackLoopingAction:"},
                         kxSeparator,
                         {"Set In Point", "setInPoint:"},
                         {"Set Out Point", "setOutPoint:"},
                         {"Add Cue Point", "addCuePoint:"},
                         {"Close Cue Point", "closeCuePoint:"},
                         {"Delete Cue Point", "deleteCuePoint:"},
                         kxSeparator});
    // These letters need Ctrl+Alt because plain Ctrl is taken for three of them: Ctrl+R exports
    // reports, Ctrl+L shows the library window and Ctrl+T transcodes.
    kxSubmenu(playback, QStringLiteral("Quick Info"),
              {{"Comment", "setCommentHUD:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
               {"Rating", "setRatingHUD:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R)},
               {"Label", "setLabelHUD:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L)},
               {"Cue Points", "setCuePointsHUD:"},
               {"Scene, Shot and Take", "setSceneTakeShotHUD:"},
               {"Jump to Timecode", "setTimecodeHUD:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)}});
    kxAddRows(playback, {kxSeparator,
                         {"Full Screen", "setPlaybackViewToFullscreen:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
                         {"Show Timecode in Full Screen", "showFullscreenTimecodeHUD:"}});
}

// The slot number is part of the action name, so a further slot would need two new names and
// something in the responder chain to answer them, not just two more rows.
void kxAddGradeMenu(QMenuBar* bar)
{
    QMenu* grade = bar->addMenu(QStringLiteral("Grade"));
    kxAddRows(grade, {{"Copy Grade to Slot 1", "transferSelectedGradeToSlotOne:"},
                      {"Copy Grade to Slot 2", "transferSelectedGradeToSlotTwo:"},
                      {"Copy Grade to Slot 3", "transferSelectedGradeToSlotThree:"},
                      {"Copy Grade to Slot 4", "transferSelectedGradeToSlotFour:"},
                      kxSeparator,
                      {"Paste Grade from Slot 1", "pasteGradeFromSlotOne:"},
                      {"Paste Grade from Slot 2", "pasteGradeFromSlotTwo:"},
                      {"Paste Grade from Slot 3", "pasteGradeFromSlotThree:"},
                      {"Paste Grade from Slot 4", "pasteGradeFromSlotFour:"},
                      kxSeparator,
                      {"Apply Grade to Current Version", "applyGradeToCurrentVersion:"},
                      {"Apply Grade to Selected Versions", "applyGradeToSelectedVersions:"},
                      {"Apply Grade to Versions in Bin", "applyGradeToVersionsInBin:"}});
}

// Adds to a menu that already exists, because kxInstallMainMenu first puts the Zoom submenu at its
// top.
void kxAddViewRows(QMenu* view)
{
    kxAddRows(view, {{"Toggle Left Sidebar", "toggleLeftSidebar:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1)},
                     {"Toggle Right Sidebar", "toggleRightSidebar:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2)},
                     kxSeparator,
                     {"Browse", "gotoMainBrowserView:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1)},
                     {"Prepare", "gotoMainPrepareView:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2)},
                     {"Color", "gotoMainColorView:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_3)},
                     {"Export", "gotoMainExportView:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_4)},
                     {"Activity", "gotoMainActivityView:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_5)},
                     {"Volumes", "gotoMainVolumesView:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_6)},
                     kxSeparator,
                     {"Statistics", "showSummaryView:"},
                     {"Table", "showTableView:"},
                     {"Collection", "showCollectionView:"},
                     {"Player", "showPlaybackView:"},
                     kxSeparator,
                     {"Library", "showLibrary:"},
                     {"Information", "switchToLeftInformationView:"},
                     {"Grade Bins", "showGrades:"},
                     {"Color Tools", "switchToLeftOtherView:"},
                     kxSeparator,
                     {"Clip Information", "showClipInfo:"},
                     {"Header Information", "showHeaderInfo:"},
                     {"User Information", "showUserInfo:"},
                     {"File Information", "showFileInfo:"},
                     {"Editorial Information", "showEditorialInfo:"},
                     kxSeparator,
                     {"Data Wrangler Summary", "showDataWranglerSummary:"},
                     {"Image Technician Summary", "showImageTechnicianSummary:"},
                     kxSeparator,
                     {"Jobs", "showWorkView:"},
                     {"All Volumes", "showGlobalVolumes:"},
                     kxSeparator,
                     {"Library Window", "showLibraryWindow:", QKeySequence(Qt::CTRL | Qt::Key_L)},
                     {"Display Settings", "showDisplaySettingsPanel:"}});
}
} // namespace

// Returns the Zoom submenu, not the bar, so the caller can reach its items; the menu stays owned
// by the View menu. The window must not be null. If it is neither a KPTitleBandWindow nor has a
// layout, the bar remains a plain child widget that nothing here positions.
QMenu* kxInstallMainMenu(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mainMenu"));
    QMenu* application = bar->addMenu(QStringLiteral("Xandorack"));
    QAction* about = application->addAction(QStringLiteral("About Xandorack"));
    // On macOS, Qt moves an item with this role into the system's application menu; elsewhere it
    // stays where it was added.
    about->setMenuRole(QAction::AboutRole);
    // About is a plain QAction that opens its panel directly, without the responder chain. The
    // shared controller may be null, in which case choosing the item does nothing.
    QObject::connect(about, &QAction::triggered, about, [] {
        if (KXAboutPanelController* panel = KXAboutPanelController::sharedController())
            panel->showWindow();
    });
    application->addSeparator();
    kxItem(application, QStringLiteral("Preferences…"), QStringLiteral("showPreferencesDialog:"),
           QKeySequence(Qt::CTRL | Qt::Key_Comma));
    kxItem(application, QStringLiteral("Show Library Folder"), QStringLiteral("showLibraryInFinder:"));
    application->addSeparator();
    KPAction* quit = kxItem(application, QStringLiteral("Quit"), QStringLiteral("terminate:"), QKeySequence::Quit);
    // The default context answers only while a window holding the action is active. With the
    // application context the Quit keys also work when another of the program's windows is in
    // front.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);

    kxAddFileMenu(bar);
    kxAddEditMenu(bar);
    kxAddClipMenu(bar);
    kxAddPlaybackMenu(bar);
    kxAddGradeMenu(bar);

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    QMenu* zoom = view->addMenu(QStringLiteral("Zoom"));
    zoom->setObjectName(QStringLiteral("zoomLevelMenu"));
    KPAction::installValidation(zoom);
    // The number becomes the item's tag: the percentage itself, so "50 %" carries 50, or -1 for
    // "Fit", which has no fixed percentage.
    const std::pair<const char*, int> levels[] = {{"Fit", -1},    {"25 %", 25},   {"50 %", 50},
                                                  {"100 %", 100}, {"200 %", 200}, {"400 %", 400}};
    for (const auto& [title, tag] : levels) {
        // All six items send the same action, so a receiver can tell them apart only by the tag.
        // That is why they are made one by one here: a KXMenuRow has no field for a tag.
        KPAction* item = kxItem(zoom, QString::fromUtf8(title), QStringLiteral("setNewPlaybackZoomLevel:"));
        item->setTag(tag);
        // The items are not put in a QActionGroup, so checking one does not by itself uncheck the
        // others.
        item->setCheckable(true);
    }
    view->addSeparator();
    kxAddViewRows(view);

    QMenu* versions = bar->addMenu(QStringLiteral("Versions"));
    kxItem(versions, QStringLiteral("Fold Stacks"), QStringLiteral("foldSelectedStacks:"));
    kxItem(versions, QStringLiteral("Unfold Stacks"), QStringLiteral("unfoldSelectedStacks:"));

    // As with the Clip menu, the bar is the parent because addMenu would not take ownership. The
    // pointer is kept because the menu's close item is added to the window at the end, together
    // with Quit.
    auto* windows = new KPWindowMenu(bar);
    bar->addMenu(windows);

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    kxItem(help, QStringLiteral("Quick Start Guide"), QStringLiteral("openQuickStartGuide:"));
    kxItem(help, QStringLiteral("Online Help"), QStringLiteral("openOnlineHelp:"));
    // The developer's menu, in builds that have it.
    KXDebugMenuController::installInMenuBar(bar);
    // Above the title band of a window that has one.
    if (auto* banded = dynamic_cast<KPTitleBandWindow*>(window))
        banded->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    // The menus' shortcuts work wherever the window is.
    window->addActions({quit, windows->closeItem()});
    return zoom;
}
