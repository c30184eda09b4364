/*
 * Builds gallery pages from the real alert builders, controllers and display functions, fed with
 * small sample libraries in temporary folders. kxRegisterSharedUIGalleryPages() hands the gallery
 * a builder function for each page. The outline page and the two volume pages create their sample
 * on first use and keep it in a static pointer that is not deleted, so pages built again share its
 * state. The volume sample also installs the icon hooks that its two pages draw through.
 */
#include "shared/library/ui/KXSharedUIGallery.h"
#include "shared/library/ui/KXActivityGallery.h"

#include "platform/ui/KPGallery.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/ui/KXPresenterLibraryAlerts.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXVideoResourceDisplay.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXVolumeControllerUI.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QWidget* kxConfirmMediaBinPage()
{
    // The same builder serves confirm(), so the page shows the buttons and style of the real
    // question without running it.
    const KXDeletion::Texts texts = KXDeletion::mediaBinConfirmation(QStringLiteral("Day 3 Selects"), 3);
    return KPGallery::alertPage(
        KXPresenterLibraryAlerts::confirmationAlert(QStringLiteral("Unregister"), texts.title, texts.message));
}

QWidget* kxRefusedRollPage()
{
    const KXDeletion::Texts texts = KXDeletion::cameraRollRefusal();
    return KPGallery::alertPage(KXPresenterLibraryAlerts::noticeAlert(false, texts.title, texts.message));
}
// A sample library that lives as long as the gallery: a project with the bin A, the folder B
// (holding the bin Day 2) and the smart folder S, B then moved before A.
struct KXGalleryOutline
{
    KXGalleryOutline()
    {
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-outline"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        // The last installed model file is used; with none installed the manager gets an empty
        // path.
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        // Without a context the project stays null and the controller empty, so the page shows an
        // outline without rows.
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        // Children that the new project brings along are detached, so that the outline holds just
        // A, B and S and {1} below really names B.
        for (const KXFolderRef& child : project->children())
            child->setParent(nullptr);
        XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"))->setSortIndex(0);
        const KXFolderRef b = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("B"));
        b->setSortIndex(1);
        XMManagedObjectContext::insertNewMediaBinWithParent(c, b, QStringLiteral("Day 2"));
        // The large index sorts S behind A at 0 and B at 1. The page's description expects it to
        // keep this value after the move.
        XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("caption == 'x'"), project)
            ->setSortIndex(2000002);
        c->save();
        controller.setProjectFolder(project);
        // B is taken out together with Day 2, which leaves A and S, and goes back in at 0: B, A,
        // S. Its parent is already the project, so only the order changes.
        controller.moveNode(controller.nodeAtIndexPath({1}), {0});
    }
    // Members are destroyed in reverse order, so the controller and the project would go before
    // the context and the manager they depend on.
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KXFolderRef project;
    KXFolderTreeController controller;
};

QWidget* kxFolderTreeAfterMovePage()
{
    // The move happens once, in the constructor; a second view shows the same outline instead of
    // moving again.
    static KXGalleryOutline* outline = new KXGalleryOutline;
    auto* view = new QTreeView;
    auto* model = new KPTreeModel(
        outline->controller,
        {{QStringLiteral("Folder"), QStringLiteral("name")}, {QStringLiteral("Sort index"), QStringLiteral("sortIndex")}},
        view);
    view->setModel(model);
    // Comes after setModel(), since expanding acts on the rows of the current model. It brings Day
    // 2 into sight under B.
    view->expandAll();
    view->setColumnWidth(0, 180);
    return view;
}

