/*
 * Builds the gallery pages for the clip table, the browser toolbar, the statistics and a few small
 * views. Registration passes builder functions, and the sample library is made by the first
 * builder that asks for it. Pages over the library share its one selection and one stacks
 * controller, so a builder that depends on the current folder sets it before making its
 * controller; otherwise it would start from the folder another page left behind. Builders with a
 * controller hand it to the page together with the view, which keeps it alive after the builder
 * returns.
 */
#include "app/browser/KXClipTableGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXGradientLineBox.h"
#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXMainBrowserStatisticsViewController.h"
#include "app/browser/KXMainBrowserToolbarViewController.h"
#include "app/browser/KXMainBrowserViewController.h"
#include "app/browser/KXRepeatedImageView.h"
#include "app/browser/KXShadowView.h"
#include "app/browser/KXTintedImageView.h"
#include "app/browser/KXVersionStacksController.h"
#include "app/info/KXBackupStatisticsViewController.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXLabelStatisticsViewController.h"
#include "app/info/KXMainProjectOverviewController.h"
#include "app/info/KXRatingStatisticsViewController.h"
#include "app/info/KXStatisticsGallery.h"
#include "app/info/KXStatisticsViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProcessingInfo.h"
#include "model/KXResidual.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The sample library of the pages, alive as long as the gallery: a project with the clip
// table's bin (clip A in a stack of two, clip C with a five-line comment, a residual file) and
// an empty bin.
struct KXClipTableGalleryLibrary : KXGalleryLibrary
{
    KXClipTableGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-clip-table"))
    {
        // Without a context nothing below runs: the folders, selection and stacks stay null and
        // versions stays empty. kxClipTablePage, kxToolbarPage and kxCentreStatisticsPage
        // therefore check context first and return nullptr.
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        empty = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 2"));
        // Inserts an owner with its name, user info and comment. The entity must name a class
        // derived from KXResourceOwner, because the cast result is used directly. User info is
        // attached before the comment is set.
        const auto owner = [&](const QString& entity, const QString& name, const QString& comment) {
            auto made = std::dynamic_pointer_cast<KXResourceOwner>(c->insertNewObjectForEntityForName(entity));
            made->setName(name);
            made->setUserInfo(
                std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo"))));
            made->setComment(comment);
            // Only video clips get processing info; for the Residual this cast gives null and the
            // step is skipped.
            if (auto clip = std::dynamic_pointer_cast<KXVideoClip>(made))
                clip->setProcessingInfo(std::dynamic_pointer_cast<KXProcessingInfo>(
                    c->insertNewObjectForEntityForName(QStringLiteral("ProcessingInfo"))));
            return made;
        };
        const auto a = owner(QStringLiteral("VideoClip"), QStringLiteral("A001_C001"), QStringLiteral("wide, good take"));
        const auto clipC = owner(QStringLiteral("VideoClip"), QStringLiteral("A001_C002"),
                                 QStringLiteral("focus buzz\nboom in frame\nreset\nrain\nhold for sound"));
        const auto residual = owner(QStringLiteral("Residual"), QStringLiteral("sound_report.pdf"), QString());
        // A fixed UTC start keeps the dates the same on every run and in every time zone.
        const QDateTime base(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        int minute = 0;
        // Owner a is listed twice, which gives it two versions and so a stack. The four versions
        // are dated 9:00, 9:01, 9:02 and 9:03, in list order.
        for (const KXResourceOwnerRef& o : QList<KXResourceOwnerRef>{a, a, clipC, residual}) {
            const KXVersionRef version = XMManagedObjectContext::insertNewVersionWithResourceOwner(c, o, bin->mediaBinInfo());
            version->setCreationDate(base.addSecs(60 * minute++));
            versions.append(version);
        }
        c->save();
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        selection->setCurrentProject(project);
        selection->setCurrentFolder(bin);
        // Ascending creation date repeats the insertion order, so clip A's stack comes before clip
        // C. kxClipTablePage relies on this when it picks rows 0 and 1.
        selection->sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), true)});
        // Built over the selection, so the selection has to be set up first. awakeFromNib is
        // called by hand because the object is made in code.
        stacks = std::make_shared<KXVersionStacksController>(selection);
        stacks->awakeFromNib();
    }
    // Created on the first call and never deleted, so the raw stacks pointers given to controllers
    // stay valid however long a page lives.
    static KXClipTableGalleryLibrary& shared()
    {
        static auto* library = new KXClipTableGalleryLibrary;
        return *library;
    }

    KXFolderRef project, bin, empty;
    // By index: 0 and 1 are clip A's versions, 2 is clip C's, 3 is the residual's. The clip table
    // page uses 0 and 2, so the order matters.
    QList<KXVersionRef> versions;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVersionStacksController> stacks;
};

