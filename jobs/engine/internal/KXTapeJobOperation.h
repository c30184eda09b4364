#pragma once

#include "jobs/engine/KXJobOperation.h"
#include "jobs/engine/KXToolStatusTranslation.h"

// What the archive and restore jobs share: every task is one kvnarchive run on the job's task
// queue, one run at a time (the runs of a job share its tapes and drives); a task that is
// neither an archive nor a restore task is a reset of the changer that holds the job's first
// online tape; statuses go through the shared translation of tool runs.
class KXTapeJobOperation : public KXJobOperation
{
    KP_OBJECT(KXTapeJobOperation)

public:
    KXTapeJobOperation(const KXActivityJob& job, KXToolStatusTranslation::Row row);

    std::optional<QVariantMap> startActivityTask(const KXActivityTaskRef& task) final;
    void taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo) override;

    // Starts the run of the job's own kind of task; false for a task of another kind.
    virtual bool startTapeTask(const KXActivityTaskRef& task) = 0;
    void startResetTask(const KXActivityTaskRef& task);
    // The changer of the job's first online tape, "changer0" when none is known.
    QString resetChangerIdentifier(const KXActivityTaskRef& task) const;
    // The tapes of the job's tasks, in the order the runs use them.
    virtual QStringList tapeIdentifiersOfTask(const KXActivityTaskRef& task) const = 0;

    const KXToolStatusTranslation& translation() const { return mTranslation; }

protected:
    void queueRun(const KXActivityTaskRef& task, const QString& type, const QVariantMap& properties);
    // The recording of a successful run; the failure text, or empty.
    virtual QString recordSuccessfulRun(const QString& uuid, const QVariantMap& statusInfo) = 0;

private:
    KXToolStatusTranslation mTranslation;
};
