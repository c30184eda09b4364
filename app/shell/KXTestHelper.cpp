/*
 * Lets another process prepare the running program for a test. The constructor subscribes to a
 * session-bus signal, and each request goes through one dispatcher, which checks the addressee
 * first and the request type second, then hands the same map on to the method for that type.
 * Nothing is sent back to the sender: a request for another program is dropped silently, an
 * unknown type is logged as an error.
 */
#include "app/shell/KXTestHelper.h"

#include "app/shell/KXAppLog.h"
#include "jobs/engine/dispatch/KXHeraldTestMode.h"
#include "logging/KULogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/desktop/KPDesktopSignals.h"

#ifndef KORVANE_TEST_HOOK
#define KORVANE_TEST_HOOK 0
#endif

KXTestHelper::KXTestHelper()
{
    // The callback holds a bare this; the listener is a member, so the subscription is owned by
    // the object it calls.
    mListener = KPDesktopSignals::listenForSessionSignal(
        KXTestEnvironmentInterface, KXTestEnvironmentChangeRequest,
        [this](const QVariantMap& request) { environmentChangeRequestReceived(request); });
}

KXTestHelper::~KXTestHelper() = default;

void KXTestHelper::startIfEnabled()
{
    // This is not a template, so the branch must still compile in builds where the hook is 0.
    if constexpr (KORVANE_TEST_HOOK) {
        static auto* helper = new KXTestHelper;
        (void)helper;
    }
}

void KXTestHelper::environmentChangeRequestReceived(const QVariantMap& request)
{
    const QString target = request.value(QStringLiteral("KTTRequestTargetBundleIdentifier")).toString();
    // The signal reaches every listener on the bus. The empty check keeps a request without a
    // target from matching an empty bundle identifier.
    if (target.isEmpty() || target != KPBundle::mainBundle().bundleIdentifier())
        return;
    const QString type = request.value(QStringLiteral("KTTestRequestType")).toString();
    if (type == QLatin1String("KTSetUserDefaultsRequest"))
        executeUserDefaultsRequest(request);
    else if (type == QLatin1String("KTPostNotificationRequest"))
        executePostNotificationRequest(request);
    else
        KU_LOG_ERROR(KXAppLogModule, kpFormat("Request not supported: %@", type));
}

void KXTestHelper::executeUserDefaultsRequest(const QVariantMap& request)
{
    const QString key = request.value(QStringLiteral("KTSetUserDefaultsKey")).toString();
    if (key.isEmpty())
        return;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // No value removes the stored one, so that the registered default applies again.
    defaults.setObject(request.value(QStringLiteral("KTSetUserDefaultsValue")), key);
    defaults.synchronize();
}

void KXTestHelper::executePostNotificationRequest(const QVariantMap& request)
{
    // Other notification names are ignored without a log entry, and no request here turns the mode
    // off again.
    if (request.value(QStringLiteral("KTPostNotificationName")).toString() == QLatin1String("KTPostHeraldNotifications"))
        KXHeraldTestMode::enable();
}
