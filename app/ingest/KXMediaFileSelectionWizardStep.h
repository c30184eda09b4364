#pragma once

#include "app/ingest/KXInputDevicePopUpButtonController.h"
#include "app/wizards/KXOutlineWizardStepController.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "inputdevice/KIDPlaceholderImportFileScanner.h"
#include "platform/ui/KPPreviewPanel.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <functional>
#include <optional>
#include <unordered_map>

class KIDInputDevice;
namespace KXMediaFileSelectionRules {
struct EnablementContext;
}
class KPArrayController;
class KPViewController;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class XBFilePlaceholder;

// The step in which the operator reviews a card's files before an offload (layout
// "KXMediaFileSelectionView": the device pop-up, the search field, the outline with its status
// column, the message box with its spinner and log button, and an accessory area). The scanner
// walks the scan folder for the chosen input device, or for every device at once in automatic
// detection; the rows are kept per device, so a device scanned before (or any device after an
// automatic scan) is only filtered again. Controllers: placeholders, then
// placeholderArrayController (the device filter and the sort), then userSearchArrayController
// (the search and the display filters), then the tree the outline shows. The output ("clipImportItems",
// "residualImportItems"), Continue and the summary read the device-filtered list. Main thread.
class KXMediaFileSelectionWizardStep : public KXOutlineWizardStepController,
                                       public KIDPlaceholderImportFileScannerDelegate,
                                       public KXInputDevicePopUpButtonControllerDelegate,
                                       public KPPreviewPanelDataSource,
                                       public KPPreviewPanelDelegate,
                                       public KPPreviewPanelController
{
    KP_OBJECT(KXMediaFileSelectionWizardStep)

public:
    static inline const QString clipImportItemsKey = QStringLiteral("clipImportItems");
    static inline const QString residualImportItemsKey = QStringLiteral("residualImportItems");
    static inline const QString sortingKeyDefault = QStringLiteral("mediaFileSelectionOutline-sorting-key");
    static inline const QString sortingAscendingDefault = QStringLiteral("mediaFileSelectionOutline-sorting-ascending");

    // Where the step's scanner comes from (tests install a scripted one); null restores the real.
    using FileScannerFactory = std::function<KIDPlaceholderImportFileScannerRef()>;
    static void setFileScannerFactory(FileScannerFactory factory);

    // The step for the device (none: the pop-up's choice). Raises an invalid-argument exception
    // "Could not load nib" when the layout cannot be built.
    static std::shared_ptr<KXMediaFileSelectionWizardStep> create(const std::shared_ptr<KIDInputDevice>& device = nullptr);
    KXMediaFileSelectionWizardStep();
    ~KXMediaFileSelectionWizardStep() override;

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    void resignActive() override;

    void updateButtonStates() override;
    // Marks the output stale: a read computes it (once for all reads until it is stale again),
    // and "output" is announced as changed once per turn of the event loop.
    void updateOutput() override;
    void updateSearchString() override;
    QVariantMap output() const override;
    // Marks the summary box stale; it is refreshed once per turn (refreshProgressBox).
    void updateProgressBox();
    virtual void refreshProgressBox() {}
    // The check-box rules of one placeholder and its children; the marked set follows.
    void updateEnablabilityOfFilePlaceholder(const std::shared_ptr<XBPlaceholder>& placeholder);
    void updateEnablabilityOfAllPlaceholders();

    void startScanning();
    void stopScanning();
    void scanParametersDidChange();
    std::shared_ptr<XBPlaceholder> placeholderForClip(const KPObjectRef& clip) const;

    // The pop-up's delegate.
    QString titleForAutoInputDevice() override;
    void inputDevicePopUpButtonControllerSelectedInputDeviceDidChange(KXInputDevicePopUpButtonController* controller,
                                                                      const std::shared_ptr<KIDInputDevice>& device) override;

    // The scanner's delegate.
    void fileScannerWillScanFolderAtPath(KIDPlaceholderImportFileScanner* scanner, const QString& path) override;
    void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner* scanner,
                                           const std::shared_ptr<XBClipPlaceholder>& placeholder) override;
    void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner* scanner,
                                               const std::shared_ptr<XBFilePlaceholder>& placeholder) override;
    void fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner* scanner,
                                              const std::shared_ptr<XBFilePlaceholder>& placeholder) override;
    void fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner* scanner,
                                             const std::shared_ptr<XBClipPlaceholder>& placeholder) override;
    void fileScannerDidFinish(KIDPlaceholderImportFileScanner* scanner) override;
    void fileScannerDidAbort(KIDPlaceholderImportFileScanner* scanner) override;

    std::optional<QStringList> hideableColumnIdentifiers() const override;
    // The C300 playback warning after a finished scan, when its conditions hold.
    void showInputDeviceSpecificWarnings();
    // The address the warning's default button opens: the user default "c300PlaybackHelpURL".
    static QUrl c300PlaybackHelpURL();
    // The warning-style alert with its "Don't show this message again" box on "dontWarnNoC300Codec".
    static KUSuppressibleAlert c300WarningAlert();
    // Tests force the two codec checks' answer; none asks the rendering layer.
    static void setC300CodecInstalledForTesting(std::optional<bool> installed);

    // Quick Look: the outline's double action, and the panel's data source and delegate.
    void showQuickLookPanel(QObject* sender = nullptr);
    qsizetype numberOfPreviewItemsInPreviewPanel(KPPreviewPanel& panel) override;
    std::shared_ptr<XBFilePlaceholder> previewItemAtIndex(qsizetype index) const;
    // Key presses go to the outline and count as handled; nothing else is handled.
    bool previewPanelHandleEvent(QEvent* event);
    // The item's icon rectangle in its row's first cell, in screen coordinates; empty when the
    // row is out of view.
    QRect previewPanelSourceFrameOnScreenForPreviewItem(const std::shared_ptr<XBFilePlaceholder>& item) const;
    QImage previewPanelTransitionImageForPreviewItem(const std::shared_ptr<XBFilePlaceholder>& item) const;
    bool acceptsPreviewPanelControl(KPPreviewPanel& panel) override;
    void beginPreviewPanelControl(KPPreviewPanel& panel) override;
    void endPreviewPanelControl(KPPreviewPanel& panel) override;

    // Fields.
    bool canSelectInputDevices() const { return mCanSelectInputDevices; }
    KXInputDevicePopUpButtonController* inputDevicePopUpButtonController() const { return mPopUpController.get(); }
    KIDPlaceholderImportFileScanner* fileScanner() const { return mFileScanner.get(); }
    QString scanDirectory() const { return mScanDirectory; }
    void setScanDirectory(const QString& directory);
    std::shared_ptr<KIDInputDevice> selectedInputDevice() const { return mSelectedInputDevice; }
    std::shared_ptr<KIDInputDevice> nextInputDevice() const { return mNextInputDevice; }
    QList<std::shared_ptr<KIDInputDevice>> scannedInputDevices() const { return mScannedInputDevices; }
    // The device the rows are filtered by: the most common one of an automatic scan (none before
    // one is known), else the selected device.
    std::shared_ptr<KIDInputDevice> inputDevice() const;
    bool isAutomaticDetection() const;
    KPArrayController* userSearchArrayController() const { return mUserSearchArrayController.get(); }
    std::optional<double> scanStartDate() const { return mScanStartDate; }
    bool dontUpdateOutput() const { return mDontUpdateOutput; }
    void setDontUpdateOutput(bool flag) { mDontUpdateOutput = flag; }
    KPViewController* accessoryController() const { return mAccessoryController.get(); }
    void setAccessoryController(const std::shared_ptr<KPViewController>& controller);

    // Outlets, set by the layout.
    QWidget* accessoryView() const;
    QProgressBar* progressIndicator() const;
    QLabel* progressMessageTextField() const;
    QWidget* progressMessageBox() const;
    QPushButton* detailedLogButton() const;
    void setOutlets(QWidget* messageBox, QLabel* message, QProgressBar* indicator, QPushButton* logButton,
                    QWidget* accessoryView);
    // The message box's fill.
    QColor progressMessageBoxColor() const;
    void setProgressMessageBoxColor(const QColor& color);

    // The tree's sort from a column: "humanReadableFileSize" sorts by "fileSize" and
    // "humanReadableDuration" by "duration".
    void sortByColumn(const QString& identifier, bool ascending);
    static QString sortKeyForColumn(const QString& identifier);
    // The top-level rows the display filters keep (none in the base).
    virtual bool displayFiltersKeep(const XBPlaceholder& placeholder) const;
    // Filters the shown rows again after a display filter changed.
    void updateDisplayFilters();
    bool allowPartialIngest() const;

    QVariant valueForKey(const QString& key) const override;

