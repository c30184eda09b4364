/*
 * Subscribes to the notifier's session-bus signal and appends each delivered map to a list in
 * arrival order; the empty service name accepts the signal whichever connection sends it.
 */
#include "jobs/engine/tests/KXHeraldSignalReceiver.h"

#include "jobs/engine/dispatch/internal/KXHeraldNotifier.h"

#include <QDBusConnection>

bool KXHeraldSignalReceiver::listen()
{
    return QDBusConnection::sessionBus().connect(QString(), KXHeraldSignalPath, KXHeraldSignalInterface,
                                                 KXHeraldDistributedNotificationName, this,
                                                 SLOT(heraldNotification(QVariantMap)));
}

void KXHeraldSignalReceiver::heraldNotification(const QVariantMap& info)
{
    received.append(info);
}
