#pragma once

#include "jobs/engine/KXCopyJobOperation.h"

// The copy job operation of a copy job (the clips of a library folder): copy items named after
// the job's source folder, "No Name" for a folder without name.
class KXBackupJobOperation : public KXCopyJobOperation
{
    KP_OBJECT(KXBackupJobOperation)

public:
    explicit KXBackupJobOperation(const KXActivityJob& job);
    KXCopyItemRef createCopyItemForCopyTask(const KXCopyTaskRef& task) const override;
};
