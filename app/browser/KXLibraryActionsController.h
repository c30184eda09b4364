#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <memory>

class KXSelectionController;

// What other views ask of the library: switching the main view for a folder, revealing a
// version in the folder tree and duplicating versions inside their own bin.
class KXLibraryActionsController
{
public:
    // The application's selection controller unless one is given.
    explicit KXLibraryActionsController(std::shared_ptr<KXSelectionController> selection = nullptr);
    virtual ~KXLibraryActionsController() = default;

    // The volumes root and a project's volumes folder show the volumes view, the jobs folder
    // the activity view, everything else (and no folder) the browser.
    static void updateMainTabControllerToFolder(const KXFolderRef& folder);
    static int mainTabIndexForFolder(const KXFolderRef& folder);
    // Selects the version's bin, then the version alone.
    virtual void revealVersionInProjectTree(const KXVersionRef& version) const;
    // Queues one copy of all the versions into the first one's bin; returns at once.
    virtual void submitVideoVersionDuplicateOperations(const QList<KXVersionRef>& versions) const;

private:
    KXSelectionController& selection() const;
    std::shared_ptr<KXSelectionController> mSelection;
};
