#pragma once

#include <QString>
#include <memory>

// How the library services ask and tell the operator. The user interface installs a delegate
// (over the presenter); without one, confirmations answer NO and the rest is only logged, so a
// headless program never deletes on an unasked question.
class KXLibraryAlertsDelegate
{
public:
    virtual ~KXLibraryAlertsDelegate() = default;
    // A critical alert: the title as its message text, the message as its informative text,
    // the action button first and "Cancel" second; true for the action.
    virtual bool confirm(const QString& actionName, const QString& title, const QString& message) = 0;
    // An informational alert with one "OK" button.
    virtual void showInformationalAlert(const QString& title, const QString& message) = 0;
    // A critical alert with one "OK" button.
    virtual void showCriticalAlert(const QString& title, const QString& message) = 0;
    virtual void beep() = 0;
};

namespace KXLibraryAlerts {
// Main thread only; null removes the delegate.
void setDelegate(std::shared_ptr<KXLibraryAlertsDelegate> delegate);
std::shared_ptr<KXLibraryAlertsDelegate> delegate();

bool confirmRemovingObjectsWithActionName(const QString& actionName, const QString& title, const QString& message);
// The action "Unregister".
bool confirmUnregisterWithTitle(const QString& title, const QString& message);
// The action "Delete".
bool confirmDeletionWithTitle(const QString& title, const QString& message);
void showInformationalAlert(const QString& title, const QString& message);
void showCriticalAlert(const QString& title, const QString& message);
void beep();
} // namespace KXLibraryAlerts
