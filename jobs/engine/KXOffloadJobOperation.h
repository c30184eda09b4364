#pragma once

#include "jobs/engine/KXCopyJobOperation.h"

// The copy job operation of an offload job (a card, volume or folder to its destinations): copy
// items named after the offloaded folder (the volume's label for a whole volume) and, after the
// job, the source's empty folders re-created under every folder restore path whose template
// reproduces the source's folder structure.
class KXOffloadJobOperation : public KXCopyJobOperation
{
    KP_OBJECT(KXOffloadJobOperation)

public:
    explicit KXOffloadJobOperation(const KXActivityJob& job);

    KXCopyItemRef createCopyItemForCopyTask(const KXCopyTaskRef& task) const override;
    // Main thread only. The paths are read here under the main context's lock; the folders are
    // made on the class-wide serial queue, so that a slow drive never holds the main thread.
    void handleSuccessfulJob() override;
    // True once the folders of handleSuccessfulJob have been made (tests and the demo wait).
    bool emptyFoldersRecreated() const { return mEmptyFoldersRecreated->load(); }

private:
    std::shared_ptr<std::atomic<bool>> mEmptyFoldersRecreated = std::make_shared<std::atomic<bool>>(false);
};

