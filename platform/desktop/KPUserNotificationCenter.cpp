/*
 * Sends notifications to the session's notification service and runs the stored action when one is
 * clicked. The first deliverNotification() creates the receiver, which subscribes to the service's
 * signals; Notify is then sent without waiting, and its answer brings the id under which the
 * action is remembered. A later ActionInvoked with that id runs the action, and NotificationClosed
 * drops it. Application name, icon and desktop entry are read at each delivery, so they must be
 * set before it.
 */
#include "platform/desktop/KPUserNotificationCenter.h"

#include "platform/desktop/KPUserNotificationReceiver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString kKPNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kKPNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kKPNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kKPNotificationsDefaultAction = QStringLiteral("default");
} // namespace

// The bus is tried once, here: mConnected is set nowhere else, and the center keeps its receiver,
// so without a bus at this moment later deliveries return false as well.
KPUserNotificationReceiver::KPUserNotificationReceiver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    mConnected = true;
    bus.connect(kKPNotificationsService, kKPNotificationsPath, kKPNotificationsInterface,
                QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(kKPNotificationsService, kKPNotificationsPath, kKPNotificationsInterface,
                QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

void KPUserNotificationReceiver::remember(uint id, std::function<void()> action)
{
    // Notifications without an action are left out, so the pending count covers only those with
    // something to run.
    if (id != 0 && action)
        mActions.insert(id, std::move(action));
}

void KPUserNotificationReceiver::actionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != kKPNotificationsDefaultAction)
        return;
    // A copy, so the action stays whole if its entry is removed while it runs. An id that was not
    // remembered gives an empty function, and nothing happens.
    const std::function<void()> action = mActions.value(id);
    if (action)
        action();
}

void KPUserNotificationReceiver::notificationClosed(uint id, uint)
{
    mActions.remove(id);
}

KPUserNotificationCenter& KPUserNotificationCenter::defaultCenter()
{
    // Alive for the whole process, like the session bus connection it listens on.
    static KPUserNotificationCenter* center = new KPUserNotificationCenter();
    return *center;
}

KPUserNotificationCenter::KPUserNotificationCenter() = default;
KPUserNotificationCenter::~KPUserNotificationCenter() = default;

void KPUserNotificationCenter::setApplicationName(const QString& name)
{
    mApplicationName = name;
}

void KPUserNotificationCenter::setApplicationIcon(const QString& iconName)
{
    mApplicationIcon = iconName;
}

void KPUserNotificationCenter::setDesktopEntry(const QString& desktopEntry)
{
    mDesktopEntry = desktopEntry;
}

int KPUserNotificationCenter::pendingActionCount() const
{
    return mReceiver ? mReceiver->pendingCount() : 0;
}

QList<uint> KPUserNotificationCenter::pendingActionIDs() const
{
    return mReceiver ? mReceiver->pendingIDs() : QList<uint>();
}

int KPUserNotificationCenter::answeredCount() const
{
    return mReceiver ? mReceiver->answeredCount() : 0;
}

bool KPUserNotificationCenter::deliverNotification(const QString& summary, const QString& body,
                                                   std::function<void()> action)
{
    // The connection is made on first use, so that a program (or test) can choose its session
    // bus before.
    if (!mReceiver)
        mReceiver = std::make_unique<KPUserNotificationReceiver>();
    if (!mReceiver->isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(kKPNotificationsService, kKPNotificationsPath,
                                                          kKPNotificationsInterface, QStringLiteral("Notify"));
    // The urgency hint has to travel as a D-Bus byte, hence uchar; a plain int would go out as a
    // 32-bit integer.
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    if (!mDesktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), mDesktopEntry);
    // Actions travel as pairs of key and label: "default" comes back in ActionInvoked, "Show" is
    // the text for the user.
    const QStringList actions =
        action ? QStringList{kKPNotificationsDefaultAction, QStringLiteral("Show")} : QStringList();
    // The order and exact types form Notify's signature: uint(0) replaces no earlier notification,
    // int(-1) leaves the display time to the service.
    message << mApplicationName << uint(0) << mApplicationIcon << summary << body << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), mReceiver.get());
    KPUserNotificationReceiver* receiver = mReceiver.get();
    // With the receiver as context the connection ends when it is destroyed, so the lambda does
    // not run with a dangling pointer.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver,
                     [receiver, action = std::move(action)](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<uint> reply = *call;
                         // No service: the call fails, and nothing is shown.
                         if (!reply.isError())
                             receiver->remember(reply.value(), action);
                         receiver->noteAnswer();
                         // The watcher is still emitting its signal here, so it must not be
                         // deleted directly.
                         call->deleteLater();
                     });
    return true;
}
