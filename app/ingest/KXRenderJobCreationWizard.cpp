/*
 * Lets the user pick clips and render configurations in a two-step panel, then hands over the
 * operations that register and submit one render job. startWizard calls prepareWizard, which
 * builds the panel and both steps afresh and makes the wizard the panel's delegate. The steps pass
 * their choices on as output maps; the delegate methods read these to count clips, prepare the
 * options step, check the H.264 limit and build the operations. The options step recomputes its
 * output whenever the chooser's list of usable configurations changes. Both classes work on one
 * selection controller, or on the shared one when none was given.
 */
#include "app/ingest/KXRenderJobCreationWizard.h"

#include "app/ingest/KXRenderPresetChoosers.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXRegisterRenderJobsAndTasksOperation.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXRenderPresetDisplay.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXRenderJobOptionsWizardStep, KXWizardStepController);
KP_REGISTER_CLASS(KXRenderJobCreationWizard, KXWizard);

namespace {
// The flag has no reader here: it exists so that the lambda runs during static initialization and
// registers the start function before anything asks for it. The registered function gets a plain
// KPObject, so an object of another class is ignored.
const bool kxRenderJobStartFunctionRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXRenderJobCreationWizard"),
                                                   QStringLiteral("startWizard:"), [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXRenderJobCreationWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

// Builds the step's view around views that belong to two other controllers. It needs the step's
// configuration controller, so initialize creates that before it loads this layout; without it, or
// with an owner of another class, the result is null and the load fails.
QWidget* kxBuildRenderJobOptions(KPResponder& owner)
{
    auto* step = dynamic_cast<KXRenderJobOptionsWizardStep*>(&owner);
    if (!step || !step->configurationViewController())
        return nullptr;
    // Both foreign views are fetched and tested before the first new widget is made, so the early
    // return leaves nothing behind to delete.
    QWidget* chooser = step->configurationViewController()->view();
    QWidget* detail = step->configurationViewController()->presetDetailViewController()->view();
    if (!chooser || !detail)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXRenderJobOptionsWizardStep"));
    auto* layout = new QVBoxLayout(view);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Render Configurations"), view));
    bar->addStretch(1);
    auto* presets = new QPushButton(QStringLiteral("Presets…"), view);
    presets->setObjectName(QStringLiteral("presetsButton"));
    bar->addWidget(presets);
    layout->addLayout(bar);
    auto* splitter = new QSplitter(Qt::Vertical, view);
    // The splitter becomes the Qt parent of both views although their controllers keep using them.
    // This is why wizardWillClose takes the chooser's view out again.
    splitter->addWidget(chooser);
    splitter->addWidget(detail);
    layout->addWidget(splitter, 1);
    // The button is the context of the connection, so the handler is dropped together with the
    // button.
    QObject::connect(presets, &QPushButton::clicked, presets, [step] { step->showPresets(); });
    return view;
}

const KPLayoutRegistration kKXRenderJobOptionsLayout("KXRenderJobOptionsWizardStep", kxBuildRenderJobOptions);
} // namespace

// The options step.

KXRenderJobOptionsWizardStep::KXRenderJobOptionsWizardStep() = default;

// The observation calls updateOutput on this object, so it ends before the controller it watches
// is released.
KXRenderJobOptionsWizardStep::~KXRenderJobOptionsWizardStep()
{
    mConfigurationsObservation.reset();
    mConfigurationViewController.reset();
}

// The default for the overwrite flag is registered first, because initialize already reads that
// flag through updateOutput. Setup that can fail sits in initialize, so a failed load gives null
// instead of a half-built step.
std::shared_ptr<KXRenderJobOptionsWizardStep>
KXRenderJobOptionsWizardStep::create(std::shared_ptr<KXSelectionController> selection)
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{shouldOverwriteKey, false}});
    auto step = std::make_shared<KXRenderJobOptionsWizardStep>();
    if (!step->initialize(std::move(selection)))
        return nullptr;
    return step;
}

// The order matters: the layout builder asks this step for its configuration controller, so the
// controller has to exist before KPLayouts::load runs.
bool KXRenderJobOptionsWizardStep::initialize(std::shared_ptr<KXSelectionController> selection)
{
    mSelection = selection;
    mConfigurationViewController = std::make_shared<KXRenderConfigurationChooserViewController>(selection);
    QWidget* loaded = KPLayouts::load(QStringLiteral("KXRenderJobOptionsWizardStep"), *this);
    if (!loaded)
        return false;
    setView(loaded);
    mConfigurationsObservation = kpObserve(mConfigurationViewController.get(),
                                           KXRenderConfigurationChooserViewController::enabledExportConfigurationsKey, 0,
                                           [this](const QString&, KPObject*, const KPKeyValueChange&) { updateOutput(); });
    // The list may have been filled while the layout loaded, before the observation was in place,
    // so the first output is set by hand.
    updateOutput();
    return true;
}

