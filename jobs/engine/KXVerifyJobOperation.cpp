/*
 * Verifies or hashes the files of a task and records the digests. startActivityTask looks up the
 * files and plans the mode, and the frame runs then queue one tool run at a time. Statuses return
 * through taskOperationReceivedStatusInfo, pass through the frame runs to become one task status,
 * and go to the translation, which calls handleSuccesfullVerifyTaskWithUUID on the first good end.
 * That step opens a background context of its own, sets the task's hash info and, in mode 0,
 * replaces those of the clip.
 */
#include "jobs/engine/KXVerifyJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"
#include "jobs/engine/tools/KXKvnTaskController.h"
#include "jobs/engine/tools/internal/KXKvnVerifyTaskController.h"
#include "logging/KULogger.h"
#include "model/KXHashInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXResourceOwner.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

KP_REGISTER_ABSTRACT_CLASS(KXVerifyJobOperation, KXJobOperation);

namespace {
QStringList kxVerifyLocalPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    return paths;
}
} // namespace

// The step captures this without owning the job, which works because the translation is a member
// and is called through the job itself.
KXVerifyJobOperation::KXVerifyJobOperation(const KXActivityJob& job)
    : KXJobOperation(job),
      mTranslation(KXToolStatusTranslation::Row::Verify,
                   [this](const QString& uuid, const QVariantMap& info) { handleSuccesfullVerifyTaskWithUUID(uuid, info); })
{
}

QVariantMap KXVerifyJobOperation::invalidTaskStatus(const KXActivityTaskRef& task)
{
    KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                    kpFormat(QStringLiteral("Got invalid task class: %@"), task ? task->className() : QString()));
    return {{KXActivityTaskStatusUUID, task ? task->uid() : QString()},
            {KXActivityTaskStatusIsFinished, true},
            {KXActivityTaskStatusIsFailed, true},
            {KXActivityTaskStatusFinishDate, QDateTime::currentDateTime()},
            {KXActivityTaskStatusError, QStringLiteral("Invalid task class")},
            {KXActivityTaskStatusShortError, QStringLiteral("Internal error")}};
}

// Mode 1 is all or nothing. For 3 frames with digests at sequenceIndex 0 and 2, frame 1 gets an
// empty string, the mode falls to 0 and the other two digests are dropped, so all three frames are
// hashed anew.
KXVerifyFrameRuns::Plan KXVerifyJobOperation::runPlanForResource(const QString& uid, const KXVideoResourceRef& resource,
                                                                  const QStringList& filePaths)
{
    KXVerifyFrameRuns::Plan plan;
    plan.uid = uid;
    plan.filePaths = filePaths;
    const KXResourceOwnerRef owner = resource ? resource->owner() : nullptr;
    const QList<KXHashInfoRef> infos = owner ? owner->hashInfos() : QList<KXHashInfoRef>();
    const bool sequence = resource && resource->isSequence();
    for (qsizetype i = 0; i < filePaths.size(); ++i) {
        QString sha1;
        for (const KXHashInfoRef& info : infos) {
            if (!info || info->sha1().isEmpty())
                continue;
            // A frame is checked against its own digest only, never another frame's.
            if (sequence && info->sequenceIndex() != std::optional<qint64>(i))
                continue;
            sha1 = info->sha1();
            break;
        }
        plan.sha1s.append(sha1);
    }
    // none_of is true for an empty list, so emptiness is tested first; a plan without files gets
    // mode 0.
    const bool everyFileHasOne =
        !plan.sha1s.isEmpty() && std::none_of(plan.sha1s.cbegin(), plan.sha1s.cend(), [](const QString& s) { return s.isEmpty(); });
    plan.mode = everyFileHasOne ? 1 : 0;
    // startRun passes on a digest that is not empty whatever the mode, so the digests have to be
    // blanked here.
    if (plan.mode == 0)
        plan.sha1s = QStringList(filePaths.size(), QString());
    return plan;
}

std::optional<QVariantMap> KXVerifyJobOperation::startActivityTask(const KXActivityTaskRef& task)
{
    auto verifyTask = std::dynamic_pointer_cast<KXVerifyTask>(task);
    if (!verifyTask)
        return invalidTaskStatus(task);
    const KXVideoResourceRef resource = verifyTask->verifyResource();
    QStringList paths;
    if (resource)
        paths = resource->isSequence() ? kxVerifyLocalPaths(resource->allFilePathURLs())
                                       : QStringList{resource->absolutePath()};
    // A sequence that lists no files falls back to its single path. Together with the fallback
    // below, this gives the plan at least one path, so a run starts and can report an end.
    if (paths.isEmpty() && resource)
        paths.append(resource->absolutePath());
    // A task without a resource still runs: the tool reports the missing source.
    if (paths.isEmpty())
        paths.append(QString());
    frameRuns().start(*this, runPlanForResource(task->uid(), resource, paths));
    return std::nullopt;
}

void KXVerifyJobOperation::taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo)
{
    if (!operation)
        return;
    // No value means a status from a run that has been superseded, and nothing is handed on for
    // it.
    if (const std::optional<QVariantMap> status = frameRuns().taskStatus(*this, operation, statusInfo))
        mTranslation.translate(*this, operation->taskUID(), operation->task()->type(), *status);
}

