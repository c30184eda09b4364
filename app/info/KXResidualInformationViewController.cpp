/*
 * Builds a pane with a centred message and, below it, a switch that has its own view controller.
 * The constructor asks for the view at once, which runs the registered layout.
 */
#include "app/info/KXResidualInformationViewController.h"

#include "app/info/KXResidualSwitchViewController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"

#include <QLabel>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXResidualInformationViewController, KPViewController);

namespace {
const KPLayoutRegistration
    kKXResidualInformationLayout("KXResidualInformationViewController", [](KPResponder& owner) -> QWidget* {
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("KXResidualInformationViewController"));
        auto* layout = new QVBoxLayout(view);
        auto* text = new QLabel(QStringLiteral("No clip information for this file"), view);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        if (auto* pane = dynamic_cast<KXResidualInformationViewController*>(&owner)) {
            // The pane keeps the controller because the layout takes only its widget.
            pane->residualSwitchViewController = std::make_unique<KXResidualSwitchViewController>();
            if (QWidget* control = pane->residualSwitchViewController->view())
                layout->addWidget(control, 0, Qt::AlignHCenter);
        }
        return view;
    });
} // namespace

KXResidualInformationViewController::KXResidualInformationViewController()
{
    // In this body the object's dynamic type is already this class, so the layout's dynamic_cast
    // finds the pane.
    view();
}

KXResidualInformationViewController::~KXResidualInformationViewController() = default;
