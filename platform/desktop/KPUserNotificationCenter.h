#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class KPUserNotificationReceiver;

// Desktop notifications through org.freedesktop.Notifications on the session bus. Each shown
// notification's id is kept with its click action until the service reports it closed; a click
// ("default" action) runs the action on the main thread. Without a session bus or a notification
// service nothing is shown and nothing is reported.
class KPUserNotificationCenter
{
public:
    static KPUserNotificationCenter& defaultCenter();

    // Main thread. The identity sent with every notification.
    void setApplicationName(const QString& name);
    void setApplicationIcon(const QString& iconName);
    void setDesktopEntry(const QString& desktopEntry);

    // Main thread, without waiting for the service. Offers the action "Show" when an action is
    // given. False when there is no session bus.
    bool deliverNotification(const QString& summary, const QString& body, std::function<void()> action);
    // Notifications shown whose click action is kept, and their ids.
    int pendingActionCount() const;
    QList<uint> pendingActionIDs() const;
    // Notify calls answered so far, by the service or by the bus's error.
    int answeredCount() const;

    KPUserNotificationCenter();
    ~KPUserNotificationCenter();
    KPUserNotificationCenter(const KPUserNotificationCenter&) = delete;
    KPUserNotificationCenter& operator=(const KPUserNotificationCenter&) = delete;

private:
    std::unique_ptr<KPUserNotificationReceiver> mReceiver;
    QString mApplicationName;
    QString mApplicationIcon;
    QString mDesktopEntry;
};
