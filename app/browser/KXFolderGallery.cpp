/*
 * Builds gallery pages that show real browser controllers over one shared sample library. The
 * library is made when the first page function asks for it and is kept until the process ends. A
 * page function installs the library's services as overrides, creates its controller and view,
 * puts the former overrides back, and hands the controller to a holder that lives as long as the
 * page. Without a context a page function returns an empty page.
 */
#include "app/browser/KXFolderGallery.h"

#include "app/browser/CapacityPieChartView.h"
#include "app/browser/KXFolderViewController.h"
#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXMainActionsButtonBarViewController.h"
#include "app/browser/KXVolumeGeneralInfoViewController.h"
#include "app/browser/KXVolumesController.h"
#include "app/browser/KXVolumesMasterDetailViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXVolumeControllerUI.h"
#include "shared/shell/KXMainActionsTableViewController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QVBoxLayout>

namespace {

// The sample library of these pages: a project with two camera rolls, bins in a folder, a smart
// folder, and four volumes (one offline) with the controllers over them.
struct KXFolderGalleryLibrary
{
    // Without a context the members stay empty, so page functions test the context before they use
    // anything else. The order matters: folders come before the clips put in them, and the volume
    // controller before the volumes added to it.
    KXFolderGalleryLibrary()
    {
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        KXFolderRef rolls;
        // The parent for the two camera rolls is looked up among the children that the new project
        // already has. If none is a camera roll root, rolls stays null and is passed on as the
        // parent.
        for (const KXFolderRef& child : project->children())
            if (child->isCameraRollRootFolder())
                rolls = child;
        const KXFolderRef a001 = XMManagedObjectContext::insertNewCameraRollWithParent(c, rolls, QStringLiteral("A001"));
        const KXFolderRef b001 = XMManagedObjectContext::insertNewCameraRollWithParent(c, rolls, QStringLiteral("B001"));
        const KXFolderRef dailies = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("Dailies"));
        const KXFolderRef day1 = XMManagedObjectContext::insertNewMediaBinWithParent(c, dailies, QStringLiteral("Day 1"));
        const KXFolderRef day2 = XMManagedObjectContext::insertNewMediaBinWithParent(c, dailies, QStringLiteral("Day 2"));
        XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("All Clips"),
                                                              QStringLiteral("TRUEPREDICATE"), project);
        // Clips per folder, 27 in total, so that the counts in the tree differ from row to row.
        const struct
        {
            KXFolderRef folder;
            int clips;
        } fill[] = {{a001, 12}, {b001, 7}, {day1, 5}, {day2, 3}};
        for (const auto& entry : fill)
            for (int i = 0; i < entry.clips; ++i) {
                auto clip =
                    std::dynamic_pointer_cast<KXVideoClip>(c->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
                // The number is padded to three digits, so i = 0 gives "C001". Numbering starts
                // again in each folder, so the same names occur in several of them.
                clip->setName(QStringLiteral("C%1").arg(i + 1, 3, 10, QLatin1Char('0')));
                // The clip gets into the folder through a version owned by the folder's bin info,
                // so the folder must have one.
                XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, entry.folder->mediaBinInfo());
            }
        const struct
        {
            const char* label;
            qint64 totalGB, freeGB;
            bool offline;
        } cards[] = {{"A001_C001", 256, 64, false},
                     {"B001_C002", 512, 300, false},
                     {"SHUTTLE_01", 2000, 500, true},
                     {"RAID_MAIN", 8000, 2000, false}};
        volumeController = std::make_unique<KXVolumeController>(context);
        // The offload list: "Choose Folder..." and the mounted cards.
        volumeController->addDummyVolume();
        for (const auto& card : cards) {
            auto volume = std::dynamic_pointer_cast<KXVolume>(c->insertNewObjectForEntityForName(QStringLiteral("Volume")));
            volume->setLabel(QString::fromLatin1(card.label));
            // Made from the label, so the labels in the table must differ for the volumes to have
            // different identifiers.
            volume->setDiskUuid(QStringLiteral("gallery-folders-") + QString::fromLatin1(card.label));
            volume->setMountPath(store.folder + QLatin1Char('/') + QString::fromLatin1(card.label));
            volume->setIsOffline(card.offline);
            // Decimal gigabytes: 256 becomes 256,000,000,000 bytes. The table's qint64 fields make
            // this a 64-bit product; the result would not fit a 32-bit int.
            volume->setTotalCapacity(card.totalGB * 1000 * 1000 * 1000);
            volume->setFreeCapacity(card.freeGB * 1000 * 1000 * 1000);
            // Kept in the order of the table, not keyed by label. The pie page takes the first
            // entry, so moving "A001_C001" changes that page.
            volumesByLabel.append(volume);
            // With these labels the offline flag decides: each contains an underscore, so three
            // volumes are added and "SHUTTLE_01" is left out.
            if (!card.offline && QString::fromLatin1(card.label).contains(QLatin1Char('_')))
                volumeController->addRemovableVolume(volume);
        }
        c->save();
        // Built on a reference to the volume controller, which therefore has to exist first and
        // stay alive as long.
        volumeUI = std::make_unique<KXVolumeControllerUI>(*volumeController);
        volumeUI->installHooks();
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        // The project is set before the volumes controller below receives the selection.
        selection->setCurrentProject(project);
        volumes = std::make_shared<KXVolumesController>(context, selection);
        volumes->initSingleton();
    }
    // Two of the services are handed out as raw pointers. They stay valid because the library is
    // not deleted.
    KXMainActionServices::Overrides overrides() const
    {
        KXMainActionServices::Overrides services;
        services.selectionController = selection;
        services.volumeController = volumeController.get();
        services.volumesController = volumes.get();
        return services;
    }
    KXGalleryLibrary store{QStringLiteral("gallery-folders")};
    // Refers to the store's own context, so the store must be declared, and thereby initialised,
    // before it.
    KDManagedObjectContextRef& context = store.context;
    KXFolderRef project;
    QList<KXVolumeRef> volumesByLabel;
    std::unique_ptr<KXVolumeController> volumeController;
    std::unique_ptr<KXVolumeControllerUI> volumeUI;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVolumesController> volumes;
};

