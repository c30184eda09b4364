/*
 * Builds sample pages of the ingest widgets and registers them with the gallery. Each builder
 * returns a new parentless page; where controllers stand behind the widgets, a keeper object owned
 * by the page holds them. The device option pages first bring the user defaults into the state
 * they want to show, because an options controller reads its preset while it is constructed.
 * Registration ends by handing the gallery to the other ingest page groups.
 */
#include "app/ingest/KXIngestGallery.h"

#include "app/ingest/KUProgressPanel.h"
#include "app/ingest/KXLogImportGallery.h"
#include "app/ingest/KXRelinkRenderGallery.h"
#include "app/ingest/KXInputDeviceOptionsController.h"
#include "app/ingest/KXInputDeviceOptionsViewController.h"
#include "platform/ui/KPPopUpButton.h"
#include "app/ingest/KXInputDevicePopUpButtonController.h"
#include "app/ingest/KXMediaFileSelectionGallery.h"
#include "app/ingest/KXTimecodeTrackGallery.h"
#include "app/wizards/KXAutoInputDeviceDummy.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "inputdevice/KIDOptionsViewControllers.h"
#include "inputdevice/devices/KIDAlexaInputDevice.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"

#include <QListView>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// Keeps a page's controllers as long as its widget; answers "Searching…" for the automatic entry.
class KXIngestGalleryKeeper : public QObject, public KXInputDevicePopUpButtonControllerDelegate
{
public:
    // As a child of the page the keeper is destroyed with it, which releases the kept controllers.
    explicit KXIngestGalleryKeeper(QWidget* page) : QObject(page) {}
    QString titleForAutoInputDevice() override { return QStringLiteral("Searching…"); }
    void inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(KXInputDevicePopUpButtonController*,
                                                                      const std::shared_ptr<KIDInputDevice>&) override
    {
    }
    // A shared_ptr<void> still deletes by the original type, so controllers of different classes
    // fit in one list.
    std::vector<std::shared_ptr<void>> kept;
};

// The page must already have its layout, since the margins are set through page->layout(). A null
// mostCommon leaves the automatic entry without a detected device.
KPPopUpButton* kxGalleryPopUp(QWidget* page, KXIngestGalleryKeeper* keeper, const KIDInputDeviceRef& mostCommon)
{
    auto* button = new KPPopUpButton(page);
    // 340 wide in a page of 360.
    page->layout()->setContentsMargins(10, 10, 10, 10);
    auto controller = std::make_shared<KXInputDevicePopUpButtonController>();
    // Without this the controller would end with the function's local pointer while the button
    // lives on.
    keeper->kept.push_back(controller);
    controller->setInputDevicePopUpButton(button);
    controller->setDelegate(keeper);
    controller->autoInputDevice()->setMostCommonInputDevice(mostCommon);
    // Button, delegate and most common device are set beforehand, so the controller wakes with all
    // three in place.
    controller->awakeFromNib();
    return button;
}

QWidget* kxPopUpMenuPage()
{
    auto* page = new QWidget;
    auto* keeper = new KXIngestGalleryKeeper(page);
    auto* layout = new QVBoxLayout(page);
    KPPopUpButton* button = kxGalleryPopUp(page, keeper, nullptr);
    layout->addWidget(button);
    // The open list, drawn inside the page.
    auto* list = new QListView;
    // The list shows the button's own model, so both hold the same entries; setModel does not take
    // ownership and the model stays the button's.
    list->setModel(button->model());
    // A view does not own its delegate either; the list is passed as parent so that the delegate
    // goes with it.
    list->setItemDelegate(new KPPopUpButtonItemDelegate(list));
    // The page is 360 wide with margins of 10 on both sides: 360 - 10 - 10 = 340.
    list->setFixedWidth(340);
    layout->addWidget(list, 1);
    return page;
}

