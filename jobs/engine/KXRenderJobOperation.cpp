/*
 * Runs a job's render tasks through a tool. Preparation gives the destinations unique movie paths,
 * then has the provider write bundles and keeps their paths by task uid. Starting a task looks up
 * its bundles and queues a run; the run's status comes back through the delegate call, moves to
 * the progress queue, becomes an activity status and goes to the dispatcher. An exit code ends the
 * task: its bundles are deleted and, for code 0, its source clips are marked transcoded.
 * Preparation must come before the first start, and the bundle map these steps share has its own
 * lock.
 */
#include "jobs/engine/internal/KXRenderJobOperation.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/KXRenderOutputNames.h"
#include "jobs/engine/dispatch/KXWorkDispatcher.h"
#include "jobs/engine/KXRenderBundleProviding.h"
#include "jobs/engine/tools/internal/KVNRenderError.h"
#include "jobs/engine/tools/internal/KXRenderTaskController.h"
#include "logging/KULogger.h"
#include "model/KXDestinationPath.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderTask.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/KXWorkState.h"
#include "model/KXWorkflowInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPPathString.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

KP_REGISTER_ABSTRACT_CLASS(KXRenderJobOperation, KXJobOperation);

namespace {
// One task status's processing on the job's progress queue, in order.
class KXRenderStatusBlock : public KPOperation
{
public:
    explicit KXRenderStatusBlock(std::function<void()> work) : mWork(std::move(work)) {}
    void main() override { mWork(); }

private:
    std::function<void()> mWork;
};

// Import plugins whose clips need the 32-bit tool: a single one while 64-bit is enforced,
// otherwise all four. The sets are static, so the returned reference stays valid after the call.
const QSet<QString>& renderPluginsForcing32Bit(bool enforce64ForProRes)
{
    static const QSet<QString> canonOnly{QStringLiteral("com.korvane.importPlugin.canon.c300")};
    static const QSet<QString> all{QStringLiteral("com.korvane.importPlugin.canon.c300"),
                                   QStringLiteral("com.korvane.importPlugin.arri.alexa"),
                                   QStringLiteral("com.korvane.importPlugin.atomos.general"),
                                   QStringLiteral("com.korvane.importPlugin.aja.kiPro")};
    return enforce64ForProRes ? canonOnly : all;
}

// The end state of a task for which no run was queued. Finished and failed are set together
// because no exit code will arrive later to set them.
QVariantMap renderFailedStartStatus(const QString& uid, const QString& error)
{
    return {{KXActivityTaskStatusUUID, uid},
            {KXActivityTaskStatusIsFinished, true},
            {KXActivityTaskStatusIsFailed, true},
            {KXActivityTaskStatusFinishDate, QDateTime::currentDateTime()},
            {KXActivityTaskStatusError, error},
            {KXActivityTaskStatusShortError, QStringLiteral("Internal error")}};
}
} // namespace

KXRenderJobOperation::KXRenderJobOperation(const KXActivityJob& job)
    : KXJobOperation(job, KXMaxConcurrentRenderTaskCountKey)
{
}

// Returns a copy made under the lock, so the caller can read it while removeRenderBundlesOfTask()
// takes entries out. No value means that preparation has stored no bundles, which is not the same
// as an empty map.
std::optional<QHash<QString, QStringList>> KXRenderJobOperation::renderBundles() const
{
    std::lock_guard lock(mRenderBundlesLock);
    return mRenderBundles;
}

void KXRenderJobOperation::setRenderBundles(const std::optional<QHash<QString, QStringList>>& bundles)
{
    std::lock_guard lock(mRenderBundlesLock);
    mRenderBundles = bundles;
}

// Makes the names first and the bundles second, in one transaction. Missing bundles are only
// logged here; the failure reaches each task later, when startActivityTask() finds no paths for
// it.
std::optional<QList<QVariantMap>> KXRenderJobOperation::prepareForActivityTasks(const QList<KXActivityTaskRef>& tasks)
{
    KXJobOperation::prepareForActivityTasks(tasks);
    // The context is taken from the first task, so there must be one. An empty list leaves the
    // stored bundles as they are.
    if (tasks.isEmpty())
        return std::nullopt;
    // The job operation's own background context, locked by the base around preparation.
    auto* context = dynamic_cast<KDManagedObjectContext*>(tasks.first()->managedObjectContext());
    // Stays open across the provider call, because the provider works in the same context and has
    // to see the new paths.
    KXJobsModelAccess::Transaction transaction(context, QStringLiteral("pathUniquification"));
    uniquifyDestinationPathsForTasks(tasks);

    // The provider reads the now unique destination paths as the bundles' export paths.
    std::optional<QHash<QString, QStringList>> bundles;
    // With no object for the role, or one of another type, the bundles stay without a value, just
    // as when the provider made nothing.
    if (auto provider = std::dynamic_pointer_cast<KXRenderBundleProviding>(
            KUExtensionRegistry::sharedInstanceForRole(KXRenderBundleProviderRole))) {
        QList<KXRenderTaskRef> renderTasks;
        // Tasks of another class are left out without a message here; startActivityTask() refuses
        // them with a failed status.
        for (const KXActivityTaskRef& task : tasks)
            if (auto renderTask = std::dynamic_pointer_cast<KXRenderTask>(task))
                renderTasks.append(renderTask);
        bundles = provider->renderBundlePathsForRenderTasks(renderTasks);
    }
    // Stored even without a value, so that paths from an earlier preparation cannot be taken for
    // this one's.
    setRenderBundles(bundles);
    if (!bundles)
        KU_LOG_ERROR(KXJobsModuleName, QStringLiteral("no render bundle paths provided"));
    transaction.end();
    return std::nullopt;
}

