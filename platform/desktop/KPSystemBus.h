#pragma once

#include <QDBusConnection>
#include <QString>

// The system bus at the address the environment names now, connected again when that address
// changes or the bus went away. Qt's own systemBus() stays with the first bus it reached for the
// life of the process (and libdbus reads the address once), so a restarted system bus, or a
// test's private one, would never be reached again.
inline QDBusConnection kpSystemBus()
{
    QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty())
        address = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");
    const QString name = QStringLiteral("com.korvane.systemBus:") + address;
    {
        const QDBusConnection existing(name);
        if (existing.isConnected())
            return existing;
    }
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}
