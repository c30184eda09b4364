/*
 * Passes the progress of thumbnail creation on to the models whose pictures the browser shows. A
 * step's notification is reduced to a version's URI on the posting thread, then the work moves to
 * the main thread, where the version is looked up and the versions of its owner fetch new
 * thumbnails. Listening starts with awakeFromNib().
 */
#include "app/browser/KXMainBrowserThumbnailUpdater.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXGrade.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/rendering/KRPlayable.h"
#include "shared/library/KXModelManager.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXVersionThumbnail.h"

KXMainBrowserThumbnailUpdater::KXMainBrowserThumbnailUpdater(ContextProvider context) : mContext(std::move(context))
{
    // The provider is asked at each update instead of the context being kept, so the manager's
    // current context is used.
    if (!mContext)
        mContext = [] { return KXModelManager::sharedModelManager()->managedObjectContext().get(); };
}

KXMainBrowserThumbnailUpdater::~KXMainBrowserThumbnailUpdater()
{
    *mAlive = false;
}

void KXMainBrowserThumbnailUpdater::awakeFromNib()
{
    mObservation =
        KPNotificationObservation(KXCreateThumbnailsOperationStepFinished, nullptr,
                                  [this](const KPNotification& notification) { updateClipThumbnailCreation(notification); });
}

void KXMainBrowserThumbnailUpdater::updateClipThumbnailCreation(const KPNotification& notification)
{
    QUrl uri = notification.userInfo.value(QStringLiteral("versionID")).toUrl();
    // A missing key reads as an empty URL, so the playable is tried next; a step with neither is
    // ignored.
    if (uri.isEmpty()) {
        const QVariant playable = notification.userInfo.value(QStringLiteral("playable"));
        if (const auto item = playable.value<std::shared_ptr<KRPlayable>>())
            uri = item->URIIdentifier;
    }
    if (uri.isEmpty())
        return;
    // The operation's thread posts; the library is read on the main thread.
    std::weak_ptr<bool> alive = mAlive;
    // The block holds only a weak token, which expires with this object, so a block that runs
    // after its destruction does nothing.
    KPMainThread::perform([this, alive, uri] {
        if (alive.lock())
            updateThumbnailOfVersionWithObjectID(uri);
    });
}

void KXMainBrowserThumbnailUpdater::updateThumbnailOfVersionWithObjectID(const QUrl& uri)
{
    KDManagedObjectContext* context = mContext();
    if (!context)
        return;
    // The cast also gives null for an object that is not a version, and the update then ends
    // quietly.
    const auto version = std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentIDURI(uri));
    const KXResourceOwnerRef owner = version ? version->owner() : nullptr;
    if (!owner)
        return;
    const bool clip = std::dynamic_pointer_cast<KXVideoVersion>(version) != nullptr;
    for (const KXVersionRef& sibling : owner->versions()) {
        KXVersionThumbnail::fetchNewThumbnail(*sibling);
        // Grades are refreshed only if the step's own version is a video. For an owner with two
        // video versions, one of them graded, that makes two version thumbnails and one grade
        // thumbnail.
        if (!clip)
            continue;
        if (const auto video = std::dynamic_pointer_cast<KXVideoVersion>(sibling))
            if (const KXGradeRef grade = video->grade())
                KXGradeThumbnail::fetchNewThumbnail(*grade);
    }
}
