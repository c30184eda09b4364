#pragma once

#include <QDBusMessage>
#include <QObject>
#include <functional>

// The slot that Qt D-Bus delivers a listened-for signal to (internal to KPDesktopSignals).
class KPDesktopSignalReceiver : public QObject
{
    Q_OBJECT
public:
    std::function<void(const QDBusMessage&)> handler;

public Q_SLOTS:
    void receive(const QDBusMessage& message)
    {
        if (handler)
            handler(message);
    }
};
