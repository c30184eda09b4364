/*
 * Holds click actions by notification id from remember() until the closing signal. The slots are
 * connected by their signature text, so a new name or parameter type must also be changed in the
 * constructor's SLOT().
 */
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
    QList<uint> pendingIDs() const { return mActions.keys(); }
    void noteAnswer() { ++mAnswered; }
    int answeredCount() const { return mAnswered; }

public slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    bool mConnected = false;
    int mAnswered = 0;
    QHash<uint, std::function<void()>> mActions;
};
