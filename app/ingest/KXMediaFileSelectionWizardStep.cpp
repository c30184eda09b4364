/*
 * Runs the step in which the user picks a device, scans a folder and checks the files to import.
 * startScanning() turns the pending device into the selected one and starts the file scanner,
 * whose callbacks list rows, apply the check-box rules and, at the end or on an abort, call
 * startScanning() again for a device chosen meanwhile. Rows pass through a device filter and then
 * a search filter on their way to the outline, while the output is taken after the device filter
 * alone. mDontUpdateOutput holds back reactions during bulk changes, and output and progress box
 * are refreshed at most once per event loop turn.
 */
#include "app/ingest/KXMediaFileSelectionWizardStep.h"

#include "app/ingest/KXImportStatusValueTransformers.h"
#include "app/ingest/KXMediaFileSelectionRules.h"
#include "app/ingest/KXMediaFileSelectionTreeModel.h"
#include "app/ingest/XBFilePlaceholderQuickLook.h"
#include "app/wizards/KXAutoInputDeviceDummy.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "logging/KLUsageLogger.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPFileNames.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPopUpButton.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPWorkspace.h"
#include "shared/media/KXFilePattern.h"
#include "ui/kit/KIMarbleTableSkin.h"
#include "ui/kit/KIPlaceholderViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <typeinfo>

KP_REGISTER_CLASS(KXMediaFileSelectionWizardStep, KXOutlineWizardStepController);

namespace {

const QString kKXScanningOverlay = QStringLiteral("Scanning…");
// The outline's model reads the same key to show its check boxes. The two strings have to stay
// equal, or the output would follow check boxes the user cannot see.
const QString kKXAllowPartialIngest = QStringLiteral("allowPartialIngest");
const QString kKXC300HelpURLDefault = QStringLiteral("c300PlaybackHelpURL");
const QString kKXC300Identifier = QStringLiteral("com.korvane.importPlugin.canon.c300");

// Empty means that the installed codecs are really looked up; a value stands for both XDCAM codecs
// at once.
std::optional<bool>& kxC300CodecInstalledOverride()
{
    static std::optional<bool> installed;
    return installed;
}

// An empty function makes initWithInputDevice() create the ordinary scanner. The local static
// exists from its first use, whatever order other static objects are set up in.
KXMediaFileSelectionWizardStep::FileScannerFactory& kxFileScannerFactory()
{
    static KXMediaFileSelectionWizardStep::FileScannerFactory factory;
    return factory;
}

// The outline's cells with room for the status images in every row, so that rows with and
// without an image have the same height.
class KXMediaFileSelectionRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Measures the cell a second time as if it had an image and takes the larger height, leaving
    // the width alone. If the text needs 17 points and the decorated cell 20, the row gets 20 with
    // or without an image.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem decorated = option;
        initStyleOption(&decorated, index);
        decorated.features |= QStyleOptionViewItem::HasDecoration;
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        size.setHeight(
            std::max(size.height(), style->sizeFromContents(QStyle::CT_ItemViewItem, &decorated, QSize(), widget).height()));
        return size;
    }
};

// Runs inside KPLayouts::load() while the step is being initialised. A null result makes
// initWithInputDevice() fail, and create() then raises. The pop-up and the outlets have to be
// handed to the step here, because the rest of the initialisation uses them.
QWidget* kxBuildMediaFileSelectionView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXMediaFileSelectionWizardStep*>(&owner);
    if (!step)
        return nullptr;
    const KPModelColumns columns = KXMediaFileSelectionTreeModel::outlineColumns();
    auto* model = new KXMediaFileSelectionTreeModel(*step->placeholderTreeController());
    QWidget* view = KXOutlineWizardStepController::buildOutlineView(*step, columns, model);
    QTreeView* outline = step->outlineView();
    if (!view || !outline)
        return nullptr;
    view->setObjectName(QStringLiteral("KXMediaFileSelectionView"));
    auto* layout = static_cast<QVBoxLayout*>(view->layout());

    auto* bar = new QHBoxLayout;
    auto* popUp = new KPPopUpButton(view);
    popUp->setObjectName(QStringLiteral("inputDevicePopUpButton"));
    popUp->setEnabled(step->canSelectInputDevices());
    auto* search = new QLineEdit(view);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    bar->addWidget(popUp);
    bar->addStretch(1);
    bar->addWidget(search);
    layout->insertLayout(0, bar);
    // The controller needs its button before initWithInputDevice() goes on: that disables the
    // button for a fixed device and then calls awakeFromNib().
    step->inputDevicePopUpButtonController()->setInputDevicePopUpButton(popUp);
    QObject::connect(search, &QLineEdit::textChanged, search, [step](const QString& text) { step->setSearchString(text); });

    // Rows of one height, found once from the first row: a card lists thousands, and a view of
    // rows of their own heights asks each cell it lays out for its size.
    outline->setItemDelegate(new KXMediaFileSelectionRowDelegate(outline));
    outline->setUniformRowHeights(true);
    // The check-box column narrows to 1 point without partial ingest.
    outline->header()->setMinimumSectionSize(1);
    outline->setColumnWidth(0, 20);
    outline->setColumnWidth(1, 22);
    outline->setColumnWidth(2, 22);
    outline->setColumnWidth(3, 240);
    outline->header()->setSectionsClickable(true);
    outline->header()->setSortIndicatorShown(true);
    QObject::connect(outline->header(), &QHeaderView::sortIndicatorChanged, outline,
                     [step, columns](int section, Qt::SortOrder order) {
                         // The check, icon and status columns do not sort. Section 7, for
                         // instance, is "humanReadableFileSize", which sortByColumn() turns into
                         // the key "fileSize".
                         if (section >= 3 && section < columns.size())
                             step->sortByColumn(columns[section].keyPath, order == Qt::AscendingOrder);
                     });
    QObject::connect(outline, &QTreeView::doubleClicked, outline, [step] { step->showQuickLookPanel(); });

    auto* box = new QWidget(view);
    box->setObjectName(QStringLiteral("progressMessageBox"));
    box->setAutoFillBackground(true);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 3, 8, 3);
    auto* indicator = new QProgressBar(box);
    indicator->setObjectName(QStringLiteral("progressIndicator"));
    // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage, as
    // the number of files is not known in advance.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(16, 16);
    indicator->hide();
    auto* message = new QLabel(box);
    message->setObjectName(QStringLiteral("progressMessageTextField"));
    auto* logButton = new QPushButton(QStringLiteral("Log"), box);
    logButton->setObjectName(QStringLiteral("detailedLogButton"));
    logButton->hide();
    QObject::connect(logButton, &QPushButton::clicked, logButton, [step, logButton] { step->showLogPopover(logButton); });
    boxLayout->addWidget(indicator);
    boxLayout->addWidget(message, 1);
    boxLayout->addWidget(logButton);
    layout->addWidget(box);

    auto* accessory = new QWidget(view);
    accessory->setObjectName(QStringLiteral("accessoryView"));
    auto* accessoryLayout = new QVBoxLayout(accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(accessory);
    step->setOutlets(box, message, indicator, logButton, accessory);
    KIMarbelizer::marbelizeTableView(outline);
    return view;
}

