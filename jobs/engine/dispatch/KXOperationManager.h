#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <future>
#include <memory>
#include <mutex>
#include <vector>

class KPOperationQueue;

inline const QString KXMaxConcurrentJobsCountKey = QStringLiteral("maxConcurrentJobsCount");
inline const QString KXMaxConcurrentRenderJobsCountKey = QStringLiteral("maxConcurrentRenderJobsCount");

// The process-wide owner of the application's three operation queues: the main operation queue
// (one operation at a time; not the main thread), the generic job queue and the rendering job
// queue, whose widths follow the user defaults while the program runs.
class KXOperationManager : public KPObject
{
    KP_OBJECT(KXOperationManager)

public:
    // The one instance, created on first call (the first call must not race with another).
    static KXOperationManager& sharedManager();
    static std::shared_ptr<KXOperationManager> sharedManagerRef();
    // The instance once made, else null: nothing was ever queued before then.
    static KXOperationManager* existingSharedManager();

    KPOperationQueue& mainOperationQueue() const { return *mMainOperationQueue; }
    KPOperationQueue& genericJobOperationQueue() const { return *mGenericJobOperationQueue; }
    KPOperationQueue& renderingJobOperationQueue() const { return *mRenderingJobOperationQueue; }

    // Reads both job widths from the user defaults; a width below 1 becomes 1.
    void updateConcurrentJobsCount();
    // The width applied for a stored value: below 1 becomes 1.
    static qint64 clampedJobWidth(qint64 value);

    // Aborting a job hands the stopping of its tools to a worker; the worker's end is noted here.
    void noteAbortInProgress(std::shared_future<void> stopped);
    // Off the main thread (false there, at once): waits until every aborted job's tools have
    // stopped and its statuses are handed on. True when all had stopped.
    bool waitUntilAbortedJobsStopped();
    // True while an aborted job's tools have not all stopped.
    bool hasAbortsInProgress();

    KXOperationManager();
    ~KXOperationManager() override;

private:
    std::shared_ptr<KPOperationQueue> mMainOperationQueue;
    std::shared_ptr<KPOperationQueue> mGenericJobOperationQueue;
    std::shared_ptr<KPOperationQueue> mRenderingJobOperationQueue;
    KPNotificationObservation mDefaultsObservation;
    std::mutex mAbortsMutex;
    std::vector<std::shared_future<void>> mAborts; // guarded by mAbortsMutex
};
