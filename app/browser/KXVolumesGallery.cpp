/*
 * Fills one sample library and builds gallery pages over it: two popover lists and the bar buttons
 * as the enabler sets them, plus a media table with made-up rows that needs no library. The pages
 * over the library share its selection controller, so each builder sets the current folder before
 * it makes the object that reads it. Registration hands the gallery builder functions, not
 * widgets, so the library is not made until a builder that needs it runs.
 */
#include "app/browser/KXVolumesGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXMainActionsButtonBarEnabler.h"
#include "app/browser/KXVolumeVideoResourcesTableView.h"
#include "app/browser/KXVolumesController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPIndexSet.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXVolumeControllerUI.h"
#include "shared/shell/KXMainActionsButton.h"
#include "shared/shell/KXMainActionsTableView.h"
#include "shared/shell/KXMainActionsTableViewController.h"

#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// A sample library that lives as long as the gallery: a project with a bin and a grade bin, two
// removable cards behind the "Choose Folder..." placeholder, and the controllers over it.
struct KXVolumesGalleryLibrary
{
    KXVolumesGalleryLibrary()
    {
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
        gradeBin = XMManagedObjectContext::insertNewGradeBinWithParent(c, project, QStringLiteral("Looks"));
        volumeController = std::make_unique<KXVolumeController>(context);
        volumeController->addDummyVolume();
        for (const char* label : {"A001_C001", "B002_C004"}) {
            auto card = std::dynamic_pointer_cast<KXVolume>(c->insertNewObjectForEntityForName(QStringLiteral("Volume")));
            card->setLabel(QString::fromLatin1(label));
            // The label also supplies the disk UUID and the mount path: A001_C001 becomes
            // "gallery-actions-A001_C001" and a path of that name under the library's folder, so
            // the two cards differ in all three.
            card->setDiskUuid(QStringLiteral("gallery-actions-") + QString::fromLatin1(label));
            card->setMountPath(folder + QLatin1Char('/') + QString::fromLatin1(label));
            card->setIsOffline(false);
            volumeController->addRemovableVolume(card);
        }
        c->save();
        volumeUI = std::make_unique<KXVolumeControllerUI>(*volumeController);
        volumeUI->installHooks();
        selection = std::make_shared<KXSelectionController>(context);
        selection->initSingleton();
        // Comes after the selection controller is started, because initSingleton() observes its
        // current folder and takes the value at once.
        volumes = std::make_shared<KXVolumesController>(context, selection);
        volumes->initSingleton();
    }
    // The services over this library while a page is built.
    KXMainActionServices::Overrides overrides() const
    {
        KXMainActionServices::Overrides services;
        services.selectionController = selection;
        // This and the next service go in as raw pointers; they stay valid because the library
        // that owns both controllers is never deleted.
        services.volumeController = volumeController.get();
        services.volumesController = volumes.get();
        return services;
    }
    // Must stay declared above folder and context, which are references to its members: C++
    // initialises members in the order of their declaration.
    KXGalleryLibrary store{QStringLiteral("gallery-main-actions")};
    QString& folder = store.folder;
    KDManagedObjectContextRef& context = store.context;
    KXFolderRef bin;
    KXFolderRef gradeBin;
    std::unique_ptr<KXVolumeController> volumeController;
    std::unique_ptr<KXVolumeControllerUI> volumeUI;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVolumesController> volumes;
};

// Built on the first call and never deleted, so the raw pointers given out by overrides() hold for
// the rest of the process and no destructor of the library runs at exit.
KXVolumesGalleryLibrary& kxVolumesGalleryLibrary()
{
    static auto* library = new KXVolumesGalleryLibrary;
    return *library;
}

// Keeps what a page shows alive as long as the page.
class KXVolumesGalleryHolder : public QObject
{
public:
    // As a child of the page the holder is deleted by Qt together with it, which releases the
    // reference to the object.
    KXVolumesGalleryHolder(QObject* page, std::shared_ptr<KPObject> object) : QObject(page), mObject(std::move(object)) {}

private:
    std::shared_ptr<KPObject> mObject;
};

QWidget* kxDarkPage()
{
    auto* page = new QWidget;
    // A widget placed inside another fills its own background only with this on; QPalette then
    // derives its window colour from the dark grey passed in.
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(26, 26, 26)));
    return page;
}

// The popover list of an action, its rows read with the current folder given.
QWidget* kxMainActionsListPage(const QString& identifier, const KXFolderRef& currentFolder, int hoveredRow)
{
    KXVolumesGalleryLibrary& library = kxVolumesGalleryLibrary();
    // Set before the controller gets its action, since the rows depend on the current folder at
    // that moment. The selection controller is shared, so the folder stays set until another
    // builder changes it.
    library.selection->setCurrentFolder(currentFolder);
    // The overrides hold only while setActionIdentifier() reads the rows; the ones in force before
    // are put back right after, so the rest of the program does not keep running on the sample
    // library.
    const KXMainActionServices::Overrides previous = KXMainActionServices::setOverrides(library.overrides());
    auto controller = std::make_shared<KXMainActionsTableViewController>();
    controller->setActionIdentifier(identifier);
    KXMainActionServices::setOverrides(previous);
    QWidget* page = kxDarkPage();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(controller->view());
    layout->addStretch(1);
    // A selected row stands for the one under the mouse, as a still page has no pointer over it.
    controller->tableView()->selectOnlyRow(hoveredRow);
    // No pointer is kept: the page owns the holder. Without it the controller would end with this
    // function while its view stays in the page's layout.
    new KXVolumesGalleryHolder(page, controller);
    return page;
}