// The name has to match the one initWithInputDevice() loads. The registration happens while static
// objects are set up, before a step can ask for its view.
const KPLayoutRegistration kKXMediaFileSelectionLayout("KXMediaFileSelectionView", kxBuildMediaFileSelectionView);

// Registers the help page as a fallback, so a value set by the user wins. The static runs the
// registration once, however many steps are created. An executable folder "/opt/k/bin" gives
// "/opt/k/share/korvane/help/c300-playback.html" after cleanPath() has resolved the "..".
void kxRegisterMediaFileSelectionDefaults()
{
    static const bool registered = [] {
        const QString page =
            QDir::cleanPath(KPBundle::executableFolder() + QStringLiteral("/../share/korvane/help/c300-playback.html"));
        KPUserDefaults::standardUserDefaults().registerDefaults(
            {{kKXC300HelpURLDefault, QUrl::fromLocalFile(page).toString()}});
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Read once by each step in initWithInputDevice(), so it has to be set before a step is created;
// existing steps keep their scanner.
void KXMediaFileSelectionWizardStep::setFileScannerFactory(FileScannerFactory factory)
{
    kxFileScannerFactory() = std::move(factory);
}

// Construction and initialisation are separate, and a failed initialisation raises, so a caller
// does not get a step without a view.
std::shared_ptr<KXMediaFileSelectionWizardStep>
KXMediaFileSelectionWizardStep::create(const std::shared_ptr<KIDInputDevice>& device)
{
    auto step = std::make_shared<KXMediaFileSelectionWizardStep>();
    if (!step->initWithInputDevice(device))
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Could not load nib"));
    return step;
}

KXMediaFileSelectionWizardStep::KXMediaFileSelectionWizardStep()
    : mPopUpController(std::make_shared<KXInputDevicePopUpButtonController>()),
      mUserSearchArrayController(std::make_shared<KPArrayController>())
{
    kxRegisterMediaFileSelectionDefaults();
}

// Cuts the ties through which other objects could still call the step. Timers queued by
// refreshOncePerTurn() are covered by mAlive, which expires together with the step.
KXMediaFileSelectionWizardStep::~KXMediaFileSelectionWizardStep()
{
    *mAlive = false;
    KPPreviewPanel::sharedPreviewPanel().controllerWillGoAway(this);
    if (mFileScanner) {
        // The delegate goes first: stopping could otherwise report an abort to a step that is half
        // destroyed, and fileScannerDidAbort() would even try to start the next scan.
        mFileScanner->setDelegate(nullptr);
        mFileScanner->stopScanning();
    }
    mPopUpController->setDelegate(nullptr);
    mMostCommonObservation.reset();
    mSelectionObservation.reset();
    mSortObservation.reset();
    for (const XBPlaceholderRef& placeholder : placeholders())
        stopObservingMarkedStateOfPlaceholder(placeholder.get());
}

// The order matters. Loading the view fills the outlets and the pop-up's button, the stored
// sorting is applied before its observer exists, and the scanner is ready before the first output
// refresh. A device given here fixes the choice and disables the pop-up; without one the pop-up
// decides.
bool KXMediaFileSelectionWizardStep::initWithInputDevice(const std::shared_ptr<KIDInputDevice>& device)
{
    QWidget* view = KPLayouts::load(QStringLiteral("KXMediaFileSelectionView"), *this);
    if (!view)
        return false;
    setView(view);
    if (device) {
        mCanSelectInputDevices = false;
        if (auto* popUp = mPopUpController->inputDevicePopUpButton())
            popUp->setEnabled(false);
    }
    // The device is pending here, not selected; startScanning() makes it the selected one once
    // there is a folder to scan.
    mNextInputDevice = device;
    mScannedInputDevices.clear();

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString key = defaults.stringForKey(sortingKeyDefault);
    // The stored direction counts only together with a stored key. On first use the rows are
    // sorted by "relativePath", ascending.
    const bool ascending = key.isEmpty() ? true : defaults.boolForKey(sortingAscendingDefault);
    const QList<KPSortDescriptor> sort{KPSortDescriptor(key.isEmpty() ? QStringLiteral("relativePath") : key, ascending)};
    // Both controllers get the same descriptors, which lets setOutlineContent() hand over rows
    // without sorting them again. As the observer below is not set up yet, restoring the sorting
    // does not write it back to the defaults.
    placeholderTreeController()->setSortDescriptors(sort);
    placeholderArrayController()->setSortDescriptors(sort);

    // In an automatic scan the effective device changes when the most common one is found,
    // although the selection stays the same. The rows locked for want of a device are then
    // unlocked through inputDeviceDidChange().
    mMostCommonObservation = kpObserve(mPopUpController->autoInputDevice().get(), QStringLiteral("mostCommonInputDevice"), 0,
                                       [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                           if (isAutomaticDetection())
                                               inputDeviceDidChange();
                                       });
    mSelectionObservation = kpObserve(placeholderTreeController(), QStringLiteral("selectionIndexPaths"), 0,
                                      [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                          if (mDontUpdateOutput)
                                              return;
                                          // Keeps an open preview in step with the outline's
                                          // selection. Without a current controller there is
                                          // nothing to reload.
                                          KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
                                          if (panel.currentController())
                                              panel.reloadData();
                                      });
    mSortObservation = kpObserve(placeholderTreeController(), QStringLiteral("sortDescriptors"), 0,
                                 [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                     if (!mDontUpdateOutput)
                                         storeSortDescriptors();
                                 });

    const FileScannerFactory& factory = kxFileScannerFactory();
    mFileScanner = factory ? factory() : std::make_shared<KIDPlaceholderImportFileScanner>();
    KXFilePatternPredicateFactory::initialize();
    // The three predicates are taken from the defaults once, here. Nothing in this class sets them
    // again, so a pattern edited later does not reach this step's scanner.
    mFileScanner->setIgnorePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileIgnorePatterns")));
    mFileScanner->setSinglePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileSinglePatterns")));
    mFileScanner->setSequencePredicate(
        KXFilePatternPredicateFactory::predicateForDefaultsKey(QStringLiteral("fileSequencePatterns")));
    mFileScanner->setDelegate(this);

    updateOutput();
    // The pop-up starts on the step's device, or its default one, without telling the step:
    // activation takes it.
    mPopUpController->awakeFromNib();
    if (device)
        mPopUpController->setSelectedInputDevice(device);
    mPopUpController->setDelegate(this);
    mPopUpController->update();
    return true;
}

// Adds ResignActive to the operations of the base class, because resignActive() has to run to stop
// the scan when the user leaves the step.
bool KXMediaFileSelectionWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::ResignActive ||
           KXOutlineWizardStepController::respondsToStepOperation(operation);
}

void KXMediaFileSelectionWizardStep::setOutlets(QWidget* messageBox, QLabel* message, QProgressBar* indicator,
                                                QPushButton* logButton, QWidget* accessoryView)
{
    mProgressMessageBox = messageBox;
    mProgressMessageTextField = message;
    mProgressIndicator = indicator;
    mDetailedLogButton = logButton;
    mAccessoryView = accessoryView;
}

QWidget* KXMediaFileSelectionWizardStep::accessoryView() const
{
    return mAccessoryView;
}

QProgressBar* KXMediaFileSelectionWizardStep::progressIndicator() const
{
    return mProgressIndicator;
}

QLabel* KXMediaFileSelectionWizardStep::progressMessageTextField() const
{
    return mProgressMessageTextField;
}

QWidget* KXMediaFileSelectionWizardStep::progressMessageBox() const
{
    return mProgressMessageBox;
}

QPushButton* KXMediaFileSelectionWizardStep::detailedLogButton() const
{
    return mDetailedLogButton;
}

void KXMediaFileSelectionWizardStep::setAccessoryController(const std::shared_ptr<KPViewController>& controller)
{
    mAccessoryController = controller;
}

QColor KXMediaFileSelectionWizardStep::progressMessageBoxColor() const
{
    return mProgressMessageBox ? mProgressMessageBox->palette().color(QPalette::Window) : QColor();
}

void KXMediaFileSelectionWizardStep::setProgressMessageBoxColor(const QColor& color)
{
    if (!mProgressMessageBox)
        return;
    // The colour shows because the box was built with autoFillBackground. Palette and getter use
    // the same Window role.
    QPalette palette = mProgressMessageBox->palette();
    palette.setColor(QPalette::Window, color);
    mProgressMessageBox->setPalette(palette);
}

// Just stores the folder. The scanner receives it from scanParametersDidChange() or the next
// startScanning().
void KXMediaFileSelectionWizardStep::setScanDirectory(const QString& directory)
{
    mScanDirectory = directory;
}

// Compares identity with the pop-up's automatic entry, and looks at the selected device, not at a
// pending one.
bool KXMediaFileSelectionWizardStep::isAutomaticDetection() const
{
    return mSelectedInputDevice && mSelectedInputDevice == mPopUpController->autoInputDevice();
}

// May be null in an automatic scan as long as no most common device is known.
// fillEnablementContext() reads that null as "device unknown" and locks the rows. Code that needs
// the entry the user picked has to use mSelectedInputDevice instead.
std::shared_ptr<KIDInputDevice> KXMediaFileSelectionWizardStep::inputDevice() const
{
    if (isAutomaticDetection())
        return mPopUpController->autoInputDevice()->mostCommonInputDevice();
    return mSelectedInputDevice;
}

bool KXMediaFileSelectionWizardStep::allowPartialIngest() const
{
    return KPUserDefaults::standardUserDefaults().boolForKey(kKXAllowPartialIngest);
}

QVariant KXMediaFileSelectionWizardStep::valueForKey(const QString& key) const
{
    if (key == QLatin1String("inputDevice"))
        return kpObjectValue(inputDevice());
    if (key == QLatin1String("selectedInputDevice"))
        return kpObjectValue(mSelectedInputDevice);
    if (key == QLatin1String("scanDirectory"))
        return mScanDirectory;
    return KXOutlineWizardStepController::valueForKey(key);
}

void KXMediaFileSelectionWizardStep::becomeActive()
{
    KXOutlineWizardStepController::becomeActive();
    if (mScanDirectory.isEmpty())
        return;
    if (mDetailedLogButton)
        mDetailedLogButton->hide();
    // startScanning() uses up the pending device, so on a return to the step the pop-up's current
    // choice is made pending again. If that device was scanned before, its rows are shown without
    // a second scan.
    if (!mNextInputDevice)
        mNextInputDevice = mPopUpController->selectedInputDevice();
    updateOutput();
    updateButtonStates();
    mPopUpController->update();
    startScanning();
}

void KXMediaFileSelectionWizardStep::resignActive()
{
    stopScanning();
}

// The one way into a scan, also called after each finished or aborted one. Without a pending
// device it merely refreshes filter, output, buttons and progress box, which is what ends the
// cycle. With one, it selects the device, sets up the scanner and stops short if the rows are
// already there.
void KXMediaFileSelectionWizardStep::startScanning()
{
    // Without a folder nothing is scanned; a chosen device stays pending until there is one.
    if (!mNextInputDevice || mScanDirectory.isEmpty()) {
        updateSearchString();
        updateOutput();
        updateButtonStates();
        updateProgressBox();
        return;
    }
    const bool changed = mSelectedInputDevice != mNextInputDevice;
    // Has to precede inputDeviceDidChange(), which works out the check states from the selected
    // device.
    mSelectedInputDevice = mNextInputDevice;
    mNextInputDevice = nullptr;
    if (changed)
        inputDeviceDidChange();

    // Automatic detection offers the scanner an item for each known device, with the generic
    // device appended last; a chosen device is offered alone.
    QList<KIDImportFileScannerItemRef> items;
    if (isAutomaticDetection()) {
        const KIDInputDeviceManagerRef manager = KIDInputDeviceManager::sharedManager();
        for (const KIDInputDeviceRef& device : manager->allInputDevices())
            if (device)
                items.append(device->scannerItem());
        if (const KIDInputDeviceRef generic = manager->genericInputDevice())
            items.append(generic->scannerItem());
    } else {
        items.append(mSelectedInputDevice->scannerItem());
    }
    mFileScanner->setInputDeviceFileScannerItems(items);
    mFileScanner->setRootFolder(mScanDirectory);

    updateSearchString();
    updateOutput();
    updateProgressBox();
    updateButtonStates();

    const KIDInputDeviceRef automatic = mPopUpController->autoInputDevice();
    // Rows of a finished scan stay in the list, so going back to a scanned device needs just the
    // device filter set above. A finished automatic scan covered the devices together, so no later
    // choice is scanned either. An abort empties this record.
    if (mScannedInputDevices.contains(mSelectedInputDevice) || mScannedInputDevices.contains(automatic))
        return;

    // Taken off while rows stream in. fileScannerDidFinish() and fileScannerDidAbort() attach it
    // again, and a new way of ending a scan would have to do the same.
    setArrayControllerAttached(false);
    // An automatic scan looks at the folder for the devices together, so rows and cached
    // placeholders of earlier single-device scans have to go first. A single-device scan adds to
    // the list, and the device filter keeps the rows apart.
    if (isAutomaticDetection()) {
        removeAllPlaceholders();
        mFileScanner->clearPlaceholderCaches();
    }
    startProgressIndicator();
    mFileScanner->startScanning();
    mScanStartDate = KPClock::current().now();
    // Needed a second time: the scanner is running now, and updateButtonStates() blocks the next
    // step while it does.
    updateButtonStates();
}

void KXMediaFileSelectionWizardStep::stopScanning()
{
    updateButtonStates();
    mFileScanner->stopScanning();
}

void KXMediaFileSelectionWizardStep::scanParametersDidChange()
{
    mFileScanner->setRootFolder(mScanDirectory);
}

QString KXMediaFileSelectionWizardStep::titleForAutoInputDevice()
{
    // While a scan for the automatic entry runs or waits to run; once it has ended the line is
    // empty (or names the most common device, which the pop-up shows instead).
    const KIDInputDeviceRef automatic = mPopUpController->autoInputDevice();
    const bool scanning = mFileScanner && mFileScanner->scanning();
    if ((scanning && mSelectedInputDevice && mSelectedInputDevice == automatic) ||
        (mNextInputDevice && mNextInputDevice == automatic))
        return QStringLiteral("Searching…");
    return QString();
}

// Choosing a device during a scan stops that scan and leaves the new device pending. Choosing what
// is already pending, or already selected with nothing pending, changes nothing further and logs
// no usage.
void KXMediaFileSelectionWizardStep::inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(
    KXInputDevicePopUpButtonController*, const std::shared_ptr<KIDInputDevice>& device)
{
    const bool wasScanning = mFileScanner && mFileScanner->scanning();
    if (wasScanning)
        mFileScanner->stopScanning();
    if (!device || device == mNextInputDevice)
        return;
    if (!mNextInputDevice && device == mSelectedInputDevice)
        return;
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("offload.changeInputDevice"));
    mNextInputDevice = device;
    // After a stopped scan the start is left to fileScannerDidAbort(), which first clears the old
    // rows. This relies on the abort being reported after the pending device has been set above.
    if (!wasScanning)
        startScanning();
}

