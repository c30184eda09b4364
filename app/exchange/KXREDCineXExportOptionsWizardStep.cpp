/*
 * Shows the REDCINE-X export's options page and turns the stored choice into wizard output. The
 * checkbox and output() share no member: a toggle writes the user default at once, and output()
 * reads that default back. create() loads the view through the layout registry, which calls the
 * builder registered below.
 */
#include "app/exchange/KXREDCineXExportOptionsWizardStep.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QWidget>

KP_REGISTER_CLASS(KXREDCineXExportOptionsWizardStep, KXWizardStepController);

namespace {

QWidget* kxBuildREDCineXExportOptionsView(KPResponder& owner)
{
    // The view is built only for a step of this type; another owner gets null instead of a widget.
    if (!dynamic_cast<KXREDCineXExportOptionsWizardStep*>(&owner))
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("REDCineXExportOptions"));
    auto* layout = new QVBoxLayout(view);
    const QString key = KXREDCineXExportOptionsWizardStep::createTimelineKey;
    auto* box = new QCheckBox(QStringLiteral("Create timeline"), view);
    box->setObjectName(key);
    box->setChecked(KPUserDefaults::standardUserDefaults().boolForKey(key));
    // The lambda outlives this function, so it holds its own copy of the key. With the box as
    // context, the connection ends when the box is destroyed.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [key](bool on) { KPUserDefaults::standardUserDefaults().setBool(on, key); });
    layout->addWidget(box);
    layout->addStretch(1);
    return view;
}

const KPLayoutRegistration kKXREDCineXExportOptionsLayout("REDCineXExportOptions", kxBuildREDCineXExportOptionsView);

} // namespace

std::shared_ptr<KXREDCineXExportOptionsWizardStep> KXREDCineXExportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXREDCineXExportOptionsWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("REDCineXExportOptions"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    return step;
}

QVariantMap KXREDCineXExportOptionsWizardStep::output() const
{
    // Reading the object rather than a bool separates "never set" from "off": an untouched box
    // gives an empty map, one ticked and unticked gives {"createTimeline": false}.
    const QVariant value = KPUserDefaults::standardUserDefaults().objectForKey(createTimelineKey);
    if (!value.isValid())
        return {};
    return {{QStringLiteral("createTimeline"), value.toBool()}};
}
