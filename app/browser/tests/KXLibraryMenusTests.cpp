/*
 * Checks the library's context menus from their composition to the commands they send, and the
 * proxy and placeholder objects beside them. Menus are flattened to lists of titles and compared
 * with lines split at "|". The fixture saves a project holding a kind of folder for most menu
 * variants; the tests then ask the provider directly or through outline and table rows, and
 * trigger items with a temporary responder in the application's chain. The last tests follow a
 * proxy through a deletion and read the placeholders by key.
 */
#include "app/browser/KXFolderOutlineView.h"
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXGradeBinPlaceholder.h"
#include "app/browser/KXGradePlaceholder.h"
#include "app/browser/KXLibraryMenuProvider.h"
#include "app/browser/KXManagedObjectProxy.h"
#include "app/browser/KXTableView.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "shared/library/KXSelectionController.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace {

// The titles of a menu's items, "—" for a separator.
QStringList kxMenuTitles(const QMenu* menu)
{
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return titles;
}

// Empty parts are skipped, so a line may end in "|" and an empty line gives an empty list. UTF-8
// decoding is needed for the "…" and "—" in the titles.
QStringList kxMenuLine(const char* items)
{
    return QString::fromUtf8(items).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

struct KXLibraryMenuTest : public ::testing::Test
{
    KXLibraryMenuTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        project = library.insertProject(QStringLiteral("Feature"));
        folder = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Day 1"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, folder, QStringLiteral("A001"));
        // Inserting the project already creates its camera roll root and its volumes folder, so
        // these two are looked up and not inserted.
        rolls = KXVolumesTestLibrary::childOfType(project, KXFolderTypeCameraRollRoot);
        roll = XMManagedObjectContext::insertNewCameraRollWithParent(c, rolls, QStringLiteral("A001"));
        smart = XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("Good"),
                                                                      QStringLiteral("rating > 3"), project);
        volumes = KXVolumesTestLibrary::childOfType(project, KXFolderTypeVolumes);
        c->save();
    }
    KXVolumesTestLibrary library;
    KXFolderRef project, folder, bin, rolls, roll, smart, volumes;
};

} // namespace

TEST_F(KXLibraryMenuTest, EachFolderTypeHasItsComposition)
{
    // These seven entries end each full menu, which puts Transfer third from the end. Tests below
    // rely on that when they take the item at size - 3.
    const char* tail = "Offload…|Relink…|Backup…|—|Transfer|—|Report…";
    const QString make = QStringLiteral("New Folder|New Bin|New Smart Folder…|");
    const struct
    {
        KXFolderRef folder;
        QString items;
    } cases[] = {
        {project, make + "—|" + tail},
        {folder, make + "—|Duplicate|Unregister…|—|" + tail},
        {bin, make + "—|Duplicate|Unregister…|—|" + tail},
        {roll, make + "—|Unregister…|—|" + tail},
        {smart, make + "New Bin From Smart Folder|Edit…|—|" + tail},
        {rolls, make},
        {volumes, make + "—|Report…"},
        {library.fixedFolders.jobs, QString()},
        {library.fixedFolders.volumesRoot, QString()},
        {nullptr, QString()},
    };
    // The fixed folders and a null folder still yield a menu with the usual title, only without
    // items, so the result can be dereferenced in every case.
    for (const auto& c : cases) {
        const std::unique_ptr<QMenu> menu = KXLibraryMenuProvider::menuForFolder(c.folder);
        EXPECT_EQ(kxMenuTitles(menu.get()), kxMenuLine(c.items.toUtf8().constData()))
            << (c.folder ? c.folder->name().toStdString() : "none");
        EXPECT_EQ(menu->title(), QStringLiteral("Library context menu"));
    }
    const std::unique_ptr<QMenu> menu = KXLibraryMenuProvider::menuForFolder(bin);
    const QMenu* transfer = menu->actions()[menu->actions().size() - 3]->menu();
    ASSERT_TRUE(transfer);
    EXPECT_EQ(kxMenuTitles(transfer),
              kxMenuLine("to Final Cut Pro 7 (XML)…|to Final Cut Pro X (XML)…|to Avid Media Composer (ALE)…|"
                         "to Redcine-X (Lua)…|to SpeedGrade/FrameCycler (IRCP)…"));
    QStringList actions;
    // The cast is unchecked and relies on every item of the submenu being a KPAction.
    for (const QAction* action : transfer->actions())
        actions.append(static_cast<const KPAction*>(action)->actionName());
    EXPECT_EQ(actions,
              (QStringList{"exportFCP7XML:", "exportFCPXXML:", "exportALE:", "exportREDCineXLuaScript:", "exportIRCP:"}));
}

