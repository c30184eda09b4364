/*
 * Runs the backup of clips to tape as a two-step panel: first the clips, then the tape sets.
 * prepareWizard() reads the folder, project, versions and tape sets under the context's lock and
 * builds the panel and its steps, and has to succeed before the panel is shown. The wizard then
 * serves as the panel's delegate: it hands the size of the chosen clips to the tape-set step,
 * words the titles, and turns the outputs of both steps into the operations that register and
 * submit the jobs.
 */
#include "app/wizards/KXArchiveWizard.h"

#include "app/wizards/KXTapeSetSelectionWizardStep.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXRegisterArchiveJobsAndTasksOperation.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXTapeSet.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPFetchRequest.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/text/KUStringFileSize.h"

#include <algorithm>

KP_REGISTER_CLASS(KXArchiveWizard, KXWizard);

// Without a selection controller of its own the wizard works on the shared one, through
// selection().
KXArchiveWizard::KXArchiveWizard() : KXArchiveWizard(nullptr) {}

KXArchiveWizard::KXArchiveWizard(std::shared_ptr<KXSelectionController> selection, KXChangerSource source)
    : mSelection(std::move(selection)), mSource(std::move(source))
{
}

KXArchiveWizard::~KXArchiveWizard()
{
    // The panel may have other owners and outlive the wizard, so its link back is cut here. There
    // is no panel if prepareWizard() never got as far as making one.
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

KXSelectionController& KXArchiveWizard::selection() const
{
    // The shared controller is looked up at each call and not stored.
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXArchiveWizard::startArchiveBinWizard(QObject* sender)
{
    (void)sender;
    // A failed preparation can leave mPanel null, so the panel is touched only on success.
    if (prepareWizard())
        mPanel->showPanel();
}

bool KXArchiveWizard::prepareWizard()
{
    // The libraries are read again while the operator works through the steps.
    if (mSource.updateLibraries)
        mSource.updateLibraries();
    KXSelectionController& selection = this->selection();
    KDManagedObjectContext* context = selection.mainContext();
    if (!context)
        return false;
    // The lock is taken and released by hand: each return below this line has to unlock first, as
    // the failure branch does.
    context->lock();
    const KXFolderRef bin = selection.currentFolder();
    const KXFolderRef project = selection.currentProject();
    const std::optional<QList<KXVersionRef>> selected = selection.selectedVersions();
    const std::optional<QList<KXVersionRef>> versions = selection.versions();
    mBinName = bin ? bin->name() : QString();
    QList<KXTapeSetRef> sets;
    // Each tape set the fetch returns is passed on to the tape-set step, without any choice by
    // project or folder.
    for (const KPManagedObjectRef& object : context->executeFetchRequest(KPFetchRequest(QStringLiteral("TapeSet"))))
        if (auto set = std::dynamic_pointer_cast<KXTapeSet>(object))
            sets.append(set);
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    // Without a project or its info the tape-set step gets a default-constructed ID.
    const KPManagedObjectID infoID = info ? KUManagedObjectCopying::permanentObjectID(info) : KPManagedObjectID();

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    mTapeSetStep = KXTapeSetSelectionWizardStep::create(sets, infoID, mSource, context);
    // On failure the members already made stay set, so a non-null mPanel does not prove that
    // preparation succeeded; only the return value does.
    if (!mPanel || !mResourceStep || !mTapeSetStep) {
        context->unlock();
        return false;
    }
    // shared_from_this() requires that a shared_ptr already owns the wizard; one placed on the
    // stack cannot be prepared.
    mPanel->setDelegate(std::static_pointer_cast<KXArchiveWizard>(shared_from_this()));
    mResourceStep->setVideoVersions(versions.value_or(QList<KXVersionRef>()));
    mPanel->addStepController(mResourceStep);
    // The step gets all the versions either way, and the selection only decides which are enabled.
    // With ten versions and three selected, ten are handed over and three enabled. A missing or an
    // empty selection enables all ten.
    if (selected && !selected->isEmpty())
        mResourceStep->enableVideoVersions(*selected);
    else
        mResourceStep->enableVideoVersions(versions.value_or(QList<KXVersionRef>()));
    mTapeSetStep->setFinishButtonTitle(QStringLiteral("Backup clips"));
    // Added second, so the clips are chosen before the tape sets.
    mPanel->addStepController(mTapeSetStep);
    context->unlock();
    return true;
}

bool KXArchiveWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    // These three are answered by overrides in this class; the base class decides about the rest.
    switch (operation) {
    case KXWizardDelegateOperation::WillStepToIndex:
    case KXWizardDelegateOperation::ModalOperations:
    case KXWizardDelegateOperation::ShouldAnimateToJobsOnClose:
        return true;
    default:
        return KXWizard::respondsToWizardOperation(operation);
    }
}

qint64 KXArchiveWizard::selectedByteCount(qsizetype* count) const
{
    // Before the steps exist the answer is zero bytes, and a given count is still written, so
    // callers never read a stale number.
    if (mResourceStep)
        return mResourceStep->selectedByteCount(count);
    if (count)
        *count = 0;
    return 0;
}

void KXArchiveWizard::wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index)
{
    // The range check must come before steps()[index]. The step is recognized by identity, so this
    // does not depend on its position in the panel.
    if (!mTapeSetStep || index >= wizard.steps().size() || wizard.steps()[index] != mTapeSetStep)
        return;
    // The new size must be in place before the marked sets are tested again, or they would be
    // tested against the earlier selection.
    mTapeSetStep->setDataByteCount(selectedByteCount(nullptr));
    // A set marked for a smaller selection may no longer hold this one.
    mTapeSetStep->retestMarkedTapeSets();
}

