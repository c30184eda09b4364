/*
 * Gives engine tests a job kind whose tasks run a small shell script in place of a real tool. A
 * task's name doubles as the script's mode: makeJob sets it, startActivityTask copies it into a
 * tool task, and the fake controller passes it on the command line. Progress lines and the exit
 * code come back as status info, which the job operation translates and hands on through its
 * progress queue. A test creates the library first, which sets the marker folder and model
 * manager, and registers the job kind before submitting a job.
 */
#include "jobs/engine/tests/KXJobEngineTestSupport.h"

#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXJobOperationFactory.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/engine/tools/KXTaskController.h"
#include "jobs/engine/tools/internal/KXTaskControllerFactory.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXWorkState.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QDir>

namespace {
// A function-local static is built on first use, so it does not depend on the order in which other
// files' globals are initialised. The folder is shared by the whole process, and each new library
// replaces it.
QString& kxEngineMarkerFolder()
{
    static QString folder;
    return folder;
}

// The fake tool: "quick" prints two progress lines and ends well, "fail" ends with code 3,
// "hold" notes its start and runs until the terminate signal, which it records.
const QString kKXFakeToolScript = QStringLiteral(
    "case \"$1\" in\n"
    "quick) echo progress 0.5; echo progress 1.0; exit 0;;\n"
    "fail) echo progress 0.2; exit 3;;\n"
    "lines) i=0; while [ $i -lt \"$4\" ]; do j=0; while [ $j -lt 100 ]; do echo progress 0.5; j=$((j+1)); done;\n"
    "      i=$((i+100)); sleep 0.1; done; exit 0;;\n"
    "hold) trap 'echo term > \"$2/term-$3\"; exit 143' TERM; echo started > \"$2/started-$3\";\n"
    "      while :; do sleep 0.05; done;;\n"
    "esac\n");

// One status's processing on the job's progress queue.
class KXEngineStatusBlock : public KPOperation
{
public:
    explicit KXEngineStatusBlock(std::function<void()> work) : mWork(std::move(work)) {}
    void main() override { mWork(); }

private:
    std::function<void()> mWork;
};

class KXEngineFakeToolController : public KXTaskController
{
public:
    explicit KXEngineFakeToolController(KXTaskRef task) : KXTaskController(std::move(task)) {}
    QString launchPath() const override { return QStringLiteral("/bin/sh"); }
    // After "sh -c script" the next argument becomes $0, so "faketool" fills that place and the
    // mode is $1, the marker folder $2, the UUID $3 and the line count $4. The "lines" mode prints
    // batches of 100: a count of 1000 gives 10 batches, and 250 gives 3, or 300 lines.
    QStringList arguments() const override
    {
        return {QStringLiteral("-c"), kKXFakeToolScript, QStringLiteral("faketool"),
                task()->valueForTypeSpecificPropertiesKey(QStringLiteral("mode")).toString(),
                KXEngineTestJobOperation::markerFolder(), UUID(),
                task()->valueForTypeSpecificPropertiesKey(QStringLiteral("lines")).toString()};
    }
    void taskWrapperReceivedLine(KXTaskWrapper*, const QString& line) override
    {
        // The prefix is 9 characters long, so "progress 0.5" yields 0.5. Lines without it are
        // ignored.
        if (line.startsWith(QLatin1String("progress ")))
            task()->setValueForStatusInfoKey(line.mid(9).toDouble(), KXTaskStatusInfoProgressKey);
    }
};
} // namespace

KXEngineLibrary::KXEngineLibrary()
{
    markerFolder = QDir(folder).filePath(QStringLiteral("markers"));
    // The folder must exist before a "hold" task starts, because the script writes its marker
    // files there by redirection.
    QDir().mkpath(markerFolder);
    KXEngineTestJobOperation::setMarkerFolder(markerFolder);
    // Hands over a plain pointer while the library keeps ownership, which is why the destructor
    // resets it.
    KXJobsModelAccess::setModelManager(manager.get());
}

KXEngineLibrary::~KXEngineLibrary()
{
    // An aborted job's worker reads the library's tasks on its own thread, and may still be
    // reading when the job operation has finished: the library goes only once every one has
    // ended.
    waitUntilAbortsStopped();
    // Cleared before the members are destroyed, so the model access is not left pointing at a
    // deleted manager.
    KXJobsModelAccess::setModelManager(nullptr);
}

// Builds a scheduled job with one task per mode, in the order given. An empty list of modes gives
// a job without tasks.
KXActivityJobRef KXEngineLibrary::makeJob(const QString& jobEntity, const QString& taskEntity, const QStringList& modes,
                                          const QList<QDateTime>& creationDates)
{
    auto job = insert<KXActivityJob>(jobEntity);
    job->setUid(CreateUUID());
    job->setName(jobEntity);
    job->setCreationDate(QDateTime::currentDateTime());
    job->setState(KXWorkState::scheduledWorkState());
    for (qsizetype i = 0; i < modes.size(); ++i) {
        auto task = insert<KXActivityTask>(taskEntity);
        task->setUid(CreateUUID());
        task->setName(modes[i]);
        // Missing dates are filled in one second apart so the tasks keep a clear order. With three
        // modes and one date, task 0 takes that date and tasks 1 and 2 get now plus 1 and 2
        // seconds.
        task->setCreationDate(i < creationDates.size() ? creationDates[i] : QDateTime::currentDateTime().addSecs(i));
        // "done" is not a script mode. It makes a task that is already finished, which
        // startActivityTask reports without running the tool.
        if (modes[i] == QLatin1String("done")) {
            task->setState(KXWorkState::finishedSuccessfullyWorkState());
            task->setStartDate(task->creationDate());
            task->setFinishDate(task->creationDate());
            task->setProgress(1.0);
        } else {
            task->setState(KXWorkState::scheduledWorkState());
        }
        job->addChildrenObject(task);
    }
    context->save();
    return job;
}

