/*
 * Turns one status of a tool run into the task status dictionary that the job hands on.
 * receiveStatusInfo works either directly or through the job's queue, and both ways end in
 * translate, which copies the progress values and then handles an exit code if there is one. The
 * job's claim on the task's UUID decides whether that exit code may add failure texts or run the
 * success step, so a repeat does neither. The step runs before the dictionary is handed on, so
 * that a recording failure still gets into it.
 */
#include "jobs/engine/KXToolStatusTranslation.h"

#include "jobs/engine/KXJobOperation.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/tools/KXKvnTaskController.h"
#include "jobs/engine/tools/KXLocalTaskOperation.h"
#include "jobs/engine/tools/KXTaskController.h"
#include "jobs/engine/tools/internal/KVNFileToolsError.h"
#include "model/KXWorkState.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPOperationQueue.h"

namespace {
// One translation queued on a job's progress-processing queue.
class KXToolStatusTranslationBlock : public KPOperation
{
public:
    explicit KXToolStatusTranslationBlock(std::function<void()> work) : mWork(std::move(work)) {}
    void main() override { mWork(); }

private:
    std::function<void()> mWork;
};
} // namespace

KXToolStatusTranslation::KXToolStatusTranslation(Row row, SuccessStep successStep)
    : mRow(row), mSuccessStep(std::move(successStep))
{
}

// A lambda that returns QString converts to both step types, so a caller has to pass a
// RecordingStep object to reach this constructor. The step not given stays empty, which is why
// translate tests both before calling them.
KXToolStatusTranslation::KXToolStatusTranslation(Row row, RecordingStep recordingStep)
    : mRow(row), mRecordingStep(std::move(recordingStep))
{
}

QString KXToolStatusTranslation::successRunType() const
{
    switch (mRow) {
    case Row::Archive:
        return QStringLiteral("KvnTapeArchiveTask");
    case Row::Restore:
        return QStringLiteral("KvnTapeRestoreTask");
    case Row::Verify:
    case Row::Relink:
        break;
    }
    return QString();
}

QVariantMap KXToolStatusTranslation::failureEntries(qint64 exitCode, const QString& toolErrorText) const
{
    if (mRow == Row::Archive || mRow == Row::Restore) {
        QString text = kpFormat(QStringLiteral("%@ (%@)"), KVNArchiveErrorDescription(exitCode), QString::number(exitCode));
        // Code 58 with the tool line "digest differs" gives the table text followed by " (58):
        // digest differs"; an empty line adds nothing, not even the colon.
        if (exitCode == 58 && !toolErrorText.isEmpty())
            text += QStringLiteral(": ") + toolErrorText;
        return {{KXActivityTaskStatusError, text}};
    }
    const KVNVerifyError error = *KVNVerifyError::errorWithDomain(KVNVerifyErrorDomain, exitCode);
    return {{KXActivityTaskStatusError, KVNToolRunErrorDescription(error, toolErrorText)},
            {KXActivityTaskStatusShortError, error.shortDescription()}};
}

QVariantMap KXToolStatusTranslation::translate(KXJobOperation& job, const QString& uuid, const QString& runType,
                                               const QVariantMap& statusInfo) const
{
    QVariantMap status{{KXActivityTaskStatusUUID, uuid}};
    if (const auto progress = statusInfo.constFind(KXTaskStatusInfoProgressKey); progress != statusInfo.constEnd()) {
        status.insert(KXActivityTaskStatusProgress, *progress);
        // A progress of 0 is copied but does not mark the task as started.
        if (progress->toFloat() > 0)
            status.insert(KXActivityTaskStatusIsStarted, true);
    }
    if (const auto speed = statusInfo.constFind(KXTaskStatusInfoSpeedKey); speed != statusInfo.constEnd())
        status.insert(KXActivityTaskStatusSpeed, *speed);
    if (const auto activity = statusInfo.constFind(KXTaskStatusInfoActivityKey); activity != statusInfo.constEnd())
        status.insert(KXActivityTaskStatusStatus, *activity);

    bool claimed = false;
    if (const auto exitCode = statusInfo.constFind(KXTaskStatusInfoExitCodeKey); exitCode != statusInfo.constEnd()) {
        status.insert(KXActivityTaskStatusIsFinished, true);
        const qint64 code = exitCode->toLongLong();
        // The test and the addition are one step of the job's record: a final status that
        // arrives twice fails or records its task once.
        claimed = job.claimChildFinalStatus(uuid);
        if (claimed) {
            if (code != 0) {
                status.insert(KXActivityTaskStatusIsFailed, true);
                const QVariantMap failure =
                    failureEntries(code, statusInfo.value(KXTaskStatusInfoLastToolError).toString());
                for (auto it = failure.constBegin(); it != failure.constEnd(); ++it)
                    status.insert(it.key(), it.value());
                const QString failedFile = statusInfo.value(KXTaskStatusInfoFailedFilePath).toString();
                // The path is added to the text that the loop above inserted, so the loop has to
                // come first: "text" becomes "text: /a/f2".
                if (!failedFile.isEmpty())
                    status.insert(KXActivityTaskStatusError,
                                  status.value(KXActivityTaskStatusError).toString() + QStringLiteral(": ") + failedFile);
            } else if (successRunType().isEmpty() || runType == successRunType()) {
                // Reached with exit code 0 when the run's type matches, or for any type where
                // successRunType is empty. An archive run of another type ends its task without a
                // step.
                if (mSuccessStep)
                    mSuccessStep(uuid, statusInfo);
                if (mRecordingStep) {
                    const QString failure = mRecordingStep(uuid, statusInfo);
                    if (!failure.isEmpty()) {
                        status.insert(KXActivityTaskStatusIsFailed, true);
                        status.insert(KXActivityTaskStatusError, failure);
                        status.insert(KXActivityTaskStatusShortError, QStringLiteral("Library error"));
                    }
                }
            }
        }
    }
    job.handOnTaskStatus(status, uuid, false, claimed);
    return status;
}

void KXToolStatusTranslation::receiveStatusInfo(KXJobOperation& job, KXLocalTaskOperation* operation,
                                                const QVariantMap& statusInfo) const
{
    if (!operation)
        return;
    // The UUID and type are read now, since the queued block holds no reference to the operation
    // and must not rely on the pointer when it runs.
    const QString uuid = operation->taskUID();
    const QString runType = operation->task()->type();
    if (mRow != Row::Relink) {
        translate(job, uuid, runType, statusInfo);
        return;
    }
    // The shared pointer keeps the job alive until the block has run, so the job must itself be
    // owned by a shared pointer. The copied translation carries its own step, so the block does
    // not depend on this object.
    auto self = std::static_pointer_cast<KXJobOperation>(job.shared_from_this());
    const KXToolStatusTranslation translation = *this;
    job.progressProcessingQueue().addOperation(std::make_shared<KXToolStatusTranslationBlock>(
        [self, translation, uuid, runType, statusInfo] { translation.translate(*self, uuid, runType, statusInfo); }));
}