// One names object serves the whole pass, so outputs of different tasks in the same folder are
// kept apart too. Two configurations of clip "A001" going to one empty folder give "A001.mov" and
// "A001 1.mov". A task or destination that cannot be named is logged and passed over, and the
// others still get their names.
void KXRenderJobOperation::uniquifyDestinationPathsForTasks(const QList<KXActivityTaskRef>& tasks)
{
    KXRenderOutputNames names;
    for (const KXActivityTaskRef& activityTask : tasks) {
        auto task = std::dynamic_pointer_cast<KXRenderTask>(activityTask);
        if (!task)
            continue;
        const QList<KXVideoVersionRef> versions = task->sourceVersions();
        // The clip of the first source version names every output of the task, also when the task
        // has several versions.
        const KXVideoClipRef clip = versions.isEmpty() || !versions.first() ? nullptr : versions.first()->videoClip();
        if (!clip) {
            KU_LOG_ERROR(KXJobsModuleName,
                         kpFormat(QStringLiteral("render task %@ has no source version to name its outputs"), task->uid()));
            continue;
        }
        for (const KXRenderConfigurationRef& configuration : task->renderConfigurations()) {
            const KXDestinationPathRef destination = configuration ? configuration->destinationPath() : nullptr;
            const QString folder = destination ? destination->absolutePath() : QString();
            const KXVolumeRef volume = destination ? destination->volumeInfo() : nullptr;
            // A null configuration or destination ends here as well, since both leave the folder
            // empty.
            if (folder.isEmpty() || !volume) {
                KU_LOG_ERROR(KXJobsModuleName,
                             kpFormat(QStringLiteral("render task %@ has a destination without a mounted volume"),
                                      task->uid()));
                continue;
            }
            // Taken names are kept by folder text, so two spellings of one folder must become
            // equal: "/out/day/" turns into "/out/day". Otherwise each spelling would have its own
            // list and could give out the same name.
            const QString cleanFolder = QDir::cleanPath(folder);
            // A clip name is outside input: a "/" in it must not move the output elsewhere.
            QString clipName = clip->name();
            clipName.replace(QLatin1Char('/'), QLatin1Char('-'));
            // The name goes in without its extension, as taken names are kept, so that a number
            // lands before ".mov". It counts as taken from here on, even if no relative path is
            // found below.
            const QString name = names.takeUniqueName(cleanFolder, clipName);
            const QString path =
                kpStringByAppendingPathExtension(kpStringByAppendingPathComponent(cleanFolder, name), QStringLiteral("mov"));
            // The destination keeps its path relative to the volume, so the full path is converted
            // back before it is stored.
            const QString relative = volume->relativePathForPath(path);
            if (relative.isNull())
                continue; // logged by the volume
            destination->setRelativePath(relative);
        }
    }
}

// The architecture holds for the whole run, so a single source clip from a listed plugin is
// enough: a task with one such clip and one other clip runs as i386. Versions without a clip have
// no say.
QString KXRenderJobOperation::architectureForTask(const KXRenderTask& task)
{
    const QSet<QString>& plugins =
        renderPluginsForcing32Bit(KPUserDefaults::standardUserDefaults().boolForKey(KXEnforce64TranscodingForProResKey));
    for (const KXVideoVersionRef& version : task.sourceVersions()) {
        const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
        if (clip && plugins.contains(clip->importPluginIdentifier()))
            return QStringLiteral("i386");
    }
    return QStringLiteral("x86_64");
}

// Returns a failed status when no run could be queued, and no value once one is queued; from then
// on the task's state comes through taskOperationReceivedStatusInfo().
std::optional<QVariantMap> KXRenderJobOperation::startActivityTask(const KXActivityTaskRef& activityTask)
{
    auto task = std::dynamic_pointer_cast<KXRenderTask>(activityTask);
    if (!task) {
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Got invalid task class: %@"), activityTask->className()));
        return renderFailedStartStatus(activityTask->uid(), QStringLiteral("Invalid task class"));
    }
    // Works on a copy of the map. A map without a value, an unknown uid and an empty list all lead
    // to an empty path list, and so to the same failure.
    const std::optional<QHash<QString, QStringList>> bundles = renderBundles();
    const QStringList paths = bundles ? bundles->value(task->uid()) : QStringList();
    // A task without bundles would start the tool with nothing to render.
    if (paths.isEmpty()) {
        KU_LOG_ERROR(KXJobsModuleName, QStringLiteral("Got no render bundle paths"));
        return renderFailedStartStatus(task->uid(), QStringLiteral("Got no render bundle paths"));
    }
    // The run carries the task's own uid, by which its status is later matched to the activity
    // task and its bundles.
    auto tool = std::make_shared<KXTask>(task->uid(), KXRenderTaskType, KXTaskCreatorKorvaneJobs,
                                         QDateTime::currentDateTime(),
                                         QVariantMap{{KXRenderTaskBundlePathsKey, paths},
                                                     {KXRenderTaskArchitectureKey, architectureForTask(*task)}});
    taskQueue().addOperation(std::make_shared<KXLocalTaskOperation>(tool, asTaskDelegate()));
    return std::nullopt;
}

