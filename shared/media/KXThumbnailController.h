#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <memory>
#include <mutex>

class KDManagedObjectContext;
class KPTimer;

// The process's collector of thumbnail requests: versions and grades whose pictures are out of
// date gather in an ordered set (first request first, each once) and a repeating 1.0 s timer on
// the main thread submits them as one KXCreateThumbnailsOperation on the main operation queue.
// As clip posters are written it drops the cached posters of every version of the clip.
class KXThumbnailController : public KPObject
{
    KP_OBJECT(KXThumbnailController)
public:
    // Made on first use (on the main thread, for the timer) and never destroyed.
    static KXThumbnailController& sharedController();

    KXThumbnailController();
    ~KXThumbnailController() override;

    // From any thread; objects that are no library objects, or have no permanent identifier
    // yet, are left out.
    void scheduleUpdateOfThumbnailables(const QList<KPObjectRef>& objects);
    void scheduleUpdateOfThumbnailable(const KPObjectRef& object);
    void scheduleUpdateOfThumbnailableIDs(const QList<KPManagedObjectID>& ids);
    // Submits what is pending as one operation (nothing when nothing is); the tick's work.
    void updateThumbnailsNow();
    void updateThumbnails(KPTimer& timer);
    // The identifiers waiting for the next tick, in order.
    QList<KPManagedObjectID> pendingThumbnailableIDs() const;

    // Copies the version's poster file to the grade's thumbnail path; an existing file stays.
    static void copyThumbnailOfVideoVersionToGrade(const KXVideoVersion& version, const KXGrade& grade);

    // Observer of the step notifications: hands the poster refresh of the "versionID", else of
    // the "playable"'s identifier, to the main thread without waiting.
    void updateClipThumbnailCreation(const KPNotification& notification);
    // On the main thread: fetchNewThumbnail of every version of the object's owner, and of a
    // video version's grade too. An object that no longer exists is skipped.
    void updateThumbnailOfVersionWithObjectID(const QUrl& uri);

    // The context refreshes use; unset, the shared model manager's main context.
    void setManagedObjectContext(const std::shared_ptr<KDManagedObjectContext>& context);

private:
    std::shared_ptr<KDManagedObjectContext> mainContext() const;
    // Adds a permanent identifier not yet pending; under mLock.
    void insertPendingLocked(const KPManagedObjectID& id);

    mutable std::recursive_mutex mLock;
    QList<KPManagedObjectID> mChangedThumbnailables; // guarded by mLock, in order of request
    QSet<KPManagedObjectID> mChangedSet;             // guarded by mLock, the same identifiers
    std::shared_ptr<KPTimer> mUpdateThumbnailsTimer;
    KPNotificationObservation mStepObservation;
    std::weak_ptr<KDManagedObjectContext> mContext; // main thread only
};
