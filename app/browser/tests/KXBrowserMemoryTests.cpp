/*
 * Checks that the browser remembers, per folder, the selected versions and the scroll position,
 * and brings them back. KXMemoryLibrary wires a project, a selection controller, a browser and a
 * scroll area to one controller that writes into a temporary defaults file. The tests drive it by
 * switching the current folder or by calling the save and restore methods directly, then read the
 * file's dictionaries through stored(). The selected tab and the overview flag live in the
 * process-wide standard defaults, so the struct sets them before the browser is made and removes
 * them at the end.
 */
#include "app/browser/KXMainBrowserScrollViewController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {
using Memory = KXMainBrowserScrollViewController;

// A project with bins B and O of three versions each, its volumes folder, the browser on B's
// table tab and a memory over a private defaults file; the table's scroll view is a tall area.
struct KXMemoryLibrary
{
    KXMemoryLibrary()
    {
        // These two settings go into the shared standard defaults, not the private file, so they
        // must be in place before the browser is constructed further down.
        KPUserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("mainBrowser.tabViewIndex"));
        KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("alwaysShowOverviewForProjects"));
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        bin = insertNewMediaBinWithParent(c, project, QStringLiteral("B"));
        other = insertNewMediaBinWithParent(c, project, QStringLiteral("O"));
        // Each version lands in the list of its own folder in insertion order, so versions[2] is
        // the third one made for B.
        for (const KXFolderRef& folder : {bin, other})
            for (int i = 0; i < 3; ++i) {
                auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
                const KXVersionRef version = insertNewVersionWithResourceOwner(c, clip, folder->mediaBinInfo());
                (folder == bin ? versions : otherVersions).append(version);
            }
        // The inserts above hand back no volume folder, so it is searched for among the project's
        // children; without a match, volumes stays null.
        for (const KXFolderRef& child : project->children())
            if (child->isVolumeFolder())
                volumes = child;
        EXPECT_TRUE(c->save());
        selection = std::make_shared<KXSelectionController>(library.context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        stacks = std::make_shared<KXVersionStacksController>(selection);
        stacks->awakeFromNib();
        browser = std::make_unique<KXMainBrowserViewController>(selection, stacks.get(),
                                                                &KXPlaybackViewController::sharedController());
        browser->setTabViewIndex(1);
        defaultsFile = QDir(KPFolders::makeTemporaryFolder(QStringLiteral("memory"))).filePath(QStringLiteral("d.plist"));
        // A separate defaults object over its own file means that stored() reads just what this
        // library's controller wrote.
        defaults = std::make_unique<KPUserDefaults>(defaultsFile);
        memory = makeMemory();
        // The controller was created just above, so it first sees the scroll area without content;
        // the tests scroll only after this point.
        scroll.setWidget(new QWidget);
        scroll.widget()->setFixedSize(400, 2000);
        scroll.resize(400, 200);
        // Showing the area lets Qt lay it out and give the scroll bar its range. Content of 2000
        // in a height of 200 leaves a range of roughly 1800, so the values 600 and 900 used by the
        // tests are reachable.
        scroll.show();
    }
    ~KXMemoryLibrary()
    {
        // The controller was given a raw pointer to the browser, so it goes first; both are gone
        // before the shared settings are removed, which keeps those settings from reaching the
        // next test.
        memory.reset();
        browser.reset();
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("mainBrowser.tabViewIndex"));
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("alwaysShowOverviewForProjects"));
    }
    std::unique_ptr<Memory> makeMemory()
    {
        // The scroll view is handed over before awakeFromNib(), so it is already set when that
        // call runs. Each call makes another controller on the same browser, selection and
        // defaults, which is what the restart test relies on.
        auto made = std::make_unique<Memory>(browser.get(), selection, defaults.get());
        made->setOutlineViewScrollView(&scroll);
        made->awakeFromNib();
        return made;
    }
    void select(const QList<KXVersionRef>& chosen, const KXVersionRef& current) const
    {
        selection->setSelectedVersions(chosen);
        selection->setCurrentVersion(current);
    }
    QVariantMap stored(const QString& key, const KXFolderRef& folder) const
    {
        // The dictionary under a key maps folder uids to one entry each. A folder without an entry
        // gives an empty map, which the tests for unsaved folders check.
        return defaults->dictionaryForKey(key).value(folder->uid()).toMap();
    }
    int scrolled() const { return scroll.verticalScrollBar()->value(); }

    KXLibraryFixture library;
    KXFolderRef project, bin, other, volumes;
    QList<KXVersionRef> versions, otherVersions;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVersionStacksController> stacks;
    std::unique_ptr<KXMainBrowserViewController> browser;
    QString defaultsFile;
    std::unique_ptr<KPUserDefaults> defaults;
    QScrollArea scroll;
    std::unique_ptr<Memory> memory;
};
} // namespace