KXFolderGalleryLibrary& kxFolderGalleryLibrary()
{
    // Made on the first call and deliberately not destroyed: holders still ask for it when their
    // pages close, which may be late in the program's exit.
    static auto* library = new KXFolderGalleryLibrary;
    return *library;
}

// Keeps a page's controller (and the services it reads) as long as the page.
template <typename T> class KXFolderGalleryHolder : public QObject
{
public:
    // As a child of the page the holder is deleted with it, which is why callers create one and
    // keep no pointer.
    KXFolderGalleryHolder(QObject* page, std::unique_ptr<T> controller) : QObject(page), mController(std::move(controller))
    {
    }
    ~KXFolderGalleryHolder() override
    {
        // The controller may read the services while it is torn down, so the library's are
        // installed again for that time.
        const auto previous = KXMainActionServices::setOverrides(kxFolderGalleryLibrary().overrides());
        // Reset by hand, because the member would otherwise be destroyed after this body, when the
        // former overrides are already back.
        mController.reset();
        KXMainActionServices::setOverrides(previous);
    }

private:
    std::unique_ptr<T> mController;
};

QWidget* kxFolderGalleryPage()
{
    auto* page = new QWidget;
    // A child widget does not paint its palette's background unless this is set.
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(38, 38, 38)));
    // The offload page casts the layout back to QVBoxLayout, so this type must stay.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

QWidget* kxFolderCountsPage()
{
    KXFolderGalleryLibrary& library = kxFolderGalleryLibrary();
    if (!library.context)
        return kxFolderGalleryPage();
    // From here to the restoring call the controller sees the library's services. There is no
    // guard object, so a return added in between would leave the overrides installed.
    const auto previous = KXMainActionServices::setOverrides(library.overrides());
    auto controller = std::make_unique<KXFolderViewController>(library.selection, &KXWorkStateController::sharedController());
    // Opens the folders, so that the bins inside "Dailies" show their counts too.
    controller->outlineView()->expandAll();
    QWidget* page = kxFolderGalleryPage();
    // view() is called before the overrides are put back, so a view built on first use also finds
    // the library's services.
    page->layout()->addWidget(controller->view());
    KXMainActionServices::setOverrides(previous);
    new KXFolderGalleryHolder<KXFolderViewController>(page, std::move(controller));
    return page;
}

