/*
 * Builds an alert together with its check box, whose state is bound to a user-defaults key.
 * Control runs from styling the box, through the binding, to filling the alert, which then points
 * at the box.
 */
#include "extensions/appkit/KUAlertInitializer.h"

#include "platform/ui/KPBinding.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QCheckBox>

KUSuppressibleAlert KUAlertInitializer::alertWithMessageText(const QString& messageText, const QString& defaultButton,
                                                             const QString& alternateButton, const QString& otherButton,
                                                             const QString& dontShowAgainDefaultsKey,
                                                             const QString& informativeText,
                                                             KPUserDefaultsController* controller)
{
    KUSuppressibleAlert result;
    result.checkBox = std::make_unique<QCheckBox>(kDontShowAgainTitle);
    QFont small = result.checkBox->font();
    // Scales the default size by 11/13, so a 13 point font becomes 11 point.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    result.checkBox->setFont(small);
    result.checkBox->setLayoutDirection(Qt::LeftToRight); // the box left of its title
    result.checkBox->adjustSize();
    KPUserDefaultsController& defaults =
        controller ? *controller : KPUserDefaultsController::sharedUserDefaultsController();
    KPBinding::bind(result.checkBox.get(), QStringLiteral("value"), &defaults,
                    QStringLiteral("values.") + dontShowAgainDefaultsKey);

    result.alert.messageText = messageText;
    result.alert.informativeText = informativeText;
    // Empty titles leave no gap: with only a default and an other button, the other one becomes
    // the second button.
    for (const QString& title : {defaultButton, alternateButton, otherButton}) {
        if (!title.isEmpty())
            result.alert.buttons << title;
    }
    // A plain pointer; the result keeps ownership. Returning the struct moves the unique_ptr but
    // not the box, so the pointer stays valid.
    result.alert.accessoryView = result.checkBox.get();
    return result;
}