// Compares object identity, not content, and looks at top-level rows alone. Rows hidden by a
// filter are found too, as the unfiltered list is searched.
std::shared_ptr<XBPlaceholder> KXMediaFileSelectionWizardStep::placeholderForClip(const KPObjectRef& clip) const
{
    if (!clip)
        return nullptr;
    for (const XBPlaceholderRef& placeholder : placeholders())
        if (kpObjectFromValue(placeholder->representedObject()) == clip)
            return placeholder;
    return nullptr;
}

void KXMediaFileSelectionWizardStep::addReportedPlaceholder(const std::shared_ptr<XBPlaceholder>& placeholder, bool listed)
{
    // The check-box rules first and the observation after: a row observed first would announce
    // each of its new states to the step, which ignores them while it applies the rules.
    const bool added = listed && !mTopLevel.contains(placeholder.get());
    // mTopLevel mirrors the list as a set, so each report is checked without walking thousands of
    // rows. It must hold the row before the rules run, because their visitor marks just the rows
    // found in it. A row reported twice is neither listed nor observed twice, but its rules are
    // applied again.
    if (added) {
        mTopLevel.insert(placeholder.get());
        addObjectToPlaceholders(placeholder);
    }
    updateEnablabilityOfFilePlaceholder(placeholder);
    if (added)
        observeMarkedStateOfPlaceholder(placeholder);
}

