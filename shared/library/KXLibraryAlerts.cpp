/*
 * Passes the library's questions and notices on to one installed delegate, kept in a single slot
 * that all the functions share. The unregister and delete questions only choose the action name
 * and end in the same confirm call. With an empty slot a question is answered with false, a notice
 * goes to the log and a beep is dropped.
 */
#include "shared/library/KXLibraryAlerts.h"

#include "logging/KULogger.h"
#include "shared/library/KXSharedLog.h"

namespace {
std::shared_ptr<KXLibraryAlertsDelegate>& kxAlertsDelegate()
{
    // Created on first use, so it does not depend on the order in which static objects of
    // different source files are initialized. It is returned by reference so that setDelegate can
    // replace it.
    static std::shared_ptr<KXLibraryAlertsDelegate> delegate;
    return delegate;
}
} // namespace

void KXLibraryAlerts::setDelegate(std::shared_ptr<KXLibraryAlertsDelegate> delegate)
{
    kxAlertsDelegate() = std::move(delegate);
}

std::shared_ptr<KXLibraryAlertsDelegate> KXLibraryAlerts::delegate()
{
    return kxAlertsDelegate();
}

bool KXLibraryAlerts::confirmRemovingObjectsWithActionName(const QString& actionName, const QString& title,
                                                           const QString& message)
{
    // The local shared pointer keeps the delegate alive until the answer is in, even if
    // setDelegate replaces it while the question is open.
    const std::shared_ptr<KXLibraryAlertsDelegate> alerts = kxAlertsDelegate();
    if (!alerts) {
        KU_LOG_FUNCTION(1, "info", KXSharedLogModule, QStringLiteral("No one to confirm \"%1\": answered Cancel").arg(title));
        return false;
    }
    return alerts->confirm(actionName, title, message);
}

bool KXLibraryAlerts::confirmUnregisterWithTitle(const QString& title, const QString& message)
{
    return confirmRemovingObjectsWithActionName(QStringLiteral("Unregister"), title, message);
}

bool KXLibraryAlerts::confirmDeletionWithTitle(const QString& title, const QString& message)
{
    return confirmRemovingObjectsWithActionName(QStringLiteral("Delete"), title, message);
}

void KXLibraryAlerts::showInformationalAlert(const QString& title, const QString& message)
{
    if (const std::shared_ptr<KXLibraryAlertsDelegate> alerts = kxAlertsDelegate())
        alerts->showInformationalAlert(title, message);
    else
        KU_LOG_FUNCTION(1, "info", KXSharedLogModule, QStringLiteral("%1: %2").arg(title, message));
}

void KXLibraryAlerts::showCriticalAlert(const QString& title, const QString& message)
{
    if (const std::shared_ptr<KXLibraryAlertsDelegate> alerts = kxAlertsDelegate())
        alerts->showCriticalAlert(title, message);
    else
        KU_LOG_FUNCTION(0, "error", KXSharedLogModule, QStringLiteral("%1: %2").arg(title, message));
}

void KXLibraryAlerts::beep()
{
    if (const std::shared_ptr<KXLibraryAlertsDelegate> alerts = kxAlertsDelegate())
        alerts->beep();
}