TEST(KXMainBrowserScrollViewController, LeavingAndComingBackByTab)
{
    // The bin's state is saved when it is left on any tab, and restored on coming back only on
    // the table and collection tabs.
    struct Case
    {
        const char* name;
        int tab;
        bool restores;
    };
    const QList<Case> cases{
        {"table", 1, true},
        {"collection", 2, true},
        {"statistics", 0, false},
        {"player", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh library for each case keeps the entries and the selection of one tab from
        // leaking into the next.
        KXMemoryLibrary lib;
        lib.select({lib.versions[1], lib.versions[2]}, lib.versions[2]);
        lib.scroll.verticalScrollBar()->setValue(600);
        lib.browser->setTabViewIndex(c.tab);
        // No save method is called here: the change of folder itself has to make the controller
        // save B, after the tab has already changed.
        lib.selection->setCurrentFolder(lib.other);
        const QVariantMap saved = lib.stored(KXSelectedVersionsDefaultsKey, lib.bin);
        EXPECT_EQ(saved.value(QStringLiteral("currentVersion")).toString(), lib.versions[2]->uid());
        EXPECT_EQ(saved.value(QStringLiteral("selectedVersions")).toStringList(),
                  (QStringList{lib.versions[1]->uid(), lib.versions[2]->uid()}));
        EXPECT_FALSE(lib.stored(KXPositionOfScrollbarsDefaultsKey, lib.bin).value(QStringLiteral("OutlineView")).isNull());
        // Scrolling back to the top makes the later check meaningful, since without a restore the
        // bar would not stand at 600.
        lib.scroll.verticalScrollBar()->setValue(0);
        lib.selection->setCurrentFolder(lib.bin);
        // Comparing against the flag tests both directions: on the statistics and player tabs the
        // old current version and the position of 600 must not come back.
        EXPECT_EQ(lib.selection->currentVersion() == lib.versions[2], c.restores);
        EXPECT_EQ(lib.scrolled() == 600, c.restores);
    }
}

TEST(KXMainBrowserScrollViewController, WhatEachFolderSaves)
{
    KXMemoryLibrary lib;
    // A volume folder saves nothing.
    lib.selection->setCurrentFolder(lib.volumes);
    lib.memory->saveSelectionOfCurrentFolder();
    lib.memory->saveScrollbarPositionsOfCurrentFolder();
    EXPECT_TRUE(lib.stored(KXSelectedVersionsDefaultsKey, lib.volumes).isEmpty());
    EXPECT_TRUE(lib.stored(KXPositionOfScrollbarsDefaultsKey, lib.volumes).isEmpty());
    // The volumes root saves no scroll positions.
    const KXFolderRef root = XMSpecialObjects::volumesRootFolder(lib.library.context.get());
    // A null root ends the test here, before it is used as the current folder and for its uid.
    ASSERT_TRUE(root);
    lib.selection->setCurrentFolder(root);
    lib.memory->saveScrollbarPositionsOfCurrentFolder();
    EXPECT_TRUE(lib.stored(KXPositionOfScrollbarsDefaultsKey, root).isEmpty());
    // An entry is replaced whole.
    lib.selection->setCurrentFolder(lib.bin);
    lib.select({lib.versions[0], lib.versions[1]}, lib.versions[0]);
    lib.memory->saveSelectionOfCurrentFolder();
    // Only the third version may remain in the entry. Had the second save merged with the first,
    // the list would hold three uids.
    lib.select({lib.versions[2]}, lib.versions[2]);
    lib.memory->saveSelectionOfCurrentFolder();
    EXPECT_EQ(lib.stored(KXSelectedVersionsDefaultsKey, lib.bin).value(QStringLiteral("selectedVersions")).toStringList(),
              QStringList{lib.versions[2]->uid()});
}

TEST(KXMainBrowserScrollViewController, ADeletedCurrentVersionRestoresNothingAndARestartRestores)
{
    KXMemoryLibrary lib;
    lib.select({lib.versions[0], lib.versions[1]}, lib.versions[1]);
    lib.memory->saveSelectionOfCurrentFolder();
    // A new controller on the same file, as after a restart.
    lib.memory = lib.makeMemory();
    // The selection is changed after the save, so the two versions expected below can only have
    // come from the file.
    lib.select({lib.versions[2]}, lib.versions[2]);
    lib.memory->restoreSelectionOfCurrentFolder();
    EXPECT_EQ(lib.selection->currentVersion(), lib.versions[1]);
    EXPECT_EQ(lib.selection->selectedVersions().value_or(QList<KXVersionRef>()).size(), 2);

    // All folders share the dictionary under this key, so it is read, changed for one uid and
    // written back whole.
    QVariantMap memory = lib.defaults->dictionaryForKey(KXSelectedVersionsDefaultsKey);
    memory[lib.bin->uid()] = QVariantMap{{QStringLiteral("selectedVersions"), QStringList{lib.versions[0]->uid()}},
                                         {QStringLiteral("currentVersion"), QStringLiteral("gone")}};
    lib.defaults->setObject(memory, KXSelectedVersionsDefaultsKey);
    // The stored list still names an existing version, yet the current uid matches none. Starting
    // from versions[2] shows that the restore then leaves the current version as it was.
    lib.select({lib.versions[2]}, lib.versions[2]);
    lib.memory->restoreSelectionOfCurrentFolder();
    EXPECT_EQ(lib.selection->currentVersion(), lib.versions[2]);
}

TEST(KXMainBrowserScrollViewController, PositionsAreRelativeCentresAndClampAtTheTop)
{
    KXMemoryLibrary lib;
    lib.scroll.verticalScrollBar()->setValue(900);
    const QPointF relative = Memory::relativeScrollPositionOfView(&lib.scroll);
    const QSizeF document = Memory::documentSize(&lib.scroll);
    const QRectF visible = Memory::documentVisibleRect(&lib.scroll);
    // The position is the centre of the visible part divided by the document's height. With a
    // visible height of 180, for example, that is (900 + 90) / 2000 = 0.495.
    EXPECT_DOUBLE_EQ(relative.y(), (900 + visible.height() / 2.0) / document.height());
    EXPECT_EQ(Memory::pointFromString(Memory::stringFromPoint(relative)), relative);
    EXPECT_EQ(Memory::stringFromPoint(QPointF(0.5, 0.25)), QStringLiteral("{0.5, 0.25}"));
    EXPECT_EQ(Memory::pointFromString(QStringLiteral("not a point")), QPointF());
    // A centre closer to the top than half the visible height: exactly the top.
    const QRectF target = Memory::absoluteRectForRelativeScrollPosition(QPointF(0.5, 0.01), &lib.scroll);
    // A relative 0.01 puts the centre at 20 of 2000. Subtracting half the visible height would
    // give a negative top, so it is held at 0 and the size stays whole.
    EXPECT_EQ(target.y(), 0.0);
    EXPECT_EQ(target.size(), visible.size());
    lib.memory->saveScrollbarPositionsOfCurrentFolder();
    lib.scroll.verticalScrollBar()->setValue(0);
    lib.memory->restoreScrollbarPositionsOfCurrentFolder();
    // The bar holds whole numbers while the stored position is a fraction kept as text, so the way
    // back may be off by one.
    EXPECT_NEAR(lib.scrolled(), 900, 1);
}