// The counterpart of addReportedPlaceholder(). Observation, set and list have to change together:
// a pointer left in mTopLevel would make a later report of that row look as if it were listed
// already.
void KXMediaFileSelectionWizardStep::removeObjectFromPlaceholdersObserved(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    if (!placeholder || !mTopLevel.contains(placeholder.get()))
        return;
    stopObservingMarkedStateOfPlaceholder(placeholder.get());
    mTopLevel.remove(placeholder.get());
    removeObjectFromPlaceholders(placeholder);
}

// Observation ends while the list still names the rows; once it is empty they could no longer be
// reached from here. The selection is cleared before the rows it refers to.
void KXMediaFileSelectionWizardStep::removeAllPlaceholders()
{
    for (const XBPlaceholderRef& placeholder : placeholders())
        stopObservingMarkedStateOfPlaceholder(placeholder.get());
    mTopLevel.clear();
    setSelectedPlaceholders({});
    setPlaceholders({});
}

// The scanner may report a file by itself before it finds the clip the file belongs to. The file
// would then appear twice, at the top level and under its clip, so the top-level entry is taken
// out.
void KXMediaFileSelectionWizardStep::removeTopLevelChildrenOf(const XBPlaceholder& placeholder)
{
    for (const XBPlaceholderRef& child : placeholder.children())
        if (child && mTopLevel.contains(child.get()))
            removeObjectFromPlaceholdersObserved(child);
}

