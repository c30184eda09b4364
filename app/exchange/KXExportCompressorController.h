#pragma once

#include "app/exchange/KXCompressorPresetDestinationControl.h"
#include "app/exchange/formats/KXCompressorPresetElement.h"
#include "model/KXModelForward.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QPointer>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <thread>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

class KUColor;
class KXMainExportViewController;
class QStandardItemModel;

// The Compressor settings of the export tab (layout "CompressorExportSettingsView"): the tree of
// the user's Compressor presets, the drop target that chooses the preset, the submit panel
// (batch name, cluster, priority, destination folder) and the submission, which runs the
// configured Compressor program once per ticked version on a private thread of its own under a
// progress sheet, and stops at the first run that fails.
class KXExportCompressorController : public KXMainAbstractViewController, public KXCompressorPresetDestinationControlDelegate
{
    KP_OBJECT(KXExportCompressorController)
public:
    KXExportCompressorController();
    ~KXExportCompressorController() override;

    // The user defaults of the external programs, registered with their defaults.
    static void registerDefaults();
    static inline const QString CompressorExecutablePathKey = QStringLiteral("compressorExecutablePath");
    static inline const QString BatchMonitorCommandKey = QStringLiteral("batchMonitorCommand");
    static inline const QString PresetsFolderPathKey = QStringLiteral("compressorPresetsFolderPath");
    static inline const QString ClusterQueryTimeoutKey = QStringLiteral("compressorClusterQueryTimeout");
    static inline const QString DestinationPathKey = QStringLiteral("compressorDestinationPath");
    static inline const QString UseGradeSettingsKey = QStringLiteral("compressorUseGradeSettings");

    KXMainExportViewController* mainExportViewController() const { return mMainExportViewController; }
    void setMainExportViewController(KXMainExportViewController* controller) { mMainExportViewController = controller; }

    void initialize() override;
    void viewWillBecomeActive(const QVariant& sender) override;

    // The preset tree.
    void reloadCompressorPresets();
    void refresh() { reloadCompressorPresets(); }
    const KXCompressorPresetElementRef& presetRoot() const { return mPresetRoot; }
    // Starts a drag of the element (the tree's rows call it); the drop makes it the active preset.
    void beginDraggingElement(const KXCompressorPresetElementRef& element) { mDraggedElement = element; }
    void performedDrop() override;
    const KXCompressorPresetElementRef& activePreset() const { return mActivePreset; }
    KXCompressorPresetDestinationControl* destinationControl() const { return mDestination; }
    QTreeView* presetOutline() const { return mOutline; }
    QPushButton* submitButton() const { return mSubmitButton; }
    QLabel* configurationNote() const { return mNote; }

    // The submit panel's values.
    QString batchName() const { return mBatchName; }
    void setBatchName(const QString& name);
    bool canSubmit() const { return !mBatchName.isEmpty(); }
    qint64 clusterIndex() const { return mClusterIndex; }
    void setClusterIndex(qint64 index) { mClusterIndex = index; }
    qint64 priorityIndex() const { return mPriorityIndex; }
    void setPriorityIndex(qint64 index) { mPriorityIndex = index; }
    static QString priorityForIndex(qint64 index);
    const QList<QVariantMap>& clusters() const { return mClusters; }
    QStringList clusterNames() const;
    // Asks the Compressor program for its clusters ("-show", off the main thread, killed after
    // "compressorClusterQueryTimeout" seconds); an alert when that fails.
    void updateClusters();

    // The submit panel: recomputes the batch name and the clusters, runs modally, submits when
    // it was ended with Submit.
    void openSubmitPanel();
    // The batch name from the browser's current folder, the clusters asked again, the fields.
    void refreshSubmitPanelInfo();
    // Replaces the cluster list (and the pop-up's items).
    void setClusters(const QList<QVariantMap>& clusters);
    QDialog* submitPanel() const { return mSubmitPanel; }
    void submit();
    bool isSubmitting() const { return mWorker.joinable() && !mWorkerDone; }
    // What the progress sheet's "Stop" does: no further version is submitted.
    void stopSubmission() { mStopRequested = true; }
    // Waits (running the event loop) until the submission has ended; for tests and the quit.
    void waitForSubmission();
    void browseDestinationPath();
    void openBatchMonitor();

    // The Motion project of a version with its grade; null when it could not be written.
    QString createMotionSetupForVersion(const KXVideoVersionRef& version, const QString& moviePath, QString* error = nullptr);
    static QVariantMap paramDictionaryForColor(const KUColor& color);

    QVariant valueForKey(const QString& key) const override;

private:
    QWidget* buildView();
    QWidget* buildSubmitPanel();
    void fillPresetModel();
    void updateConfigurationState();
    void showAlert(const QString& message, const QString& informative, bool critical = false);

    KXMainExportViewController* mMainExportViewController = nullptr;
    KXCompressorPresetElementRef mPresetRoot;
    KXCompressorPresetElementRef mDraggedElement;
    KXCompressorPresetElementRef mActivePreset; // owned, so a refresh keeps it alive
    QString mBatchName;
    qint64 mClusterIndex = 0;
    qint64 mPriorityIndex = 0;
    QList<QVariantMap> mClusters;

    QPointer<QTreeView> mOutline;
    QStandardItemModel* mPresetModel = nullptr;
    QPointer<KXCompressorPresetDestinationControl> mDestination;
    QPointer<QPushButton> mSubmitButton;
    QPointer<QLabel> mNote;
    QPointer<QDialog> mSubmitPanel;
    QPointer<QLineEdit> mBatchField;
    QPointer<QComboBox> mClusterPopUp;
    QPointer<QComboBox> mPriorityPopUp;
    QPointer<QLineEdit> mPathView;
    QPointer<QPushButton> mPanelSubmitButton;
    QPointer<QWidget> mProgressSheet;
    QPointer<QLabel> mProgressLabel;

    std::thread mWorker;
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mWorkerDone{true};
    std::shared_ptr<std::atomic<bool>> mAlive = std::make_shared<std::atomic<bool>>(true);
};
