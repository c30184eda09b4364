#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <memory>

class KXSelectionController;

// The file information's operations on file resources: select, reveal, unregister, and delete
// to the Trash and unregister. Each works on the selection controller given, the shared one by
// default, and its main library context. Main thread only.
class KXVideoResourceHelper_Refactor
{
public:
    using Selection = std::shared_ptr<KXSelectionController>;

    static void selectVideoResourceWithObjectID(const KPManagedObjectID& objectID, const Selection& selection = {});
    static void revealInFinderVideoResourceWithObjectID(const KPManagedObjectID& objectID, const Selection& selection = {});
    // Removes the selected resources from the library after confirmation; no file is touched.
    static void unregisterSelectedVideoResources(const Selection& selection = {});
    // Moves the selected resources' files to the Trash after confirmation, then removes from
    // the library the resources whose files all moved; the files that stayed are named in one
    // alert and their resources kept.
    static void unregisterAndDeleteVideoResources(const Selection& selection = {});
};