void KXMediaFileSelectionWizardStep::fileScannerWillScanFolderAtPath(KIDPlaceholderImportFileScanner*, const QString& path)
{
    if (mProgressMessageTextField)
        mProgressMessageTextField->setText(QStringLiteral("Scanning folder %1").arg(KPFileNames::displayName(path)));
    setProgressMessageBoxColor(QColor::fromRgbF(0.92f, 0.953f, 0.952f, 1.0f));
}

void KXMediaFileSelectionWizardStep::fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                                                       const std::shared_ptr<XBClipPlaceholder>& placeholder)
{
    if (!placeholder)
        return;
    removeTopLevelChildrenOf(*placeholder);
    addReportedPlaceholder(placeholder, true);
}

void KXMediaFileSelectionWizardStep::fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                                                           const std::shared_ptr<XBFilePlaceholder>& placeholder)
{
    if (!placeholder)
        return;
    addReportedPlaceholder(placeholder, true);
}

void KXMediaFileSelectionWizardStep::fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner*,
                                                                          const std::shared_ptr<XBFilePlaceholder>& placeholder)
{
    if (!placeholder)
        return;
    const XBPlaceholderRef parent = placeholder->parent();
    // A sidecar whose parent is listed appears beneath it and gets no row of its own. With no
    // parent, or one that is not listed, it goes to the top level so that it stays visible. The
    // check-box rules are applied either way.
    addReportedPlaceholder(placeholder, !parent || !mTopLevel.contains(parent.get()));
}

// The row is not added here, as an update concerns a clip already reported. The clip may have
// gained children that are still listed alone, and the rules run again because a row is locked for
// as long as its clip() is null.
void KXMediaFileSelectionWizardStep::fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                                                         const std::shared_ptr<XBClipPlaceholder>& placeholder)
{
    if (!placeholder)
        return;
    removeTopLevelChildrenOf(*placeholder);
    updateEnablabilityOfFilePlaceholder(placeholder);
}

// Closes a scan: logs its duration, attaches the list again, records the device as scanned,
// settles the most common device, and then lets startScanning() pick up a waiting device or
// refresh the view. The warning comes after the most common device is set, since it is judged by
// that device in an automatic scan.
void KXMediaFileSelectionWizardStep::fileScannerDidFinish(KIDPlaceholderImportFileScanner*)
{
    if (mScanStartDate)
        KLUsageLogger::sharedUsageLogger().logUsageForKey(
            KXMediaFileSelectionRules::scanTimeUsageKey(KPClock::current().now() - *mScanStartDate));
    // The outline follows once, when the cycle below filters the list again.
    const bool previous = mDontUpdateOutput;
    // The former value is put back rather than false, so that a caller that has already suspended
    // updates stays suspended. The same pattern is used wherever the flag is set in this class.
    mDontUpdateOutput = true;
    setArrayControllerAttached(true);
    mDontUpdateOutput = previous;
    stopProgressIndicator();
    if (mSelectedInputDevice && !mScannedInputDevices.contains(mSelectedInputDevice))
        mScannedInputDevices.append(mSelectedInputDevice);
    if (!isAutomaticDetection()) {
        updateOutput();
    } else {
        // Setting the device is observed, and the observer recomputes check states and output.
        // When the scanner has none to name, the previous value is kept.
        if (const KIDInputDeviceRef mostCommon = mFileScanner->getMostCommonInputDevice())
            mPopUpController->autoInputDevice()->setMostCommonInputDevice(mostCommon);
        // The automatic entry's "Searching…" ends with its scan.
        mPopUpController->update();
    }
    showInputDeviceSpecificWarnings();
    startScanning();
}

void KXMediaFileSelectionWizardStep::fileScannerDidAbort(KIDPlaceholderImportFileScanner*)
{
    // An aborted scan must not be logged with a duration.
    mScanStartDate.reset();
    removeAllPlaceholders();
    mFileScanner->clearPlaceholderCaches();
    // The list no longer holds the rows of any earlier scan: every device is scanned again, and
    // the controller lists the placeholders again (only a finished scan would attach it).
    mScannedInputDevices.clear();
    setArrayControllerAttached(true);
    stopProgressIndicator();
    updateOutput();
    updateProgressBox();
    // Starts the device whose choice caused the abort. If nothing is pending, the step is left
    // with an empty list and no new scan.
    startScanning();
}

void KXMediaFileSelectionWizardStep::startProgressIndicator()
{
    if (mProgressMessageTextField) {
        mProgressMessageTextField->clear();
        mProgressMessageTextField->show();
    }
    if (mProgressIndicator)
        mProgressIndicator->show();
    if (auto* overlay = dynamic_cast<KIPlaceholderOverlayOutlineView*>(outlineView()))
        overlay->setPlaceholderString(kKXScanningOverlay);
}

void KXMediaFileSelectionWizardStep::stopProgressIndicator()
{
    // Replaces the "Scanning…" overlay, so an outline without rows now tells the user that nothing
    // was found.
    if (auto* overlay = dynamic_cast<KIPlaceholderOverlayOutlineView*>(outlineView()))
        overlay->setPlaceholderString(nothingFoundPlaceholderString());
    if (mProgressMessageTextField) {
        mProgressMessageTextField->clear();
        mProgressMessageTextField->hide();
    }
    if (mProgressIndicator)
        mProgressIndicator->hide();
}

// Applies the rules to one row and its descendants and carries the result over to the step's
// marked rows.
void KXMediaFileSelectionWizardStep::updateEnablabilityOfFilePlaceholder(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    if (!placeholder)
        return;
    const bool previous = mDontUpdateOutput;
    // Marking rows and setting their state is announced to the step. Unless that is suspended,
    // each row touched would ask for a new output through markedStateDidChange().
    mDontUpdateOutput = true;
    KXMediaFileSelectionRules::EnablementContext context;
    fillEnablementContext(context);
    KXMediaFileSelectionRules::updateEnablability(*placeholder, context, [this](XBPlaceholder& row) {
        // Descendants pass through the visitor as well, but marking is kept for top-level rows.
        if (mTopLevel.contains(&row))
            setPlaceholderMarked(std::static_pointer_cast<XBPlaceholder>(row.shared_from_this()), row.enabled() == 1);
    });
    mDontUpdateOutput = previous;
}

