/*
 * Runs a two-step wizard that copies clips of the current bin to chosen destinations.
 * prepareWizard reads the selection under the context lock and must succeed before the panel is
 * shown; until then the step and panel members are null. Entering the destination step pairs the
 * chosen clips with their media files as copy items for that step. At the end
 * modalOperationFactory turns the output of both steps into object IDs and options, once for the
 * base class's dry run and again for the real operations.
 */
#include "app/wizards/KXBackupWizard.h"

#include "app/wizards/KXDestinationPathSelectionWizardStep.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXCopyItem.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "model/KXDestinationPath.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXModalOperationFactory.h"
#include "utilities/text/KUStringFileSize.h"

#include <QSet>
#include <algorithm>

KP_REGISTER_CLASS(KXBackupWizard, KXCopyWizard);

KXBackupWizard::KXBackupWizard(std::shared_ptr<KXSelectionController> selection) : mSelection(std::move(selection)) {}

KXSelectionController& KXBackupWizard::selection() const
{
    // Looked up on each call, so without a given controller the wizard reads whatever the shared
    // one holds at that moment.
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

KXBackupWizard::~KXBackupWizard()
{
    // The panel is shared through wizardPanelController and can outlive this object, so its
    // delegate is cleared here.
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

void KXBackupWizard::startCopyBinWizard(QObject* sender)
{
    (void)sender;
    if (prepareWizard())
        mPanel->showPanel();
}

bool KXBackupWizard::prepareWizard()
{
    KXSelectionController& selection = this->selection();
    KDManagedObjectContext* context = selection.mainContext();
    if (!context)
        return false;
    // Held from the first model read until both steps are filled. A return added between here and
    // the end must unlock first, as the failure branch does.
    context->lock();
    const KXFolderRef bin = selection.currentFolder();
    const KXFolderRef project = selection.currentProject();
    const std::optional<QList<KXVersionRef>> selected = selection.selectedVersions();
    const std::optional<QList<KXVersionRef>> versions = selection.versions();

    // Without a project or its info the list stays empty and the destination step is still
    // created, just with no destinations handed to it.
    QList<KPManagedObjectID> destinationIDs;
    if (const KXProjectInfoRef info = project ? project->projectInfo() : nullptr)
        for (const KXDestinationPathRef& path : info->ingestDestinationPaths())
            destinationIDs.append(KUManagedObjectCopying::permanentObjectID(path));
    mBinName = bin ? bin->name() : QString();

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    mCopyStep = KXDestinationPathSelectionWizardStep::create(destinationIDs, true, true, context);
    if (!mPanel || !mResourceStep || !mCopyStep) {
        context->unlock();
        return false;
    }
    // shared_from_this requires that a shared_ptr already owns the wizard, so prepareWizard cannot
    // run on a stack object or from the constructor.
    mPanel->setDelegate(std::static_pointer_cast<KXBackupWizard>(shared_from_this()));
    mResourceStep->setVideoVersions(versions.value_or(QList<KXVersionRef>()));
    // The step is given every version of the selection controller, and this decides which start
    // out enabled. With 5 clips in the bin and 2 selected, those 2 are enabled; with none
    // selected, all 5 of the bin are.
    if (selected && !selected->isEmpty())
        mResourceStep->enableVideoVersions(*selected);
    else
        mResourceStep->enableVideoVersions(bin ? bin->versions() : QList<KXVersionRef>());
    mPanel->addStepController(mResourceStep);
    mCopyStep->setShowWildcardEditor(true);
    mCopyStep->setFinishButtonTitle(QStringLiteral("Backup Files"));
    mCopyStep->setProjectInfoKeyPath(QStringLiteral("ingestProjectInfo"));
    mPanel->addStepController(mCopyStep);
    context->unlock();
    return true;
}

// Operations not listed here are answered by the copy wizard, which adds ShouldFinish and with it
// the dry run.
bool KXBackupWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    switch (operation) {
    case KXWizardDelegateOperation::ShouldStepToIndex:
    case KXWizardDelegateOperation::WillStepToIndex:
    case KXWizardDelegateOperation::ModalOperations:
    case KXWizardDelegateOperation::ShouldAnimateToJobsOnClose:
        return true;
    default:
        return KXCopyWizard::respondsToWizardOperation(operation);
    }
}

void KXBackupWizard::wizardWillStepToIndex(KXWizardViewController& wizard, quint64 index)
{
    // Only entering the destination step needs work. The index is checked against the step list
    // before it is used to read from it.
    if (!mCopyStep || index >= wizard.steps().size() || wizard.steps()[index] != mCopyStep)
        return;
    // The items the destination step previews and checks its folder and file names with.
    const QVariantMap output = mResourceStep->output();
    const QList<KXVersionRef> versions =
        kxObjectsOfOutput<KXVersion>(output, KXVideoResourceSelectionWizardStep::videoVersionsKey);
    const QList<KXVideoResourceRef> resources =
        kxObjectsOfOutput<KXVideoResource>(output, KXVideoResourceSelectionWizardStep::videoResourcesKey);
    // Versions and media files belong together by position, so the shorter list sets the limit: 3
    // versions and 2 files give 2 pairs.
    const qsizetype n = std::min(versions.size(), resources.size());
    // Built in a pass of its own because each item below receives the complete list, including
    // clips that come after it. Versions that are not video versions are left out: of 3 pairs with
    // one such version, 2 become fallbacks while all 3 become items.
    QList<KXCopyItemRef> fallbacks;
    for (qsizetype i = 0; i < n; ++i) {
        if (!std::dynamic_pointer_cast<KXVideoVersion>(versions[i]))
            continue;
        auto item = std::make_shared<KXCopyItem>();
        item->setVersion(versions[i]);
        item->setVideoResource(resources[i]);
        item->setSourceFolderName(mBinName);
        item->setDestinationFolderName(mBinName);
        fallbacks.append(item);
    }
    QList<KXCopyItemRef> items;
    for (qsizetype i = 0; i < n; ++i) {
        auto item = std::make_shared<KXCopyItem>();
        item->setVideoResource(resources[i]);
        item->setVersion(versions[i]);
        item->setSourceFolderName(mBinName);
        item->setDestinationFolderName(mBinName);
        item->setFallbackCopyItems(fallbacks);
        items.append(item);
    }
    mCopyStep->setProvidedCopyItems(items);
}

// Reads both steps afresh and returns a new factory on each call, or null before the steps exist.
// The base class asks for one at finish, and modalOperations for another.
std::shared_ptr<KXModalOperationFactory> KXBackupWizard::modalOperationFactory()
{
    if (!mResourceStep || !mCopyStep)
        return nullptr;
    const QVariantMap clips = mResourceStep->output();
    const QVariantMap destinations = mCopyStep->output();
    KXSelectionController& selection = this->selection();
    const auto options = kpObjectFromValue<KXGeneralCopyOptions>(
        destinations.value(KXDestinationPathSelectionWizardStep::generalCopyOptionsKey));
    const QList<KXVersionRef> versions =
        kxObjectsOfOutput<KXVersion>(clips, KXVideoResourceSelectionWizardStep::videoVersionsKey);

    auto factory = std::make_shared<KXModalOperationFactory>();
    factory->setProjectFolder(selection.currentProject());
    factory->setSourceFolder(selection.currentFolder());
    // The factory gets IDs instead of objects because the dry run works in a context of its own,
    // where the objects are looked up again.
    factory->setDestinationPathIDs(kxIDsOf(
        kxObjectsOfOutput<KXDestinationPath>(destinations, KXDestinationPathSelectionWizardStep::destinationPathsKey)));
    factory->setVideoResourceIDs(
        kxIDsOf(kxObjectsOfOutput<KXVideoResource>(clips, KXVideoResourceSelectionWizardStep::videoResourcesKey)));
    // Must keep the order of the media file IDs above: the base class pairs the two lists by index
    // when it works out paths.
    factory->setVideoVersionIDs(kxIDsOf(versions));
    factory->setTheCopyOptions(options);
    factory->setShouldCopyVersionsToMediaBin(true);
    QList<std::shared_ptr<KIDClipImportItem>> items;
    // One import item per chosen version, in the same order, each with its own command made from
    // the shared options.
    for (qsizetype i = 0; i < versions.size(); ++i) {
        auto item = std::make_shared<KIDClipImportItem>();
        item->setGeneralCopyOptionsCommand(kxGeneralCopyOptionsCommandWithOptions(options));
        items.append(item);
    }
    factory->setClipImportItems(items);
    return factory;
}

// Does not reuse the dry run's factory, since that one has been pointed at the dummy context.
QList<std::shared_ptr<KPOperation>> KXBackupWizard::modalOperations()
{
    const std::shared_ptr<KXModalOperationFactory> factory = modalOperationFactory();
    return factory ? factory->allOperations() : QList<std::shared_ptr<KPOperation>>();
}

// Writes the number of chosen files to count as well as returning the size text; before the first
// step exists both describe zero.
QString KXBackupWizard::selectedSizeText(qsizetype* count) const
{
    *count = 0;
    const qint64 bytes = mResourceStep ? mResourceStep->selectedByteCount(count) : 0;
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(bytes));
}

