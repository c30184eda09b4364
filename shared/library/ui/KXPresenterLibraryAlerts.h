#pragma once

#include "shared/library/KXLibraryAlerts.h"

struct KPAlert;

// The library services' alerts over the presenter: the application's icon, the action button
// first and "Cancel" second as the default and escape button, so that neither Return nor
// Escape confirms. Waits for the answer in the presenter's modal run.
class KXPresenterLibraryAlerts : public KXLibraryAlertsDelegate
{
public:
    // Installs a new one as the library alerts' delegate.
    static void install();
    // The alerts as they are handed to the presenter.
    static KPAlert confirmationAlert(const QString& actionName, const QString& title, const QString& message);
    static KPAlert noticeAlert(bool critical, const QString& title, const QString& message);

    bool confirm(const QString& actionName, const QString& title, const QString& message) override;
    void showInformationalAlert(const QString& title, const QString& message) override;
    void showCriticalAlert(const QString& title, const QString& message) override;
    void beep() override;
};
