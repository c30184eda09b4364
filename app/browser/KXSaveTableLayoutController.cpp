/*
 * Builds the sheet that asks for a layout name and decides whether the name may be used. The
 * registered layout creates the widgets, gives the title field to the controller and connects the
 * two buttons to it. Saving checks the typed title against the predefined names, then the user's,
 * and closes the sheet only if neither check stops it. No layout is stored here: the sheet's owner
 * reads the outcome and the title from the controller.
 */
#include "app/browser/KXSaveTableLayoutController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const KPLayoutRegistration kKXSaveTableLayoutLayout("KXSaveTableLayoutController", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXSaveTableLayoutController*>(&owner);
    // The layout works only for its own controller type; another owner gets no window.
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Save Layout"));
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QStringLiteral("Save the current column layout as:"), window));
    auto* field = new QLineEdit(window);
    field->setObjectName(QStringLiteral("tableLayoutTitleField"));
    field->setPlaceholderText(QStringLiteral("Layout Name"));
    layout->addWidget(field);
    controller->setTableLayoutTitleField(field);
    // Both callbacks hold a plain controller pointer, so the controller has to outlive the
    // buttons.
    KXSaveTableLayoutController::addButtons(
        window, layout, [controller] { controller->cancel(); }, [controller] { controller->saveTableLayout(); });
    return window;
});
} // namespace

KXSaveTableLayoutController::KXSaveTableLayoutController(const QStringList& predefinedLayoutTitles,
                                                         const QStringList& userDefinedLayoutTitles)
    : mPredefinedLayoutTitles(predefinedLayoutTitles), mUserDefinedLayoutTitles(userDefinedLayoutTitles)
{
}

void KXSaveTableLayoutController::saveTableLayout()
{
    const QString title = mTableLayoutTitleField ? mTableLayoutTitleField->text() : QString();
    // Tested first, so a title found in both lists is refused, not offered for replacement. The
    // sheet stays open for another name.
    if (mPredefinedLayoutTitles.contains(title)) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Predefined layout with the same name already exists");
        alert.informativeText = QStringLiteral("Please choose a different name, predefined layouts can't be overridden");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().runModalAlert(alert, window());
        return;
    }
    if (mUserDefinedLayoutTitles.contains(title)) {
        KPAlert alert;
        alert.messageText = QStringLiteral("A layout with the same name already exists");
        alert.informativeText = QStringLiteral("Would you like to replace the existing layout?");
        alert.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
        // An index into the buttons above, counted from 0: 1 is "Cancel", the same button the
        // second-button return stands for below.
        alert.escapeButton = 1;
        if (KPPresenter::shared().runModalAlert(alert, window()) == KPAlertSecondButtonReturn)
            return;
    }
    closeWindowWithSave(true);
}
