#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <functional>
#include <memory>

class KPOperation;
class KXSelectionController;

// The library's reveal and duplicate actions, as far as the clip table uses them: revealing a
// version selects the folder of its bin, and duplicating versions copies each into its own bin
// through the main operation queue. The sidebar's own actions come with the sidebar.
class KXLibraryActionsController
{
public:
    using OperationQueue = std::function<void(const std::shared_ptr<KPOperation>& operation)>;

    // Over the shared selection controller and the main operation queue, or a test's.
    explicit KXLibraryActionsController(std::shared_ptr<KXSelectionController> selection = {}, OperationQueue queue = {});
    virtual ~KXLibraryActionsController();

    virtual void revealVersionInProjectTree(const KXVersionRef& version);
    // One copy operation per bin, the versions of that bin in their order.
    virtual void submitVideoVersionDuplicateOperations(const QList<KXVersionRef>& versions);

private:
    std::shared_ptr<KXSelectionController> mSelection;
    OperationQueue mQueue;
};