QString KXBackupWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    qsizetype count = 0;
    if (step && step == mResourceStep.get())
        return QStringLiteral("Backing up Clips from %1").arg(mBinName);
    if (step && step == mCopyStep.get()) {
        // This call fills count, so it has to come before the wording is chosen: 1 gives "1 clip",
        // while 0 or 3 take the plural form.
        const QString size = selectedSizeText(&count);
        return count == 1 ? QStringLiteral("Backing up 1 clip, %1 ").arg(size)
                          : QStringLiteral("Backing up %1 clips, %2 ").arg(count).arg(size);
    }
    return QString();
}

QString KXBackupWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    qsizetype count = 0;
    if (step && step == mResourceStep.get()) {
        const QString size = selectedSizeText(&count);
        return count == 1 ? QStringLiteral("1 Clip, %1 selected").arg(size)
                          : QStringLiteral("%1 Clips, %2 selected").arg(count).arg(size);
    }
    if (step && step == mCopyStep.get()) {
        // Destinations are counted by volume label, so two folders on "RAID" and one on "Shuttle"
        // read "2 Volumes selected: RAID, Shuttle". Paths without a volume or with an empty label
        // are not counted.
        QSet<QString> unique;
        for (const KXDestinationPathRef& path : kxObjectsOfOutput<KXDestinationPath>(
                 mCopyStep->output(), KXDestinationPathSelectionWizardStep::destinationPathsKey))
            if (const KXVolumeRef volume = path ? path->volumeInfo() : nullptr; volume && !volume->label().isEmpty())
                unique.insert(volume->label());
        QStringList labels = unique.values();
        // QSet has no fixed order; sorting keeps the text the same each time it is built.
        labels.sort();
        if (labels.isEmpty())
            return QStringLiteral("0 Volumes selected");
        const QString lead = labels.size() == 1 ? QStringLiteral("1 Volume selected: ")
                                                : QStringLiteral("%1 Volumes selected: ").arg(labels.size());
        return lead + labels.join(QStringLiteral(", "));
    }
    return QString();
}

bool KXBackupWizard::wizardShouldStepToIndex(KXWizardViewController& wizard, quint64& index)
{
    (void)wizard;
    (void)index;
    // No step change is refused, and index is left as it came in.
    return true;
}

bool KXBackupWizard::wizardShouldAnimateToJobsOnClose(KXWizardViewController& wizard)
{
    (void)wizard;
    return true;
}