QWidget* kxEnablerGradeBinPage()
{
    KXVolumesGalleryLibrary& library = kxVolumesGalleryLibrary();
    library.selection->setCurrentFolder(library.gradeBin);
    // Takes the library's controllers directly, so this page needs no service overrides.
    auto enabler = std::make_shared<KXMainActionsButtonBarEnabler>(library.selection, library.volumes.get());
    QWidget* page = kxDarkPage();
    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    const struct
    {
        const char* title;
        // Pointer to the enabler's setter for this button, so that one loop can make a button,
        // hand it over and place it.
        void (KXMainActionsButtonBarEnabler::*set)(QAbstractButton*);
    } buttons[] = {{"Create", &KXMainActionsButtonBarEnabler::setCreateButton},
                   {"Offload", &KXMainActionsButtonBarEnabler::setOffloadButton},
                   {"Ingest", &KXMainActionsButtonBarEnabler::setIngestButton},
                   {"File", &KXMainActionsButtonBarEnabler::setFileButton},
                   {"Export", &KXMainActionsButtonBarEnabler::setExportButton},
                   {"Transfer", &KXMainActionsButtonBarEnabler::setTransferButton},
                   {"Transcode", &KXMainActionsButtonBarEnabler::setTranscodeButton}};
    int index = 0;
    for (const auto& entry : buttons) {
        auto* button = new KXMainActionsButton(page);
        button->setText(QString::fromLatin1(entry.title));
        ((*enabler).*entry.set)(button);
        // Four to a row: Create to File fill the first row, and Transfer, with index 5, lands in
        // row 1, column 1.
        layout->addWidget(button, index / 4, index % 4);
        ++index;
    }
    // Called once all seven buttons are handed over, so that the refresh after it finds every one
    // of them.
    enabler->awakeFromNib();
    enabler->refreshActivationOfLibraryPopoverButtons();
    new KXVolumesGalleryHolder(page, enabler);
    return page;
}

// The rows come from a plain item model filled with invented values, and the table owns that
// model, so the page needs neither a volume nor a holder.
QWidget* kxMediaTablePage()
{
    auto* table = new KXVolumeVideoResourcesTableView;
    auto* model = new QStandardItemModel(0, 3, table);
    model->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Size"), QStringLiteral("Clip")});
    for (int row = 0; row < 10; ++row) {
        // The clip number is padded to three digits: row 0 gives "/A001C001_220714_R1AB.mov", row
        // 9 gives "/A001C010_220714_R1AB.mov".
        auto* name = new QStandardItem(QStringLiteral("/A001C%1_220714_R1AB.mov").arg(row + 1, 3, 10, QLatin1Char('0')));
        // Sizes vary by row but are the same on every run: row 5 gives 1 + 5 % 4 = 2 and 35 % 10 =
        // 5, hence "2.5 GB".
        auto* size = new QStandardItem(QStringLiteral("%1.%2 GB").arg(1 + row % 4).arg((row * 7) % 10));
        auto* clip = new QStandardItem(QStringLiteral("A001C%1").arg(row + 1, 3, 10, QLatin1Char('0')));
        for (QStandardItem* item : {name, size, clip})
            item->setForeground(QColor(230, 230, 230));
        model->appendRow({name, size, clip});
    }
    table->setModel(model);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 200);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // Has to follow setModel(), which gives the view a new selection model. Rows count from zero,
    // so the clips shown as selected are A001C004 and A001C005.
    table->selectRowIndexes(KPIndexSet{3, 4}, false);
    return table;
}
} // namespace

void kxRegisterVolumesGalleryPages(KPGallery& gallery)
{
    // The null folder shows the offload list with no current folder; row 1 is the one drawn as
    // hovered.
    gallery.addPage({QStringLiteral("browser.mainActions.offload"), QSize(232, 100),
                     QStringLiteral("the offload popover: \"Choose Folder...\" and two cards with eject buttons"),
                     [] { return kxMainActionsListPage(QStringLiteral("offload"), nullptr, 1); }});
    // The bin is looked up inside the lambda, so registering the page does not yet create the
    // sample library.
    gallery.addPage({QStringLiteral("browser.mainActions.ingest"), QSize(232, 130),
                     QStringLiteral("the ingest popover in a bin: new project, folder, bin and smart folder"),
                     [] { return kxMainActionsListPage(QStringLiteral("ingest"), kxVolumesGalleryLibrary().bin, 2); }});
    gallery.addPage({QStringLiteral("browser.mainActions.enabler-gradebin"), QSize(400, 70),
                     QStringLiteral("seven bar buttons set by the enabler in a grade bin: transfer and transcode off"),
                     kxEnablerGradeBinPage});
    gallery.addPage({QStringLiteral("browser.volumes.media-table"), QSize(420, 240),
                     QStringLiteral("a volume's ten media rows, alternating, rows 3 and 4 selected"), kxMediaTablePage});
}
