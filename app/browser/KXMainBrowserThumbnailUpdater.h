#pragma once

#include "platform/core/KPNotificationCenter.h"

#include <QUrl>
#include <functional>

class KDManagedObjectContext;

// Has the browser pick up new posters while a thumbnail operation runs: each step's version
// ("versionID", else the "playable"'s identifier) has every version of its owner, and their
// grades, announce a new thumbnail on the main thread.
class KXMainBrowserThumbnailUpdater
{
public:
    using ContextProvider = std::function<KDManagedObjectContext*()>;
    // Over the main library context, or a test's.
    explicit KXMainBrowserThumbnailUpdater(ContextProvider context = {});
    ~KXMainBrowserThumbnailUpdater();

    void awakeFromNib();
    void updateClipThumbnailCreation(const KPNotification& notification);
    void updateThumbnailOfVersionWithObjectID(const QUrl& uri);

private:
    ContextProvider mContext;
    KPNotificationObservation mObservation;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
