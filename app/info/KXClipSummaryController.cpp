/*
 * Keeps the in and out point strings of the clip summary in step with the selection and with the
 * restriction to in and out points. Both change handlers recompute the pair from the current
 * version before passing the change on to the base class. The results are held as stored keys,
 * which the view observes.
 */
#include "app/info/KXClipSummaryController.h"

#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "shared/library/KXSelectionController.h"

// Both keys are declared before startObserving(), because the change handlers write to them.
KXClipSummaryController::KXClipSummaryController(std::shared_ptr<KXSelectionController> selection)
    : KXDetailSummaryController(std::move(selection), DeferObserving{})
{
    declareStoredKey(QStringLiteral("inPointString"));
    declareStoredKey(QStringLiteral("outPointString"));
    startObserving();
}

KXClipSummaryController::~KXClipSummaryController() = default;

KXVideoClipRef KXClipSummaryController::videoClip() const
{
    return selection().currentVideoClip();
}

QList<KXResourceOwnerRef> KXClipSummaryController::selectedResourceOwners() const
{
    return selection().selectedResourceOwners();
}

void KXClipSummaryController::selectionDidChange()
{
    updateInOutPointStrings();
    KXDetailSummaryController::selectionDidChange();
}

void KXClipSummaryController::restrictionDidChange()
{
    updateInOutPointStrings();
    KXDetailSummaryController::restrictionDidChange();
}

// Both keys are written on each call, so without a version, clip or timecode range they become
// null and no timecodes of an earlier selection remain.
void KXClipSummaryController::updateInOutPointStrings()
{
    const KXVideoVersionRef version = selection().currentVideoVersion();
    QString in;
    QString out;
    if (version && restrictToInOutPoints()) {
        in = version->clipStartOrVersionInPointTC();
        out = version->clipEndOrVersionOutPointTC();
    } else if (version) {
        const KXVideoClipRef clip = version->videoClip();
        if (const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : KXTimecodeRangeRef()) {
            in = range->startTC();
            out = range->endTCInclusive();
        }
    }
    setStoredString(QStringLiteral("inPointString"), in);
    setStoredString(QStringLiteral("outPointString"), out);
}
