/*
 * Builds a three-step panel for restoring archived clips and serves as its delegate.
 * prepareWizard() has to succeed first: it reads the bin, the project and the selected versions
 * from the selection controller and creates the steps that the other methods read. From then on
 * the steps hold the operator's choices, and the tape list, the titles and the finishing
 * operations are worked out from their outputs at each request. The methods that need a step give
 * an empty result while it does not exist.
 */
#include "app/wizards/KXRestoreWizard.h"

#include "app/wizards/KXArchiveResourceSelectionWizardStep.h"
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXRequiredTapesWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXRegisterRestoreJobsAndTasksOperation.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXArchiveSlice.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXTape.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/text/KUStringFileSize.h"

#include <QSet>
#include <algorithm>

KP_REGISTER_CLASS(KXRestoreWizard, KXWizard);

// Leaves the selection null, which makes selection() use the shared controller, and takes the
// changer source from the default argument.
KXRestoreWizard::KXRestoreWizard() : KXRestoreWizard(nullptr) {}

KXRestoreWizard::KXRestoreWizard(std::shared_ptr<KXSelectionController> selection, KXChangerSource source)
    : mSelection(std::move(selection)), mSource(std::move(source))
{
}

KXRestoreWizard::~KXRestoreWizard()
{
    // The panel is handed out as a shared pointer and can outlive the wizard, so it must not keep
    // it as its delegate.
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

KXSelectionController& KXRestoreWizard::selection() const
{
    // Resolved at each call, so a wizard without a selection of its own follows the shared
    // controller.
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXRestoreWizard::startRestoreBinWizard(QObject* sender)
{
    (void)sender;
    if (prepareWizard())
        mPanel->showPanel();
}

bool KXRestoreWizard::prepareWizard()
{
    // The tape slots are read again while the operator chooses the clips.
    if (mSource.updateLibraries)
        mSource.updateLibraries();
    // The local variable hides the method of the same name, hence the "this->".
    KXSelectionController& selection = this->selection();
    KDManagedObjectContext* context = selection.mainContext();
    // Leaves before the lock is taken, so there is nothing to unlock on this path.
    if (!context)
        return false;
    // Held while the model objects are read and handed to the steps. The lock is released by hand,
    // so each return added below needs its own unlock().
    context->lock();
    const KXFolderRef bin = selection.currentFolder();
    const KXFolderRef project = selection.currentProject();
    const std::optional<QList<KXVersionRef>> selected = selection.selectedVersions();
    QList<KPManagedObjectID> destinationIDs;
    // Without a project or project info the list stays empty and the destination step is created
    // with no destinations.
    if (const KXProjectInfoRef info = project ? project->projectInfo() : nullptr)
        for (const KXDestinationPathRef& path : info->offloadDestinationPaths())
            destinationIDs.append(KUManagedObjectCopying::permanentObjectID(path));
    // A copy for the title of step 1, which keeps this name even when another folder becomes
    // current while the panel is open.
    mBinName = bin ? bin->name() : QString();
    // The steps take the general version type, so the bin's video versions are copied into a list
    // of it. Without a bin the list is empty.
    QList<KXVersionRef> versions;
    for (const KXVideoVersionRef& version : bin ? bin->videoVersions() : QList<KXVideoVersionRef>())
        versions.append(version);

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXArchiveResourceSelectionWizardStep::create();
    mDestinationStep = KXDestinationPathSelectionWizardStep::create(destinationIDs, false, false, context);
    mTapesStep = KXRequiredTapesWizardStep::create(mSource);
    // A failure here leaves the members already created in place, so a false result does not mean
    // that the accessors return null.
    if (!mPanel || !mResourceStep || !mDestinationStep || !mTapesStep) {
        context->unlock();
        return false;
    }
    // Needs a wizard owned by a shared_ptr, so this cannot move into the constructor.
    mPanel->setDelegate(std::static_pointer_cast<KXRestoreWizard>(shared_from_this()));
    mResourceStep->setVideoVersions(versions);
    // The whole bin is listed, but only the selection is enabled: with 10 clips and 3 selected, 10
    // are listed and 3 enabled. With no selection or an empty one all 10 are enabled.
    mResourceStep->enableVideoVersions(selected && !selected->isEmpty() ? *selected : versions);
    mDestinationStep->setShowWildcardEditor(true);
    mDestinationStep->setProjectInfoKeyPath(QStringLiteral("offloadProjectInfo"));
    mTapesStep->setFinishButtonTitle(QStringLiteral("Restore clips"));
    // The tapes step has to come after the choice of copies, since its list is computed from that
    // choice.
    mPanel->addStepController(mResourceStep);
    mPanel->addStepController(mDestinationStep);
    mPanel->addStepController(mTapesStep);
    context->unlock();
    return true;
}

bool KXRestoreWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    // The three cases belong to overrides in this class; for other operations the base class
    // decides.
    switch (operation) {
    case KXWizardDelegateOperation::WillStepToIndex:
    case KXWizardDelegateOperation::ModalOperations:
    case KXWizardDelegateOperation::ShouldAnimateToJobsOnClose:
        return true;
    default:
        return KXWizard::respondsToWizardOperation(operation);
    }
}

QList<KXTapeRef> KXRestoreWizard::requiredTapes() const
{
    if (!mResourceStep)
        return {};
    // Compares tapes by object. The raw pointers stay valid because the list holds a reference to
    // each tape in the set.
    QSet<const KXTape*> seen;
    QList<KXTapeRef> tapes;
    // A chosen clip can have no copy and a copy no archive; both are passed over.
    for (const KXArchiveResourceRef& copy : kxObjectsOfOutput<KXArchiveResource>(
             mResourceStep->output(), KXArchiveResourceSelectionWizardStep::videoResourcesKey)) {
        const KXArchiveRef archive = copy ? copy->archive() : nullptr;
        // An archive can have several parts on different tapes. Copies on tapes A and B and on B
        // and C give A, B, C here, and C, B, A after the sort.
        for (const KXArchiveSliceRef& part : archive ? archive->parts() : QList<KXArchiveSliceRef>())
            if (const KXTapeRef tape = part ? part->tape() : nullptr; tape && !seen.contains(tape.get())) {
                seen.insert(tape.get());
                tapes.append(tape);
            }
    }
    // The comparison needs no null check, since the loop adds only existing tapes. Tapes with
    // equal identifiers stay in the order in which they were found.
    std::stable_sort(tapes.begin(), tapes.end(),
                     [](const KXTapeRef& a, const KXTapeRef& b) { return a->identifier() > b->identifier(); });
    return tapes;
}

// Recognises the tapes step by the object at the index, not by a fixed number, so the check holds
// when steps are added or moved.
void KXRestoreWizard::wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index)
{
    // Every time, so that a changed choice of copies is followed.
    if (mTapesStep && index < wizard.steps().size() && wizard.steps()[index] == mTapesStep)
        mTapesStep->setTapes(requiredTapes());
}

