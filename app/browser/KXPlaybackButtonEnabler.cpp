/*
 * Enables a player button and a quick look button according to the selected versions. The player
 * needs a selected video version whose owner has a primary online resource; quick look accepts
 * such a resource on any selected version. Each selection change works both answers out again from
 * nothing.
 */
#include "app/browser/KXPlaybackButtonEnabler.h"

#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoVersion.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractButton>

KXPlaybackButtonEnabler::KXPlaybackButtonEnabler(std::shared_ptr<KXSelectionController> selection)
    : mSelection(selection ? std::move(selection) : KXSelectionController::sharedController())
{
    // Without the Initial option the constructor does not trigger an update; the buttons keep
    // their state until the selection changes or updateEnablement is called.
    mSelectionObservation = kpObserve(mSelection.get(), KXSelectionControllerSelectedVersions, KPKeyValueObservingOptionOld,
                                      [this](auto&&...) { updateEnablement(); });
}

KXPlaybackButtonEnabler::~KXPlaybackButtonEnabler() = default;

void KXPlaybackButtonEnabler::updateEnablement()
{
    const QList<KXVersionRef> selected = mSelection->selectedVersions().value_or(QList<KXVersionRef>());
    const QList<KXVideoVersionRef> selectedClips = mSelection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    bool player = false;
    bool quickLook = false;
    // An empty or absent list of selected versions disables both buttons, whatever the video list
    // holds.
    if (!selected.isEmpty()) {
        for (const KXVideoVersionRef& version : selectedClips)
            if (const KXResourceOwnerRef owner = version->owner(); owner && owner->primaryOnlineResource())
                player = quickLook = true;
        // A matching clip has already settled both answers. Otherwise one version with a resource
        // is enough, giving quick look true and player false.
        if (!quickLook)
            for (const KXVersionRef& version : selected)
                if (const KXResourceOwnerRef owner = version->owner(); owner && owner->primaryOnlineResource()) {
                    quickLook = true;
                    break;
                }
    }
    if (mQuickLookButton)
        mQuickLookButton->setEnabled(quickLook);
    if (mPlayerButton)
        mPlayerButton->setEnabled(player);
}
