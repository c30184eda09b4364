/*
 * Builds sample pages that show the sidebar, the path bar, a bin's menu and the label row with
 * fixed content. The pages about folders draw on one sample library, created when first needed and
 * shared from then on, while the sidebar and path bar pages each get a selection controller of
 * their own so that one page's selection does not move another's. A page object owns the
 * controllers behind its widgets. Registration pairs each page's name, size and description with
 * the function that builds it.
 */
#include "app/browser/KXSidebarGallery.h"

#include "app/browser/KXCurrentProjectTableViewController.h"
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXJobsAndVolumesTableViewController.h"
#include "app/browser/KXLabelPredicateEditorRowTemplate.h"
#include "app/browser/KXLibraryMenuProvider.h"
#include "app/browser/KXLibraryViewController.h"
#include "app/browser/KXPathViewController.h"
#include "app/browser/KXTableView.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXLabelController.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPExpression.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPathControl.h"
#include "platform/ui/KPPredicateEditor.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <QDir>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The sample library of the sidebar pages, alive as long as the gallery: the fixed folders and
// project "Feature" with "Day 1" (bin "A001" inside), bin "Day 2", a camera roll and a smart
// folder.
struct KXSidebarGalleryLibrary
{
    KXSidebarGalleryLibrary()
    {
        // Without a context nothing is inserted and the folder members stay null.
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        // Makes one of the fixed folders by hand, as a bare "Folder" object with a name, type and
        // parent. The two roots have no parent, and the library root has to exist before Jobs and
        // Volumes can be put under it.
        const auto fixed = [c](const QString& name, qint64 type, const KXFolderRef& parent) {
            auto made = std::dynamic_pointer_cast<KXFolder>(c->insertNewObjectForEntityForName(QStringLiteral("Folder")));
            made->setName(name);
            made->setFolderType(type);
            made->setParent(parent);
            return made;
        };
        fixed(QStringLiteral("Projects"), KXFolderTypeProjectsRoot, nullptr);
        const KXFolderRef root = fixed(QStringLiteral("Library"), KXFolderTypeLibraryRoot, nullptr);
        jobs = fixed(QStringLiteral("Jobs"), KXFolderTypeJobs, root);
        fixed(QStringLiteral("Volumes"), KXFolderTypeVolumesRoot, root);
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        day1 = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Day 1"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, day1, QStringLiteral("A001"));
        XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 2"));
        XMManagedObjectContext::insertNewCameraRollWithParent(c, project->cameraRollFolder(), QStringLiteral("A001_C001"));
        XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("Best Takes"), QStringLiteral("rating > 3"),
                                                              project);
        // One save after all insertions, so the sample tree is stored complete.
        c->save();
    }
    // A selection controller of its own for each page, over this library.
    std::shared_ptr<KXSelectionController> newSelection() const
    {
        // Every selection works on the same context, so the pages show the same folder objects.
        // The sample project is made current here, before a page chooses its folder.
        auto selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        return selection;
    }
    // Declared before the reference below because members are initialised in this order and the
    // reference binds to the store's context.
    KXGalleryLibrary store{QStringLiteral("gallery-sidebar")};
    KDManagedObjectContextRef& context = store.context;
    KXFolderRef project, day1, bin, jobs;
};

KXSidebarGalleryLibrary& kxSidebarGalleryLibrary()
{
    // Never deleted, so the folders outlast any page that refers to them, even at exit.
    static auto* library = new KXSidebarGalleryLibrary;
    return *library;
}

// A page that keeps its controllers as long as it lives.
class KXSidebarGalleryPage : public QWidget
{
public:
    KXSidebarGalleryPage()
    {
        setAutoFillBackground(true);
        setPalette(QPalette(QColor(64, 64, 64)));
        mLayout = new QVBoxLayout(this);
        mLayout->setContentsMargins(0, 0, 0, 0);
    }
    // Hides QWidget::layout() to give back the box layout with its own type, so callers can add
    // widgets with alignment and stretch.
    QVBoxLayout* layout() const { return mLayout; }
    // Members are destroyed in reverse order, which the sidebar relies on: it is given a plain
    // pointer to the defaults and so has to go before them. The controllers also go before the
    // child widgets, which the QWidget base deletes last.
    std::shared_ptr<KXSelectionController> selection;
    std::unique_ptr<KPUserDefaults> defaults;
    std::unique_ptr<KXLibraryViewController> sidebar;
    std::unique_ptr<KXPathViewController> pathBar;
    std::unique_ptr<KXLibraryMenuProvider> menus;
    std::shared_ptr<KXLabelPredicateEditorRowTemplate> labelRow;

private:
    QVBoxLayout* mLayout;
};

// A menu drawn inside the page, as it shows while open.
QMenu* kxEmbeddedMenu(QMenu* menu, QWidget* page)
{
    // The Qt::Widget flag turns the popup into an ordinary child of the page. Changing the parent
    // hides a widget, so it has to be shown again afterwards.
    menu->setParent(page, Qt::Widget);
    menu->show();
    return menu;
}

