#pragma once

#include "jobs/engine/dispatch/KXHeraldSettings.h"
#include "platform/core/KPObject.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>

inline const QString KXHeraldNotificationNameJobFinished = QStringLiteral("Job finished");
inline const QString KXHeraldNotificationNameJobFailed = QStringLiteral("Job failed");
inline const QString KXHeraldNotificationNameTaskFinished = QStringLiteral("Subtask finished");
inline const QString KXHeraldNotificationNameTaskFailed = QStringLiteral("Subtask failed");
// The automation copy of every posted notification, a session-bus signal.
inline const QString KXHeraldDistributedNotificationName = QStringLiteral("KTHeraldNotification");
inline const QString KXHeraldSignalPath = QStringLiteral("/com/korvane/Herald");
inline const QString KXHeraldSignalInterface = QStringLiteral("com.korvane.Herald");

// One notification request; the invocation runs on the main thread when the user clicks it.
class KXHeraldNotification : public KPObject
{
    KP_OBJECT(KXHeraldNotification)

public:
    KXHeraldNotification(QString title, QString description, QString name, std::function<void()> invocation)
        : mTitle(std::move(title)), mDescription(std::move(description)), mName(std::move(name)),
          mInvocation(std::move(invocation))
    {
    }
    const QString& title() const { return mTitle; }
    const QString& notificationDescription() const { return mDescription; }
    const QString& name() const { return mName; }
    const std::function<void()>& invocation() const { return mInvocation; }

private:
    QString mTitle;
    QString mDescription;
    QString mName;
    std::function<void()> mInvocation;
};

// Desktop notifications when jobs and tasks finish or fail: filtered by the user's settings,
// handed to the desktop's notification service on the main thread (silence without a session
// bus or service) and, when postTestNotifications is on, copied as the session-bus signal
// "KTHeraldNotification" for automation.
class KXHeraldNotifier : public KPObject
{
    KP_OBJECT(KXHeraldNotifier)

public:
    static KXHeraldNotifier& sharedNotifier();
    static std::shared_ptr<KXHeraldNotifier> sharedNotifierRef();

    // From any thread; never waits for the main thread.
    void postNotification(const QString& title, const QString& description, const QString& name,
                          std::function<void()> invocation);
    // Whether the settings let a request of that name through.
    static bool acceptsNotificationName(const QString& name);

    bool postTestNotifications() const { return mPostTestNotifications.load(); }
    void setPostTestNotifications(bool post) { mPostTestNotifications.store(post); }

    static QString applicationName() { return QStringLiteral("Xandorack"); }
    // The four kinds, as all and as default notifications.
    static QVariantMap registrationDictionary();

    KXHeraldNotifier();

private:
    void postOnMainThread(const std::shared_ptr<KXHeraldNotification>& notification);

    std::atomic<bool> mPostTestNotifications{false};
};
