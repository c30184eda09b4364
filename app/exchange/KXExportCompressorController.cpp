/*
 * Shows the page that hands ticked versions to the Compressor command line program and watches the
 * runs. Presets scanned from a folder fill a tree, and dropping one on the destination makes it
 * the active preset. The submit panel gathers batch name, cluster, priority and destination, from
 * which submit() builds a list of finished jobs on the main thread. One worker thread then takes
 * the jobs in order and posts progress and the outcome back to the main thread. mAlive,
 * mStopRequested and mWorkerDone tie the two threads together, and mWorker has to be joined before
 * it can be started again.
 */
#include "app/exchange/KXExportCompressorController.h"

#include "app/exchange/KXMainExportViewController.h"
#include "app/exchange/formats/KXCompressorCommandLine.h"
#include "app/exchange/formats/KXCompressorReferenceMovie.h"
#include "app/exchange/formats/KXMotionExporter.h"
#include "app/exchange/formats/KXSoundFilesExtension.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ipc/KPTask.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kxModule = QStringLiteral("xandorack");
const QString kxDropInvitation = QStringLiteral("Drop Compressor Preset here!");
// Holds a row's position in KXPresetItemModel::elements, which leads from a dragged row back to
// its preset element.
constexpr int kxElementRole = Qt::UserRole + 1;

// The preset rows: dragging one declares "KXCompressorPresetDraggingType" and hands the
// element to the controller; no data goes on the pasteboard.
class KXPresetItemModel : public QStandardItemModel
{
public:
    explicit KXPresetItemModel(KXExportCompressorController& controller, QObject* parent)
        : QStandardItemModel(parent), mController(controller)
    {
    }
    // Rows refer to this list by position, so the list and the rows have to be cleared and filled
    // together, as fillPresetModel does.
    QList<KXCompressorPresetElementRef> elements;

    QStringList mimeTypes() const override { return {KXCompressorPresetDestinationControl::draggingType()}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        if (indexes.isEmpty())
            return nullptr;
        const int element = indexes.first().data(kxElementRole).toInt();
        if (element >= 0 && element < elements.size())
            mController.beginDraggingElement(elements.at(element));
        auto* data = new QMimeData;
        // The payload stays empty: the type alone marks the drag, and the element itself waits in
        // the controller until performedDrop.
        data->setData(KXCompressorPresetDestinationControl::draggingType(), QByteArray());
        return data;
    }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    KXExportCompressorController& mController;
};

QString kxDefaultString(const QString& key)
{
    return KPUserDefaults::standardUserDefaults().stringForKey(key);
}

