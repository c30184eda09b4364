/*
 * Checks the path bar and the menu it opens against a small folder tree in a test library. The
 * fixture builds and saves the tree, makes the project current and only then creates the path view
 * controller. The tests set the selection's current folder, or click a component, and read titles,
 * URLs or menu items back from the bar. Only the deleted-folder case asks for a rebuild itself.
 * The last test uses a bare path control with no library behind it.
 */
#include "app/browser/KXPathViewController.h"
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPPathControl.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace {

QStringList kxPathTitles(const KPPathControl& control)
{
    QStringList titles;
    for (const KPPathComponent& component : control.pathComponents())
        titles.append(component.attributedTitle.string());
    return titles;
}

QStringList kxPathURLs(const KPPathControl& control)
{
    QStringList urls;
    for (const KPPathComponent& component : control.pathComponents())
        urls.append(component.url);
    return urls;
}

// A null menu gives an empty list, so a menu that was never built shows up as a failed comparison
// instead of a crash.
QStringList kxPathMenuTitles(const QMenu* menu)
{
    QStringList titles;
    if (menu)
        for (const QAction* action : menu->actions())
            titles.append(action->text());
    return titles;
}

// Project "Feature": "Day 2" (sort 0), "Day 1" (sort 1) with the bin "A001", a grade-bin root
// "Grades" with a bin below, the camera rolls and volumes folders.
struct KXPathBarTest : public ::testing::Test
{
    // No current folder is set here, only a current project, which is why the bar starts out with
    // "No selection".
    KXPathBarTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        project = library.insertProject(QStringLiteral("Feature"));
        day1 = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Day 1"));
        day2 = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Day 2"));
        // Day 1 was inserted first but sorts second, so a menu in insertion order would fail the
        // tests.
        day2->setSortIndex(0);
        day1->setSortIndex(1);
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, day1, QStringLiteral("A001"));
        grades = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Grades"));
        grades->setFolderType(qint64(KXFolderTypeGradeBinRoot));
        grades->setSortIndex(3);
        // Gives the grade-bin root a child, so its absence from the menus can't be put down to its
        // being empty.
        XMManagedObjectContext::insertNewGradeBinWithParent(c, grades, QStringLiteral("Look"));
        c->save();
        library.selection->setFolderTreeController(tree);
        library.selection->setCurrentProject(project);
        tree->setProjectFolder(project);
        controller = std::make_unique<KXPathViewController>(library.selection);
    }
    KPPathControl& bar() const { return *controller->pathControl(); }

    KXVolumesTestLibrary library;
    std::shared_ptr<KXFolderTreeController> tree = std::make_shared<KXFolderTreeController>();
    KXFolderRef project, day1, day2, bin, grades;
    // Declared last and so destroyed first, while the selection, the outline and the library still
    // exist.
    std::unique_ptr<KXPathViewController> controller;
};

} // namespace

TEST_F(KXPathBarTest, TheBarShowsTheFoldersFromTheProjectDown)
{
    EXPECT_EQ(kxPathTitles(bar()), QStringList{QStringLiteral("No selection")});
    // The placeholder's URL is its title percent-encoded, with the space as %20.
    EXPECT_EQ(kxPathURLs(bar()), QStringList{QStringLiteral("No%20selection")});
    library.selection->setCurrentFolder(bin);
    EXPECT_EQ(kxPathTitles(bar()), (QStringList{"Feature", "Day 1", "A001"}));
    // Each URL is the distance from the last component: of three components the project is 2, Day
    // 1 is 1 and the bin itself is 0.
    EXPECT_EQ(kxPathURLs(bar()), (QStringList{"2", "1", "0"}));
    const KPTextAttributes attributes = bar().pathComponents().first().attributedTitle.attributesAt(0);
    ASSERT_TRUE(attributes.font);
    EXPECT_EQ(attributes.font->name, QStringLiteral("Lucida Grande"));
    EXPECT_EQ(attributes.font->size, 12);
    // The global folders stand alone.
    library.selection->setCurrentFolder(library.fixedFolders.jobs);
    EXPECT_EQ(kxPathTitles(bar()), QStringList{library.fixedFolders.jobs->name()});
}

