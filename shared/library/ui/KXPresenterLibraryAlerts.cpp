/*
 * Turns the library's questions and notices into KPAlert values and runs them through the shared
 * presenter. Building is kept apart from running, in static functions, so that an alert can also
 * be shown without asking anything. install() has to run before the library's alerts arrive here.
 */
#include "shared/library/ui/KXPresenterLibraryAlerts.h"

#include "platform/ui/KPPresenter.h"

#include <QApplication>

void KXPresenterLibraryAlerts::install()
{
    KXLibraryAlerts::setDelegate(std::make_shared<KXPresenterLibraryAlerts>());
}

KPAlert KXPresenterLibraryAlerts::confirmationAlert(const QString& actionName, const QString& title, const QString& message)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {actionName, QStringLiteral("Cancel")};
    alert.style = KPAlertStyle::Critical;
    alert.icon = QApplication::windowIcon();
    // Indexes into buttons count from 0, so 1 is "Cancel".
    alert.defaultButton = 1;
    alert.escapeButton = 1;
    return alert;
}

KPAlert KXPresenterLibraryAlerts::noticeAlert(bool critical, const QString& title, const QString& message)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {QStringLiteral("OK")};
    alert.style = critical ? KPAlertStyle::Critical : KPAlertStyle::Informational;
    // The sole button, so Escape closes the notice just as OK does.
    alert.escapeButton = 0;
    return alert;
}

bool KXPresenterLibraryAlerts::confirm(const QString& actionName, const QString& title, const QString& message)
{
    // True for a result other than the second button's. This relies on "Cancel" standing second in
    // confirmationAlert(), so the two must change together.
    return KPPresenter::shared().runModalAlert(confirmationAlert(actionName, title, message)) != KPAlertSecondButtonReturn;
}

void KXPresenterLibraryAlerts::showInformationalAlert(const QString& title, const QString& message)
{
    KPPresenter::shared().runModalAlert(noticeAlert(false, title, message));
}

void KXPresenterLibraryAlerts::showCriticalAlert(const QString& title, const QString& message)
{
    KPPresenter::shared().runModalAlert(noticeAlert(true, title, message));
}

void KXPresenterLibraryAlerts::beep()
{
    QApplication::beep();
}
