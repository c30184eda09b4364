/*
 * Builds gallery pages that show the general information pane with a filled clip, with no current
 * version, and with its edit panel open. The pages share one sample library, made at the first
 * call of shared(), and therefore one selection; kxGeneralPane() sets that selection anew before
 * it constructs a pane. The panel page then opens the editor through the pane and moves the
 * editor's window into the page, so that both appear in one picture.
 */
#include "app/info/KXGeneralInformationGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/info/KXEditPanelKinds.h"
#include "app/info/KXEditPanelWindow.h"
#include "app/info/KXGeneralInformationViewController.h"
#include "app/info/KXInfoExtensions.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCameraInfo.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProcessingInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>

namespace {

// A bin with one clip whose every section is filled and two versions of it.
struct KXGeneralGalleryLibrary : KXGalleryLibrary
{
    KXGeneralGalleryLibrary() : KXGalleryLibrary(QStringLiteral("gallery-general"))
    {
        // Without a context the versions stay empty and the selection null, so a user of the
        // library must test the context first, as kxGeneralPane() does.
        if (!context)
            return;
        KXVideoClipExtension::install();
        KDManagedObjectContext* c = context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        auto clip = insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(QStringLiteral("A001_C004_0512KX"));
        clip->setScene(QStringLiteral("42"));
        clip->setShot(QStringLiteral("B"));
        clip->setTake(QStringLiteral("3"));
        clip->setCamera(QStringLiteral("A"));
        clip->setShootingDate(QDateTime(QDate(2024, 5, 12), QTime(14, 32), Qt::UTC));
        clip->setAsa(800);
        clip->setWhitepointKelvin(5600);
        clip->setWhitepointCCShift(-2);
        clip->setFStop(2.8);
        // The 1.0 forces floating-point division and gives 0.02; in integers 1 / 50 would be 0.
        clip->setShutter(1.0 / 50);
        clip->setSensorFps(25);
        clip->setLens(QStringLiteral("Summilux-C 35 mm"));
        clip->setLookName(QStringLiteral("Rec709 Warm"));
        clip->setFilter(QStringLiteral("ND 0.6"));
        clip->setPixelWidth(3840);
        clip->setPixelHeight(2160);
        clip->setFps(25);
        clip->setDuration(1480);
        clip->setCodec(QStringLiteral("apcn"));
        clip->setColorSpace(1);
        auto range = insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
        // At 25 frames per second this start is 50200 s, or 13:56:40:00.
        range->setStartFrame(1255000);
        // The end frame is part of the range, hence 1479 for a duration of 1480 frames. The last
        // frame, 1256479, is 13:57:39:04.
        range->setEndFrameInclusive(1255000 + 1479);
        range->setFps(25);
        range->setReelName(QStringLiteral("A001"));
        clip->setTimecodeRange(range);
        auto production = insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
        production->setDirector(QStringLiteral("M. Halvorsen"));
        production->setProduction(QStringLiteral("The Long Night"));
        production->setProducer(QStringLiteral("S. Lindqvist"));
        production->setCinematographer(QStringLiteral("J. Okafor"));
        production->setCameraAssistant(QStringLiteral("R. Moreau"));
        production->setLocation(QStringLiteral("Bergen"));
        clip->setProductionInfo(production);
        auto camera = insert<KXCameraInfo>(QStringLiteral("CameraInfo"));
        camera->setManufacturer(QStringLiteral("Arri"));
        camera->setModel(QStringLiteral("Alexa Mini"));
        camera->setIdentifier(QStringLiteral("A"));
        camera->setSerialNumber(QStringLiteral("K1.0023456"));
        camera->setFirmwareVersion(QStringLiteral("7.2.1"));
        clip->setCameraInfo(camera);
        auto processing = insert<KXProcessingInfo>(QStringLiteral("ProcessingInfo"));
        processing->setFlip(0);
        processing->setAnamorphic(0);
        clip->setProcessingInfo(processing);
        for (int i = 0; i < 2; ++i) {
            auto made = std::dynamic_pointer_cast<KXVideoVersion>(
                XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
            made->setCaption(i == 0 ? QStringLiteral("Circle take") : QStringLiteral("Alternate"));
            made->setInPoint(100);
            // The out point counts as well, so the marked part is 1299 - 100 + 1 = 1200 frames, or
            // 48 s at 25 frames per second. Both versions have the same marks and differ in their
            // captions.
            made->setOutPointInclusive(1299);
            versions.append(made);
        }
        // The selection compares permanent identifiers.
        context->save();
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        selection->setCurrentFolder(bin);
    }
    // The cast gives null when the object made for the entity is not a T, so the entity name and T
    // must be chosen as a pair.
    template <typename T> std::shared_ptr<T> insert(const QString& entity)
    {
        return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(entity));
    }
    static KXGeneralGalleryLibrary& shared()
    {
        // Created on first use and not deleted, so no destructor runs at exit, when other static
        // objects may already be gone.
        static auto* library = new KXGeneralGalleryLibrary;
        return *library;
    }