QWidget* kxPopUpDetectedPage()
{
    auto* page = new QWidget;
    auto* keeper = new KXIngestGalleryKeeper(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(kxGalleryPopUp(page, keeper, std::make_shared<KIDAlexaInputDevice>()));
    layout->addStretch(1);
    return page;
}

// A null device is allowed and gives a page with an empty options box.
QWidget* kxOptionsPage(const KIDInputDeviceRef& device)
{
    auto* page = new QWidget;
    auto* keeper = new KXIngestGalleryKeeper(page);
    auto* layout = new QVBoxLayout(page);
    auto options = std::make_shared<KXInputDeviceOptionsViewController>(device);
    // When the page goes, the keeper drops the controller, whose destructor stores the preset.
    // Merely showing a device's options therefore writes to its user defaults.
    keeper->kept.push_back(options);
    if (QWidget* view = options->view())
        layout->addWidget(view);
    layout->addStretch(1);
    return page;
}

QWidget* kxOptionsPresetPage()
{
    const auto alexa = std::make_shared<KIDAlexaInputDevice>();
    // Starting from the complete defaults makes the scene, shot and take option the one difference
    // in the import entry.
    QVariantMap import = KIDImportOptionsViewController::defaultConfiguration();
    import.insert(kKIDImportSceneShotTakeOption, false);
    // Replaces the device's whole preset in the standard user defaults. It has to come before
    // kxOptionsPage, where the preset is read.
    KPUserDefaults::standardUserDefaults().setObject(
        QVariantMap{{QStringLiteral("copyOptions"), KIDCopyOptionsViewController::defaultConfiguration()},
                    {QStringLiteral("importOptions"), import}},
        KXInputDeviceOptionsController::presetKey(*alexa));
    return kxOptionsPage(alexa);
}

QWidget* kxOptionsDefaultsPage()
{
    const KIDInputDeviceRef generic = KIDInputDeviceManager::sharedManager()->genericInputDevice();
    // An earlier visit to this page stored a preset when it closed, so the key is removed each
    // time to show the untouched defaults again.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXInputDeviceOptionsController::presetKey(*generic));
    return kxOptionsPage(generic);
}

QWidget* kxProgressPanelPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a panel the page is returned empty.
    if (KUProgressPanel* panel = KUProgressPanel::progressPanel()) {
        // The Qt::Widget flag turns the panel from a window into a plain child, so that it is
        // drawn inside the page, which then owns it.
        panel->setParent(page, Qt::Widget);
        panel->setMessageText(QStringLiteral("Writing timecode tracks…"));
        panel->setInformativeText(QStringLiteral("A001C003_220412_R1AB.mov (3 of 12)"));
        panel->setIndicatorStyle(1);
        layout->addWidget(panel);
    }
    return page;
}

} // namespace

void kxRegisterIngestGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("ingest.devicePopUp.menu"), QSize(360, 420),
                     QStringLiteral("the input-device list open, the automatic entry over \"Searching…\""), kxPopUpMenuPage});
    gallery.addPage({QStringLiteral("ingest.devicePopUp.detected"), QSize(360, 80),
                     QStringLiteral("the closed pop-up over the most common device's name and subtitle"), kxPopUpDetectedPage});
    gallery.addPage({QStringLiteral("ingest.deviceOptions.preset"), QSize(360, 120),
                     QStringLiteral("the ALEXA device's options with \"importSceneShotTake\" stored off"),
                     kxOptionsPresetPage});
    gallery.addPage({QStringLiteral("ingest.deviceOptions.defaults"), QSize(360, 120),
                     QStringLiteral("the generic device's options, never configured"), kxOptionsDefaultsPage});
    // The builder takes no arguments, so a lambda supplies the null device.
    gallery.addPage({QStringLiteral("ingest.deviceOptions.noView"), QSize(360, 80),
                     QStringLiteral("the empty options box of no device"), [] { return kxOptionsPage(nullptr); }});
    gallery.addPage({QStringLiteral("ingest.progressPanel"), QSize(360, 110),
                     QStringLiteral("the progress panel with sample texts, its spinner running"), kxProgressPanelPage});
    kxRegisterMediaFileSelectionGalleryPages(gallery);
    kxRegisterLogImportGalleryPages(gallery);
    kxRegisterRelinkRenderGalleryPages(gallery);
    kxRegisterTimecodeTrackGalleryPages(gallery);
}