// Runs the work on a thread of its own while the main thread keeps serving events.
template <typename Result> Result kxRunOffMainThread(std::function<Result()> work)
{
    // The thread uses these locals by reference, which holds because join() comes before the
    // return. The result type needs a default value, and the work must not throw: an exception
    // leaving a std::thread ends the program.
    Result result{};
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread thread([&] {
        result = work();
        done = true;
        // The quit is queued to the loop's own thread. If the work ends between the check of done
        // and exec(), the call still waits there and ends the loop as soon as it starts.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // User input is held back while waiting, so a click can't start a second action in the middle
    // of the first; timers and repaints go on.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread.join();
    return result;
}

// One run of the program with its arguments already settled. The worker gets copies of these and
// so reads neither the versions nor the panel's fields.
struct KXCompressorJob
{
    QString versionName;
    QStringList arguments;
    // A DPX sequence's movie, rendered before the run.
    std::shared_ptr<KRTimeline> render;
};

} // namespace

KXExportCompressorController::KXExportCompressorController()
    : KXMainAbstractViewController(QStringLiteral("CompressorExportSettingsView"))
{
    registerDefaults();
}

KXExportCompressorController::~KXExportCompressorController()
{
    *mAlive = false;
    // The worker looks at this flag before each job, so the join below still waits for a render or
    // run that is under way. Joining is required: the thread uses this object, and destroying a
    // joinable std::thread ends the program.
    mStopRequested = true;
    if (mWorker.joinable())
        mWorker.join();
    // The rows and buttons call back into this controller: they go with it.
    if (mDestination)
        mDestination->setDelegate(nullptr);
    // The view lets go of the model before the model is deleted, so it is never left pointing at
    // freed rows.
    if (mOutline) {
        QAbstractItemModel* model = mOutline->model();
        mOutline->setModel(nullptr);
        delete model;
    }
    if (isViewLoaded())
        delete view();
}

void KXExportCompressorController::registerDefaults()
{
    // An empty program path means "not configured": updateConfigurationState then disables the
    // Submit button and submit() lists the program as missing.
    KPUserDefaults::standardUserDefaults().registerDefaults({
        {CompressorExecutablePathKey, QString()},
        {BatchMonitorCommandKey, QString()},
        {PresetsFolderPathKey, QDir(KPFolders::applicationSupportDirectory()).absoluteFilePath(QStringLiteral("Compressor"))},
        {ClusterQueryTimeoutKey, 10.0},
    });
}

// The order matters: buildView creates the outline, its model and the drop target that the next
// steps fill, and the submit panel takes the finished view as its parent. A second call returns at
// once.
void KXExportCompressorController::initialize()
{
    if (isInitialized())
        return;
    setView(buildView());
    reloadCompressorPresets();
    mDestination->setText(kxDropInvitation, false);
    mDraggedElement.reset();
    buildSubmitPanel();
    setInitialized(true);
}

void KXExportCompressorController::viewWillBecomeActive(const QVariant& sender)
{
    KXMainAbstractViewController::viewWillBecomeActive(sender);
    // Read again on each activation, so a program path set in the meantime enables the Submit
    // button without rebuilding the page.
    updateConfigurationState();
}

QWidget* KXExportCompressorController::buildView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("compressorExportSettingsView"));
    auto* layout = new QHBoxLayout(root);
    mOutline = new QTreeView(root);
    mOutline->setAccessibleName(QStringLiteral("Compressor Presets"));
    mOutline->setHeaderHidden(true);
    mOutline->setDragEnabled(true);
    mOutline->setDragDropMode(QAbstractItemView::DragOnly);
    mOutline->setSelectionMode(QAbstractItemView::SingleSelection);
    mOutline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mOutline->setUniformRowHeights(false);
    mPresetModel = new KXPresetItemModel(*this, mOutline);
    mOutline->setModel(mPresetModel);
    layout->addWidget(mOutline, 2);

    auto* side = new QVBoxLayout;
    mDestination = new KXCompressorPresetDestinationControl(root);
    mDestination->setDelegate(this);
    side->addWidget(mDestination);
    auto* refreshButton = new QPushButton(QStringLiteral("Refresh"), root);
    QObject::connect(refreshButton, &QPushButton::clicked, refreshButton, [this] { refresh(); });
    side->addWidget(refreshButton);
    mSubmitButton = new QPushButton(QStringLiteral("Submit…"), root);
    QObject::connect(mSubmitButton, &QPushButton::clicked, mSubmitButton, [this] { openSubmitPanel(); });
    side->addWidget(mSubmitButton);
    auto* monitorButton = new QPushButton(QStringLiteral("Batch Monitor"), root);
    QObject::connect(monitorButton, &QPushButton::clicked, monitorButton, [this] { openBatchMonitor(); });
    side->addWidget(monitorButton);
    mNote = new QLabel(QStringLiteral("Compressor is not configured on this computer"), root);
    mNote->setWordWrap(true);
    side->addWidget(mNote);
    side->addStretch(1);
    layout->addLayout(side, 1);
    updateConfigurationState();
    return root;
}

