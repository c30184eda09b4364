#include "app/browser/KXGalleryLibrary.h"

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QDir>

KXGalleryLibrary::KXGalleryLibrary(const QString& folderPrefix) : folder(KPFolders::makeTemporaryFolder(folderPrefix))
{
    const QStringList models = KPManagedObjectModel::installedModelFilePaths();
    manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Library.kxdb")),
                                               models.isEmpty() ? QString() : models.last());
    context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
}

KXGalleryLibrary::~KXGalleryLibrary() = default;