// Runs the wait for up to 60 seconds, as an aborted tool may take a while to stop.
bool KXEngineLibrary::waitUntilAbortsStopped()
{
    return spinUntil([] { return !KXOperationManager::sharedManager().hasAbortsInProgress(); }, 60000);
}

bool KXEngineLibrary::spinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return korvaneSpinUntil(condition, timeoutMs);
}

KP_REGISTER_ABSTRACT_CLASS(KXEngineTestJobOperation, KXJobOperation);

KXEngineTestJobOperation::KXEngineTestJobOperation(const KXActivityJob& job) : KXJobOperation(job) {}

QString KXEngineTestJobOperation::markerFolder()
{
    return kxEngineMarkerFolder();
}

void KXEngineTestJobOperation::setMarkerFolder(const QString& folder)
{
    kxEngineMarkerFolder() = folder;
}

// Returns a copy made under the lock, so a test can read it while another thread starts tasks.
QStringList KXEngineTestJobOperation::startedUIDs() const
{
    std::lock_guard lock(mMutex);
    return mStartedUIDs;
}

// Returns a status at once for a task that is already finished. Otherwise it queues the tool and
// returns nothing, and the statuses arrive later through taskOperationReceivedStatusInfo. The UID
// is recorded in both cases.
std::optional<QVariantMap> KXEngineTestJobOperation::startActivityTask(const KXActivityTaskRef& task)
{
    {
        std::lock_guard lock(mMutex);
        mStartedUIDs.append(task->uid());
    }
    if (task->isFinished())
        return QVariantMap{{KXActivityTaskStatusUUID, task->uid()}, {KXActivityTaskStatusIsFinished, true}};
    // The tool takes over the activity task's UID, which lets later status info be matched to that
    // task.
    auto tool = std::make_shared<KXTask>(task->uid(), KXEngineTestTaskType, KXTaskCreatorKorvaneJobs,
                                         task->creationDate(), QVariantMap{{QStringLiteral("mode"), task->name()},
                                                     {QStringLiteral("lines"), toolLines()}});
    taskQueue().addOperation(std::make_shared<KXLocalTaskOperation>(tool, asTaskDelegate()));
    return std::nullopt;
}

// Turns the tool's status info into an activity task status. A termination date marks the end, and
// only then is the exit code read. For "fail", progress 0.2 is followed by a finished and failed
// status with the error "exit 3".
void KXEngineTestJobOperation::taskOperationReceivedStatusInfo(KXLocalTaskOperation* operation,
                                                               const QVariantMap& statusInfo)
{
    const QString uid = operation->taskUID();
    QVariantMap status{{KXActivityTaskStatusUUID, uid}};
    if (statusInfo.contains(KXTaskStatusInfoProgressKey))
        status.insert(KXActivityTaskStatusProgress, statusInfo.value(KXTaskStatusInfoProgressKey));
    const bool ended = statusInfo.contains(KXTaskStatusInfoTerminationDateKey);
    if (ended) {
        const int exitCode = statusInfo.value(KXTaskStatusInfoExitCodeKey).toInt();
        status.insert(KXActivityTaskStatusIsFinished, true);
        if (exitCode != 0) {
            status.insert(KXActivityTaskStatusIsFailed, true);
            status.insert(KXActivityTaskStatusError, QStringLiteral("exit %1").arg(exitCode));
        }
    }
    // Statuses are processed one at a time and in order on the progress queue.
    auto self = std::static_pointer_cast<KXEngineTestJobOperation>(shared_from_this());
    // The block holds a shared pointer to this operation and copies of the values, so both outlive
    // this call until the block has run.
    progressProcessingQueue().addOperation(std::make_shared<KXEngineStatusBlock>(
        [self, status, uid, ended] { self->handOnTaskStatus(status, uid, ended); }));
}

namespace {
// Atomic because a test may set it while a job's thread reads it.
std::atomic<int> kxEngineToolLines{1000};
} // namespace

int KXEngineTestJobOperation::toolLines()
{
    return kxEngineToolLines.load();
}

// Affects tasks started afterwards, since the count is copied into the tool task at its start.
void KXEngineTestJobOperation::setToolLines(int lines)
{
    kxEngineToolLines.store(lines);
}

// Maps the test task type to the fake controller and each given job class name to the same test
// operation.
void kxEngineRegisterTestJobKind(const QStringList& jobClassNames)
{
    KXTaskControllerFactory::registerControllerForType(KXEngineTestTaskType, [](const KXTaskRef& task) {
        return std::make_shared<KXEngineFakeToolController>(task);
    });
    for (const QString& name : jobClassNames)
        KXJobOperationFactory::registerJobOperationForJobClass(
            name, [](const KXActivityJob& job) { return std::make_shared<KXEngineTestJobOperation>(job); });
}