QWidget* KXExportCompressorController::buildSubmitPanel()
{
    auto* panel = new QDialog(view());
    panel->setWindowTitle(QStringLiteral("Submit to Compressor"));
    panel->setObjectName(QStringLiteral("compressorSubmitPanel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.742f, 0.742f, 0.742f, 1.0f));
    panel->setPalette(palette);
    auto* form = new QFormLayout;
    mBatchField = new QLineEdit(panel);
    mBatchField->setAccessibleName(QStringLiteral("Batch Name"));
    // setBatchName also writes into this field, which fires this signal again. The comparison ends
    // that circle, since mBatchName already holds the new text by then.
    QObject::connect(mBatchField, &QLineEdit::textChanged, mBatchField, [this](const QString& text) {
        if (text != mBatchName)
            setBatchName(text);
    });
    form->addRow(QStringLiteral("Batch Name:"), mBatchField);
    mClusterPopUp = new QComboBox(panel);
    mClusterPopUp->setAccessibleName(QStringLiteral("Cluster"));
    // Index -1 means the pop-up has no current row, as after clear(); it is no choice and would be
    // no valid position in mClusters.
    QObject::connect(mClusterPopUp, &QComboBox::currentIndexChanged, mClusterPopUp, [this](int index) {
        if (index >= 0)
            mClusterIndex = index;
    });
    form->addRow(QStringLiteral("Cluster:"), mClusterPopUp);
    mPriorityPopUp = new QComboBox(panel);
    mPriorityPopUp->setAccessibleName(QStringLiteral("Priority"));
    // The row number goes to priorityForIndex as it is, so the order of these names is tied to
    // that mapping.
    mPriorityPopUp->addItems({QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")});
    QObject::connect(mPriorityPopUp, &QComboBox::currentIndexChanged, mPriorityPopUp, [this](int index) {
        if (index >= 0)
            mPriorityIndex = index;
    });
    form->addRow(QStringLiteral("Priority:"), mPriorityPopUp);
    auto* pathRow = new QHBoxLayout;
    mPathView = new QLineEdit(panel);
    mPathView->setAccessibleName(QStringLiteral("Destination"));
    pathRow->addWidget(mPathView, 1);
    auto* browse = new QPushButton(QStringLiteral("Browse…"), panel);
    QObject::connect(browse, &QPushButton::clicked, browse, [this] { browseDestinationPath(); });
    pathRow->addWidget(browse);
    form->addRow(QStringLiteral("Destination:"), pathRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    // Both buttons merely end the panel with a response code; openSubmitPanel does the work once
    // its modal call has returned.
    QObject::connect(cancel, &QPushButton::clicked, cancel,
                     [panel] { KPPresenter::shared().endSheet(panel, KPModalResponseCancel); });
    buttons->addWidget(cancel);
    mPanelSubmitButton = new QPushButton(QStringLiteral("Submit"), panel);
    mPanelSubmitButton->setDefault(true);
    QObject::connect(mPanelSubmitButton, &QPushButton::clicked, mPanelSubmitButton,
                     [panel] { KPPresenter::shared().endSheet(panel, KPModalResponseOK); });
    buttons->addWidget(mPanelSubmitButton);
    auto* column = new QVBoxLayout(panel);
    column->addLayout(form);
    column->addLayout(buttons);
    mSubmitPanel = panel;
    // Sends the current name through the setter once more, so that the new field and the panel's
    // Submit button start in step with it.
    setBatchName(mBatchName);
    return panel;
}

// The widgets are checked because the page can be activated before initialize() has built them.
void KXExportCompressorController::updateConfigurationState()
{
    const bool configured = !kxDefaultString(CompressorExecutablePathKey).isEmpty();
    if (mSubmitButton)
        mSubmitButton->setEnabled(configured);
    if (mNote)
        mNote->setVisible(!configured);
}

// Replaces the whole tree but leaves mActivePreset alone, so the chosen preset may no longer be
// among the rows; submit() checks that its file still exists.
void KXExportCompressorController::reloadCompressorPresets()
{
    mPresetRoot = KXCompressorPresets::scanFolder(KXCompressorPresets::presetsFolderPath());
    fillPresetModel();
}

void KXExportCompressorController::fillPresetModel()
{
    // The cast relies on buildView having stored a KXPresetItemModel here; before that the pointer
    // is null and there is nothing to fill.
    auto* model = static_cast<KXPresetItemModel*>(mPresetModel);
    if (!model)
        return;
    model->clear();
    model->elements.clear();
    // A std::function, because the lambda has to call itself for the children of each element.
    std::function<void(const KXCompressorPresetElementRef&, QStandardItem*)> add =
        [&](const KXCompressorPresetElementRef& group, QStandardItem* parent) {
            for (const KXCompressorPresetElementRef& element : group->children()) {
                auto* item = new QStandardItem(element->attributedDescription().trimmed());
                // The number is the list's length before the append, counted depth first: a group
                // gets 0, its two presets 1 and 2, and the next group 3. Appending before the
                // recursion keeps these numbers right.
                item->setData(int(model->elements.size()), kxElementRole);
                item->setAccessibleText(element->name());
                item->setData(element->name(), Qt::AccessibleTextRole);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
                model->elements.append(element);
                parent->appendRow(item);
                add(element, item);
            }
        };
    add(mPresetRoot, model->invisibleRootItem());
    if (mOutline)
        mOutline->expandAll();
}

// The drop brings no data, so the element remembered when the drag began is taken; without one the
// active preset stays. A group is accepted here as well and is turned down later by submit().
void KXExportCompressorController::performedDrop()
{
    if (!mDraggedElement)
        return;
    mActivePreset = mDraggedElement;
    if (mDestination)
        mDestination->setText(mActivePreset->name(), true);
}

void KXExportCompressorController::setBatchName(const QString& name)
{
    willChangeValueForKey(QStringLiteral("batchName"));
    // Assigned before the field is written, because the field's change handler compares against
    // this value. The will and did calls have to enclose the assignment so that observers of the
    // key see both the old and the new name.
    mBatchName = name;
    didChangeValueForKey(QStringLiteral("batchName"));
    if (mBatchField && mBatchField->text() != name)
        mBatchField->setText(name);
    // canSubmit() is asked again here, so the button follows each change of the name, typed or set
    // by code.
    if (mPanelSubmitButton)
        mPanelSubmitButton->setEnabled(canSubmit());
}

QString KXExportCompressorController::priorityForIndex(qint64 index)
{
    return KXCompressorCommandLine::priorityForIndex(index);
}

QStringList KXExportCompressorController::clusterNames() const
{
    QStringList names;
    for (const QVariantMap& cluster : mClusters)
        names.append(cluster.value(QStringLiteral("clusterName")).toString());
    return names;
}

// Answers the keys that setBatchName and setClusters announce, and canSubmit; other keys go to the
// base class.
QVariant KXExportCompressorController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("batchName"))
        return mBatchName;
    if (key == QLatin1String("canSubmit"))
        return canSubmit();
    if (key == QLatin1String("clusterNames"))
        return clusterNames();
    return KXMainAbstractViewController::valueForKey(key);
}

void KXExportCompressorController::showAlert(const QString& message, const QString& informative, bool critical)
{
    KPAlert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.buttons = {QStringLiteral("OK")};
    alert.style = critical ? KPAlertStyle::Critical : KPAlertStyle::Warning;
    KPPresenter::shared().runModalAlert(alert, view() ? view()->window() : nullptr);
}

// Asks the program for its clusters and waits for the answer while the window keeps repainting. An
// empty program path counts as a failure without starting anything.
void KXExportCompressorController::updateClusters()
{
    const QString executable = kxDefaultString(CompressorExecutablePathKey);
    const double timeout = KPUserDefaults::standardUserDefaults().doubleForKey(ClusterQueryTimeoutKey);
    QList<QVariantMap> clusters;
    bool failed = executable.isEmpty();
    if (!failed) {
        const KXCompressorCommandLine::RunResult result =
            kxRunOffMainThread<KXCompressorCommandLine::RunResult>([executable, timeout] {
                return KXCompressorCommandLine::run(executable,
                                                    {QStringLiteral("-show"), QStringLiteral("-timeout"), QStringLiteral("1")},
                                                    timeout > 0 ? timeout : 10.0);
            });
        // Three things count as failure: the program did not start, ran out of time, or ended with
        // a status other than 0. The output is parsed in none of these cases.
        failed = !result.launched || result.timedOut || result.status != 0;
        if (!failed)
            clusters = KXCompressorCommandLine::clustersFromListing(result.output);
    }
    // Set on failure too, with an empty list: clusters from an earlier query disappear, and
    // submit() then reports a missing cluster.
    setClusters(clusters);
    if (failed) {
        KU_LOG(0, "error", kxModule, QStringLiteral("Submit failed."));
        showAlert(QStringLiteral("Couldn't get list of clusters!"),
                  QStringLiteral("Please make sure that Compressor and QMaster are installed properly."), true);
    }
}

void KXExportCompressorController::setClusters(const QList<QVariantMap>& clusters)
{
    willChangeValueForKey(QStringLiteral("clusterNames"));
    mClusters = clusters;
    didChangeValueForKey(QStringLiteral("clusterNames"));
    if (mClusterPopUp) {
        mClusterPopUp->clear();
        mClusterPopUp->addItems(clusterNames());
        // The index is a position, not a name, and the new list may be shorter or empty, so it is
        // checked against the new size.
        if (mClusterIndex >= 0 && mClusterIndex < mClusters.size())
            mClusterPopUp->setCurrentIndex(int(mClusterIndex));
    }
}

void KXExportCompressorController::openSubmitPanel()
{
    if (!isInitialized())
        initialize();
    if (isSubmitting())
        return;
    // Runs before the panel opens, so the cluster query, and its alert if it fails, come first.
    refreshSubmitPanelInfo();
    const int response = KPPresenter::shared().runModalWindow(mSubmitPanel);
    if (mSubmitPanel)
        mSubmitPanel->hide();
    if (response != KPModalResponseOK)
        return;
    // A typed path is stored once the panel is confirmed; an empty field leaves the stored one,
    // which submit() then falls back to.
    if (mPathView && !mPathView->text().isEmpty())
        KPUserDefaults::standardUserDefaults().setString(mPathView->text(), DestinationPathKey);
    submit();
}

void KXExportCompressorController::refreshSubmitPanelInfo()
{
    // The export page's own selection is preferred; the shared one serves when this controller is
    // not attached to that page.
    const KXFolderRef folder = mMainExportViewController ? mMainExportViewController->selectionController()->currentFolder()
                                                         : KXSelectionController::sharedController()->currentFolder();
    // Starts from the folder's name on each opening and so replaces a name typed earlier; without
    // a folder the name is empty.
    setBatchName(folder ? folder->name() : QString());
    updateClusters();
    if (mPathView)
        mPathView->setText(kxDefaultString(DestinationPathKey));
    if (mPriorityPopUp && mPriorityIndex >= 0 && mPriorityIndex < 3)
        mPriorityPopUp->setCurrentIndex(int(mPriorityIndex));
}

void KXExportCompressorController::browseDestinationPath()
{
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Choose Destination Path");
    options.prompt = QStringLiteral("Choose");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.canCreateDirectories = false;
    const QString current = kxDefaultString(DestinationPathKey);
    options.directory = current.isEmpty() ? KPFolders::homeDirectory() : current;
    const KPPanelResult result = KPPresenter::shared().runModalOpenPanel(options, mSubmitPanel);
    if (result.response != KPModalResponseOK || result.paths.isEmpty())
        return;
    // Stored at once, so a folder picked here is kept even if the submit panel is cancelled
    // afterwards.
    KPUserDefaults::standardUserDefaults().setString(result.paths.first(), DestinationPathKey);
    if (mPathView)
        mPathView->setText(result.paths.first());
}

void KXExportCompressorController::openBatchMonitor()
{
    // Split like a command line, so a program path with spaces can be quoted: "/opt/my
    // tools/monitor" -a gives the program and one argument. An empty setting gives no parts and
    // leads to the alert.
    const QStringList command = QProcess::splitCommand(kxDefaultString(BatchMonitorCommandKey));
    if (!command.isEmpty() && KPTask::spawnDetached(command.first(), command.mid(1)))
        return;
    showAlert(QStringLiteral("Couldn't open Batch Monitor"),
              QStringLiteral("Batch Monitor couldn't be found. Please male sure Compressor and QMaster are installed."));
}

QString KXExportCompressorController::createMotionSetupForVersion(const KXVideoVersionRef& version, const QString& moviePath,
                                                                  QString* error)
{
    // Without a version the result is empty and the error text stays untouched; submit() takes an
    // empty result as failure.
    return version ? KXMotionSetup::createMotionSetupForVersion(*version, moviePath, error) : QString();
}

QVariantMap KXExportCompressorController::paramDictionaryForColor(const KUColor& color)
{
    return KXMotionSetup::paramDictionaryForColor(color);
}

// Works in three stages: check that nothing is missing, turn the versions into jobs, then start
// the worker. A version that can't be prepared ends the second stage, but the jobs built before it
// still run, and its alert follows after them.
void KXExportCompressorController::submit()
{
    if (isSubmitting())
        return;
    // A thread that has finished stays joinable until it is joined, and assigning a new
    // std::thread over a joinable one ends the program.
    if (mWorker.joinable())
        mWorker.join();
    const QString executable = kxDefaultString(CompressorExecutablePathKey);
    QList<KXVideoVersionRef> versions;
    // Takes the ticked versions in the order the list shows them, which becomes the order of the
    // jobs.
    if (mMainExportViewController && mMainExportViewController->listedVersions())
        for (const QVariant& value : mMainExportViewController->listedVersions()->arrangedObjects())
            if (auto version = kpObjectFromValue<KXVideoVersion>(value); version && version->selected())
                versions.append(version);
    // What stands in the panel's field wins over the stored folder.
    const QString destination =
        mPathView && !mPathView->text().isEmpty() ? mPathView->text() : kxDefaultString(DestinationPathKey);

    // Everything a job needs is settled before the first run: a submission never starts with
    // arguments missing.
    QStringList missing;
    if (executable.isEmpty())
        missing << QStringLiteral("the Compressor program (Preferences)");
    if (versions.isEmpty())
        missing << QStringLiteral("a ticked version");
    // A group can be dropped too, and the file may have gone since the folder was scanned, so both
    // are checked now.
    if (!mActivePreset || !mActivePreset->isPreset() || mActivePreset->fullPath().isEmpty() ||
        !QFileInfo::exists(mActivePreset->fullPath()))
        missing << QStringLiteral("a Compressor preset file (drop a preset, not a group)");
    if (destination.isEmpty())
        missing << QStringLiteral("a destination folder");
    // This range check is what allows the at() call on mClusters further down.
    if (mClusters.isEmpty() || mClusterIndex < 0 || mClusterIndex >= mClusters.size())
        missing << QStringLiteral("a cluster");
    if (!missing.isEmpty()) {
        // The gaps are reported together, for example "Missing: a ticked version, a cluster."
        showAlert(QStringLiteral("Couldn't submit to Compressor"),
                  QStringLiteral("Missing: %1.").arg(missing.join(QStringLiteral(", "))));
        return;
    }
    // The path may have been typed by hand, so the folder need not exist yet.
    QDir().mkpath(destination);
    const QString address = mClusters.at(mClusterIndex).value(QStringLiteral("clusterAddress")).toString();
    const QString priority = priorityForIndex(mPriorityIndex);
    const bool useGrade = KPUserDefaults::standardUserDefaults().boolForKey(UseGradeSettingsKey);
    QList<KXCompressorJob> jobs;
    QString stopAlert;
    QString stopInformative;
    // Example: of A, B and C the movie of B is offline. A becomes a job, the loop stops at B and C
    // is not looked at; the worker submits A and then shows the alert for B.
    for (const KXVideoVersionRef& version : versions) {
        const KXVideoClipRef clip = version->videoClip();
        const QString clipName = clip ? clip->name() : version->name();
        QString source;
        std::shared_ptr<KRTimeline> render;
        if (version->isSequence()) {
            // Of the image sequences, just DPX is taken, written in upper or lower case.
            if (!clip || clip->fileType().compare(QLatin1String("dpx"), Qt::CaseInsensitive) != 0) {
                stopAlert = QStringLiteral("Can't submit image sequences!");
                stopInformative = QStringLiteral("Fix me in KXExportCompressorController");
                break;
            }
            // Rendered with the clip's sound into a movie that stays for Compressor to read.
            source = KXCompressorReferenceMovie::moviePathForClip(destination, clipName);
            QDir().mkpath(QFileInfo(source).path());
            // This prepares the timeline; the worker renders it just before the run that reads the
            // movie.
            render = KXCompressorReferenceMovie::timelineForVersion(version, source, KXSoundFiles::soundFilePath(*clip));
            if (!render) {
                stopAlert = QStringLiteral("Couldn't submit to Compressor");
                stopInformative = QStringLiteral("No movie can be made of the sequence “%1”.").arg(clipName);
                break;
            }
        } else {
            source = version->filePathForMovie();
        }
        // A sequence's movie is not rendered yet at this point, so the check on disk applies to
        // ordinary movies.
        if (!render && (source.isEmpty() || !QFileInfo::exists(source))) {
            stopAlert = QStringLiteral("Couldn't submit to Compressor");
            stopInformative = QStringLiteral("The movie of “%1” is offline; it and the versions after it were not "
                                             "submitted.")
                                  .arg(clipName);
            break;
        }
        if (useGrade) {
            QString error;
            // From here on the job reads the returned path instead of the movie. An empty path
            // ends the loop with the error text.
            source = createMotionSetupForVersion(version, source, &error);
            if (source.isEmpty()) {
                stopAlert = QStringLiteral("Couldn't write the Motion project");
                stopInformative = QStringLiteral("“%1”: %2").arg(clipName, error);
                break;
            }
        }
        const QString output = QDir(destination)
                                   .absoluteFilePath(KXCompressorCommandLine::outputFileName(clipName, mActivePreset->name(),
                                                                                             mActivePreset->fileExtension()));
        jobs.append(
            {clipName,
             KXCompressorCommandLine::jobArguments(source, mActivePreset->fullPath(), output, mBatchName, address, priority),
             render});
    }
    // With no job at all there is no sheet and no thread, so the alert that stopped the loop is
    // shown here.
    if (jobs.isEmpty()) {
        if (!stopAlert.isEmpty())
            showAlert(stopAlert, stopInformative);
        return;
    }

    // The progress sheet, then the runs one after another on a thread of their own.
    auto* sheet = new QDialog(view() ? view()->window() : nullptr);
    sheet->setWindowTitle(QStringLiteral("Submitting to Compressor"));
    auto* column = new QVBoxLayout(sheet);
    mProgressLabel = new QLabel(sheet);
    mProgressLabel->setText(QStringLiteral("Submitting %1 of %2 versions…").arg(1).arg(jobs.size()));
    column->addWidget(mProgressLabel);
    auto* stop = new QPushButton(QStringLiteral("Stop"), sheet);
    QObject::connect(stop, &QPushButton::clicked, stop, [this] { stopSubmission(); });
    column->addWidget(stop);
    mProgressSheet = sheet;
    KPPresenter::shared().beginSheet(sheet, view() ? view()->window() : nullptr, [sheet](int) { sheet->deleteLater(); });

    // Both flags are reset before the thread starts. Done later, the reset could wipe out a stop
    // request or the end of a very short run.
    mStopRequested = false;
    mWorkerDone = false;
    // Shared with the posted calls, so the flag outlives the controller and a call delivered late
    // can still read it.
    const std::shared_ptr<std::atomic<bool>> alive = mAlive;
    QPointer<QWidget> context = view();
    // The lists and texts are captured as copies. The thread also reads mStopRequested through
    // this, which stays valid because the destructor joins the thread first.
    mWorker = std::thread([this, jobs, executable, stopAlert, stopInformative, alive, context] {
        QString failure;
        QString failureInformative;
        for (qsizetype i = 0; i < jobs.size() && !mStopRequested; ++i) {
            // Widgets may be touched on the main thread alone, so the text is changed by a call
            // posted to the application object. The flag is checked when that call runs, as the
            // controller may have gone by then.
            QMetaObject::invokeMethod(qApp, [this, alive, i, count = jobs.size()] {
                if (*alive && mProgressLabel)
                    mProgressLabel->setText(QStringLiteral("Submitting %1 of %2 versions…").arg(i + 1).arg(count));
            });
            if (jobs.at(i).render) {
                // The movie has to be finished before the program starts, since the job's
                // arguments already lead to it. A set error ends the whole run, and later jobs are
                // not tried.
                if (const KPError error = KXCompressorReferenceMovie::render(jobs.at(i).render)) {
                    failure = QStringLiteral("Couldn't make the movie of “%1”").arg(jobs.at(i).versionName);
                    failureInformative = error.localizedDescription();
                    break;
                }
            }
            const KXCompressorCommandLine::RunResult result = KXCompressorCommandLine::run(executable, jobs.at(i).arguments);
            if (!result.launched || result.status != 0) {
                failure = QStringLiteral("Compressor couldn't submit “%1”").arg(jobs.at(i).versionName);
                // The reason is the launch error if the program never started, otherwise its last
                // line of output. With status 3 and no output the text is "The program ended with
                // status 3."
                failureInformative = result.launched ? result.lastOutputLine() : result.launchError;
                if (failureInformative.isEmpty())
                    failureInformative = QStringLiteral("The program ended with status %1.").arg(result.status);
                break;
            }
        }
        // The problem found while building the jobs is reported last, and just when the runs went
        // through: a failed run shows its own reason, and after a stop neither is shown.
        if (failure.isEmpty() && !mStopRequested && !stopAlert.isEmpty()) {
            failure = stopAlert;
            failureInformative = stopInformative;
        }
        // Posted after the progress calls and so handled after them. Doing this on the main thread
        // lets it close the sheet and show the alert.
        QMetaObject::invokeMethod(qApp, [this, alive, failure, failureInformative] {
            if (!*alive)
                return;
            mWorkerDone = true;
            if (mProgressSheet)
                KPPresenter::shared().endSheet(mProgressSheet, KPModalResponseOK);
            if (!failure.isEmpty())
                showAlert(failure, failureInformative);
        });
    });
}

// Handles events while waiting because mWorkerDone is set by a call posted to this thread. A plain
// join would end the worker but return with the sheet still open and the outcome not yet shown.
void KXExportCompressorController::waitForSubmission()
{
    while (mWorker.joinable() && !mWorkerDone)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (mWorker.joinable())
        mWorker.join();
}