// A sample library for the volume and resource pages: two cards and three resources whose files
// are on disk, missing, and on an offline card.
struct KXGalleryVolumes
{
    KXGalleryVolumes()
    {
        folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-volumes"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (!context)
            return;
        controller = std::make_unique<KXVolumeController>(context);
        // Added before the cards, so that the placeholder heads the list as the page's description
        // says.
        controller->addDummyVolume();
        for (const char* label : {"A001_C001", "B002_C004"}) {
            auto volume =
                std::dynamic_pointer_cast<KXVolume>(context->insertNewObjectForEntityForName(QStringLiteral("Volume")));
            volume->setLabel(QString::fromLatin1(label));
            volume->setDiskUuid(QStringLiteral("gallery-") + QString::fromLatin1(label));
            volume->setMountPath(folder + QLatin1Char('/') + QString::fromLatin1(label));
            // A001_C001 is online and B002_C004 offline. Both get a folder on disk below, so the
            // offline state comes from this flag alone.
            volume->setIsOffline(label[0] == 'B');
            QDir().mkpath(volume->mountPath());
            controller->addRemovableVolume(volume);
            cards.append(volume);
        }
        // Created after the cards, because its constructor takes the removable list as it stands.
        // The hooks must be in place before a page asks for "volumeIcon" or a status image.
        ui = std::make_unique<KXVolumeControllerUI>(*controller);
        ui->installHooks();
        // Opening for writing creates an empty file, and the temporary QFile closes it again at
        // the end of the statement. It is the only one of the three files that exists.
        QFile(cards[0]->mountPath() + QStringLiteral("/A001.mov")).open(QIODevice::WriteOnly);
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.r3d"));
        // One row for each light: A001.mov is on disk, A002.mov is missing from the same online
        // card, and B001.mov belongs to the offline card. The last number is an index into cards.
        // The byte counts go into the records only.
        const struct
        {
            const char* path;
            qint64 bytes;
            int card;
        } files[] = {{"/A001.mov", 2000000, 0}, {"/A002.mov", 1234567, 0}, {"/B001.mov", 734003200, 1}};
        for (const auto& f : files) {
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            resource->setRelativePath(QString::fromLatin1(f.path));
            resource->setResourceType(1);
            resource->setFileSize(f.bytes);
            resource->setVolume(cards[f.card]);
            resource->setOwner(clip);
            resources.append(resource);
        }
    }
    QString folder;
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    // Declared before ui, which keeps a reference to it and still uses it in its destructor; ui is
    // therefore destroyed first.
    std::unique_ptr<KXVolumeController> controller;
    std::unique_ptr<KXVolumeControllerUI> ui;
    QList<KXVolumeRef> cards;
    QList<KXVideoResourceRef> resources;
};

KXGalleryVolumes& kxGalleryVolumes()
{
    // Shared by both volume pages, so whichever is built first creates the library and installs
    // the hooks.
    static KXGalleryVolumes* volumes = new KXGalleryVolumes;
    return *volumes;
}

QWidget* kxRemovableVolumesPage()
{
    auto* view = new QListWidget;
    view->setIconSize(QSize(32, 32));
    for (const QVariant& value : kxGalleryVolumes().ui->mountedRemovableVolumesArrayController().arrangedObjects()) {
        // Read through keys because the list mixes the placeholder with real volumes, and
        // "volumeIcon" is registered for both classes.
        const KPObjectRef volume = kpObjectFromValue(value);
        view->addItem(new QListWidgetItem(volume->valueForKey(QStringLiteral("volumeIcon")).value<QIcon>(),
                                          volume->valueForKey(QStringLiteral("label")).toString()));
    }
    return view;
}

QWidget* kxStatusLightsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (const KXVideoResourceRef& resource : kxGalleryVolumes().resources) {
        auto* row = new QLabel;
        row->setText(QStringLiteral("%1  %2   %3")
                         .arg(resource->relativePath(), KXVideoResourceDisplay::singleFileSizeSummary(*resource),
                              KXVideoResourceDisplay::companionsIncludedFileSizeSummary(*resource)));
        // Created without a parent: addLayout() below hands the line and its labels over to the
        // page, which then owns them.
        auto* line = new QHBoxLayout;
        auto* light = new QLabel;
        // The image comes through the status image hook, which kxGalleryVolumes() has installed by
        // the time the loop starts.
        light->setPixmap(XMThumbnail::statusImage(resource).pixmap(14, 14));
        line->addWidget(light);
        line->addWidget(row, 1);
        layout->addLayout(line);
    }
    // Takes up the spare height, so the rows stay together at the top.
    layout->addStretch();
    return page;
}

} // namespace

void kxRegisterSharedUIGalleryPages(KPGallery& gallery)
{
    // The builder is passed as a function and not called here, so registering by itself creates no
    // widget or sample library.
    gallery.addPage({QStringLiteral("library.deletion.confirmMediaBin"), QSize(520, 240),
                     QStringLiteral("unregistering a media bin of three versions asks; Cancel is the default button"),
                     kxConfirmMediaBinPage});
    gallery.addPage({QStringLiteral("library.deletion.refusedRoll"), QSize(520, 180),
                     QStringLiteral("a camera roll is refused while a job copying one of its clips is queued"),
                     kxRefusedRollPage});
    // The numbers in the text are the expected result: A and B start at 0 and 1 and have swapped.
    gallery.addPage({QStringLiteral("library.folderTree.afterMove"), QSize(320, 200),
                     QStringLiteral("the folder outline after B was moved before A: B 0, A 1, S 2,000,002"),
                     kxFolderTreeAfterMovePage});
    gallery.addPage({QStringLiteral("library.volumes.removable"), QSize(260, 130),
                     QStringLiteral("the removable list: the placeholder with its folder icon, then two cards with "
                                    "their disk icons"),
                     kxRemovableVolumesPage});
    gallery.addPage({QStringLiteral("library.resource.statusLights"), QSize(500, 110),
                     QStringLiteral("the three state lights (on disk, missing, card offline) with the size texts"),
                     kxStatusLightsPage});
    kxRegisterActivityGalleryPages(gallery);
}
