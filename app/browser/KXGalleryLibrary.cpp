/*
 * Builds a throwaway library for sample data and wraps a controller's view in a page that owns the
 * controller.
 */
#include "app/browser/KXGalleryLibrary.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

KXGalleryLibrary::KXGalleryLibrary(const QString& folderPrefix) : folder(KPFolders::makeTemporaryFolder(folderPrefix))
{
    // The last listed model is used; with none installed the manager gets an empty path.
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                               models.isEmpty() ? QString() : models.last());
    context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
}

KXGalleryLibrary::~KXGalleryLibrary() = default;

QWidget* kxGalleryControllerPage(std::shared_ptr<void> owner, QWidget* view)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(45, 45, 45)));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The lambda's copy of the owner goes with this connection, in QObject's destructor, after
    // QWidget's has deleted the child view.
    QObject::connect(page, &QObject::destroyed, [owner] { (void)owner; });
    return page;
}