KXHashInfoRef KXVerifyJobOperation::hashInfoWithStatusInfo(const QVariantMap& statusInfo, KDManagedObjectContext& context,
                                                          qsizetype index)
{
    const QStringList md5s = statusInfo.value(KXTaskStatusInfoVerifyMD5Hashes).toStringList();
    const QStringList sha1s = statusInfo.value(KXTaskStatusInfoVerifySHA1Hashes).toStringList();
    // A digest pair is used whole or not at all: a list that is too short or one empty string
    // gives null.
    if (index >= md5s.size() || index >= sha1s.size() || md5s[index].isEmpty() || sha1s[index].isEmpty())
        return nullptr;
    KXJobsModelAccess::Transaction transaction(&context);
    return XMManagedObjectContext::insertNewHashInfoWithMD5Hash(&context, md5s[index], sha1s[index]);
}

void KXVerifyJobOperation::updateHashValuesForVerifyTask(const KXVerifyTaskRef& task, const QVariantMap& statusInfo,
                                                         KDManagedObjectContext& context)
{
    const KXVideoResourceRef resource = task ? task->verifyResource() : nullptr;
    const KXResourceOwnerRef owner = resource ? resource->owner() : nullptr;
    if (!owner)
        return;
    const bool sequence = resource->isSequence();
    // The count comes from the resource, not from the lists. With 3 frames and 2 MD5 values, 2 < 3
    // returns before a record is made; surplus values are ignored.
    const qsizetype files = sequence ? std::max<qint64>(1, resource->numberOfFiles()) : 1;
    const QStringList md5s = statusInfo.value(KXTaskStatusInfoVerifyMD5Hashes).toStringList();
    const QStringList sha1s = statusInfo.value(KXTaskStatusInfoVerifySHA1Hashes).toStringList();
    if (md5s.size() < files || sha1s.size() < files)
        return;
    // This transaction stays open across the calls to hashInfoWithStatusInfo, which opens one of
    // its own on the same context, so transactions have to nest.
    KXJobsModelAccess::Transaction transaction(&context);
    QList<KXHashInfoRef> made;
    for (qsizetype i = 0; i < files; ++i) {
        KXHashInfoRef info = hashInfoWithStatusInfo(statusInfo, context, i);
        if (!info) {
            // A pair missing: the clip keeps what it has, and the records made for it go again.
            for (const KXHashInfoRef& unused : std::as_const(made))
                context.deleteObject(unused);
            return;
        }
        // The number is the frame's position from 0, the same one runPlanForResource compares, so
        // a later check can match each digest to its frame.
        if (sequence)
            info->setSequenceIndex(i);
        made.append(info);
    }
    // Reached only when every file has its new record, so the clip is not left with digests for
    // part of its frames.
    KXJobsModelAccess::replaceHashInfos(&context, owner, made);
}

KXHashInfoRef KXVerifyJobOperation::verifiedHashInfoForVerifyTask(const KXVerifyTaskRef& task,
                                                                  KDManagedObjectContext& context)
{
    const KXVideoResourceRef resource = task ? task->verifyResource() : nullptr;
    const KXResourceOwnerRef owner = resource ? resource->owner() : nullptr;
    if (!owner)
        return nullptr;
    // The digest the first file was checked against (a sequence's first frame).
    QString sha1;
    for (const KXHashInfoRef& info : owner->hashInfos()) {
        if (!info || info->sha1().isEmpty())
            continue;
        if (resource->isSequence() && info->sequenceIndex() != std::optional<qint64>(0))
            continue;
        sha1 = info->sha1();
        break;
    }
    if (sha1.isEmpty())
        return nullptr;
    KXJobsModelAccess::Transaction transaction(&context);
    // Mode 1 confirms a SHA-1, so the MD5 is left empty. This is a new record; the clip's own
    // stays as it is.
    return XMManagedObjectContext::insertNewHashInfoWithMD5Hash(&context, QString(), sha1);
}

// The step returns nothing, so leaving early for want of a context or task does not fail the task;
// it ends without a hash info or notification.
void KXVerifyJobOperation::handleSuccesfullVerifyTaskWithUUID(const QString& uuid, const QVariantMap& statusInfo)
{
    KXJobsModelAccess::BackgroundContext background(className());
    KDManagedObjectContext* context = background.context();
    if (!context)
        return;
    const KXVerifyTaskRef task = XMManagedObjectContext::verifyTaskWithUID(context, uuid);
    if (!task)
        return;
    QString fileName;
    {
        KXJobsModelAccess::Transaction transaction(context);
        const int mode = statusInfo.value(KXTaskStatusInfoVerifyTaskMode).toInt();
        const bool checked = mode == 1;
        // This is the pair of the first file, so a sequence's task gets that of its first frame.
        // updateHashValuesForVerifyTask inserts separate records for the clip, so task and clip do
        // not share one.
        KXHashInfoRef generated = hashInfoWithStatusInfo(statusInfo, *context);
        // A check against a known digest reports none: the one it confirmed is what it verified.
        if (!generated && checked)
            generated = verifiedHashInfoForVerifyTask(task, *context);
        task->setGeneratedHashInfo(generated);
        if (mode == 0)
            updateHashValuesForVerifyTask(task, statusInfo, *context);
        // The name is copied out while the transaction is open and stays empty without a resource.
        // The notification goes out after the transaction's scope has ended.
        if (const KXVideoResourceRef resource = task->verifyResource())
            fileName = QFileInfo(resource->relativePath()).fileName();
    }
    KXHeraldNotifier::sharedNotifier().postNotification(
        QStringLiteral("Verify subtask finished"), kpFormat(QStringLiteral("Successfully verified file %@"), fileName),
        KXHeraldNotificationNameTaskFinished, nullptr);
}