void KXMediaFileSelectionWizardStep::fillEnablementContext(KXMediaFileSelectionRules::EnablementContext& context) const
{
    // The other fields keep their defaults, so the offload rules are off in the context filled
    // here: duplicates stay checkable and nested rows selectable.
    context.deviceUnknown = isAutomaticDetection() && !inputDevice();
}

void KXMediaFileSelectionWizardStep::updateEnablabilityOfAllPlaceholders()
{
    for (const XBPlaceholderRef& placeholder : placeholders())
        updateEnablabilityOfFilePlaceholder(placeholder);
}

void KXMediaFileSelectionWizardStep::inputDeviceDidChange()
{
    if (mDontUpdateOutput)
        return;
    // An abort is about to remove the rows, and fileScannerDidAbort() refreshes the output itself.
    if (mFileScanner && mFileScanner->isAborting())
        return;
    updateEnablabilityOfAllPlaceholders();
    updateOutput();
}

void KXMediaFileSelectionWizardStep::markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    if (mDontUpdateOutput)
        return;
    KXOutlineWizardStepController::markedStateDidChange(placeholder);
    updateOutput();
}

// Sets the two filters one after the other: the first keeps the rows of the effective device, the
// second what matches the typed text. Both are changed with updates suspended, so the outline is
// filled once at the end instead of once per filter.
void KXMediaFileSelectionWizardStep::updateSearchString()
{
    const bool previous = mDontUpdateOutput;
    mDontUpdateOutput = true;
    QString identifier;
    const KIDInputDeviceManagerRef manager = KIDInputDeviceManager::sharedManager();
    // While an automatic scan has no result, the generic device stands in for the unknown one, and
    // the rows that list its identifier are shown.
    if (isAutomaticDetection() && !inputDevice()) {
        if (const KIDInputDeviceRef generic = manager->genericInputDevice())
            identifier = generic->identifier();
    } else if (const KIDInputDeviceRef device = inputDevice()) {
        identifier = device->identifier();
    }
    // A filter is set again only when it changes: each set arranges every row again.
    if (!mDeviceFilterIdentifier || *mDeviceFilterIdentifier != identifier) {
        mDeviceFilterIdentifier = identifier;
        placeholderArrayController()->setFilterPredicate(
            KPPredicate::predicateWithFormat(QStringLiteral("%@ IN inputDeviceIdentifiers"), {identifier}));
    }
    const QString search = searchString();
    // The search text "a001" keeps a row with the path "/card/A001C002.mov", as [c] ignores case.
    // Rows without a path stay visible, and an empty text removes the filter.
    if (!mSearchFilterText || *mSearchFilterText != search) {
        mSearchFilterText = search;
        mUserSearchArrayController->setFilterPredicate(
            search.isEmpty()
                ? nullptr
                : KPPredicate::predicateWithFormat(QStringLiteral("path CONTAINS[c] %@ OR path == nil"), {search}));
    }
    mDontUpdateOutput = previous;
    // Called after the flag is restored. If a caller had suspended updates itself,
    // arrangedObjectsDidChange() returns early and the caller has to refresh later.
    arrangedObjectsDidChange();
}

void KXMediaFileSelectionWizardStep::updateDisplayFilters()
{
    arrangedObjectsDidChange();
}

bool KXMediaFileSelectionWizardStep::displayFiltersKeep(const XBPlaceholder&) const
{
    return true;
}

void KXMediaFileSelectionWizardStep::arrangedObjectsDidChange()
{
    KXPlaceholderWizardStepController::arrangedObjectsDidChange();
    // While the step changes many things at once, the outline is brought up to date once at the end.
    if (mDontUpdateOutput)
        return;
    // Rows go from the device-filtered list through displayFiltersKeep() into the search
    // controller, whose arranged objects are what outlineContent() returns. The content must be
    // set before the base class is called, or the outline would get the previous rows.
    QVariantList shown;
    for (const QVariant& value : placeholderArrayController()->arrangedObjects()) {
        const auto placeholder = kpObjectFromValue<XBPlaceholder>(value);
        if (placeholder && displayFiltersKeep(*placeholder))
            shown.append(value);
    }
    if (mUserSearchArrayController)
        mUserSearchArrayController->setContent(shown);
    KXOutlineWizardStepController::arrangedObjectsDidChange();
}

QVariantList KXMediaFileSelectionWizardStep::outlineContent() const
{
    return mUserSearchArrayController ? mUserSearchArrayController->arrangedObjects() : QVariantList();
}

void KXMediaFileSelectionWizardStep::setOutlineContent(const QVariantList& content)
{
    // The rows arrive in the tree's order (the list controller sorts by the same descriptors);
    // only rows with two or more children would need the tree to sort them.
    bool arranged = placeholderArrayController()->sortDescriptors() == placeholderTreeController()->sortDescriptors();
    for (qsizetype i = 0; arranged && i < content.size(); ++i)
        if (const auto row = kpObjectFromValue<XBPlaceholder>(content[i]); row && row->countOfChildren() > 1)
            arranged = false;
    if (arranged)
        placeholderTreeController()->setContentInArrangedOrder(content);
    else
        placeholderTreeController()->setContent(content);
}

// Reads the list before the search and display filters. Typing in the search field therefore hides
// rows from view but does not take them out of the import, whereas the device filter does.
QList<std::shared_ptr<XBPlaceholder>> KXMediaFileSelectionWizardStep::arrangedPlaceholders() const
{
    QList<XBPlaceholderRef> arranged;
    const QVariantList values = placeholderArrayController()->arrangedObjects();
    arranged.reserve(values.size());
    for (const QVariant& value : values)
        if (auto placeholder = kpObjectFromValue<XBPlaceholder>(value))
            arranged.append(placeholder);
    return arranged;
}

void KXMediaFileSelectionWizardStep::updateButtonStates()
{
    KXOutlineWizardStepController::updateButtonStates();
    // Can just take permission away: the base class decides first, and a running scan overrules a
    // yes, because the list is still incomplete.
    if (canProceedToNextStep() && mFileScanner && mFileScanner->scanning())
        setCanProceedToNextStep(false);
}

