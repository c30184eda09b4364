#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

inline const QString KPUserDefaultsDidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");
inline const QString KPThreadWillExitNotification = QStringLiteral("NSThreadWillExitNotification");

struct KPNotification
{
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

// Named notifications, delivered synchronously on the posting thread. Observers that touch
// widgets hop to the main thread themselves. An observer removed while a post is under way is
// not called after its removal returns.
class KPNotificationCenter
{
public:
    using Callback = std::function<void(const KPNotification&)>;
    using Token = quint64;

    static KPNotificationCenter& defaultCenter();

    // An empty name observes every name; a null object observes every sender. The owner, when
    // given, lets removeObserversOwnedBy() remove all of an object's registrations at once.
    Token addObserver(const QString& name, const void* object, Callback callback, const void* owner = nullptr);
    void removeObserver(Token token);
    void removeObserversOwnedBy(const void* owner);

    void post(const KPNotification& notification);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});
    // True when a post of the name by the object would reach someone, so that a poster can
    // leave out building a large user info nobody reads.
    bool hasObservers(const QString& name, const void* object) const;

private:
    KPNotificationCenter();
    struct Impl;
    Impl* d;
};

// Removes its registration when destroyed.
class KPNotificationObservation
{
public:
    KPNotificationObservation() = default;
    KPNotificationObservation(const QString& name, const void* object, KPNotificationCenter::Callback callback);
    ~KPNotificationObservation();
    KPNotificationObservation(KPNotificationObservation&& other) noexcept;
    KPNotificationObservation& operator=(KPNotificationObservation&& other) noexcept;
    KPNotificationObservation(const KPNotificationObservation&) = delete;
    KPNotificationObservation& operator=(const KPNotificationObservation&) = delete;
    void reset();

private:
    KPNotificationCenter::Token mToken = 0;
};
