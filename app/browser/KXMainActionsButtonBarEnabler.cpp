/*
 * Turns the current folder and the selected volume into seven on/off values and hands them to the
 * buttons. awakeFromNib registers for changes but sets no button itself; a matching change arrives
 * in observeValueForKeyPath, which runs the whole refresh instead of adjusting single buttons. The
 * destructor takes back the registrations that mObserving and mVolumeList record.
 */
#include "app/browser/KXMainActionsButtonBarEnabler.h"

#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumesController.h"
#include "model/KXFolder.h"
#include "model/KXVolume.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractButton>

KP_REGISTER_CLASS(KXMainActionsButtonBarEnabler, KPObject);

namespace {
const QString kxEnablerVideoVersions = QStringLiteral("videoVersions");
const QString kxEnablerSelection = QStringLiteral("selection");

void kxEnable(QAbstractButton* button, bool enabled)
{
    // The buttons are held in QPointers, so one that was not set or is already destroyed arrives
    // as null and is skipped.
    if (button)
        button->setEnabled(enabled);
}

// What the seven buttons show for one current folder.
struct KXButtonStates
{
    // The order matters: kxButtonStates fills these by position, and as all are bool, a swapped
    // pair would still compile and switch the wrong buttons.
    bool create = false, offload = false, ingest = false, file = false, exportReport = false, transfer = false,
         transcode = false;
};

KXButtonStates kxButtonStates(const KXFolderRef& folder, const KXVolumeRef& selectedVolume)
{
    if (!folder)
        return {true, true, true, false, false, false, false};
    // A folder without a type is looked up as 0.
    switch (folder->folderType().value_or(0)) {
    case KXFolderTypeProject:
    case KXFolderTypeSimpleFolder:
    case KXFolderTypeMediaBin:
    case KXFolderTypeGradeBin:
    case KXFolderTypeCameraRoll:
    case KXFolderTypeCameraRollRoot:
    case KXFolderTypeSmartFolder: {
        // An empty project gives on for the first five and off for transfer and transcode, so
        // filing and reports do not wait for clips.
        const bool clips = !folder->videoVersions().isEmpty();
        return {true, true, true, true, true, clips, clips};
    }
    case KXFolderTypeVolumes:
    case KXFolderTypeVolumesRoot:
    case KXFolderTypeJobs:
        // Without a selected volume the test stops before the call and export is off.
        return {true, true, true, false, selectedVolume && selectedVolume->hasVideoResoucesInFolder(folder), false, false};
    default:
        return {};
    }
}
} // namespace

KXMainActionsButtonBarEnabler::KXMainActionsButtonBarEnabler()
    : KXMainActionsButtonBarEnabler(KXMainActionServices::selectionController(), &KXMainActionServices::volumesController())
{
}

KXMainActionsButtonBarEnabler::KXMainActionsButtonBarEnabler(std::shared_ptr<KXSelectionController> selection,
                                                             KXVolumesController* volumes)
    : mSelection(std::move(selection)), mVolumes(volumes)
{
}

KXMainActionsButtonBarEnabler::~KXMainActionsButtonBarEnabler()
{
    // Nothing was registered before awakeFromNib; once the flag is set, mSelection is known to be
    // non-null.
    if (!mObserving)
        return;
    mSelection->removeObserver(this, kxEnablerVideoVersions);
    mSelection->removeObserver(this, KXSelectionControllerCurrentFolder);
    if (mVolumeList)
        mVolumeList->removeObserver(this, kxEnablerSelection);
}

void KXMainActionsButtonBarEnabler::awakeFromNib()
{
    // Without a selection controller the volume list is not followed either, and the flag stays
    // off, so the destructor has nothing to undo.
    if (mObserving || !mSelection)
        return;
    mObserving = true;
    mSelection->addObserver(this, kxEnablerVideoVersions);
    mSelection->addObserver(this, KXSelectionControllerCurrentFolder);
    // Kept so that the destructor unregisters from the same list; the pointer is not owned, so the
    // list must outlive this object.
    mVolumeList = mVolumes ? mVolumes->arrayController() : nullptr;
    if (mVolumeList)
        mVolumeList->addObserver(this, kxEnablerSelection);
}

void KXMainActionsButtonBarEnabler::refreshActivationOfLibraryPopoverButtons()
{
    // A missing selection controller counts as no current folder.
    const KXFolderRef folder = mSelection ? mSelection->currentFolder() : nullptr;
    const KXButtonStates states = kxButtonStates(folder, mVolumes ? mVolumes->selectedVolume() : nullptr);
    kxEnable(mCreateButton, states.create);
    kxEnable(mOffloadButton, states.offload);
    kxEnable(mIngestButton, states.ingest);
    kxEnable(mFileButton, states.file);
    kxEnable(mExportButton, states.exportReport);
    kxEnable(mTransferButton, states.transfer);
    kxEnable(mTranscodeButton, states.transcode);
}

void KXMainActionsButtonBarEnabler::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                           const KPKeyValueChange& change)
{
    const bool fromSelection =
        object == mSelection.get() && (keyPath == kxEnablerVideoVersions || keyPath == KXSelectionControllerCurrentFolder);
    // The list is tested first so that a null sender cannot match a null list.
    const bool fromVolumes = mVolumeList && object == mVolumeList && keyPath == kxEnablerSelection;
    if (fromSelection || fromVolumes) {
        refreshActivationOfLibraryPopoverButtons();
        return;
    }
    KPObject::observeValueForKeyPath(keyPath, object, change);
}
