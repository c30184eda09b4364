/*
 * Fills a combo box with the input devices on offer and keeps track of the chosen one. A pick in
 * the box, a changed show flag and the layout's awakening all end in setSelectedInputDevice, which
 * stores the device, tells the delegate and, for a non-null device, rebuilds the menu.
 * mMenuDevices and mMenuTitles run parallel to the box's items, separators included, so an item's
 * index leads straight to its device. The button may be missing or destroyed early; the selection
 * then still works, only without a menu.
 */
#include "app/ingest/KXInputDevicePopUpButtonController.h"

#include "platform/ui/KPPopUpButton.h"
#include "app/wizards/KXAutoInputDeviceDummy.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"

#include <QComboBox>
#include <algorithm>

KP_REGISTER_CLASS(KXInputDevicePopUpButtonController, KPObject);

namespace {
const QString kKXAutoInputDeviceTitle = QStringLiteral("Automatic detection");

// The second line of the two-line titles is painted: assistive technologies read it as the
// description of the item and, for the chosen item, of the button.
void kxDescribeCurrentItem(QComboBox* button)
{
    // With no current item the data is invalid and converts to an empty string, so an old
    // description is cleared too.
    button->setAccessibleDescription(button->currentData(Qt::AccessibleDescriptionRole).toString());
}
} // namespace

// The automatic entry is one object made here and kept for the controller's life. Selection and
// menu lookup compare pointers, so a second instance would not be recognised as the same entry.
KXInputDevicePopUpButtonController::KXInputDevicePopUpButtonController()
    : mAutoInputDevice(std::make_shared<KXAutoInputDeviceDummy>())
{
}

KXInputDevicePopUpButtonController::~KXInputDevicePopUpButtonController()
{
    // The connected lambda captures this, while its context object is the button. Without the
    // disconnect it would outlast the controller and run on a destroyed object.
    if (mPopUpButton)
        QObject::disconnect(mPopUpButton, nullptr, nullptr, nullptr);
}

void KXInputDevicePopUpButtonController::setInputDevicePopUpButton(QComboBox* button)
{
    // The former button is let go first, so its picks no longer arrive here; setting the same
    // button again does not connect it twice.
    if (mPopUpButton)
        QObject::disconnect(mPopUpButton, nullptr, nullptr, nullptr);
    mPopUpButton = button;
    // QComboBox emits activated for the user's choices only, so the setCurrentIndex call of a
    // rebuild does not come back as a pick.
    if (button)
        QObject::connect(button, &QComboBox::activated, button, [this](int index) { changeInputDevice(index); });
}

void KXInputDevicePopUpButtonController::setShowAutoInputDevice(bool show)
{
    if (mShowAutoInputDevice == show)
        return;
    // The flag has to change first, because defaultInputDevice reads it to decide between the
    // automatic entry and the first device.
    mShowAutoInputDevice = show;
    setSelectedInputDevice(defaultInputDevice());
}

void KXInputDevicePopUpButtonController::setShowGenericInputDevice(bool show)
{
    if (mShowGenericInputDevice == show)
        return;
    mShowGenericInputDevice = show;
    // defaultInputDevice does not read this flag; the call drops another choice back to the
    // default.
    setSelectedInputDevice(defaultInputDevice());
}

void KXInputDevicePopUpButtonController::setSelectedInputDevice(const std::shared_ptr<KIDInputDevice>& device)
{
    // Compares pointers, not identifiers. As the selection starts out null, an awakening that
    // finds no device tells the delegate nothing.
    if (device == mSelectedInputDevice)
        return;
    mSelectedInputDevice = device;
    // The delegate is called before the rebuild: selectedInputDevice is already the new one, while
    // the menu and its lists are still the old ones.
    if (mDelegate)
        mDelegate->inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(this, device);
    if (device)
        update();
}

void KXInputDevicePopUpButtonController::awakeFromNib()
{
    setSelectedInputDevice(defaultInputDevice());
}

QList<std::shared_ptr<KIDInputDevice>> KXInputDevicePopUpButtonController::sortedInputDevices() const
{
    const KIDInputDeviceManagerRef manager = KIDInputDeviceManager::sharedManager();
    QList<KIDInputDeviceRef> devices;
    const KIDInputDeviceRef generic = manager->genericInputDevice();
    // The generic device has its own entry.
    for (const KIDInputDeviceRef& device : manager->allInputDevices())
        if (device && device != generic)
            devices.append(device);
    // The stable sort keeps the manager's order among equal names. The comparison is
    // case-sensitive by character code, so "Zeta" comes before "alpha".
    std::stable_sort(devices.begin(), devices.end(), [](const KIDInputDeviceRef& a, const KIDInputDeviceRef& b) {
        return QString::compare(a->name(), b->name()) < 0;
    });
    return devices;
}

std::shared_ptr<KIDInputDevice> KXInputDevicePopUpButtonController::defaultInputDevice() const
{
    if (mShowAutoInputDevice)
        return mAutoInputDevice;
    const QList<KIDInputDeviceRef> devices = sortedInputDevices();
    if (devices.isEmpty())
        return nullptr;
    // The first device is turned into its identifier and looked up again; an identifier equal to
    // the automatic entry's yields this controller's own object, which is the one the menu holds.
    const QString identifier = devices.first()->identifier();
    if (identifier == mAutoInputDevice->identifier())
        return mAutoInputDevice;
    return KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(identifier);
}

void KXInputDevicePopUpButtonController::changeInputDevice(int index)
{
    // Rejects picks during a rebuild, when the lists and items are out of step, as well as indexes
    // outside the list and separators, whose device is null.
    if (mRebuilding || index < 0 || index >= mMenuDevices.size() || !mMenuDevices.at(index))
        return;
    setSelectedInputDevice(mMenuDevices.at(index));
}