TEST_F(KXLibraryMenuTest, TheRowsGiveTheirFolderAndTheProjectRowTheCurrentProject)
{
    // Set before the outline is built, because the outline shows this project's folders and the
    // table rows take their menu from it.
    library.selection->setCurrentProject(project);
    KXFolderViewController outline(library.selection);
    // Every folder open (the outline itself opens the remembered ones only).
    outline.outlineView()->expandAll();
    KXLibraryMenuProvider& provider = outline.menuProvider();
    // Display rows: Day 1, its bin A001, Camera Rolls, its roll, the smart folder, Volumes.
    QMenu* menu = provider.outlineViewMenuForRowAtIndex(outline.outlineView(), 1);
    EXPECT_TRUE(kxMenuTitles(menu).contains(QStringLiteral("Duplicate")));
    // Row 2 is Camera Rolls, whose menu holds just the three creation items. Row -1 stands for a
    // click outside the rows and gives an empty menu.
    menu = provider.outlineViewMenuForRowAtIndex(outline.outlineView(), 2);
    EXPECT_EQ(kxMenuTitles(menu).size(), 3);
    EXPECT_TRUE(kxMenuTitles(provider.outlineViewMenuForRowAtIndex(outline.outlineView(), -1)).isEmpty());
    // The table has no content of its own here. Rows -1, 0 and 3 all give the current project's
    // menu, so the row number plays no part.
    KXTableView table;
    for (int row : {-1, 0, 3})
        EXPECT_EQ(kxMenuTitles(provider.tableViewMenuForRowAtIndex(&table, row)),
                  kxMenuTitles(KXLibraryMenuProvider::menuForFolder(project).get()))
            << row;
}

TEST_F(KXLibraryMenuTest, TheItemsReachTheCommandTargetsThroughTheChain)
{
    QStringList received;
    // Handles four selectors and leaves out the one for Duplicate, so the same responder shows
    // both items that are reached and one that is not.
    KPResponder commands;
    for (const char* selector : {"newFolder:", "deleteItem:", "exportALE:", "exportReports:"})
        commands.setActionHandler(QString::fromLatin1(selector),
                                  [&received, selector](QObject*) { received.append(QString::fromLatin1(selector)); });
    KPResponder* previous = KPApplication::shared().nextResponder();
    KPApplication::shared().setNextResponder(&commands);
    const std::unique_ptr<QMenu> menu = KXLibraryMenuProvider::menuForFolder(bin);
    // Validation looks for a handler for each item. It has to run before the triggers, and it is
    // what disables Duplicate.
    KPAction::validateMenu(menu.get());
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("New Folder") || action->text() == QStringLiteral("Unregister…") ||
            action->text() == QStringLiteral("Report…"))
            action->trigger();
    // The bin's menu starts with three creation items and a separator, so Duplicate has index 4.
    QAction* duplicate = menu->actions()[4];
    ASSERT_EQ(duplicate->text(), QStringLiteral("Duplicate"));
    EXPECT_FALSE(duplicate->isEnabled());
    for (QAction* action : menu->actions()[menu->actions().size() - 3]->menu()->actions())
        if (static_cast<KPAction*>(action)->actionName() == QStringLiteral("exportALE:"))
            action->trigger();
    // The application must stop pointing at commands before that local object goes out of scope.
    KPApplication::shared().setNextResponder(previous);
    // Calls arrive in the order of the triggers: the top-level items in menu order, where
    // Unregister… sends deleteItem:, then the item from the submenu.
    EXPECT_EQ(received, (QStringList{"newFolder:", "deleteItem:", "exportReports:", "exportALE:"}));
}

TEST_F(KXLibraryMenuTest, AProxyDropsItsObjectWhenTheDeletionIsSaved)
{
    KXManagedObjectProxy proxy(bin);
    int announced = 0;
    const auto observation = kpObserve(&proxy, QStringLiteral("managedObject"), 0,
                                       [&](const QString&, KPObject*, const KPKeyValueChange&) { ++announced; });
    // A deleted object is not taken.
    library.library.context->deleteObject(roll);
    proxy.setManagedObject(roll);
    EXPECT_EQ(proxy.managedObject(), bin);
    EXPECT_EQ(announced, 0);

    // Deletion has two stages. Once the change is processed the proxy is marked as pending but
    // still gives the bin; only the save makes it let go.
    library.library.context->deleteObject(bin);
    library.library.context->processPendingChanges();
    EXPECT_TRUE(proxy.pendingDelete());
    EXPECT_EQ(proxy.managedObject(), bin);
    library.library.context->save();
    EXPECT_EQ(proxy.managedObject(), nullptr);
    EXPECT_EQ(kpObjectFromValue(proxy.valueForKey(QStringLiteral("managedObject"))), nullptr);
    // One announcement in total: neither the refused object nor the pending stage may tell
    // observers of a change.
    EXPECT_EQ(announced, 1);
}

TEST(KXGradePlaceholders, ABinIsNeverSelectableAndAGradeIsAGrade)
{
    KXGradeBinPlaceholder bin;
    bin.setName(QStringLiteral("Looks"));
    // The setter accepts the call but has no effect, both through the getter and by key.
    bin.setIsSelectable(true);
    EXPECT_FALSE(bin.isSelectable());
    EXPECT_FALSE(bin.valueForKey(QStringLiteral("isSelectable")).toBool());
    // The bin has no picture or date, but reading these keys must still work and give an invalid
    // value.
    EXPECT_FALSE(bin.valueForKey(QStringLiteral("thumbnail")).isValid());
    EXPECT_FALSE(bin.valueForKey(QStringLiteral("creationDate")).isValid());
    EXPECT_FALSE(bin.isGrade());
    EXPECT_EQ(bin.valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Looks"));
    KXGradePlaceholder grade;
    EXPECT_TRUE(grade.isGrade());
    EXPECT_TRUE(grade.isSelectable());
}
