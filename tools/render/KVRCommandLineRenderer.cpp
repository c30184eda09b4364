/*
 * Turns the bundle paths of the command line into a chain of rendering operations and reports the
 * outcome as text and exit code. runWithArguments opens the bundles, fills the chain, makes the
 * renderer known to the signal side and only then hands the chain to the queue. From there a
 * main-loop timer prints progress, while changes of the chain reach chainChanged, which ends the
 * application through failApplication or exitApplication. gRunningMutex guards the link to the
 * signal thread, mExitMutex the choice of the one outcome.
 */
#include "tools/render/KVRCommandLineRenderer.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPTimer.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "tools/render/KVRError.h"
#include "tools/render/KVRRenderingOperation.h"
#include "tools/timecode/KVTimecodeTrack.h"
#include "utilities/colour/KUFilterFactory.h"
#include "utilities/operations/KUOperationChain.h"

#include <cinttypes>
#include <cstdio>

KP_REGISTER_CLASS(KVRCommandLineRenderer, KUApplicationDelegate);

namespace {

std::mutex gRunningMutex;
KVRCommandLineRenderer* gRunning = nullptr;
// A signal that came before the chain was queued.
bool gCancelRequested = false;

// The bundle, or an error naming it; a timecode the movie could not carry counts as damage.
std::shared_ptr<KRRenderJobBundle> openBundle(const QString& path, KPError* error)
{
    KPError reason;
    std::shared_ptr<KRRenderJobBundle> bundle = KRRenderJobBundle::initWithBundlePath(path, &reason);
    if (bundle && !bundle->timeline())
        reason = KVRError::errorWithCode(100, QStringLiteral("it holds no timeline"));
    if (bundle && !reason) {
        // Export settings of another class come out null here and are refused like an empty path.
        const auto settings = std::dynamic_pointer_cast<KRQuicktimeExportSettings>(bundle->exportSettings());
        const auto timecode = settings ? settings->timecodeSettings() : nullptr;
        if (!settings || settings->exportFilePath().isEmpty())
            reason = KVRError::errorWithCode(100, QStringLiteral("it names no movie to write"));
        else if (timecode)
            reason = KVTimecodeTrack::checkValues(timecode->framesPerSecond(), timecode->dropFlag(), timecode->startFrame());
    }
    if (!reason)
        return bundle;
    kpSetError(
        error,
        KVRError::errorWithCode(
            100, QStringLiteral("Could not read render job bundle at %1: %2").arg(path, reason.localizedFailureReason())));
    return nullptr;
}

} // namespace

KVRCommandLineRenderer::KVRCommandLineRenderer()
    : mOperationChain(std::make_shared<KUOperationChain>()), mOperationQueue(std::make_unique<KPOperationQueue>())
{
    mOperationQueue->setMaxConcurrentOperationCount(1);
    auto observe = [this](const QString& keyPath) {
        return kpObserve(mOperationChain.get(), keyPath, 0,
                         [this](const QString& changed, KPObject*, const KPKeyValueChange&) { chainChanged(changed); });
    };
    mFinishedObservation = observe(QStringLiteral("isFinished"));
    mFailedObservation = observe(QStringLiteral("isFailed"));
    mCancelledObservation = observe(QStringLiteral("isCancelled"));
}

KVRCommandLineRenderer::~KVRCommandLineRenderer()
{
    {
        // Cleared first, so a signal can no longer reach a renderer that is being torn down.
        std::lock_guard lock(gRunningMutex);
        if (gRunning == this)
            gRunning = nullptr;
    }
    if (mStatusTimer)
        mStatusTimer->invalidate();
    // The observations go before the cancels below; otherwise chainChanged could report those as a
    // cancelled run.
    mFinishedObservation.reset();
    mFailedObservation.reset();
    mCancelledObservation.reset();
    const QList<KPOperationRef> operations = mOperationChain->allOperations();
    for (const KPOperationRef& operation : operations)
        operation->cancel();
    // The operations are all cancelled before the first wait, so one that is still queued does not
    // start rendering in the meantime.
    for (const KPOperationRef& operation : operations) {
        if (auto rendering = std::dynamic_pointer_cast<KVRRenderingOperation>(operation))
            rendering->waitUntilRenderingEnded();
    }
}

void KVRCommandLineRenderer::cancelRunningRenderer()
{
    std::lock_guard lock(gRunningMutex);
    // The flag stays set even without a renderer, so runWithArguments can still act on an early
    // signal.
    gCancelRequested = true;
    if (gRunning)
        gRunning->mOperationChain->cancel();
}

