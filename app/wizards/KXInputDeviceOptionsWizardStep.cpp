/*
 * Lets the user set import and copy options for one input device and turns them into commands for
 * the given clips. Setting the device fires a key-value notification, whose observer builds a new
 * options view controller. Becoming active puts that controller's view into the options area,
 * resigning saves the options and takes the view out again. The output is computed on request from
 * the current controller and the current import items, so both have to be set before it is read.
 */
#include "app/wizards/KXInputDeviceOptionsWizardStep.h"

#include "app/ingest/KXInputDeviceOptionsController.h"
#include "app/ingest/KXInputDeviceOptionsViewController.h"
#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDOptionsViewControllers.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"

#include <QVBoxLayout>
#include <QWidget>

KP_REGISTER_CLASS(KXInputDeviceOptionsWizardStep, KXWizardStepController);

namespace {

QWidget* kxBuildInputDeviceOptionsStepView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXInputDeviceOptionsWizardStep*>(&owner);
    if (!step)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXInputDeviceOptionsWizardStep"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* options = new QWidget(view);
    options->setObjectName(QStringLiteral("optionsView"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(options);
    step->setOptionsView(options);
    return view;
}

const KPLayoutRegistration kKXInputDeviceOptionsStepLayout("KXInputDeviceOptionsWizardStep",
                                                           kxBuildInputDeviceOptionsStepView);

} // namespace

std::shared_ptr<KXInputDeviceOptionsWizardStep> KXInputDeviceOptionsWizardStep::create()
{
    auto step = std::make_shared<KXInputDeviceOptionsWizardStep>();
    // Runs the builder registered above under the same name, with the step as owner; the builder
    // also hands the step its options area. A null view raises, so create() doesn't return null.
    QWidget* view = KPLayouts::load(QStringLiteral("KXInputDeviceOptionsWizardStep"), *step);
    if (!view)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Could not load nib"));
    step->setView(view);
    return step;
}

KXInputDeviceOptionsWizardStep::KXInputDeviceOptionsWizardStep()
{
    mInputDeviceObservation =
        kpObserve(this, QStringLiteral("inputDevice"), 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { inputDeviceDidChange(); });
}

KXInputDeviceOptionsWizardStep::~KXInputDeviceOptionsWizardStep()
{
    // The observer's callback captures this, so the observation ends before the other members go.
    mInputDeviceObservation.reset();
    mInputDeviceOptionsViewController.reset();
}

bool KXInputDeviceOptionsWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::BecomeActive || operation == KXWizardStepOperation::ResignActive ||
           KXWizardStepController::respondsToStepOperation(operation);
}

// The notification pair around the assignment is what triggers inputDeviceDidChange(); assigning
// the member alone would leave the controller of the former device in place.
void KXInputDeviceOptionsWizardStep::setInputDevice(const std::shared_ptr<KIDInputDevice>& device)
{
    // Set again, the same device still makes a fresh view controller (its preset read anew).
    willChangeValueForKey(QStringLiteral("inputDevice"));
    mInputDevice = device;
    didChangeValueForKey(QStringLiteral("inputDevice"));
}

void KXInputDeviceOptionsWizardStep::inputDeviceDidChange()
{
    // The previous controller stores its preset as it goes.
    mInputDeviceOptionsViewController = std::make_shared<KXInputDeviceOptionsViewController>(mInputDevice);
}

// Does nothing until a device has been set, or once the options area has been deleted, which the
// QPointer reports as null.
void KXInputDeviceOptionsWizardStep::becomeActive()
{
    if (!mInputDeviceOptionsViewController || !mOptionsView)
        return;
    if (QWidget* options = mInputDeviceOptionsViewController->view()) {
        options->setParent(mOptionsView);
        mOptionsView->layout()->addWidget(options);
        options->show();
    }
}

void KXInputDeviceOptionsWizardStep::resignActive()
{
    // Saving comes first and doesn't depend on the options area, so the options are stored even
    // when that widget is gone.
    if (mInputDeviceOptionsViewController)
        if (const auto controller = mInputDeviceOptionsViewController->inputDeviceOptionsController())
            controller->saveDefaults();
    if (!mOptionsView)
        return;
    // Direct children only, so the options view keeps its own inner widgets. Clearing the parent
    // takes the view out of the area's ownership: deleting the area no longer deletes it, and
    // becomeActive() can insert it again.
    for (QWidget* child : mOptionsView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        mOptionsView->layout()->removeWidget(child);
        child->hide();
        child->setParent(nullptr);
    }
}

QVariantMap KXInputDeviceOptionsWizardStep::output() const
{
    QVariantMap output;
    const auto options =
        mInputDeviceOptionsViewController ? mInputDeviceOptionsViewController->inputDeviceOptionsController() : nullptr;
    if (!options)
        return output;
    const auto import = options->importOptionsController();
    const auto copy = options->theCopyOptionsController();
    // The items go in before the commands are read, since the commands are made for them.
    if (import)
        import->setImportItems(mImportItems);
    if (copy)
        copy->setImportItems(mImportItems);
    // A key is present only when its controller exists. The commands keep the controller's order,
    // because the consumer pairs them with the clips by position.
    if (import) {
        QVariantList commands;
        for (const auto& command : import->commands())
            commands.append(kpObjectValue(command));
        output.insert(importCommandsKey, commands);
    }
    if (copy) {
        QVariantList commands;
        for (const auto& command : copy->commands())
            commands.append(kpObjectValue(command));
        output.insert(copyCommandsKey, commands);
    }
    return output;
}