void KXInputDevicePopUpButtonController::update()
{
    updateInputDeviceMenu();
    updateInputDeviceButtonSize();
    updateAutoInputDeviceMenuItem();
}

void KXInputDevicePopUpButtonController::updateInputDeviceMenu()
{
    const QList<KIDInputDeviceRef> devices = sortedInputDevices();
    // The lists are emptied even without a button, so they do not go on describing items that are
    // gone.
    mMenuDevices.clear();
    mMenuTitles.clear();
    if (!mPopUpButton)
        return;
    mRebuilding = true;
    mPopUpButton->clear();
    // Adds one item to the box and one entry to each list in the same call, which keeps the
    // indexes equal.
    const auto addItem = [this](const KIDInputDeviceRef& device) {
        mPopUpButton->addItem(device->name());
        mPopUpButton->setItemData(mPopUpButton->count() - 1, device->subtitle(), Qt::ToolTipRole);
        mPopUpButton->setItemData(mPopUpButton->count() - 1, device->subtitle(), Qt::AccessibleDescriptionRole);
        mMenuDevices.append(device);
        mMenuTitles.append(twoLinerWithFirstLine(device->name(), device->subtitle()));
        mPopUpButton->setItemData(mPopUpButton->count() - 1, QVariant::fromValue(mMenuTitles.last()),
                                  KPPopUpButtonAttributedTitleRole);
        mPopUpButton->setItemData(mPopUpButton->count() - 1, QVariant::fromValue(KPObjectRef(device)),
                                  KPPopUpButtonRepresentedObjectRole);
    };
    // A separator takes up an index in the box, so both lists get a placeholder. With both special
    // entries shown, the automatic one is at 0, the generic one at 2 and the first sorted device
    // at 4.
    const auto addSeparator = [this] {
        mPopUpButton->insertSeparator(mPopUpButton->count());
        mMenuDevices.append(nullptr);
        mMenuTitles.append(KPAttributedString());
    };
    if (mShowAutoInputDevice) {
        addItem(mAutoInputDevice);
        addSeparator();
    }
    if (mShowGenericInputDevice) {
        if (const KIDInputDeviceRef generic = KIDInputDeviceManager::sharedManager()->genericInputDevice()) {
            addItem(generic);
            addSeparator();
        }
    }
    for (const KIDInputDeviceRef& device : devices)
        addItem(device);
    // A selected device that is not in the menu gives -1, which leaves the box without a current
    // item; mSelectedInputDevice itself stays.
    const qsizetype selected = mSelectedInputDevice ? mMenuDevices.indexOf(mSelectedInputDevice) : -1;
    mPopUpButton->setCurrentIndex(int(selected));
    mRebuilding = false;
    kxDescribeCurrentItem(mPopUpButton);
    updateAutoInputDeviceMenuItem();
    updateInputDeviceButtonSize();
}

void KXInputDevicePopUpButtonController::updateInputDeviceButtonSize()
{
    if (!mPopUpButton)
        return;
    // The width is fixed; the height is the two-line title's.
    mPopUpButton->setFixedWidth(340);
    mPopUpButton->setMinimumHeight(mPopUpButton->sizeHint().height());
}

void KXInputDevicePopUpButtonController::updateAutoInputDeviceMenuItem()
{
    if (!mShowAutoInputDevice || !mPopUpButton)
        return;
    const qsizetype index = mMenuDevices.indexOf(mAutoInputDevice);
    if (index < 0)
        return;
    // A detected device comes first, as "name: subtitle"; without one the delegate supplies the
    // line, and without a delegate it stays empty.
    QString secondLine;
    if (const KIDInputDeviceRef common = mAutoInputDevice->mostCommonInputDevice())
        secondLine = kpFormat("%@: %@", common->name(), common->subtitle());
    else if (mDelegate)
        secondLine = mDelegate->titleForAutoInputDevice();
    // Replaces the device's own name, which addItem had put there, with the fixed title.
    mPopUpButton->setItemText(int(index), kKXAutoInputDeviceTitle);
    mPopUpButton->setItemData(int(index), secondLine, Qt::ToolTipRole);
    mPopUpButton->setItemData(int(index), secondLine, Qt::AccessibleDescriptionRole);
    kxDescribeCurrentItem(mPopUpButton);
    mMenuTitles[index] = twoLinerWithFirstLine(kKXAutoInputDeviceTitle, secondLine);
    mPopUpButton->setItemData(int(index), QVariant::fromValue(mMenuTitles.at(index)), KPPopUpButtonAttributedTitleRole);
    mPopUpButton->update();
}

KPAttributedString KXInputDevicePopUpButtonController::twoLinerWithFirstLine(const QString& firstLine,
                                                                             const QString& secondLine)
{
    const auto font = [](double size, bool bold) {
        KPTextAttributes attributes;
        attributes.font = KPTextFont{QString(), size, bold, false};
        return attributes;
    };
    // The text always has four lines: a space, tab and first line, tab and second line, a space.
    // An empty second line keeps its tab and line break.
    KPAttributedString title(QStringLiteral(" \n"), font(3, false));
    title.append(QStringLiteral("\t") + firstLine, font(15, true));
    title.append(QStringLiteral("\n\t") + secondLine, font(12, false));
    title.append(QStringLiteral("\n "), font(3, false));
    KPTextAttributes paragraph;
    KPParagraphStyle style;
    style.tabStops = {8.0};
    paragraph.paragraphStyle = style;
    title.addAttributes(paragraph);
    return title;
}

QComboBox* KXInputDevicePopUpButtonController::inputDevicePopUpButton() const
{
    return mPopUpButton;
}