void KVRCommandLineRenderer::runWithArguments(KUApplication& application, const KUApplicationArguments& arguments)
{
    mApplication = &application;
    mOverallFramesCount = 0;
    const QStringList paths = arguments.arguments();
    if (paths.isEmpty()) {
        std::printf("usage: kvnrender RENDER_JOB_BUNDLE...\n");
        mApplication->setExitCode(100);
        exitApplication();
        return;
    }
    // The bundles' filters are archived by class name: the filter units register those classes.
    KUFilterFactory::sharedFactory();
    QList<std::shared_ptr<KVRRenderingOperation>> operations;
    // Selections of 100, 250 and 50 frames add up to a total of 400. One bad bundle ends the run
    // here, before the chain has any operation.
    for (const QString& path : paths) {
        KPError error;
        const std::shared_ptr<KRRenderJobBundle> bundle = openBundle(path, &error);
        if (!bundle) {
            failApplication(error);
            return;
        }
        operations.append(std::make_shared<KVRRenderingOperation>(bundle));
        mOverallFramesCount += bundle->timeline()->numberOfFramesInSelection();
    }
    for (const auto& operation : operations)
        mOperationChain->addOperation(operation);
    {
        // Publishing the renderer and testing the flag share one lock, so a signal either has left
        // the flag for this test or finds gRunning itself.
        std::lock_guard lock(gRunningMutex);
        gRunning = this;
        if (gCancelRequested)
            mOperationChain->cancel();
    }
    // The first progress line goes out before any operation can print its own line: the queue
    // starts them on its threads at once.
    printProgress();
    mOperationChain->enqueueOperationsToOperationQueue(*mOperationQueue);
    mStatusTimer = KPTimer::scheduledTimerOnMainLoop(
        1.0, [this](KPTimer&) { printProgress(); }, QVariant(), true);
}

void KVRCommandLineRenderer::printProgress()
{
    // Sums over the whole chain, so finished bundles keep their share: 100 frames of the first and
    // 30 of the second print as 130.
    std::uint64_t finished = 0;
    for (const KPOperationRef& operation : mOperationChain->allOperations()) {
        if (auto rendering = std::dynamic_pointer_cast<KVRRenderingOperation>(operation))
            finished += rendering->finishedFrames();
    }
    std::printf("PROGRESS: %" PRIu64 " of %" PRIu64 " frames\n", finished, mOverallFramesCount);
}

void KVRCommandLineRenderer::chainChanged(const QString& keyPath)
{
    // Changes can come from the signal thread as well as from the queue's; the lock and mExited
    // let only the first outcome print and set the exit code. The lock is still held in
    // failApplication and exitApplication, so those must not take it again.
    std::lock_guard lock(mExitMutex);
    if (mExited)
        return;
    if (keyPath == QLatin1String("isFinished") && mOperationChain->isFinished()) {
        // A finished chain may be cancelled or failed as well; leaving mExited unset lets that
        // change report it.
        if (mOperationChain->isCancelled() || mOperationChain->isFailed())
            return;
        // The timer's last line may be a second old, so the final count is printed here.
        printProgress();
        for (const KPOperationRef& operation : mOperationChain->allOperations()) {
            if (auto rendering = std::dynamic_pointer_cast<KVRRenderingOperation>(operation))
                rendering->printResults();
        }
        exitApplication();
    } else if (keyPath == QLatin1String("isCancelled") && mOperationChain->isCancelled()) {
        failApplication(KVRError::errorWithCode(101, QStringLiteral("operation was cancelled")));
    } else if (keyPath == QLatin1String("isFailed") && mOperationChain->isFailed()) {
        failApplication(mOperationChain->error());
    }
}

void KVRCommandLineRenderer::failApplication(const KPError& error)
{
    if (error) {
        // The error's code becomes the exit code, for instance 102 for a folder without write
        // access.
        mApplication->setExitCode(error.code());
        std::printf("ERROR: %s\n", error.localizedFailureReason().toUtf8().constData());
    } else {
        mApplication->setExitCode(100);
        std::printf("ERROR: Unknow error occured during transcoding\n");
    }
    exitApplication();
}

void KVRCommandLineRenderer::exitApplication()
{
    // The exit code has to be set before this call; the success path sets none and leaves it as it
    // was.
    mExited = true;
    mApplication->setFinished(true);
}
