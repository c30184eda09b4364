#include "platform/desktop/KPDesktopSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>

bool KPDesktopSignals::emitSessionSignal(const QString& path, const QString& interface, const QString& member,
                                         const QVariantMap& arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
    message << arguments;
    return bus.send(message);
}
