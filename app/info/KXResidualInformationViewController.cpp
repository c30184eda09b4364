#include "app/info/KXResidualInformationViewController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"

#include <QLabel>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXResidualInformationViewController, KPViewController);

namespace {
const KPLayoutRegistration kKXResidualInformationLayout("KXResidualInformationViewController", [](KPResponder&) -> QWidget* {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXResidualInformationViewController"));
    auto* layout = new QVBoxLayout(view);
    auto* text = new QLabel(QStringLiteral("No clip information for this file"), view);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return view;
});
} // namespace

KXResidualInformationViewController::KXResidualInformationViewController()
{
    view();
}