QWidget* kxSidebarPage(bool jobsRow)
{
    KXSidebarGalleryLibrary& library = kxSidebarGalleryLibrary();
    auto* page = new KXSidebarGalleryPage;
    page->selection = library.newSelection();
    // Each sidebar page gets defaults in a newly made temporary folder, so its settings are kept
    // apart from the application's and from those of other pages.
    page->defaults = std::make_unique<KPUserDefaults>(
        QDir(KPFolders::makeTemporaryFolder(QStringLiteral("gallery-sidebar-defaults"))).filePath(QStringLiteral("d.plist")));
    page->sidebar = std::make_unique<KXLibraryViewController>(page->selection, page->defaults.get());
    page->layout()->addWidget(page->sidebar->view());
    // Chosen after the sidebar exists, so the sidebar is there to follow the change. The library's
    // Jobs folder or bin "A001" ends up chosen.
    if (jobsRow)
        page->selection->setCurrentFolder(library.jobs);
    else
        page->selection->selectFolder(library.bin);
    return page;
}

QWidget* kxPathBarPage(bool menuOpen)
{
    KXSidebarGalleryLibrary& library = kxSidebarGalleryLibrary();
    auto* page = new KXSidebarGalleryPage;
    page->selection = library.newSelection();
    page->pathBar = std::make_unique<KXPathViewController>(page->selection);
    page->selection->setCurrentFolder(library.bin);
    page->layout()->addWidget(page->pathBar->view());
    if (menuOpen) {
        // The first path component counts as 0; for "Feature › Day 1 › A001" that is the project,
        // whose menu the page shows.
        page->pathBar->pathControl()->clickPathComponent(0);
        // If no menu came up, the page shows the bar alone. The stretch takes the spare height,
        // which keeps the menu directly under the bar.
        if (QMenu* menu = page->pathBar->pathMenu()) {
            page->layout()->addWidget(kxEmbeddedMenu(menu, page), 0, Qt::AlignLeft);
            page->layout()->addStretch(1);
        }
    }
    return page;
}

QWidget* kxBinMenuPage()
{
    auto* page = new KXSidebarGalleryPage;
    // release() gives up the provider's ownership; the page takes it over when the menu becomes
    // its child.
    QMenu* menu = KXLibraryMenuProvider::menuForFolder(kxSidebarGalleryLibrary().bin).release();
    page->layout()->addWidget(kxEmbeddedMenu(menu, page), 0, Qt::AlignLeft | Qt::AlignTop);
    return page;
}

QWidget* kxLabelRowPage()
{
    // Done before the row template is created, so the default labels are registered by then.
    KXLabelController::registerDefaults();
    auto* page = new KXSidebarGalleryPage;
    // Replaces the dark background the page constructor sets with a light one for the editor.
    page->setPalette(QPalette(QColor(236, 236, 236)));
    auto* editor = new KPPredicateEditor;
    // The left side is the key path that the predicate below compares. The title "Label" is what
    // the row shows in place of that path.
    auto label = std::make_shared<KXLabelPredicateEditorRowTemplate>(
        QList<KPExpressionRef>{KPExpression::expressionForKeyPath(QStringLiteral("owner.userInfo.label"))});
    label->setLeftExpressionTitles({QStringLiteral("Label")});
    // The first template serves the And/Or group rows and the second the label rows. They are set
    // before the predicate, so the editor has rows to show it with.
    editor->setRowTemplates({std::make_shared<KPPredicateEditorRowTemplate>(
                                 QList<KPCompoundPredicateType>{KPCompoundPredicateType::And, KPCompoundPredicateType::Or}),
                             label});
    // Labels count from 0, so the value 3 chooses the fourth one.
    editor->setObjectValue(KPPredicate::predicateWithFormat(QStringLiteral("owner.userInfo.label == 3")));
    // The page keeps its own share of the template for as long as it lives.
    page->labelRow = label;
    page->layout()->addWidget(editor);
    return page;
}

} // namespace

void kxRegisterSidebarGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("browser.sidebar"), QSize(280, 420),
                     QStringLiteral("project \"Feature\" with camera rolls, two bins and a smart folder, bin A001 selected"),
                     [] { return kxSidebarPage(false); }});
    gallery.addPage({QStringLiteral("browser.sidebar.jobs"), QSize(280, 420),
                     QStringLiteral("the same sidebar with the Jobs row selected"), [] { return kxSidebarPage(true); }});
    gallery.addPage({QStringLiteral("browser.pathbar"), QSize(360, 28), QStringLiteral("Feature › Day 1 › A001"),
                     [] { return kxPathBarPage(false); }});
    gallery.addPage({QStringLiteral("browser.pathbar.menu"), QSize(360, 160),
                     QStringLiteral("the path bar with the project's menu open: Jobs, Volumes, Feature"),
                     [] { return kxPathBarPage(true); }});
    gallery.addPage({QStringLiteral("browser.menus.bin"), QSize(240, 330),
                     QStringLiteral("a bin's context menu: new items, duplicate, unregister, offload … report"),
                     kxBinMenuPage});
    gallery.addPage({QStringLiteral("browser.smartFolder.labelRow"), QSize(480, 90),
                     QStringLiteral("the label row with the fourth label, \"Moderate Take\", chosen"), kxLabelRowPage});
}