protected:
    // Creation; false when the layout cannot be built.
    bool initWithInputDevice(const std::shared_ptr<KIDInputDevice>& device);
    void arrangedObjectsDidChange() override;
    QVariantList outlineContent() const override;
    void setOutlineContent(const QVariantList& content) override;
    void markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder) override;
    // What the check-box rules depend on; the offload step adds its locks.
    virtual void fillEnablementContext(KXMediaFileSelectionRules::EnablementContext& context) const;
    // The device's key-value notifications ("inputDevice").
    virtual void inputDeviceDidChange();
    bool isTopLevel(const XBPlaceholder* placeholder) const { return mTopLevel.contains(placeholder); }
    void removeObjectFromPlaceholdersObserved(const std::shared_ptr<XBPlaceholder>& placeholder);
    void removeAllPlaceholders();
    QList<std::shared_ptr<XBPlaceholder>> arrangedPlaceholders() const;

private:
    void startProgressIndicator();
    void stopProgressIndicator();
    QVariantMap computeOutput() const;
    void announceOutputChange();
    // Runs the refresh at the next turn of the event loop, once however often it is asked for.
    void refreshOncePerTurn(bool& queued, void (KXMediaFileSelectionWizardStep::*refresh)());
    void storeSortDescriptors();
    void removeTopLevelChildrenOf(const XBPlaceholder& placeholder);
    // A reported row: listed at the top level (when listed), its check-box rules applied, observed.
    void addReportedPlaceholder(const std::shared_ptr<XBPlaceholder>& placeholder, bool listed);

    bool mCanSelectInputDevices = true;
    std::shared_ptr<KXInputDevicePopUpButtonController> mPopUpController;
    KIDPlaceholderImportFileScannerRef mFileScanner;
    QString mScanDirectory;
    std::shared_ptr<KIDInputDevice> mSelectedInputDevice;
    std::shared_ptr<KIDInputDevice> mNextInputDevice;
    QList<std::shared_ptr<KIDInputDevice>> mScannedInputDevices;
    std::shared_ptr<KPArrayController> mUserSearchArrayController;
    std::shared_ptr<KPViewController> mAccessoryController;
    std::optional<double> mScanStartDate;
    bool mDontUpdateOutput = false;
    QSet<const XBPlaceholder*> mTopLevel;
    std::optional<QString> mDeviceFilterIdentifier;
    std::optional<QString> mSearchFilterText;
    QPointer<QWidget> mAccessoryView;
    QPointer<QProgressBar> mProgressIndicator;
    QPointer<QLabel> mProgressMessageTextField;
    QPointer<QWidget> mProgressMessageBox;
    QPointer<QPushButton> mDetailedLogButton;
    KPKeyValueObservation mMostCommonObservation;
    KPKeyValueObservation mSelectionObservation;
    KPKeyValueObservation mSortObservation;
    mutable bool mOutputStale = true;
    bool mOutputChangeUnannounced = false;
    bool mOutputRefreshQueued = false;
    bool mProgressBoxRefreshQueued = false;
    bool mPreviewPanelVisible = false;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