QWidget* kxVolumesCollectionPage()
{
    KXFolderGalleryLibrary& library = kxFolderGalleryLibrary();
    if (!library.context)
        return kxFolderGalleryPage();
    const auto previous = KXMainActionServices::setOverrides(library.overrides());
    // Refreshed before the pane is created, so that it starts from the sample volumes.
    library.volumes->updateVolumes();
    auto pane = std::make_unique<KXVolumesMasterDetailViewController>();
    // click() acts like a user's click and runs what is connected to the button, where setting the
    // checked state alone would not emit clicked(). If no button has this name, the pane keeps its
    // initial scope.
    for (QAbstractButton* button : pane->scopeBar()->buttons())
        if (button->objectName() == QLatin1String("Online"))
            button->click();
    QWidget* page = kxFolderGalleryPage();
    page->layout()->addWidget(pane->view());
    KXMainActionServices::setOverrides(previous);
    new KXFolderGalleryHolder<KXVolumesMasterDetailViewController>(page, std::move(pane));
    return page;
}

QWidget* kxVolumePiePage()
{
    KXFolderGalleryLibrary& library = kxFolderGalleryLibrary();
    if (!library.context)
        return kxFolderGalleryPage();
    const auto previous = KXMainActionServices::setOverrides(library.overrides());
    auto info = std::make_unique<KXVolumeGeneralInfoViewController>();
    // "A001_C001": 64 GB of 256 GB free.
    info->setVolume(library.volumesByLabel.first());
    QWidget* page = kxFolderGalleryPage();
    page->layout()->addWidget(info->view());
    KXMainActionServices::setOverrides(previous);
    new KXFolderGalleryHolder<KXVolumeGeneralInfoViewController>(page, std::move(info));
    return page;
}

QWidget* kxActionsBarOffloadPage()
{
    KXFolderGalleryLibrary& library = kxFolderGalleryLibrary();
    if (!library.context)
        return kxFolderGalleryPage();
    const auto previous = KXMainActionServices::setOverrides(library.overrides());
    auto bar = std::make_unique<KXMainActionsButtonBarViewController>();
    QWidget* page = kxFolderGalleryPage();
    page->layout()->addWidget(bar->view());
    // The popover's frame drawn in the page under its button, with the offload list in it.
    auto list = std::make_unique<KXMainActionsTableViewController>();
    // Set before view() is called below, so the list knows its action when its view is first asked
    // for.
    list->setActionIdentifier(QStringLiteral("offload"));
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setPalette(QPalette(QColor(20, 20, 20, 235)));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(6, 6, 6, 6);
    frameLayout->addWidget(list->view());
    auto* row = new QHBoxLayout;
    // The left margin moves the frame to the right, under the button, and the stretch after it
    // keeps the frame from filling the row.
    row->setContentsMargins(60, 0, 0, 0);
    row->addWidget(frame);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    // Takes up the height left over, so the bar and the frame stay at the top.
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    // setDown() draws the button pressed without emitting pressed() or clicked(), so no real
    // popover opens.
    if (QAbstractButton* offload = bar->buttonWithIdentifier(QStringLiteral("offload")))
        offload->setDown(true);
    KXMainActionServices::setOverrides(previous);
    // Two controllers serve this page, so it gets two holders. Each installs and restores the
    // overrides for its own controller.
    new KXFolderGalleryHolder<KXMainActionsButtonBarViewController>(page, std::move(bar));
    new KXFolderGalleryHolder<KXMainActionsTableViewController>(page, std::move(list));
    return page;
}

} // namespace

// Hands over the page functions without calling them, so registering does not itself build the
// sample library.
void kxRegisterFolderGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("browser.folderTree.counts"), QSize(260, 300),
                     QStringLiteral("a project's camera rolls, bins in a folder and a smart folder with their clip counts"),
                     kxFolderCountsPage});
    gallery.addPage({QStringLiteral("browser.volumes.collection"), QSize(640, 360),
                     QStringLiteral("four volumes, one offline, with \"Online\" chosen: three shown as icons"),
                     kxVolumesCollectionPage});
    gallery.addPage({QStringLiteral("browser.volumeDetail.pie"), QSize(320, 120),
                     QStringLiteral("a volume with 25 % free: the green quarter, then the red rest"), kxVolumePiePage});
    gallery.addPage({QStringLiteral("browser.actionsBar.offloadPopup"), QSize(640, 220),
                     QStringLiteral("the actions bar with the offload popover open under its button"),
                     kxActionsBarOffloadPage});
}
