#pragma once

#include "jobs/engine/internal/KXTapeJobOperation.h"

// The restore job: each restore task reads its archive's slices into the destination folder; a
// successful run records the restored resource of the clip.
class KXRestoreJobOperation : public KXTapeJobOperation
{
    KP_OBJECT(KXRestoreJobOperation)

public:
    explicit KXRestoreJobOperation(const KXActivityJob& job);

    bool startTapeTask(const KXActivityTaskRef& task) override;
    void startRestoreTask(const KXRestoreTaskRef& task);
    QStringList tapeIdentifiersOfTask(const KXActivityTaskRef& task) const override;
    // The failure text ("Could not record the restored file: %@"), or empty.
    QString handleSuccesfullRestoreTaskWithUUID(const QString& uuid);

protected:
    QString recordSuccessfulRun(const QString& uuid, const QVariantMap&) override
    {
        return handleSuccesfullRestoreTaskWithUUID(uuid);
    }
};
