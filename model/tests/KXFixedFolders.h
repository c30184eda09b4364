#pragma once

#include "model/KXModelForward.h"

class KDManagedObjectContext;

// The fixed folders the application gives a new library: the projects root, and the library
// root with the jobs folder and the volumes root.
struct KXFixedFolders
{
    KXFolderRef projectsRoot;
    KXFolderRef libraryRoot;
    KXFolderRef jobs;
    KXFolderRef volumesRoot;
};
KXFixedFolders kxInsertFixedFolders(KDManagedObjectContext* context);