QList<std::shared_ptr<KPOperation>> KXRestoreWizard::modalOperations()
{
    if (!mResourceStep || !mDestinationStep)
        return {};
    // Read when the operations are requested, not remembered from prepareWizard().
    const KXFolderRef project = selection().currentProject();
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    // One entry for each chosen copy that has an archive, in output order. Unlike requiredTapes(),
    // repeated ones are kept.
    QList<KXArchiveRef> archives;
    for (const KXArchiveResourceRef& copy : kxObjectsOfOutput<KXArchiveResource>(
             mResourceStep->output(), KXArchiveResourceSelectionWizardStep::videoResourcesKey))
        if (const KXArchiveRef archive = copy ? copy->archive() : nullptr)
            archives.append(archive);
    auto registration = std::make_shared<KXRegisterRestoreJobsAndTasksOperation>(
        kxIDsOf(archives),
        kxIDsOf(kxObjectsOfOutput<KXDestinationPath>(mDestinationStep->output(),
                                                     KXDestinationPathSelectionWizardStep::destinationPathsKey)),
        info ? KUManagedObjectCopying::permanentObjectID(info) : KPManagedObjectID());
    // The submit operation takes its jobs from the registration, so both entries must refer to the
    // same object, with the registration first.
    return {registration, KXSubmitJobOperation::operationWithJobProviderOperation(registration)};
}

QString KXRestoreWizard::selectedSizeText(qsizetype* count) const
{
    // Without a step nobody else would set the count, so it is set to 0 below. The caller may pass
    // null when it wants only the text.
    const qint64 bytes = mResourceStep ? mResourceStep->selectedByteCount(count) : 0;
    if (!mResourceStep && count)
        *count = 0;
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(bytes));
}

QString KXRestoreWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // A null step would compare equal to a step member that is not set yet, so it is sorted out
    // before the comparisons.
    if (!step)
        return QString();
    if (step == mResourceStep.get())
        return QStringLiteral("Select Clips to Restore from %1").arg(mBinName);
    if (step == mDestinationStep.get()) {
        qsizetype count = 0;
        const QString size = selectedSizeText(&count);
        // Only exactly 1 takes the singular; 0 reads "0 clips".
        return count == 1 ? QStringLiteral("Select Destination to Restore 1 clip, %1 ").arg(size)
                          : QStringLiteral("Select Destination to Restore %1 clips, %2 ").arg(count).arg(size);
    }
    // With 2 of 3 tapes online the operator is asked to insert tapes, with 3 of 3 the title says
    // ready. An empty list compares 0 with 0 and also says ready.
    if (step == mTapesStep.get())
        return mTapesStep->onlineTapes().size() < mTapesStep->tapes().size()
                   ? QStringLiteral("Please Insert the Offline Tapes into the Changer")
                   : QStringLiteral("Ready to Restore from the following Tapes");
    return QString();
}

QString KXRestoreWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (!step)
        return QString();
    if (step == mResourceStep.get()) {
        qsizetype count = 0;
        const QString size = selectedSizeText(&count);
        return count == 1 ? QStringLiteral("1 Clip, %1 selected").arg(size)
                          : QStringLiteral("%1 Clips, %2 selected").arg(count).arg(size);
    }
    if (step == mDestinationStep.get()) {
        // Counts the entries of the step's current output, so the text follows the choice each
        // time it is requested.
        const qsizetype paths =
            mDestinationStep->output().value(KXDestinationPathSelectionWizardStep::destinationPathsKey).toList().size();
        return paths == 1 ? QStringLiteral("1 Destination Path selected")
                          : QStringLiteral("%1 Destination Paths selected").arg(paths);
    }
    if (step == mTapesStep.get())
        return QStringLiteral("%1 of %2 tapes in changer").arg(mTapesStep->onlineTapes().size()).arg(mTapesStep->tapes().size());
    return QString();
}

bool KXRestoreWizard::wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard)
{
    (void)wizard;
    // Finishing submits a restore job, so closing the panel leads over to the jobs.
    return true;
}
