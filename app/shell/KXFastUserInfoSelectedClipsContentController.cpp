/*
 * Couples a content's value to the selected clips in both directions. observeSelection registers
 * one observer on the content's own value, which starts the write, and two on the selection, which
 * refresh the control. A write also changes the current clip and so returns as a refresh, which
 * updateControlWithKeyPath recognises by its key path.
 */
#include "app/shell/KXFastUserInfoSelectedClipsContentController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "shared/library/KXSelectionController.h"

KXFastUserInfoSelectedClipsContentController::~KXFastUserInfoSelectedClipsContentController()
{
    stopObserving();
}

void KXFastUserInfoSelectedClipsContentController::observeSelection(const QString& valueKey, const QString& currentClipKeyPath)
{
    mSelection = KXMainActionServices::selectionController();
    mCurrentClipKeyPath = currentClipKeyPath;
    mValueObservation =
        kpObserve(this, valueKey, KPKeyValueObservingOptions{},
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { writeValueIntoSelectedClips(); });
    if (mSelection) {
        const auto refresh = [this](const QString& keyPath, KPObject*, const KPKeyValueChange&) {
            updateControlWithKeyPath(keyPath);
        };
        mSelectedObservation =
            kpObserve(mSelection.get(), QStringLiteral("selectedVideoVersions"), KPKeyValueObservingOptions{}, refresh);
        mCurrentObservation = kpObserve(mSelection.get(), currentClipKeyPath, KPKeyValueObservingOptions{}, refresh);
    }
    // The empty key path differs from the clip's path, so with several clips selected the control
    // starts out reset.
    updateControlWithKeyPath(QString());
}

void KXFastUserInfoSelectedClipsContentController::stopObserving()
{
    mValueObservation.reset();
    mSelectedObservation.reset();
    mCurrentObservation.reset();
}

KXVideoClipRef KXFastUserInfoSelectedClipsContentController::currentClip() const
{
    const KXVideoVersionRef version = mSelection ? mSelection->currentVideoVersion() : nullptr;
    return version ? version->videoClip() : nullptr;
}

void KXFastUserInfoSelectedClipsContentController::updateControlWithKeyPath(const QString& keyPath)
{
    if (!mSelection)
        return;
    const qsizetype count = mSelection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>()).size();
    if (count >= 2) {
        // Example: three clips are selected and the user rates them 4. The current clip's rating
        // changes, the refresh arrives with that clip's path, and the control keeps its 4 instead
        // of dropping to 0.
        if (keyPath != mCurrentClipKeyPath)
            resetControl();
    } else if (count == 1) {
        // With nothing selected neither branch runs, and the control keeps what it last showed.
        if (const KXVideoClipRef clip = currentClip())
            showValueOfClip(*clip);
    }
}

void KXFastUserInfoSelectedClipsContentController::writeSelectedClips(const std::function<void(KXVideoClip&)>& write)
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    const QList<KXVideoVersionRef> versions =
        selection ? selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>()) : QList<KXVideoVersionRef>();
    // The first version supplies the context for the whole write, so without it nothing is
    // written; later null entries are just passed over.
    if (versions.isEmpty() || !versions.front())
        return;
    auto* context = dynamic_cast<KDManagedObjectContext*>(versions.front()->managedObjectContext());
    KXXandorackActionTarget::writeInTransaction(context, [&] {
        for (const KXVideoVersionRef& version : versions)
            if (const KXVideoClipRef clip = version ? version->videoClip() : nullptr)
                write(*clip);
    });
}