// Collapses a burst of requests into one call on the next turn of the event loop. During a scan
// thousands of rows may ask for a refresh, and the first request queues the work for the rest.
void KXMediaFileSelectionWizardStep::refreshOncePerTurn(bool& queued, void (KXMediaFileSelectionWizardStep::*refresh)())
{
    if (queued)
        return;
    queued = true;
    std::weak_ptr<bool> alive = mAlive;
    QTimer::singleShot(0, [this, alive, &queued, refresh] {
        // Must stay the first statement: both `this` and the flag behind `queued` belong to the
        // step and are gone if it was destroyed before the timer fired. This is also why `queued`
        // has to be a member and not a local variable.
        if (alive.expired())
            return;
        // Cleared before the call, so that a refresh that causes another change can queue the next
        // one.
        queued = false;
        (this->*refresh)();
    });
}

// Does not compute anything. It marks the stored output as outdated and queues one announcement;
// the work is done when somebody calls output(). Calling it for each changed row is therefore
// cheap.
void KXMediaFileSelectionWizardStep::updateOutput()
{
    mOutputStale = true;
    mOutputChangeUnannounced = true;
    refreshOncePerTurn(mOutputRefreshQueued, &KXMediaFileSelectionWizardStep::announceOutputChange);
}

void KXMediaFileSelectionWizardStep::announceOutputChange()
{
    if (!mOutputChangeUnannounced)
        return;
    mOutputChangeUnannounced = false;
    willChangeValueForKey(outputKey);
    didChangeValueForKey(outputKey);
}

QVariantMap KXMediaFileSelectionWizardStep::output() const
{
    // A reader that comes before the queued announcement still gets current items, because
    // staleness is checked here and not in the announcement. The flag is cleared first, so a
    // change requested during the computation marks the output as stale again.
    if (mOutputStale) {
        mOutputStale = false;
        storeOutput(computeOutput());
    }
    return KXOutlineWizardStepController::output();
}

// Passes on the selected device, which in an automatic scan is the automatic entry and not the
// most common device. A kind without items gets no key at all, so readers have to test for the key
// and not for an empty list.
QVariantMap KXMediaFileSelectionWizardStep::computeOutput() const
{
    const KXMediaFileSelectionRules::Output items = KXMediaFileSelectionRules::outputForPlaceholders(
        arrangedPlaceholders(), mSelectedInputDevice.get(), mScanDirectory, allowPartialIngest());
    QVariantMap output;
    if (!items.clipImportItems.isEmpty()) {
        QVariantList clips;
        clips.reserve(items.clipImportItems.size());
        for (const auto& item : items.clipImportItems)
            clips.append(kpObjectValue(item));
        output.insert(clipImportItemsKey, clips);
    }
    if (!items.residualImportItems.isEmpty()) {
        QVariantList residuals;
        residuals.reserve(items.residualImportItems.size());
        for (const auto& item : items.residualImportItems)
            residuals.append(kpObjectValue(item));
        output.insert(residualImportItemsKey, residuals);
    }
    return output;
}

void KXMediaFileSelectionWizardStep::updateProgressBox()
{
    refreshOncePerTurn(mProgressBoxRefreshQueued, &KXMediaFileSelectionWizardStep::refreshProgressBox);
}

std::optional<QStringList> KXMediaFileSelectionWizardStep::hideableColumnIdentifiers() const
{
    // The nine identifiers are the key paths of the outline's columns 3 to 11. Check, icon and
    // status are missing, so they are not offered for hiding.
    return QStringList{QStringLiteral("relativePath"),
                       QStringLiteral("absolutePath"),
                       QStringLiteral("creationDate"),
                       QStringLiteral("modificationDate"),
                       QStringLiteral("humanReadableFileSize"),
                       QStringLiteral("humanReadableDuration"),
                       QStringLiteral("fps"),
                       QStringLiteral("frameCount"),
                       QStringLiteral("codecName")};
}

// The shown texts would sort as text, with "10 MB" before "9 MB". For size and duration the plain
// value behind the text is used; other columns sort by their own key.
QString KXMediaFileSelectionWizardStep::sortKeyForColumn(const QString& identifier)
{
    if (identifier == QLatin1String("humanReadableFileSize"))
        return QStringLiteral("fileSize");
    if (identifier == QLatin1String("humanReadableDuration"))
        return QStringLiteral("duration");
    return identifier;
}

// Both controllers have to get the same order, or setOutlineContent() falls back to sorting in the
// tree. The output is renewed because its items follow the order of the list. Changing the tree's
// descriptors also triggers storeSortDescriptors().
void KXMediaFileSelectionWizardStep::sortByColumn(const QString& identifier, bool ascending)
{
    const QList<KPSortDescriptor> sort{KPSortDescriptor(sortKeyForColumn(identifier), ascending)};
    placeholderArrayController()->setSortDescriptors(sort);
    placeholderTreeController()->setSortDescriptors(sort);
    updateOutput();
}

void KXMediaFileSelectionWizardStep::storeSortDescriptors()
{
    const QList<KPSortDescriptor> sort = placeholderTreeController()->sortDescriptors();
    // An empty sorting leaves the stored one in place. Otherwise the first descriptor alone is
    // kept, which is as much as initWithInputDevice() restores.
    if (sort.isEmpty())
        return;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setString(sort.first().key(), sortingKeyDefault);
    defaults.setBool(sort.first().ascending(), sortingAscendingDefault);
}

void KXMediaFileSelectionWizardStep::setC300CodecInstalledForTesting(std::optional<bool> installed)
{
    kxC300CodecInstalledOverride() = installed;
}

QUrl KXMediaFileSelectionWizardStep::c300PlaybackHelpURL()
{
    // The function is static and may be called before a step exists, so it makes sure the fallback
    // address is registered.
    kxRegisterMediaFileSelectionDefaults();
    return QUrl(KPUserDefaults::standardUserDefaults().stringForKey(kKXC300HelpURLDefault));
}

// The suppression key has to be the default that c300WarningApplies() reads, or ticking the box
// would not silence the warning. The first button leads to the help page, and
// showInputDeviceSpecificWarnings() relies on that position.
KUSuppressibleAlert KXMediaFileSelectionWizardStep::c300WarningAlert()
{
    KUSuppressibleAlert alert = KUAlertInitializer::alertWithMessageText(
        QStringLiteral("No C300 Playback Codec installed"), QStringLiteral("Read how to enable Playback"),
        QStringLiteral("Continue without Playback"), QString(), QStringLiteral("dontWarnNoC300Codec"),
        QStringLiteral("Xandorack needs additional software to be installed on your mac in order to support playback of "
                       "C300 clips.\n\nYou have three options\n • Option 1: Install the free Canon XF Utility "
                       "(recommended).\n • Option 2: Install FCP X or Compressor from the AppStore.\n • Option 3: Use "
                       "without playback of C300 clips, copy is not affected."));
    alert.alert.style = KPAlertStyle::Warning;
    return alert;
}

