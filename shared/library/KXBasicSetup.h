#pragma once

class KDManagedObjectContext;

// KDManagedObjectContext(KXBasicSetup): the fixed folders of a new library, inserted into the
// context inside the caller's transaction.
namespace KXBasicSetup {
// "Projects" (20001, sort index 1) and a first project "Untitled Project".
void createProjectTree(KDManagedObjectContext* context);
// "Library" (20009, 0) with "Jobs" (20010, 1) and "Volumes" (20002, 3); the projects root gets
// the sort index 1 again.
void createLibraryTree(KDManagedObjectContext* context);
} // namespace KXBasicSetup
