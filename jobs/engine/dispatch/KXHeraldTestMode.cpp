/*
 * Forwards the automation mode's calls to the shared notifier, which holds the flag itself; the
 * empty last argument of a posted notification stands for no click action.
 */
#include "jobs/engine/dispatch/KXHeraldTestMode.h"

#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"

void KXHeraldTestMode::enable()
{
    KXHeraldNotifier::sharedNotifier().setPostTestNotifications(true);
}

bool KXHeraldTestMode::isEnabled()
{
    return KXHeraldNotifier::sharedNotifier().postTestNotifications();
}

void KXHeraldTestMode::postNotification(const QString& title, const QString& description, const QString& name)
{
    KXHeraldNotifier::sharedNotifier().postNotification(title, description, name, {});
}