void KXMediaFileSelectionWizardStep::showInputDeviceSpecificWarnings()
{
    const KIDInputDeviceRef mostCommon = mPopUpController->autoInputDevice()->mostCommonInputDevice();
    const QString selected = mSelectedInputDevice ? mSelectedInputDevice->identifier() : QString();
    // The most common device counts in an automatic scan alone. The automatic entry may still hold
    // the result of an earlier scan, which must not raise a warning for a device the user chose.
    const QString common = isAutomaticDetection() && mostCommon ? mostCommon->identifier() : QString();
    const std::optional<bool> forced = kxC300CodecInstalledOverride();
    const bool applies = forced
                             ? KXMediaFileSelectionRules::c300WarningApplies(
                                   selected, common, *forced, *forced,
                                   KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("dontWarnNoC300Codec")))
                             : KXMediaFileSelectionRules::c300WarningApplies(selected, common);
    if (!applies)
        return;
    // Shared with the callback, so the alert lives on until the user has answered, after this
    // method has returned.
    auto alert = std::make_shared<KUSuppressibleAlert>(c300WarningAlert());
    KPPresenter::shared().presentAlert(alert->alert, view() ? view()->window() : nullptr, [alert](int response) {
        if (response == KPAlertFirstButtonReturn)
            KPWorkspace::openURL(c300PlaybackHelpURL());
    });
}

// Toggles the panel. If the usual search for a controller does not end at this step, the panel is
// told to choose among this step alone, so that it shows these rows. The size limit is set again
// on each call.
void KXMediaFileSelectionWizardStep::showQuickLookPanel(QObject*)
{
    KPPreviewPanel& panel = KPPreviewPanel::sharedPreviewPanel();
    panel.updateController();
    if (panel.currentController() != this)
        panel.updateControllerAmong({this});
    panel.setMaxSize(QSize(300, 400));
    if (panel.isVisible())
        panel.orderOut();
    else
        panel.makeKeyAndOrderFront();
}

qsizetype KXMediaFileSelectionWizardStep::numberOfPreviewItemsInPreviewPanel(KPPreviewPanel&)
{
    return placeholderTreeController()->selectedObjects().size();
}

std::shared_ptr<XBFilePlaceholder> KXMediaFileSelectionWizardStep::previewItemAtIndex(qsizetype index) const
{
    const QVariantList selected = placeholderTreeController()->selectedObjects();
    // The panel may ask with an index from before the selection shrank, so the range is checked
    // against the current one.
    if (index < 0 || index >= selected.size())
        return nullptr;
    return kpObjectFromValue<XBFilePlaceholder>(selected[index]);
}

// Passes key presses on to the outline, so the arrow keys move its selection while the panel has
// the focus; the selection observer then reloads the preview. A copy is sent because the original
// event belongs to the panel. Other events are reported as not handled.
bool KXMediaFileSelectionWizardStep::previewPanelHandleEvent(QEvent* event)
{
    if (!event || event->type() != QEvent::KeyPress || !outlineView())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
    QCoreApplication::sendEvent(outlineView(), &copy);
    return true;
}

// Gives the screen rectangle of the item's row, from which the panel can zoom. An empty rectangle
// means there is no such place: the item is not in the tree, its row has no height, or it is
// scrolled out of view.
QRect KXMediaFileSelectionWizardStep::previewPanelSourceFrameOnScreenForPreviewItem(
    const std::shared_ptr<XBFilePlaceholder>& item) const
{
    QTreeView* outline = outlineView();
    if (!outline || !item)
        return {};
    auto* model = dynamic_cast<KXPlaceholderTreeModel*>(outline->model());
    if (!model)
        return {};
    // The row of the item: look through the tree's nodes for its index path.
    std::function<KPTreeNode*(KPTreeNode*)> find = [&](KPTreeNode* node) -> KPTreeNode* {
        // Searches depth first and compares object identity, so a nested sidecar is found as well
        // as a top-level row.
        for (const auto& child : node->childNodes()) {
            if (kpObjectFromValue(child->representedObject()).get() == item.get())
                return child.get();
            if (KPTreeNode* found = find(child.get()))
                return found;
        }
        return nullptr;
    };
    KPTreeNode* node = find(placeholderTreeController()->arrangedRoot());
    if (!node)
        return {};
    QModelIndex index;
    // Each step uses the index so far as the parent. The path 3, 1 gives row 3 at the top level
    // and then row 1 beneath it.
    for (quint64 row : node->indexPath())
        index = model->index(int(row), 0, index);
    // The first column may be narrower than the icon (the check-box column without partial
    // ingest): the icon's size counts, from the row's top.
    const QRect cell = outline->visualRect(index);
    const QRect frame(cell.topLeft(), QSize(16, 16));
    if (cell.height() <= 0 || !frame.intersects(outline->viewport()->rect()))
        return {};
    return QRect(outline->viewport()->mapToGlobal(frame.topLeft()), frame.size());
}

QImage
KXMediaFileSelectionWizardStep::previewPanelTransitionImageForPreviewItem(const std::shared_ptr<XBFilePlaceholder>& item) const
{
    if (!item)
        return {};
    const QVariant icon = item->valueForKey(QStringLiteral("icon"));
    return icon.canConvert<QImage>() ? icon.value<QImage>() : QImage();
}

bool KXMediaFileSelectionWizardStep::acceptsPreviewPanelControl(KPPreviewPanel&)
{
    return true;
}

void KXMediaFileSelectionWizardStep::beginPreviewPanelControl(KPPreviewPanel& panel)
{
    panel.setDataSource(this);
    panel.setDelegate(this);
}

// Another controller may have taken over the panel already, so data source and delegate are
// cleared only where they still point to this step.
void KXMediaFileSelectionWizardStep::endPreviewPanelControl(KPPreviewPanel& panel)
{
    if (panel.dataSource() == this)
        panel.setDataSource(nullptr);
    if (panel.delegate() == this)
        panel.setDelegate(nullptr);
}