// Keeps the output and the permission to proceed in step. With two configurations of which one is
// offline, the chooser reports one and the step can proceed with a list of one; when the last
// usable one goes, the output is emptied too, so no stale choice can be read later. The overwrite
// flag is read at this moment and is not observed, so a changed default shows up with the next
// update.
void KXRenderJobOptionsWizardStep::updateOutput()
{
    const QList<KXRenderConfigurationRef> usable = mConfigurationViewController
                                                       ? mConfigurationViewController->enabledExportConfigurations()
                                                       : QList<KXRenderConfigurationRef>();
    if (usable.isEmpty()) {
        setCanProceedToNextStep(false);
        setOutput({});
        return;
    }
    QVariantList configurations;
    for (const KXRenderConfigurationRef& configuration : usable)
        configurations.append(kpObjectValue(configuration));
    setCanProceedToNextStep(true);
    setOutput({{shouldOverwriteKey, KPUserDefaults::standardUserDefaults().boolForKey(shouldOverwriteKey)},
               {renderConfigurationsKey, configurations}});
}

void KXRenderJobOptionsWizardStep::showPresets(QObject*)
{
    // The chooser is made on first use and kept, so later sheets show the same controller and
    // view.
    if (!mPresetChooser)
        mPresetChooser = std::make_shared<KXRenderPresetChooserViewController>(mSelection);
    QWidget* presets = mPresetChooser->view();
    if (!presets)
        return;
    // Presets may have changed since the sheet was last open, so the kept table is filled again
    // each time.
    mPresetChooser->reloadPresets();
    auto* sheet = new QDialog(view() ? view()->window() : nullptr);
    sheet->setObjectName(QStringLiteral("presetsSheet"));
    sheet->setWindowTitle(QStringLiteral("Render Presets"));
    sheet->resize(520, 320);
    auto* layout = new QVBoxLayout(sheet);
    presets->setParent(sheet);
    layout->addWidget(presets, 1);
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    done->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(done);
    layout->addLayout(row);
    // The sheet's end handler can run after the step is gone, so it holds a weak reference and
    // skips the row update in that case.
    std::weak_ptr<KPObject> weak = weak_from_this();
    QObject::connect(done, &QPushButton::clicked, sheet, [sheet] { KPPresenter::shared().endSheet(sheet, 1); });
    KPPresenter::shared().beginSheet(sheet, view() ? view()->window() : nullptr, [weak, sheet, presets](int) {
        // The chooser keeps its view for the next time.
        presets->setParent(nullptr);
        // Qt deletes children along with their parent, so the presets view has to be out of the
        // sheet by now. The deletion is deferred because the Done button's click may still be
        // running inside the sheet.
        sheet->deleteLater();
        if (const auto self = std::dynamic_pointer_cast<KXRenderJobOptionsWizardStep>(weak.lock()))
            if (self->mConfigurationViewController)
                self->mConfigurationViewController->updateRows();
    });
}

// Adds the operation behind didBecomeActive to those the base class answers for.
bool KXRenderJobOptionsWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::DidBecomeActive || KXWizardStepController::respondsToStepOperation(operation);
}

void KXRenderJobOptionsWizardStep::didBecomeActive()
{
    if (mConfigurationViewController && mConfigurationViewController->tableView())
        mConfigurationViewController->tableView()->setFocus();
}

// The wizard.

