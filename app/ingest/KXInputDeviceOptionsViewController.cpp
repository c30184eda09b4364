/*
 * Shows one device's import options in a group box and ties their preset to the controller's
 * lifetime. The registered layout builds the view and hands the box to the controller, and
 * viewDidLoad then places the options view in it. Destruction runs the other way: the preset is
 * stored, the box emptied and the options controller released.
 */
#include "app/ingest/KXInputDeviceOptionsViewController.h"

#include "app/ingest/KXInputDeviceOptionsController.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/ui/KIDOptionsViews.h"
#include "platform/core/KPException.h"
#include "platform/ui/KPLayouts.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace {

// The layout works only for this controller class; another owner gets no view.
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
    // The options view is placed by hand, at the box's origin, and the box fits it.
    layout->addWidget(box);
    layout->addStretch(1);
    controller->setImportOptionsView(box);
    return view;
}

// The name must match nibName().
const KPLayoutRegistration kKXInputDeviceOptionsLayout("KXInputDeviceOptionsView", kxBuildInputDeviceOptionsView);

} // namespace

// Member order matters: mInputDevice is declared first and so already holds the device when
// create() reads it, the parameter having been moved from.
KXInputDeviceOptionsViewController::KXInputDeviceOptionsViewController(std::shared_ptr<KIDInputDevice> inputDevice)
    : mInputDevice(std::move(inputDevice)),
      mInputDeviceOptionsController(KXInputDeviceOptionsController::create(mInputDevice))
{
}

KXInputDeviceOptionsViewController::~KXInputDeviceOptionsViewController()
{
    if (mInputDeviceOptionsController)
        mInputDeviceOptionsController->saveDefaults();
    // The options view was built from the options controller, so it is deleted while that
    // controller is still held. The QPointer is null if the box has already gone.
    if (mImportOptionsView)
        for (QWidget* child : mImportOptionsView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
    mImportOptionsView.clear();
    mInputDeviceOptionsController.reset();
}

QGroupBox* KXInputDeviceOptionsViewController::importOptionsView() const
{
    return mImportOptionsView;
}

void KXInputDeviceOptionsViewController::setImportOptionsView(QGroupBox* box)
{
    mImportOptionsView = box;
}

void KXInputDeviceOptionsViewController::viewDidLoad()
{
    QWidget* options = nullptr;
    if (mInputDeviceOptionsController && mInputDeviceOptionsController->importOptionsController()) {
        // A device whose options have no view leaves the box empty.
        try {
            options = KIDOptionsViews::viewForImportOptions(*mInputDeviceOptionsController->importOptionsController());
        } catch (const KPException&) {
            options = nullptr;
        }
    }
    if (options && mImportOptionsView) {
        options->setParent(mImportOptionsView);
        options->adjustSize();
        options->move(0, 0);
        // The box has no layout of its own to report the child's size, so this minimum keeps the
        // outer layout from squeezing it below the options view.
        mImportOptionsView->setMinimumSize(options->size());
        mImportOptionsView->resize(options->size());
        options->show();
    }
    // Comes last so that the view's size takes in the box's new minimum.
    if (QWidget* own = view())
        own->adjustSize();
}
