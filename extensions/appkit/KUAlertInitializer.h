#pragma once

#include "platform/ui/KPPresenter.h"

#include <memory>

class KPUserDefaultsController;
class QCheckBox;

// NSAlert(KUInitializer): an alert with a "Don't show this message again" check box bound to
// "values.<key>" of the user-defaults controller, so that ticking it stores YES under the key
// and a stored value shows as its initial state. The alert does not read the key itself.
struct KUSuppressibleAlert
{
    KPAlert alert;                         // its accessory view is the check box
    std::unique_ptr<QCheckBox> checkBox;   // owned here, for as long as the alert is shown
};

namespace KUAlertInitializer {
inline const QString kDontShowAgainTitle = QStringLiteral("Don't show this message again");

// Button titles may be empty (left out); the texts are shown literally, never as formats. Null
// controller: the shared one over the standard user defaults.
KUSuppressibleAlert alertWithMessageText(const QString& messageText, const QString& defaultButton,
                                         const QString& alternateButton, const QString& otherButton,
                                         const QString& dontShowAgainDefaultsKey, const QString& informativeText,
                                         KPUserDefaultsController* controller = nullptr);
} // namespace KUAlertInitializer