KXRenderJobCreationWizard::KXRenderJobCreationWizard(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

// The delegate is cleared first, so the panel can't call back into a wizard that is being
// destroyed, even if someone else still holds the panel.
KXRenderJobCreationWizard::~KXRenderJobCreationWizard()
{
    if (mPanel)
        mPanel->setDelegate(nullptr);
    mOptionsStep.reset();
    mResourceStep.reset();
    mPanel.reset();
}

KXSelectionController& KXRenderJobCreationWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXRenderJobCreationWizard::startWizard(QObject*)
{
    if (prepareWizard())
        mPanel->showPanel();
}

// Builds a new panel and new steps on each call, replacing those of an earlier run. It returns
// false without a main context or when a part cannot be created; the panel is then dropped, and
// startWizard shows nothing.
bool KXRenderJobCreationWizard::prepareWizard()
{
    KXSelectionController& selection = this->selection();
    KDManagedObjectContext* context = selection.mainContext();
    if (!context)
        return false;
    const KXFolderRef folder = selection.currentFolder();
    const std::optional<QList<KXVersionRef>> selected = selection.selectedVersions();
    const std::optional<QList<KXVersionRef>> versions = selection.versions();
    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    // Passes on the selection as given, null included: the step's choosers fall back to the shared
    // controller in the same way as selection() does.
    mOptionsStep = KXRenderJobOptionsWizardStep::create(mSelection);
    if (!mPanel || !mResourceStep || !mOptionsStep) {
        mPanel.reset();
        return false;
    }
    // shared_from_this works just for an object already held by a shared_ptr, so the wizard must
    // not live on the stack when this runs.
    mPanel->setDelegate(std::static_pointer_cast<KXRenderJobCreationWizard>(shared_from_this()));
    mResourceStep->setCanSelectOfflineResources(false);
    mResourceStep->setVideoVersions(versions.value_or(QList<KXVersionRef>()));
    // The step gets the whole version list first and then the part to enable. With 3 versions
    // selected out of 10 listed, those 3 are enabled; with no selection, or an empty one, the
    // current folder's versions are, and without a folder none.
    if (selected && !selected->isEmpty())
        mResourceStep->enableVideoVersions(*selected);
    else
        mResourceStep->enableVideoVersions(folder ? folder->versions() : QList<KXVersionRef>());
    mOptionsStep->setFinishButtonTitle(QStringLiteral("Start Render Job"));
    mPanel->addStepController(mResourceStep);
    // The adding order sets the step numbers: this step becomes index 1, which
    // wizardWillStepToIndex relies on.
    mPanel->addStepController(mOptionsStep);
    return true;
}

// Names the operations that this class handles beyond the base class. An override for another
// operation needs its case here too, unless the base class already answers yes to it.
bool KXRenderJobCreationWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    switch (operation) {
    case KXWizardDelegateOperation::WillStepToIndex:
    case KXWizardDelegateOperation::ShouldFinish:
    case KXWizardDelegateOperation::ModalOperations:
    case KXWizardDelegateOperation::WillClose:
        return true;
    default:
        return KXWizard::respondsToWizardOperation(operation);
    }
}

QString KXRenderJobCreationWizard::wizardTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (step && step == mResourceStep.get())
        return QStringLiteral("Choose Clips to Transcode");
    if (step && step == mOptionsStep.get())
        return QStringLiteral("Choose Transcode Settings");
    return QString();
}

// Counts the chosen media files, not the versions, so a version with two chosen files adds two.
// Zero takes the plural: "0 Clips selected".
QString KXRenderJobCreationWizard::wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (!step || step != mResourceStep.get())
        return QString();
    const qsizetype count =
        kxObjectsOfOutput<KXVideoResource>(mResourceStep->output(), KXVideoResourceSelectionWizardStep::videoResourcesKey).size();
    return count == 1 ? QStringLiteral("1 Clip selected") : QStringLiteral("%1 Clips selected").arg(count);
}

// Before the options step appears, tells the preset detail view which import plug-ins the chosen
// clips came from, so it can drop the raw format tabs that don't apply. Versions whose owner is
// not a video clip add nothing, and clips of the same plug-in count once.
void KXRenderJobCreationWizard::wizardWillStepToIndex(KXWizardViewController&, quint64 index)
{
    if (index != 1 || !mResourceStep || !mOptionsStep || !mOptionsStep->configurationViewController())
        return;
    // A new set is made on each pass because the detail view compares set pointers, not contents,
    // to decide whether anything changed.
    auto identifiers = std::make_shared<QSet<QString>>();
    for (const KXVersionRef& version :
         kxObjectsOfOutput<KXVersion>(mResourceStep->output(), KXVideoResourceSelectionWizardStep::videoVersionsKey))
        if (const auto clip = std::dynamic_pointer_cast<KXVideoClip>(version->owner()))
            identifiers->insert(clip->importPluginIdentifier());
    mOptionsStep->configurationViewController()->presetDetailViewController()->setClipInputDeviceIdentifiers(identifiers);
}