TEST_F(KXPathBarTest, TheProjectsMenuListsTheGlobalFoldersAndTheProjectWithItsSubtree)
{
    library.selection->setCurrentFolder(bin);
    // Stands in for the user's click; the menu it brings up is read from the controller
    // afterwards.
    bar().clickPathComponent(0);
    const QMenu* menu = controller->pathMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(kxPathMenuTitles(menu),
              (QStringList{library.fixedFolders.jobs->name(), library.fixedFolders.volumesRoot->name(), "Feature"}));
    ASSERT_TRUE(controller->pathMenuPositioningItem());
    // The positioning item is the entry for the clicked component, here the third one, after the
    // two global folders.
    EXPECT_EQ(controller->pathMenuPositioningItem()->text(), QStringLiteral("Feature"));
    const QMenu* feature = menu->actions().last()->menu();
    ASSERT_TRUE(feature);
    // By sort index, without the grade-bin root.
    EXPECT_EQ(kxPathMenuTitles(feature), (QStringList{"Day 2", "Day 1", "Camera Rolls", "Volumes"}));
    // Index 1 is Day 1, because Day 2 has the lower sort index.
    const QMenu* inDay1 = feature->actions()[1]->menu();
    ASSERT_TRUE(inDay1);
    EXPECT_EQ(kxPathMenuTitles(inDay1), QStringList{"A001"});
    EXPECT_EQ(menu->font().pointSize(), 13);
}

TEST_F(KXPathBarTest, AFoldersMenuListsItsSiblingsAndAChosenItemBecomesCurrent)
{
    library.selection->setCurrentFolder(bin);
    bar().clickPathComponent(1);
    const QMenu* menu = controller->pathMenu();
    // Component 1 is Day 1, and its menu lists the level Day 1 is on, not its children: the same
    // four entries as the project's submenu.
    EXPECT_EQ(kxPathMenuTitles(menu), (QStringList{"Day 2", "Day 1", "Camera Rolls", "Volumes"}));
    EXPECT_EQ(controller->pathMenuPositioningItem(), menu->actions()[1]);
    // Triggering the first action chooses Day 2. The bar has to follow from the selection change
    // alone, as nothing here asks it to rebuild.
    menu->actions()[0]->trigger();
    EXPECT_EQ(library.selection->currentFolder(), day2);
    EXPECT_EQ(kxPathTitles(bar()), (QStringList{"Feature", "Day 2"}));

    // A deleted current folder leaves the bar as it was.
    library.library.context->deleteObject(day2);
    // Lets the context deal with the deletion before the rebuild, so the rebuild meets a current
    // folder that is already gone.
    library.library.context->processPendingChanges();
    controller->recreatePathComponents();
    EXPECT_EQ(kxPathTitles(bar()), (QStringList{"Feature", "Day 2"}));
}

TEST(KXPathControl, ComponentsSitLeftToRightAndAClickNamesOne)
{
    KPPathControl control;
    control.resize(400, 22);
    QList<KPPathComponent> components;
    for (const char* title : {"Feature", "Day 1", "A001"})
        components.append({QImage(16, 16, QImage::Format_ARGB32), KPAttributedString(QString::fromLatin1(title)), {}});
    control.setPathComponents(components);
    // Starts at -1, which is no component's index, so an action that never ran can't look like a
    // click.
    int clicked = -1;
    control.setAction([&](KPPathControl* c) { clicked = c->clickedPathComponentIndex(); });
    const QRect first = control.rectOfPathComponent(0);
    const QRect second = control.rectOfPathComponent(1);
    // QRect::right() is left + width - 1, so touching components pass: one from 0 with width 50
    // ends at 49 and the next may start at 50.
    EXPECT_GT(second.left(), first.right());
    // Three components have the indexes 0 to 2, so 3 is the first one out of range and gives an
    // empty rectangle.
    EXPECT_TRUE(control.rectOfPathComponent(3).isEmpty());
    EXPECT_EQ(control.componentIndexAt(second.center()), 1);
    control.clickPathComponent(2);
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(control.clickedPathComponent()->attributedTitle.string(), QStringLiteral("A001"));
}
