#include "shared/library/ui/KXSharedUIGallery.h"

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

#include <QDir>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The alert's box laid into a plain page: a message box keeps the size of its texts.
QWidget* kxAlertPage(const KPAlert& alert)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QMessageBox* box = KPWidgetPresenter::makeAlertBox(alert, page);
    box->setWindowFlags(Qt::Widget);
    layout->addWidget(box);
    return page;
}

QWidget* kxConfirmMediaBinPage()
{
    const KXDeletion::Texts texts = KXDeletion::mediaBinConfirmation(QStringLiteral("Day 3 Selects"), 3);
    return kxAlertPage(KXPresenterLibraryAlerts::confirmationAlert(QStringLiteral("Unregister"), texts.title, texts.message));
}

QWidget* kxRefusedRollPage()
{
    const KXDeletion::Texts texts = KXDeletion::cameraRollRefusal();
    return kxAlertPage(KXPresenterLibraryAlerts::noticeAlert(false, texts.title, texts.message));
}
// A sample library that lives as long as the gallery: a project with the bin A, the folder B
// (holding the bin Day 2) and the smart folder S, B then moved before A.
struct KXGalleryOutline
{
    KXGalleryOutline()
    {
        const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("gallery-outline"));
        const QStringList models = KPManagedObjectModel::installedModelFilePaths();
        manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                                   models.isEmpty() ? QString() : models.last());
        context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
        if (!context)
            return;
        KDManagedObjectContext* c = context.get();
        project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
        for (const KXFolderRef& child : project->children())
            child->setParent(nullptr);
        XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"))->setSortIndex(0);
        const KXFolderRef b = XMManagedObjectContext::insertNewFolderWithParent(c, project, QStringLiteral("B"));
        b->setSortIndex(1);
        XMManagedObjectContext::insertNewMediaBinWithParent(c, b, QStringLiteral("Day 2"));
        XMManagedObjectContext::insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("caption == 'x'"), project)
            ->setSortIndex(2000002);
        c->save();
        controller.setProjectFolder(project);
        controller.moveNode(controller.nodeAtIndexPath({1}), {0});
    }
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    KXFolderRef project;
    KXFolderTreeController controller;
};

QWidget* kxFolderTreeAfterMovePage()
{
    static KXGalleryOutline* outline = new KXGalleryOutline;
    auto* view = new QTreeView;
    auto* model = new KPTreeModel(
        outline->controller,
        {{QStringLiteral("Folder"), QStringLiteral("name")}, {QStringLiteral("Sort index"), QStringLiteral("sortIndex")}},
        view);
    view->setModel(model);
    view->expandAll();
    view->setColumnWidth(0, 180);
    return view;
}

} // namespace

void kxRegisterSharedUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("library.deletion.confirmMediaBin"), QSize(520, 240),
                     QStringLiteral("unregistering a media bin of three versions asks; Cancel is the default button"),
                     kxConfirmMediaBinPage});
    gallery.addPage({QStringLiteral("library.deletion.refusedRoll"), QSize(520, 180),
                     QStringLiteral("a camera roll is refused while a job copying one of its clips is queued"),
                     kxRefusedRollPage});
    gallery.addPage({QStringLiteral("library.folderTree.afterMove"), QSize(320, 200),
                     QStringLiteral("the folder outline after B was moved before A: B 0, A 1, S 2,000,002"),
                     kxFolderTreeAfterMovePage});
}
