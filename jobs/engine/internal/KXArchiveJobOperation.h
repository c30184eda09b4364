#pragma once

#include "jobs/engine/internal/KXTapeJobOperation.h"

// The archive job: each archive task writes its clip to the online, not full tapes of its tape
// set; a successful run records the archive with its slices, the tapes that became full and the
// clip's archive resource.
class KXArchiveJobOperation : public KXTapeJobOperation
{
    KP_OBJECT(KXArchiveJobOperation)

public:
    explicit KXArchiveJobOperation(const KXActivityJob& job);

    bool startTapeTask(const KXActivityTaskRef& task) override;
    void startArchiveTask(const KXArchiveTaskRef& task);
    QStringList tapeIdentifiersOfTask(const KXActivityTaskRef& task) const override;
    // Records the run in one transaction of a background context; nothing of it stays when a
    // step fails. The failure text ("Could not record the archive: %@"), or empty.
    QString handleFinishedArchiveTaskWithUUID(const QString& uuid, const QVariantMap& statusInfo);

protected:
    QString recordSuccessfulRun(const QString& uuid, const QVariantMap& statusInfo) override
    {
        return handleFinishedArchiveTaskWithUUID(uuid, statusInfo);
    }
};
