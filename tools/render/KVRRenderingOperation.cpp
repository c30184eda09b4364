/*
 * Renders one bundle to its movie file as an operation of the chain. start checks the target path
 * and its folder, then hands the timeline to the rendering controller, which answers through the
 * delegate methods: they count frames and end the operation with finish or fail. The timecode
 * track is added as the controller's finishing step. Cancelling and waiting are passed on to the
 * controller, and failures with a known reason become errors whose code is the exit code.
 */
#include "tools/render/KVRRenderingOperation.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRRenderingController.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"
#include "tools/render/KVRError.h"
#include "tools/render/KVRFilterProvider.h"
#include "tools/timecode/KVTimecodeTrack.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

KP_REGISTER_ABSTRACT_CLASS(KVRRenderingOperation, KUConcurrentOperation);

namespace {

// mkdir -p; the errno of the step that failed, 0 on success.
int makeFolderWithParents(const QString& folder)
{
    // An absolute path lets each prefix be built from the root: /a/b tries /a, then /a/b.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        // Saved at once, since stat below may change errno.
        const int code = errno;
        struct stat info = {};
        // stat follows links, so a link to a folder counts as one; anything else in the way is
        // given back as ENOTDIR, which start reports with code 100.
        if (code == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return code == EEXIST ? ENOTDIR : code;
    }
    return 0;
}

// The timecode track of the bundle's movie settings, added to the finished movie.
KPError addTimecodeTrack(const QString& moviePath, const KRQuicktimeExportSettings& settings)
{
    const std::shared_ptr<KRTimecodeTrackSettings> timecode = settings.timecodeSettings();
    if (!timecode)
        return KPError();
    return KVTimecodeTrack::addTimecodeTrack(moviePath, timecode->framesPerSecond(), timecode->dropFlag(),
                                             timecode->startFrame(), timecode->reelName(), false, QString(), false);
}

} // namespace

KVRRenderingOperation::KVRRenderingOperation(std::shared_ptr<KRRenderJobBundle> renderJob)
    : mRenderJob(std::move(renderJob)), mFilterProvider(std::make_shared<KVRFilterProvider>(mRenderJob)),
      mRenderingController(std::make_unique<KRRenderingController>())
{
    mRenderingController->setDelegate(this);
    mRenderingController->setFilterProvider(mFilterProvider);
    mRenderingController->setFinishingStep(addTimecodeTrack);
}

KVRRenderingOperation::~KVRRenderingOperation()
{
    // The controller holds this object as its delegate, so it must have ended before the members
    // go.
    waitUntilRenderingEnded();
}

QString KVRRenderingOperation::exportFilePath() const
{
    const auto settings = mRenderJob ? mRenderJob->exportSettings() : nullptr;
    return settings ? settings->exportFilePath() : QString();
}

void KVRRenderingOperation::start()
{
    // An operation cancelled before its turn still has to finish, but without touching the disk.
    if (isCancelled()) {
        finish();
        return;
    }
    setExecuting(true);
    const QString path = exportFilePath();
    std::printf("INFO: transcoding (%s)\n", path.toUtf8().constData());
    const QString folder = QFileInfo(path).absolutePath();
    struct stat info = {};
    // lstat does not follow links, so even a link to nowhere counts as an existing file.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        fail(KVRError::errorWithCode(101, QStringLiteral("transcoding failed. Existing file at %1").arg(path)));
        return;
    }
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0) {
        const int code = makeFolderWithParents(folder);
        if (code == EACCES || code == EPERM || code == EROFS) {
            fail(KVRError::errorWithCode(102, QStringLiteral("No Write Access, failed to create directory at %1").arg(folder)));
            return;
        }
        if (code != 0) {
            fail(KVRError::errorWithCode(100, QStringLiteral("Failed to create directory at %1").arg(folder)));
            return;
        }
    }
    // A folder that already existed has not been tested for writing yet.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        fail(KVRError::errorWithCode(102, QStringLiteral("transcoding failed. No write access for %1").arg(folder)));
        return;
    }
    mRenderingController->setTimeline(mRenderJob->timeline());
    // The outcome comes through the delegate methods, not from this call.
    mRenderingController->startRendering();
}

void KVRRenderingOperation::cancel()
{
    // The base class goes first so that isCancelled is already true when the controller reports
    // back; the other way round, a cancel could be taken for a failure.
    KUConcurrentOperation::cancel();
    mRenderingController->cancelRendering();
}

void KVRRenderingOperation::printResults() const
{
    std::printf("INFO: transcoding finished (%s)\n", exportFilePath().toUtf8().constData());
}

void KVRRenderingOperation::waitUntilRenderingEnded()
{
    mRenderingController->waitUntilFinished();
}

void KVRRenderingOperation::didRenderFrames(const QVariantList& frames)
{
    // Relaxed order is enough, as the count is read on its own and guards no other data.
    mFinishedFrames.fetch_add(std::uint64_t(frames.size()), std::memory_order_relaxed);
}

void KVRRenderingOperation::didFinishRenderingOfTimelineItem(const KRTimelineItem&) {}

void KVRRenderingOperation::didFinishRenderingOfTimeline(const KRTimeline&)
{
    mRenderingController->cancelRendering();
    finish();
}

void KVRRenderingOperation::didCancelledRenderingOfTimeline(const KRTimeline&)
{
    // A cancel of the chain is reported by the chain; failing here as well would race it.
    if (isCancelled()) {
        finish();
        return;
    }
    // The controller can still meet a file that appeared after the check in start; it gets the
    // same code 101 and text as there. Other errors keep their reason under code 100.
    const KPError error = mRenderingController->error();
    if (!error)
        fail(KPError());
    else if (error.code() == KRRenderingErrorFileExists)
        fail(KVRError::errorWithCode(101, QStringLiteral("transcoding failed. Existing file at %1").arg(exportFilePath())));
    else
        fail(KVRError::errorWithCode(100, error.localizedFailureReason()));
}
