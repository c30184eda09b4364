/*
 * Renders one frame of a version to an image file in a folder chosen by a user default. The start
 * method checks the renderer, settles the folder and then hands a still-image timeline to the base
 * class's generator. The generator's callbacks end the operation: a finish first checks that the
 * expected files exist, a cancel ends without that check. The folder is fixed once at start, so a
 * later change of the default does not affect a running still.
 */
#include "shared/media/KXCreateStillFrameOperation.h"

#include "extensions/foundation/KUErrorInitializers.h"
#include "jobs/registration/KXRegisterResourceOwnerOperation.h"
#include "model/KXModelErrors.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KRExportSettings.h"
#include "platform/rendering/KRTimeline.h"
#include "shared/media/KXTimelineFactory.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

KPError kxStillError(const QString& reason)
{
    return KUErrorInitializers::errorWithDomain(KXErrorDomain, 0, reason);
}

} // namespace

void KXCreateStillFrameOperation::initialize()
{
    static std::once_flag once;
    // Runs once per process however many operations are made, also when several threads construct
    // them together.
    std::call_once(once, [] {
        KPUserDefaults::standardUserDefaults().registerDefaults(
            {{KXStillFrameExportPathKey, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)}});
    });
}

KXCreateStillFrameOperation::KXCreateStillFrameOperation(std::shared_ptr<KRFilterProviding> provider,
                                                         const KPManagedObjectID& thumbnailableID, std::uint32_t frameIndex)
    : KXPreviewRenderOperation(std::move(provider), {thumbnailableID}, frameIndex, true)
{
    // The default has to be registered before start reads the folder key.
    initialize();
}

void KXCreateStillFrameOperation::start()
{
    // Cancelled before it ran: nothing to render.
    if (isCancelled()) {
        finish();
        return;
    }
    // On false the operation has already been failed, so start just leaves.
    if (!checkRenderer())
        return;
    setExecuting(true);
    setProgress(0);
    if (!hasThumbnailableIDs()) {
        fail(kxStillError(QStringLiteral("No video thumbnailables provided to create thumbnail operation")));
        return;
    }
    // Must be set before makeTimeline below, which calls buildTimeline, where the folder goes into
    // the timeline.
    mFolder = KPUserDefaults::standardUserDefaults().stringForKey(KXStillFrameExportPathKey);
    // With an error code passed in, the file system calls report failure through it instead of
    // throwing out of start.
    std::error_code error;
    const std::filesystem::path folder = mFolder.toStdString();
    if (!mFolder.isEmpty() && !std::filesystem::exists(folder, error))
        std::filesystem::create_directories(folder, error);
    // Without a folder nothing could be written: say so rather than finish without a still.
    if (mFolder.isEmpty() || !QFileInfo(mFolder).isDir()) {
        // No error is recorded when the path exists but is a plain file, or when the setting is
        // empty; the fixed text then serves as the reason.
        const QString reason = error ? QString::fromStdString(error.message()) : QStringLiteral("Not a folder");
        fail(kxStillError(QStringLiteral("Could not create the still frame folder %1: %2").arg(mFolder, reason)));
        return;
    }
    startGenerator(makeTimeline());
}

std::shared_ptr<KRTimeline> KXCreateStillFrameOperation::buildTimeline(const QList<KPObjectRef>& objects)
{
    // Called by makeTimeline while the objects' context is locked.
    return KXTimelineFactory::stillImageTimelineWithThumbnailables(objects, frameIndex(), mFolder);
}

QString KXCreateStillFrameOperation::stepMessage(int n, int count) const
{
    return QString::fromUtf8("Creating Stills for %1 of %2 clips\u2026").arg(n).arg(count);
}

void KXCreateStillFrameOperation::postStep(const QVariantMap& userInfo)
{
    // Stills post only the general progress step, without the thumbnail step notification that the
    // thumbnail operations add.
    KPNotificationCenter::defaultCenter().post(KXModalOperationStepFinished, dynamic_cast<const void*>(this), userInfo);
}

void KXCreateStillFrameOperation::didFinishRenderingOfTimeline(const KRTimeline& timeline)
{
    setProgress(1.0f);
    // The generator logs a failed write and goes on; a still that is not there fails here.
    for (const KRTimelineItemRef& item : timeline.items()) {
        // Items without settings or without an export path have no file to look for and are passed
        // over.
        const auto settings = item ? item->exportSettings() : nullptr;
        const QString path = settings ? settings->exportFilePath() : QString();
        if (!path.isEmpty() && !QFileInfo(path).isFile()) {
            fail(kxStillError(QStringLiteral("Could not write the still frame %1").arg(path)));
            // Leaves at the first missing file, so that a failed operation does not also reach
            // finish below.
            return;
        }
    }
    finish();
}

void KXCreateStillFrameOperation::didCancelledRenderingOfTimeline(const KRTimeline&)
{
    // Progress goes to 1 on a cancel too, and the files are not checked, since a cancelled still
    // may rightly be absent.
    setProgress(1.0f);
    finish();
}
