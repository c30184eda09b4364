/*
 * Seeds a library's fixed top-level folders through one insertion helper, working in whatever
 * context the caller passes and leaving the transaction to that caller. The two trees can be built
 * in either order, because the library tree adjusts the projects root only if it finds one.
 */
#include "shared/library/KXBasicSetup.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"

namespace {
KXFolderRef kxInsertFixedFolder(KDManagedObjectContext* context, const QString& name, qint64 type, qint64 sortIndex,
                                const KXFolderRef& parent)
{
    auto folder = std::dynamic_pointer_cast<KXFolder>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    folder->setName(name);
    folder->setFolderType(type);
    folder->setSortIndex(sortIndex);
    // A null parent leaves the folder without one, as for the two roots; "Jobs" and "Volumes" pass
    // the library folder here.
    if (parent)
        folder->setParent(parent);
    return folder;
}
} // namespace

void KXBasicSetup::createProjectTree(KDManagedObjectContext* context)
{
    kxInsertFixedFolder(context, QStringLiteral("Projects"), KXFolderTypeProjectsRoot, 1, nullptr);
    XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("Untitled Project"));
}

void KXBasicSetup::createLibraryTree(KDManagedObjectContext* context)
{
    const KXFolderRef library = kxInsertFixedFolder(context, QStringLiteral("Library"), KXFolderTypeLibraryRoot, 0, nullptr);
    kxInsertFixedFolder(context, QStringLiteral("Jobs"), KXFolderTypeJobs, 1, library);
    kxInsertFixedFolder(context, QStringLiteral("Volumes"), KXFolderTypeVolumesRoot, 3, library);
    // Library takes index 0 and the projects root 1; with no projects root in the context this
    // step is skipped.
    if (const KXFolderRef projects = XMSpecialObjects::projectsRootFolder(context))
        projects->setSortIndex(1);
}
