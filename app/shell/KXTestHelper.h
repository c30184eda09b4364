#pragma once

#include "platform/core/KPObject.h"

#include <QVariantMap>
#include <memory>

namespace KPDesktopSignals {
class Listener;
}

inline const QString KXTestEnvironmentInterface = QStringLiteral("com.korvane.TestEnvironment");
inline const QString KXTestEnvironmentChangeRequest = QStringLiteral("KTTestEnvironmentChangeRequest");

// The test hook: an automated test driver in another process prepares the running program's
// environment by the session-bus signal "KTTestEnvironmentChangeRequest" (interface
// "com.korvane.TestEnvironment", one a{sv} argument). A request addressed to this program's
// bundle identifier sets or removes a user default, or mirrors every desktop notification as
// "KTHeraldNotification". The program creates the helper only in a build with KORVANE_TEST_HOOK.
class KXTestHelper : public KPObject
{
    KP_OBJECT(KXTestHelper)
public:
    // Listens from now on (nothing without a session bus).
    KXTestHelper();
    ~KXTestHelper() override;
    bool isListening() const { return mListener != nullptr; }

    // The one helper of a build with the test hook; does nothing in other builds.
    static void startIfEnabled();

    void environmentChangeRequestReceived(const QVariantMap& request);
    void executeUserDefaultsRequest(const QVariantMap& request);
    void executePostNotificationRequest(const QVariantMap& request);

private:
    std::unique_ptr<KPDesktopSignals::Listener> mListener;
};
