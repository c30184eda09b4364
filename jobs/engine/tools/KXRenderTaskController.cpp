/*
 * Runs kvnrender on the bundle paths stored in the task and deletes those bundles when the run is
 * over. Output lines go through handleLine(), which starts the speed clock and passes progress
 * lines on to be turned into speed, activity and progress in the task's status. The last frame
 * count and its time are shared under mMeasureMutex. The bundles are consumed by a run, so the
 * same task cannot be launched twice with them.
 */
#include "jobs/engine/tools/internal/KXRenderTaskController.h"

#include "jobs/common/internal/KXJobsLog.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPScanner.h"
#include "platform/ipc/KPXPCConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

KP_REGISTER_ABSTRACT_CLASS(KXRenderTaskController, KXTaskController);

std::shared_ptr<KXRenderTaskController> KXRenderTaskController::create(const KXTaskRef& task)
{
    if (!task || task->type() != KXRenderTaskType) {
        KU_LOG_FUNCTION(0, "error", KXJobsModuleName,
                        kpFormat(QStringLiteral("KXRenderTaskController got wrong task %@"),
                                 task ? task->description() : QStringLiteral("(null)")));
        return nullptr;
    }
    return std::make_shared<KXRenderTaskController>(task);
}

KXRenderTaskController::KXRenderTaskController(KXTaskRef task) : KXTaskController(std::move(task)) {}

QString KXRenderTaskController::launchPath() const
{
    return KPXPC::toolsFolder() + QStringLiteral("/kvnrender");
}

QStringList KXRenderTaskController::arguments() const
{
    // removeBundles() deletes everything in this list, so it must hold nothing but bundle paths:
    // an option added here would be treated as a file to delete.
    return task()->valueForTypeSpecificPropertiesKey(KXRenderTaskBundlePathsKey).toStringList();
}

void KXRenderTaskController::taskWrapperReceivedLine(KXTaskWrapper*, const QString& line)
{
    // The line is not passed on to the base class.
    handleLine(line);
}

void KXRenderTaskController::handleLine(const QString& line)
{
    if (line.isEmpty())
        return;
    // The tool's failure reaches the job through its exit code.
    if (line.startsWith(QLatin1String("ERROR:")))
        return;
    if (line.startsWith(QLatin1String("PROGRESS:")))
        handleProgressMessage(line);
    // Taken only after handleProgressMessage() has returned, as that method locks the same mutex.
    // The first line that is neither empty nor an error starts the clock.
    std::lock_guard lock(mMeasureMutex);
    if (!mLastSpeedMeasure)
        mLastSpeedMeasure = now();
}

void KXRenderTaskController::handleProgressMessage(const QString& line)
{
    KPScanner scanner(line);
    qint64 rendered = 0;
    qint64 total = 0;
    // A line that does not fit the pattern leaves the status as it was.
    if (!scanner.scanString(QStringLiteral("PROGRESS:")) || !scanner.scanLongLong(&rendered) ||
        !scanner.scanString(QStringLiteral("of")) || !scanner.scanLongLong(&total))
        return;
    // 50 of 200 frames give 0.25. A total of zero gives 0, and a count above the total is held at
    // 1.
    double progress = 0.0;
    if (total > 0)
        progress = std::min(double(rendered) / double(total), 1.0);

    std::optional<float> speed;
    {
        std::lock_guard lock(mMeasureMutex);
        // Speed is the gain since the last change of the count: from 100 to 150 frames in 2
        // seconds is 25 frames per second. A repeated count leaves the time alone, so the next
        // speed covers the whole wait.
        if (rendered != mLastRenderedFrames) {
            const MeasureTime time = now();
            // No speed before the clock has started (the tool's first line starts it).
            if (mLastSpeedMeasure) {
                const double elapsed = std::chrono::duration<double>(time - *mLastSpeedMeasure).count();
                if (elapsed > 0.0)
                    speed = float(double(rendered - mLastRenderedFrames) / elapsed);
            }
            mLastRenderedFrames = rendered;
            mLastSpeedMeasure = time;
        }
    }
    // The status is set outside the lock, because setting it notifies observers, and these may ask
    // for lastRenderedFrames().
    if (speed)
        task()->setValueForStatusInfoKey(*speed, KXTaskStatusInfoSpeedKey);
    task()->setValueForStatusInfoKey(QStringLiteral("render"), KXTaskStatusInfoActivityKey);
    task()->setValueForStatusInfoKey(progress, KXTaskStatusInfoProgressKey);
}

bool KXRenderTaskController::launchTask()
{
    // Without an executable tool there is no process whose end would remove the bundles, so they
    // go before the launch is tried.
    if (!QFileInfo(launchPath()).isExecutable())
        removeBundles();
    return KXTaskController::launchTask();
}

void KXRenderTaskController::taskWrapperFinishedProcess(KXTaskWrapper* wrapper)
{
    // The bundles are gone before the job sees the exit code.
    removeBundles();
    KXTaskController::taskWrapperFinishedProcess(wrapper);
}

// A bundle that cannot be removed stays; nothing is reported.
void KXRenderTaskController::removeBundles() const
{
    for (const QString& path : arguments()) {
        const QFileInfo info(path);
        // A link is removed itself and its target stays. The second test asks for links too, since
        // exists() is false for a link whose target is gone.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else if (info.exists() || info.isSymLink())
            QFile::remove(path);
    }
}

qint64 KXRenderTaskController::lastRenderedFrames() const
{
    std::lock_guard lock(mMeasureMutex);
    return mLastRenderedFrames;
}

void KXRenderTaskController::setLastRenderedFrames(qint64 frames)
{
    std::lock_guard lock(mMeasureMutex);
    mLastRenderedFrames = frames;
}

std::optional<KXRenderTaskController::MeasureTime> KXRenderTaskController::lastSpeedMeasure() const
{
    std::lock_guard lock(mMeasureMutex);
    return mLastSpeedMeasure;
}

void KXRenderTaskController::setLastSpeedMeasure(std::optional<MeasureTime> time)
{
    // An empty time stops the clock: the next change of the count then reports no speed and only
    // sets a new starting point.
    std::lock_guard lock(mMeasureMutex);
    mLastSpeedMeasure = time;
}