// Only queues the work. The uid and the status are copied, so the block does not need the
// operation pointer, and the captured shared pointer keeps this job operation alive until the
// block has run.
void KXRenderJobOperation::taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation, const QVariantMap& statusInfo)
{
    auto self = std::static_pointer_cast<KXRenderJobOperation>(shared_from_this());
    const QString uid = operation->taskUID();
    progressProcessingQueue().addOperation(
        std::make_shared<KXRenderStatusBlock>([self, uid, statusInfo] { self->processTaskStatusInfo(uid, statusInfo); }));
}

// The dispatcher gets the status before finish() is called, so the last task's end state is handed
// over before the job ends. The finished() check keeps a late status from finishing the job again.
void KXRenderJobOperation::processTaskStatusInfo(const QString& uid, const QVariantMap& statusInfo)
{
    dispatcher().processNewStatus(activityStatusForStatusInfo(uid, statusInfo));
    if (allChildOperationsFinished() && !finished())
        finish();
}

// Translates one status of the tool. Progress of 0.25 marks the task started, while 0.0 does not.
// Exit code 0 gives a finished status; any other code adds the failed mark and both error texts.
// The bundles are removed and the clips marked from here, so the call has effects beyond its
// result.
QVariantMap KXRenderJobOperation::activityStatusForStatusInfo(const QString& uid, const QVariantMap& statusInfo)
{
    QVariantMap status{{KXActivityTaskStatusUUID, uid}};
    insertProgressEntries(statusInfo, status);
    if (statusInfo.contains(KXTaskStatusInfoProgressKey) && statusInfo.value(KXTaskStatusInfoProgressKey).toDouble() > 0.0)
        status.insert(KXActivityTaskStatusIsStarted, true);
    if (statusInfo.contains(KXTaskStatusInfoExitCodeKey)) {
        status.insert(KXActivityTaskStatusIsFinished, true);
        // A repeated exit code still gives a finished status, but the cleanup, the error entries
        // and the success step below are then left out.
        const int code = statusInfo.value(KXTaskStatusInfoExitCodeKey).toInt();
        // The shared record decides once per task whether it failed or succeeded.
        if (markChildOperationFinished(uid)) {
            removeRenderBundlesOfTask(uid);
            if (code != 0) {
                const KVNRenderError error = KVNRenderError::errorWithCode(code);
                status.insert(KXActivityTaskStatusIsFailed, true);
                status.insert(KXActivityTaskStatusError, KVNToolRunErrorDescription(error, QString()));
                status.insert(KXActivityTaskStatusShortError, error.shortDescription());
            } else {
                handleSuccesfullRenderTaskWithUUID(uid, statusInfo);
            }
        }
    }
    return status;
}

// Takes the entry out under the lock and deletes the directories after releasing it, so that slow
// file work does not hold up renderBundles(). A second call for the same uid finds nothing to
// delete. A bundle that cannot be removed is logged and does not change the task's result.
void KXRenderJobOperation::removeRenderBundlesOfTask(const QString& uid)
{
    QStringList paths;
    {
        std::lock_guard lock(mRenderBundlesLock);
        if (mRenderBundles)
            paths = mRenderBundles->take(uid);
    }
    // The tool has read them; a restarted job writes new ones.
    for (const QString& path : paths)
        if (!QDir(path).removeRecursively())
            KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("could not remove the render bundle %@"), path));
}

// Opens a background context of its own and fetches the task again by uid, instead of using the
// objects from preparation. Versions without a clip, and clips without workflow info, are passed
// over. Problems are only logged: the render itself succeeded, and its status stays that way.
void KXRenderJobOperation::handleSuccesfullRenderTaskWithUUID(const QString& uid, const QVariantMap&)
{
    KXJobsModelAccess::BackgroundContext background(className());
    KDManagedObjectContext* context = background.context();
    if (!context) {
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("no library to mark render task %@ transcoded"), uid));
        return;
    }
    KXJobsModelAccess::Transaction transaction(context);
    if (const KXRenderTaskRef task = XMManagedObjectContext::renderTaskWithUID(context, uid)) {
        for (const KXVideoVersionRef& version : task->sourceVersions()) {
            const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
            if (const KXWorkflowInfoRef info = clip ? clip->workflowInfo() : nullptr)
                info->setTranscoded(true);
        }
    } else {
        KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("render task %@ can no longer be fetched"), uid));
    }
    transaction.end();
}