// A page that owns the controller whose view it shows.
template <typename Controller> QWidget* kxControllerPage(std::shared_ptr<Controller> controller, QWidget* view)
{
    return kxGalleryControllerPage(std::move(controller), view);
}

QWidget* kxClipTablePage(bool empty)
{
    KXClipTableGalleryLibrary& library = KXClipTableGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    // The selection is shared, so the folder is set on every call, for the empty page as well as
    // the filled one.
    library.selection->setCurrentFolder(empty ? library.empty : library.bin);
    // The stacks controller outlives the pages and may still hold the stacks of the folder shown
    // before. It is refreshed after the folder changes and before the outline controller is made
    // over it.
    library.stacks->invalidateStacks();
    library.stacks->recreateRepresentations();
    KXMainBrowserOutlineViewController::Services services;
    services.selection = library.selection;
    services.stacks = library.stacks.get();
    // Operations handed to this service are dropped: the page only shows the table and runs no
    // background work through it.
    services.addOperation = [](const std::shared_ptr<KPOperation>&) {};
    auto controller = std::make_shared<KXMainBrowserOutlineViewController>(std::move(services));
    QWidget* view = controller->view();
    // The steps below need rows 0 and 1, which the empty bin does not have.
    if (!empty) {
        KPTreeModel* model = controller->treeModel();
        KXMainBrowserOutlineView* outline = controller->outlineView();
        outline->expand(model->index(0, 0));
        // The selected versions and the view's selected rows are set separately and must describe
        // the same items. Top-level row 0 is clip A's stack and row 1 is clip C, so versions[2]
        // goes with row 1; versions[1] sits inside the stack and has no top-level row.
        library.selection->setSelectedVersions(QList<KXVersionRef>{library.versions[0], library.versions[2]});
        library.selection->setCurrentVersion(library.versions[2]);
        // Select without Clear adds to what is selected, so the second call keeps row 0. Rows
        // extends each selection across all the columns.
        outline->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        outline->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        outline->invalidateActiveRow();
    }
    return kxControllerPage(controller, view);
}

// The toolbar of a centre browser over the sample bin, on a tab, the field focused or not.
QWidget* kxToolbarPage(int tab, bool focused)
{
    KXClipTableGalleryLibrary& library = KXClipTableGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    library.selection->setCurrentFolder(library.bin);
    // The toolbar is taken from a complete browser, so its content follows the browser's tab.
    auto browser = std::make_shared<KXMainBrowserViewController>(library.selection, library.stacks.get(),
                                                                 &KXPlaybackViewController::sharedController());
    // Tabs count from 0 in the order of KXCenterTab::centerTabElements(): 1 is the table, 3 the
    // player.
    browser->setTabViewIndex(tab);
    KXMainBrowserToolbarViewController* toolbar = browser->toolbarViewController();
    // "A001" begins both sample clips' names; the player tab gets no search text.
    toolbar->searchField()->setText(tab == 3 ? QString() : QStringLiteral("A001"));
    if (focused) {
        // The focus handler is called directly, so the page does not depend on the field really
        // receiving keyboard focus.
        toolbar->searchFieldWillBecomeFirstResponder(*toolbar->searchField());
        // The page shows where the animation ends.
        toolbar->searchField()->setMaximumWidth(int(toolbar->searchFieldWidth()));
    }
    QWidget* view = toolbar->view();
    // Detached from any parent so that the toolbar can stand alone in the page. The page is still
    // given the whole browser, since the toolbar controller was only borrowed from it through a
    // raw pointer.
    view->setParent(nullptr);
    return kxControllerPage(browser, view);
}

// Both statistics pages take their figures through here, so a change of source reaches the two
// together.
void kxFillSampleFigures(KXMainBrowserStatisticsViewController& statistics)
{
    kxGiveSampleStatistics(statistics);
}

// Shows the statistics view without a browser around it. The current folder is left as it was,
// since the figures are supplied by hand.
QWidget* kxStatisticsPage()
{
    KXClipTableGalleryLibrary& library = KXClipTableGalleryLibrary::shared();
    auto statistics = std::make_shared<KXMainBrowserStatisticsViewController>(library.selection);
    kxFillSampleFigures(*statistics);
    return kxControllerPage(statistics, statistics->view());
}

