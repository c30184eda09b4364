/*
 * Builds a pane with one centred "No Selection" label and gives the label its theme colour. The
 * layout function stores the label in the pane, and viewDidLoad() works on that pointer, doing
 * nothing if it is null.
 */
#include "app/info/KXEmptyInformationViewController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIColorizer.h"

#include <QLabel>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXEmptyInformationViewController, KPViewController);

namespace {
const KPLayoutRegistration kKXEmptyInformationLayout("KXEmptyInformationView", [](KPResponder& owner) -> QWidget* {
    auto* pane = dynamic_cast<KXEmptyInformationViewController*>(&owner);
    if (!pane)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXEmptyInformationView"));
    auto* layout = new QVBoxLayout(view);
    pane->placeholderTextField = new QLabel(QStringLiteral("No Selection"), view);
    pane->placeholderTextField->setObjectName(QStringLiteral("placeholderTextField"));
    pane->placeholderTextField->setAlignment(Qt::AlignCenter);
    layout->addWidget(pane->placeholderTextField);
    return view;
});
} // namespace

KXEmptyInformationViewController::KXEmptyInformationViewController()
{
    // Virtual calls made during construction resolve to this class, so a subclass's nibName() or
    // viewDidLoad() would not be used here.
    view();
}

void KXEmptyInformationViewController::viewDidLoad()
{
    if (!placeholderTextField)
        return;
    // A value that does not convert to a colour gives an invalid QColor, and the label then keeps
    // its palette.
    const QColor colour = KIColorizer::colorForIdentifier(QStringLiteral("information.label")).value<QColor>();
    if (!colour.isValid())
        return;
    QPalette palette = placeholderTextField->palette();
    palette.setColor(QPalette::WindowText, colour);
    placeholderTextField->setPalette(palette);
}