QList<std::shared_ptr<KPOperation>> KXArchiveWizard::modalOperations()
{
    if (!mResourceStep || !mTapeSetStep)
        return {};
    // Uses the project that is current when the operations are asked for, not the one
    // prepareWizard() read.
    const KXFolderRef project = selection().currentProject();
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    // The operation receives object IDs taken from the outputs of the two steps, not the objects
    // themselves.
    auto registration = std::make_shared<KXRegisterArchiveJobsAndTasksOperation>(
        kxIDsOf(kxObjectsOfOutput<KPManagedObject>(mResourceStep->output(),
                                                   KXVideoResourceSelectionWizardStep::videoResourcesKey)),
        kxIDsOf(kxObjectsOfOutput<KPManagedObject>(mTapeSetStep->output(), KXTapeSetSelectionWizardStep::tapeSetsKey)),
        info ? KUManagedObjectCopying::permanentObjectID(info) : KPManagedObjectID());
    // The same registration is listed first and also serves the submitting operation as its job
    // provider, so both entries must share this one instance.
    return {registration, KXSubmitJobOperation::operationWithJobProviderOperation(registration)};
}

QString KXArchiveWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (step && step == mResourceStep.get())
        return QStringLiteral("Backing up Clips from %1").arg(mBinName);
    if (step && step == mTapeSetStep.get()) {
        qsizetype count = 0;
        // A negative sum is raised to zero before the cast, since -1 as quint64 would show as an
        // enormous size. The same call fills count, which the next statement uses to pick the
        // wording: 1 gives "1 clip", while 0 and 5 take the plural.
        const QString size = KUStringFileSize::humanReadableFileSizeStringFromByteCount(
            quint64(std::max<qint64>(0, selectedByteCount(&count))));
        return count == 1 ? QStringLiteral("Select Tape Sets to Backup 1 clip, %1 ").arg(size)
                          : QStringLiteral("Select Tape Sets to Backup %1 clips, %2 ").arg(count).arg(size);
    }
    // A null or unknown step gets an empty title.
    return QString();
}

QString KXArchiveWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // The clip step shows a live count and size from its current output, using the same clamp as
    // the title.
    if (step && step == mResourceStep.get()) {
        qsizetype count = 0;
        const QString size = KUStringFileSize::humanReadableFileSizeStringFromByteCount(
            quint64(std::max<qint64>(0, selectedByteCount(&count))));
        return count == 1 ? QStringLiteral("1 Clip, %1 selected").arg(size)
                          : QStringLiteral("%1 Clips, %2 selected").arg(count).arg(size);
    }
    // Any step other than the clip step, null included, gets the tape-set line, which reads "0
    // Tape Sets selected" when there is no tape-set step.
    const qsizetype sets = mTapeSetStep ? mTapeSetStep->tapeSets().size() : 0;
    return sets == 1 ? QStringLiteral("1 Tape Set selected") : QStringLiteral("%1 Tape Sets selected").arg(sets);
}

bool KXArchiveWizard::wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard)
{
    (void)wizard;
    return true;
}
