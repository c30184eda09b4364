/*
 * Builds the preferences pane for camera formats and swaps in the options of the chosen one. The
 * builder makes the pop-up and an empty container and gives both to the controller, which becomes
 * the pop-up's delegate. Awaking configures the pop-up and shows the first options; from then on
 * each reported selection replaces the options controller and refits the pane. The LUT folder row
 * works apart from this and writes straight to the user defaults.
 */
#include "app/shell/KXPreferencesFormatOptionsViewController.h"

#include "app/exchange/KXIRCPExportOptionsWizardStep.h"
#include "app/ingest/KXInputDeviceOptionsViewController.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPPopUpButton.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPLayouts.h"
#include "app/shell/KXPreferencesLUTServiceRows.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXPreferencesFormatOptionsViewController, KPViewController);

namespace {

// The IRCP export's LUT folder: typed or chosen; emptied, the export makes no look LUTs.
QLayout* kxLUTFolderRow(QWidget* pane)
{
    // Comes before the first read of the key, so that a registered default can show in the field.
    KXIRCPExportOptionsWizardStep::registerDefaults();
    const QString key = KXIRCPExportOptionsWizardStep::lutFolderPathKey;
    auto* row = new QHBoxLayout;
    auto* field = new QLineEdit(pane);
    field->setObjectName(key);
    field->setAccessibleName(QStringLiteral("SpeedGrade LUT folder"));
    field->setText(KPUserDefaults::standardUserDefaults().stringForKey(key));
    // Stores when editing ends, not at each keystroke. Surrounding spaces are cut from the stored
    // value, while the field keeps the text as typed.
    QObject::connect(field, &QLineEdit::editingFinished, field,
                     [field, key] { KPUserDefaults::standardUserDefaults().setString(field->text().trimmed(), key); });
    auto* choose = new QPushButton(QStringLiteral("Choose…"), pane);
    choose->setObjectName(QStringLiteral("chooseLUTFolderButton"));
    QObject::connect(choose, &QPushButton::clicked, choose, [field, key] {
        KPOpenPanelOptions options;
        options.canChooseFiles = false;
        options.canChooseDirectories = true;
        options.canCreateDirectories = true;
        options.allowsMultipleSelection = false;
        options.title = QStringLiteral("Choose SpeedGrade LUT Folder");
        options.prompt = QStringLiteral("Choose");
        const QString stored = KXIRCPExportOptionsWizardStep::lutFolderPath();
        // A stored folder that no longer exists is replaced by the home folder as the starting
        // point.
        options.directory = QDir(stored).exists() ? stored : QDir::homePath();
        const KPPanelResult result = KPPresenter::shared().runModalOpenPanel(options, field->window());
        // A cancelled panel leaves both the setting and the field as they were.
        if (result.response != KPModalResponseOK || result.paths.isEmpty() || result.paths.first().isEmpty())
            return;
        // Needed besides setText(), which does not emit editingFinished and so would store
        // nothing.
        KPUserDefaults::standardUserDefaults().setString(result.paths.first(), key);
        field->setText(result.paths.first());
    });
    row->addWidget(field, 1);
    row->addWidget(choose);
    return row;
}

QWidget* kxBuildFormatOptionsPane(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXPreferencesFormatOptionsViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* form = new QFormLayout;
    auto* popUp = new KPPopUpButton;
    popUp->setObjectName(QStringLiteral("inputDevicePopUpButton"));
    form->addRow(QStringLiteral("Camera format:"), popUp);
    form->addRow(QStringLiteral("SpeedGrade LUT folder:"), kxLUTFolderRow(pane));
    layout->addLayout(form);
    auto* formatView = new QWidget;
    formatView->setObjectName(QStringLiteral("formatView"));
    // updateFormatsViewForInputDevice() uses this layout without a null test, so a container
    // passed to setFormatView() must have one.
    auto* formatLayout = new QVBoxLayout(formatView);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(formatView);
    kxAddLUTServiceRows(layout);
    layout->addStretch(1);
    auto popUpController = std::make_shared<KXInputDevicePopUpButtonController>();
    popUpController->setInputDevicePopUpButton(popUp);
    // Must be set before the controller awakes, as awakeFromNib() does nothing without it.
    controller->setInputDevicePopUpButtonController(popUpController);
    controller->setFormatView(formatView);
    pane->resize(580, 120);
    return pane;
}

const KPLayoutRegistration kKXFormatOptionsPaneLayout("KXPreferencesFormatOptionsView", kxBuildFormatOptionsPane);

} // namespace

