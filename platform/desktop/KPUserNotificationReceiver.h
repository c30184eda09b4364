#pragma once

// Private to KorvanePlatformDesktop: the receiver of the notification service's signals.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class KPUserNotificationReceiver : public QObject
{
    Q_OBJECT

public:
    KPUserNotificationReceiver();
    bool isConnected() const { return mConnected; }
    void remember(uint id, std::function<void()> action);
    int pendingCount() const { return int(mActions.size()); }

public slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    bool mConnected = false;
    QHash<uint, std::function<void()>> mActions;
};
