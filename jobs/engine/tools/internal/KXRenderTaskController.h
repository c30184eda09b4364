#pragma once

#include "jobs/engine/tools/KXTaskController.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

inline const QString KXRenderTaskType = QStringLiteral("KvnRenderTask");
// The task's type-specific properties.
inline const QString KXRenderTaskBundlePathsKey = QStringLiteral("renderBundlePaths");
inline const QString KXRenderTaskArchitectureKey = QStringLiteral("architecture");

// Runs kvnrender for one render task: the tool is started directly with the task's render job
// bundles as its arguments (nothing is 32-bit on Linux, so the stored architecture is not used
// for the launch); its progress lines become progress, activity "render" and a speed in frames
// per second; the bundles are deleted when the process has ended, before the exit code is
// stored.
class KXRenderTaskController : public KXTaskController
{
    KP_OBJECT(KXRenderTaskController)

public:
    // Speeds are measured on the monotonic clock.
    using MeasureTime = std::chrono::steady_clock::time_point;
    using Clock = std::function<MeasureTime()>;

    // Nothing (and a log line) for a task of another type.
    static std::shared_ptr<KXRenderTaskController> create(const KXTaskRef& task);
    explicit KXRenderTaskController(KXTaskRef task);

    // The tools folder's "kvnrender".
    QString launchPath() const override;
    // The bundle paths, in order, and nothing else.
    QStringList arguments() const override;
    // A tool that cannot be started ends the run with 127 as the base does, its bundles removed
    // first.
    bool launchTask() override;
    void taskWrapperReceivedLine(KXTaskWrapper* wrapper, const QString& line) override;
    void taskWrapperFinishedProcess(KXTaskWrapper* wrapper) override;
    // One line as the tool prints it (without its line end).
    void handleLine(const QString& line);
    // "PROGRESS: %d of %d frames"; a line whose counts cannot be read is ignored.
    void handleProgressMessage(const QString& line);

    qint64 lastRenderedFrames() const;
    void setLastRenderedFrames(qint64 frames);
    std::optional<MeasureTime> lastSpeedMeasure() const;
    void setLastSpeedMeasure(std::optional<MeasureTime> time);
    // Tests set the clock; the steady clock otherwise.
    void setClock(Clock clock) { mClock = std::move(clock); }

private:
    void removeBundles() const;
    MeasureTime now() const { return mClock ? mClock() : std::chrono::steady_clock::now(); }

    mutable std::mutex mMeasureMutex;
    qint64 mLastRenderedFrames = 0;
    std::optional<MeasureTime> mLastSpeedMeasure;
    Clock mClock;
};