KXPreferencesFormatOptionsViewController::KXPreferencesFormatOptionsViewController() = default;

KXPreferencesFormatOptionsViewController::~KXPreferencesFormatOptionsViewController()
{
    // The pop-up controller is shared and may live on; it must not keep a delegate that is being
    // destroyed.
    if (mPopUpButtonController)
        mPopUpButtonController->setDelegate(nullptr);
    mOptionsViewController.reset();
}

void KXPreferencesFormatOptionsViewController::setInputDevicePopUpButtonController(
    std::shared_ptr<KXInputDevicePopUpButtonController> controller)
{
    // A replaced controller must stop reporting here, or its selections would still change the
    // pane.
    if (mPopUpButtonController)
        mPopUpButtonController->setDelegate(nullptr);
    mPopUpButtonController = std::move(controller);
    if (mPopUpButtonController)
        mPopUpButtonController->setDelegate(this);
}

void KXPreferencesFormatOptionsViewController::awakeFromNib()
{
    // Returning before the flag is set lets a later call do the work once a pop-up controller has
    // been given.
    if (mDidAwakeFromNib || !mPopUpButtonController)
        return;
    // Blocks a second run, whereas mAwake, set further down, opens the way for selection changes.
    // Between the two the pop-up can change its selection without an options view being built for
    // each change.
    mDidAwakeFromNib = true;
    mPopUpButtonController->awakeFromNib();
    mPopUpButtonController->setShowAutoInputDevice(false);
    mPopUpButtonController->setShowGenericInputDevice(false);
    mPopUpButtonController->update();
    mAwake = true;
    updateFormatsViewForInputDevice(mPopUpButtonController->selectedInputDevice());
}

void KXPreferencesFormatOptionsViewController::inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(
    KXInputDevicePopUpButtonController*, const std::shared_ptr<KIDInputDevice>& device)
{
    // The first selections come while the pane awakes, which then shows the final one.
    if (!mAwake || !mFormatView)
        return;
    updateFormatsViewForInputDevice(device);
}

// Replaces the options controller even when the device is the same as before. The pane keeps its
// width and takes its height from the size hint: 580 wide with a hint of 300 becomes 580 by 300.
void KXPreferencesFormatOptionsViewController::updateFormatsViewForInputDevice(const std::shared_ptr<KIDInputDevice>& inputDevice)
{
    // The outgoing controller goes after its view has left the container.
    std::shared_ptr<KXInputDeviceOptionsViewController> previous = std::move(mOptionsViewController);
    // Made before the container is tested, so optionsViewController() matches the device even
    // without a container.
    mOptionsViewController = std::make_shared<KXInputDeviceOptionsViewController>(inputDevice);
    if (!mFormatView)
        return;
    QLayout* layout = mFormatView->layout();
    // takeAt() passes the item to the caller, and deleting it does not delete its widget. The
    // widget is therefore unparented separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->setParent(nullptr);
        delete item;
    }
    // Catches direct children that were never in the layout or stay parented after leaving it.
    for (QWidget* child : mFormatView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setParent(nullptr);
    // Drops this method's hold on the old controller only now that the container is empty.
    previous.reset();
    if (QWidget* options = mOptionsViewController->view())
        layout->addWidget(options);
    mFormatView->adjustSize();
    // The pane encloses what it holds; the window follows the pane's size.
    if (QWidget* pane = view())
        pane->resize(pane->width(), pane->sizeHint().height());
}

QWidget* KXPreferencesFormatOptionsViewController::formatView() const
{
    return mFormatView;
}

void KXPreferencesFormatOptionsViewController::setFormatView(QWidget* view)
{
    mFormatView = view;
}
