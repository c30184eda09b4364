/*
 * Shows desktop notifications for jobs and tasks, filtered by the user's settings.
 * postNotification checks the name on the caller's thread and then hands the notification to the
 * main thread, where postOnMainThread gives it to the notification center and, when test
 * notifications are on, also sends it out as a session signal. The shared instance is made on
 * first use, and its constructor writes the default of the job setting.
 */
#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/desktop/KPDesktopSignals.h"
#include "platform/desktop/KPUserNotificationCenter.h"

KP_REGISTER_SINGLETON_CLASS(KXHeraldNotifier, KPObject, KXHeraldNotifier::sharedNotifierRef);

std::shared_ptr<KXHeraldNotifier> KXHeraldNotifier::sharedNotifierRef()
{
    // Not deleted, so the notifier survives static destruction at exit and queued blocks can still
    // lock it.
    static std::shared_ptr<KXHeraldNotifier>* shared =
        new std::shared_ptr<KXHeraldNotifier>(std::make_shared<KXHeraldNotifier>());
    return *shared;
}

KXHeraldNotifier& KXHeraldNotifier::sharedNotifier()
{
    return *sharedNotifierRef();
}

void KXHeraldSettings::makeSharedNotifier()
{
    (void)KXHeraldNotifier::sharedNotifierRef();
}

KXHeraldNotifier::KXHeraldNotifier()
{
    // Only a value missing from the user's own defaults is written; a registered default does
    // not count as a value here.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (!defaults.persistentDomain().contains(KXHeraldNotificationsOnJobFinishKey))
        defaults.setBool(true, KXHeraldNotificationsOnJobFinishKey);
}

QVariantMap KXHeraldNotifier::registrationDictionary()
{
    const QStringList names{KXHeraldNotificationNameJobFinished, KXHeraldNotificationNameJobFailed,
                            KXHeraldNotificationNameTaskFinished, KXHeraldNotificationNameTaskFailed};
    return {{QStringLiteral("AllNotifications"), names}, {QStringLiteral("DefaultNotifications"), names}};
}

bool KXHeraldNotifier::acceptsNotificationName(const QString& name)
{
    // Read anew for each notification, so a changed setting applies from the next one on.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (name == KXHeraldNotificationNameJobFinished || name == KXHeraldNotificationNameJobFailed)
        return defaults.boolForKey(KXHeraldNotificationsOnJobFinishKey);
    if (name == KXHeraldNotificationNameTaskFinished || name == KXHeraldNotificationNameTaskFailed)
        return defaults.boolForKey(KXHeraldNotificationsOnTaskFinishKey);
    // A name outside the four known ones has no setting and is let through.
    return true;
}

void KXHeraldNotifier::postNotification(const QString& title, const QString& description, const QString& name,
                                        std::function<void()> invocation)
{
    if (!acceptsNotificationName(name))
        return;
    auto notification = std::make_shared<KXHeraldNotification>(title, description, name, std::move(invocation));
    // Requires an instance owned by a shared_ptr, as the shared one is. The block holds it weakly
    // and drops the notification when the notifier is gone.
    std::weak_ptr<KXHeraldNotifier> weak = std::static_pointer_cast<KXHeraldNotifier>(shared_from_this());
    KPMainThread::perform([weak, notification] {
        if (auto self = weak.lock())
            self->postOnMainThread(notification);
    });
}

void KXHeraldNotifier::postOnMainThread(const std::shared_ptr<KXHeraldNotification>& notification)
{
    KPUserNotificationCenter& center = KPUserNotificationCenter::defaultCenter();
    // The center is shared, so name, icon and desktop entry are set again before each delivery.
    center.setApplicationName(applicationName());
    center.setApplicationIcon(QStringLiteral("xandorack"));
    center.setDesktopEntry(QStringLiteral("xandorack"));
    center.deliverNotification(notification->title(), notification->notificationDescription(), notification->invocation());
    // The signal carries title, description and name but not the invocation, which is a function
    // and cannot leave the process.
    if (postTestNotifications())
        KPDesktopSignals::emitSessionSignal(KXHeraldSignalPath, KXHeraldSignalInterface, KXHeraldDistributedNotificationName,
                                            {{QStringLiteral("title"), notification->title()},
                                             {QStringLiteral("description"), notification->notificationDescription()},
                                             {QStringLiteral("name"), notification->name()}});
}
