/*
 * Inserts the four fixed folders into a context, saves them and returns them. The library root is
 * made before the jobs folder and the volumes root, because each folder is handed its parent on
 * creation.
 */
#include "model/tests/KXFixedFolders.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"

namespace {
KXFolderRef kxFixedFolder(KDManagedObjectContext* context, const QString& name, qint64 type, const KXFolderRef& parent)
{
    auto folder = std::dynamic_pointer_cast<KXFolder>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    folder->setName(name);
    folder->setFolderType(type);
    folder->setParent(parent);
    // All of them share index 0, so the index says nothing about the order of two siblings.
    folder->setSortIndex(0);
    return folder;
}
} // namespace

KXFixedFolders kxInsertFixedFolders(KDManagedObjectContext* context)
{
    KXFixedFolders folders;
    folders.projectsRoot = kxFixedFolder(context, QStringLiteral("Projects"), KXFolderTypeProjectsRoot, nullptr);
    folders.libraryRoot = kxFixedFolder(context, QStringLiteral("Library"), KXFolderTypeLibraryRoot, nullptr);
    folders.jobs = kxFixedFolder(context, QStringLiteral("Jobs"), KXFolderTypeJobs, folders.libraryRoot);
    folders.volumesRoot = kxFixedFolder(context, QStringLiteral("Volumes"), KXFolderTypeVolumesRoot, folders.libraryRoot);
    // Saved here so that callers start from stored folders with no pending inserts.
    context->save();
    return folders;
}