    QList<KXVersionRef> versions;
    std::shared_ptr<KXSelectionController> selection;
};

// The pane over the gallery library, the first version current or none; Exposure expanded
// through its registered default, put back at once: the page writes no defaults.
std::shared_ptr<KXGeneralInformationViewController> kxGeneralPane(bool current, bool exposure)
{
    KXGeneralGalleryLibrary& library = KXGeneralGalleryLibrary::shared();
    if (!library.context)
        return nullptr;
    // The permission is set before the selection changes, because the empty page needs a missing
    // current version to be allowed by then.
    library.selection->setAllowNoCurrentVersion(!current);
    library.selection->setSelectedVersions(current ? QList<KXVersionRef>{library.versions.first()} : QList<KXVersionRef>());
    library.selection->setCurrentVersion(current ? library.versions.first() : nullptr);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString exposureKey = QStringLiteral("infoOutlineViewExposureInfosExpanded");
    // The pane is constructed between the two registrations, so only what it reads during
    // construction sees this value. Panes made later start from false again.
    defaults.registerDefaults({{exposureKey, exposure}});
    auto pane = std::make_shared<KXGeneralInformationViewController>(library.selection);
    defaults.registerDefaults({{exposureKey, false}});
    return pane;
}

QWidget* kxGeneralPage(bool current)
{
    // One flag serves both arguments: the page with a clip expands Exposure, the empty page leaves
    // it collapsed.
    const std::shared_ptr<KXGeneralInformationViewController> pane = kxGeneralPane(current, current);
    // The local pointer ends with this function, so the page is given the pane itself along with
    // its view.
    return pane ? kxGalleryControllerPage(pane, pane->view()) : nullptr;
}

// The pane and, beside the scene row, its panel as a child of the page.
QWidget* kxPanelOpenPage()
{
    const std::shared_ptr<KXGeneralInformationViewController> pane = kxGeneralPane(true, false);
    if (!pane)
        return nullptr;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The pane keeps 320 of the page's 660 points in width; the column added later has the stretch
    // and takes the other 340.
    pane->view()->setFixedWidth(320);
    layout->addWidget(pane->view(), 0);
    KXInfoPanelOutlineView* outline = pane->outlineView();
    const QModelIndex scene = pane->indexForItem(QStringLiteral("scene"));
    // edit() takes no argument, so the row to edit is chosen through the selection, which must be
    // set first.
    outline->selectionModel()->select(scene, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    pane->edit();
    KXEditPanelController* panel = pane->lastShownPanel();
    // If no panel was shown, the page is still made, with the pane alone.
    if (panel) {
        QWidget* window = panel->window();
        window->hide();
        // Qt::Widget replaces the window flags, so the panel becomes an ordinary child that the
        // page lays out and draws. setParent() leaves it hidden, which is why show() is called at
        // the end.
        window->setParent(row, Qt::Widget);
        window->setAttribute(Qt::WA_TranslucentBackground, false);
        // With no background of its own, the panel lets the page show around the bubble's corners
        // and arrow.
        window->setAttribute(Qt::WA_NoSystemBackground, true);
        // Its own colours, not the dark page's.
        QPalette own = QApplication::palette();
        // Setting every resolve bit marks all colours as chosen explicitly, so none is inherited
        // from the new parent.
        own.setResolveMask(~QPalette::ResolveMask(0));
        window->setPalette(own);
        // The panel stands to the right of the pane, so its arrow must point left to reach the
        // row.
        if (auto* content = window->findChild<EditPanelContentView*>())
            content->setArrowRight(false);
        // A spacer at the top of this column brings the panel level with the scene row: a row
        // centred at y 120 gives a spacing of 69, and one centred above 51 gives 0.
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        // The outline is given a size here because visualRect() below is needed before the
        // finished page is laid out.
        outline->resize(320, 520);
        // The panel's arrow at the row's edit button.
        column->addSpacing(std::max(0, outline->visualRect(scene).center().y() - 51));
        column->addWidget(window, 0, Qt::AlignLeft | Qt::AlignTop);
        // The stretch takes up the spare height below, so the panel is not pulled down or made
        // taller.
        column->addStretch(1);
        layout->addLayout(column, 1);
        window->show();
    }
    return kxGalleryControllerPage(pane, row);
}

} // namespace

void kxRegisterGeneralInformationGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("info.general.clip"), QSize(320, 720),
                     QStringLiteral("a clip version with every section filled, Exposure expanded"),
                     [] { return kxGeneralPage(true); }});
    gallery.addPage({QStringLiteral("info.general.empty"), QSize(320, 360),
                     QStringLiteral("no current version: section titles and labels, no values"),
                     [] { return kxGeneralPage(false); }});
    // kxPanelOpenPage() needs no argument and is passed as it is; the entries above use lambdas to
    // fix the argument of kxGeneralPage().
    gallery.addPage({QStringLiteral("info.general.panelOpen"), QSize(660, 420),
                     QStringLiteral("the scene row's simple panel open beside its row"), kxPanelOpenPage});
}