QWidget* kxCentreStatisticsPage()
{
    KXClipTableGalleryLibrary& library = KXClipTableGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    // The project is selected here, not a bin as on the table and toolbar pages.
    library.selection->setCurrentFolder(library.project);
    auto browser = std::make_shared<KXMainBrowserViewController>(library.selection, library.stacks.get(),
                                                                 &KXPlaybackViewController::sharedController());
    browser->setTabViewIndex(0);
    // Filled in after the folder and tab are set, so neither of those steps can replace the
    // figures.
    kxFillSampleFigures(*browser->statisticsViewController());
    QWidget* view = browser->view();
    view->setParent(nullptr);
    return kxControllerPage(browser, view);
}

// Two lighter 4 by 4 squares on opposite corners of an 8 by 8 tile. Repeated, they form an
// unbroken checkerboard: the top row is light for x 0 to 3, dark for 4 to 7, and light again where
// the next tile starts at 8.
QImage kxSampleTile()
{
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(52, 52, 52));
    QPainter painter(&tile);
    painter.fillRect(0, 0, 4, 4, QColor(64, 64, 64));
    painter.fillRect(4, 4, 4, 4, QColor(64, 64, 64));
    return tile;
}

QWidget* kxSmallViewsPage()
{
    auto* page = new QWidget;
    // A plain QWidget does not paint its palette's background as a child unless this is set; the
    // grey below would not show.
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(70, 70, 70)));
    // The layout is installed on the page, so each widget added to it becomes the page's child and
    // is deleted with it.
    auto* grid = new QGridLayout(page);
    auto* shadow = new KXShadowView;
    shadow->setTopShadowHeight(6);
    shadow->setBottomShadowHeight(4);
    grid->addWidget(shadow, 0, 0);
    grid->addWidget(new KXGradientLineBox, 0, 1);
    auto* tinted = new KXTintedImageView;
    QImage badge(48, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before drawing. The circle leaves
    // a margin of 6 on each side: 6 + 36 + 6 = 48.
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(6, 6, 36, 36));
    // Ends the painting before the image is passed on; the painter would otherwise stay active on
    // badge until the function returns.
    painter.end();
    tinted->setSourceImage(badge);
    tinted->setTintColor(QColor(80, 160, 230));
    grid->addWidget(tinted, 1, 0);
    auto* repeated = new KXRepeatedImageView;
    repeated->setImage(kxSampleTile());
    grid->addWidget(repeated, 1, 1);
    return page;
}
} // namespace

// A builder takes no arguments, so the lambdas fix the tab, focus and empty choices, while
// builders without parameters are passed as they are.
void kxRegisterClipTableGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("browser.clipTable"), QSize(900, 260),
                     QStringLiteral("the sample bin: stack A unfolded, comments shown, two rows selected"),
                     [] { return kxClipTablePage(false); }});
    gallery.addPage({QStringLiteral("browser.clipTable.empty"), QSize(500, 300),
                     QStringLiteral("an empty bin: the \"Offload\" placeholder"), [] { return kxClipTablePage(true); }});
    gallery.addPage({QStringLiteral("browser.toolbar.table"), QSize(700, 30),
                     QStringLiteral("table tab: search at half width, the column menu button"),
                     [] { return kxToolbarPage(1, false); }});
    // Differs from the page before only in the focus flag, so the two show the field's two widths
    // side by side.
    gallery.addPage({QStringLiteral("browser.toolbar.search-focused"), QSize(700, 30),
                     QStringLiteral("table tab, the search field focused at full width"),
                     [] { return kxToolbarPage(1, true); }});
    gallery.addPage({QStringLiteral("browser.toolbar.player"), QSize(700, 30),
                     QStringLiteral("player tab: only the player's area"), [] { return kxToolbarPage(3, false); }});
    gallery.addPage({QStringLiteral("browser.statistics"), QSize(900, 500),
                     QStringLiteral("the four statistics panes with sample figures"), kxStatisticsPage});
    gallery.addPage({QStringLiteral("browser.centre.statistics"), QSize(900, 684),
                     QStringLiteral("a project selected, the tab bar on item 0 (statistics)"), kxCentreStatisticsPage});
    gallery.addPage({QStringLiteral("browser.smallViews"), QSize(400, 200),
                     QStringLiteral("shadow view, gradient line, tinted image, repeated image"), kxSmallViewsPage});
}