// Looks at H.264 configurations alone; one without a preset, export settings or a codec is passed
// over and so counts as supported.
qsizetype KXRenderJobCreationWizard::indexOfUnsupportedConfiguration(const QList<KXRenderConfigurationRef>& configurations)
{
    for (qsizetype index = 0; index < configurations.size(); ++index) {
        const KXRenderPresetRef preset = configurations[index] ? configurations[index]->renderPreset() : nullptr;
        const auto settings = preset ? KXRenderPresetDisplay::qtExportSettings(*preset) : nullptr;
        if (!settings || !settings->codecEnum() || settings->codecEnum()->selectedElement() != KREnumCodec::H264())
            continue;
        const QSizeF size = settings->outputSize();
        // Each side is tested on its own and the limit itself is allowed: 2048 x 1152 passes, 1920
        // x 1200 fails on its height, and an upright 1152 x 2048 fails as well because the sides
        // are not swapped.
        if (double(size.width()) > 2048.0 || double(size.height()) > 1152.0)
            return index;
    }
    return -1;
}

// Returning false keeps the wizard open after the alert, so the user can change the settings. An
// empty list passes this check; the options step guards against it by not letting the user
// proceed.
bool KXRenderJobCreationWizard::wizardShouldFinish(KXWizardViewController&)
{
    if (!mOptionsStep)
        return false;
    const QList<KXRenderConfigurationRef> configurations = kxObjectsOfOutput<KXRenderConfiguration>(
        mOptionsStep->output(), KXRenderJobOptionsWizardStep::renderConfigurationsKey);
    if (indexOfUnsupportedConfiguration(configurations) < 0)
        return true;
    KPAlert alert;
    alert.messageText = QStringLiteral("Unsupported Transcoding Configuration");
    alert.informativeText = QStringLiteral("H.264 transcoding is limited to 2k (2048 x 1152)\nIf you want to transcode to "
                                           "higher resolutions, please use one of the ProRes codecs instead.");
    alert.buttons = {QStringLiteral("OK")};
    KPPresenter::shared().runModalAlert(alert, mPanel ? mPanel->panel() : nullptr);
    return false;
}

// Turns both outputs into object IDs and builds two operations from them. The order of the list
// matters: the submit operation takes its job from the registration, so the registration comes
// first.
QList<std::shared_ptr<KPOperation>> KXRenderJobCreationWizard::modalOperations()
{
    if (!mResourceStep || !mOptionsStep)
        return {};
    const QVariantMap clips = mResourceStep->output();
    const QList<KXRenderConfigurationRef> configurations = kxObjectsOfOutput<KXRenderConfiguration>(
        mOptionsStep->output(), KXRenderJobOptionsWizardStep::renderConfigurationsKey);
    const KXObjectIDList configurationIDs = kxIDsOf(configurations);
    const KXObjectIDList resourceIDs =
        kxIDsOf(kxObjectsOfOutput<KXVideoResource>(clips, KXVideoResourceSelectionWizardStep::videoResourcesKey));
    const KXObjectIDList versionIDs =
        kxIDsOf(kxObjectsOfOutput<KXVersion>(clips, KXVideoResourceSelectionWizardStep::videoVersionsKey));
    KXSelectionController& selection = this->selection();
    const KXFolderRef project = selection.currentProject();
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    const KXFolderRef folder = selection.currentFolder();
    // One entry is logged per finished wizard, however many configurations it holds: three give
    // "transcode.multiple" once.
    KLUsageLogger::sharedUsageLogger().logUsageForKey(configurations.size() > 1 ? QStringLiteral("transcode.multiple")
                                                                                : QStringLiteral("transcode.single"));
    // A missing project or folder goes in as an empty ID instead of stopping the job.
    auto registration = std::make_shared<KXRegisterRenderJobsAndTasksOperation>(
        resourceIDs, configurationIDs, info ? KUManagedObjectCopying::permanentObjectID(info) : KPManagedObjectID(),
        folder ? KUManagedObjectCopying::permanentObjectID(folder) : KPManagedObjectID(), versionIDs);
    const std::shared_ptr<KXSubmitJobOperation> submit = KXSubmitJobOperation::operationWithJobProviderOperation(registration);
    return {registration, submit};
}

// The chooser's view sits inside the step's splitter and would be deleted with it, while its
// controller still holds it. Taking away the parent leaves the view to the controller.
void KXRenderJobCreationWizard::wizardWillClose(KXWizardViewController&)
{
    if (mOptionsStep && mOptionsStep->configurationViewController())
        if (QWidget* chooser = mOptionsStep->configurationViewController()->view())
            chooser->setParent(nullptr);
}
