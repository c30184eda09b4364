#include "app/ingest/KXInputDeviceOptionsViewController.h"

#include "inputdevice/KIDInputDevice.h"
#include "platform/ui/KPLayouts.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace {

QWidget* kxBuildInputDeviceOptionsView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXInputDeviceOptionsViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox;
    box->setObjectName(QStringLiteral("importOptionsView"));
    box->setFlat(true);
    new QVBoxLayout(box);
    layout->addWidget(box);
    controller->setImportOptionsView(box);
    return view;
}

const KPLayoutRegistration kKXInputDeviceOptionsLayout("KXInputDeviceOptionsView", kxBuildInputDeviceOptionsView);

} // namespace

KXInputDeviceOptionsViewController::KXInputDeviceOptionsViewController(std::shared_ptr<KIDInputDevice> inputDevice)
    : mInputDevice(std::move(inputDevice))
{
}

KXInputDeviceOptionsViewController::~KXInputDeviceOptionsViewController()
{
    mImportOptionsView.clear();
}

void KXInputDeviceOptionsViewController::viewDidLoad()
{
    if (QWidget* own = view())
        own->adjustSize();
}

QGroupBox* KXInputDeviceOptionsViewController::importOptionsView() const
{
    return mImportOptionsView;
}

void KXInputDeviceOptionsViewController::setImportOptionsView(QGroupBox* box)
{
    mImportOptionsView = box;
}
