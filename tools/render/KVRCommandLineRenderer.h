#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "utilities/ipc/KUApplication.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KPError;
class KPOperationQueue;
class KPTimer;
class KUOperationChain;

// kvnrender: renders the render job bundles named on the command line one after another (a
// chain of KVRRenderingOperation on a queue of one), printing "PROGRESS: <n> of <total>
// frames" at once and every second. Every bundle is read before any renders; one that cannot be
// read ends the run with 100. The first failure prints "ERROR: <reason>" and exits with its
// code; a cancelled chain (SIGTERM, SIGINT) exits with 101 "operation was cancelled". On
// success each operation prints its "INFO: transcoding finished" line, in chain order.
class KVRCommandLineRenderer : public KUApplicationDelegate
{
    KP_OBJECT(KVRCommandLineRenderer)

public:
    KVRCommandLineRenderer();
    // Stops the renderings still running and waits for them.
    ~KVRCommandLineRenderer() override;

    void runWithArguments(KUApplication& application, const KUApplicationArguments& arguments) override;

    // Cancels the chain of the running renderer, if any; called on the thread that takes the
    // termination signals.
    static void cancelRunningRenderer();

    std::uint64_t overallFramesCount() const { return mOverallFramesCount; }
    std::shared_ptr<KUOperationChain> operationChain() const { return mOperationChain; }

private:
    void printProgress();
    void chainChanged(const QString& keyPath);
    void failApplication(const KPError& error);
    void exitApplication();

    std::shared_ptr<KUOperationChain> mOperationChain;
    std::unique_ptr<KPOperationQueue> mOperationQueue;
    KUApplication* mApplication = nullptr;
    std::shared_ptr<KPTimer> mStatusTimer;
    std::uint64_t mOverallFramesCount = 0;
    KPKeyValueObservation mFinishedObservation;
    KPKeyValueObservation mFailedObservation;
    KPKeyValueObservation mCancelledObservation;
    std::mutex mExitMutex;
    bool mExited = false;
};
