/*
 * Adds up the durations of the selected video versions and publishes the total, with a flag for a
 * multiple selection, as stored observable keys. Changes of the selection, changes of the current
 * version's start and end timecodes and the background-save notification all go through
 * scheduleSelectionUpdate(), which folds them into one delayed selectionDidChange(). A change of
 * the restriction skips that queue and recomputes the total at once. Observing must start only
 * after the stored keys are declared, because it computes immediately.
 */
#include "app/info/KXDetailSummaryController.h"

#include "extensions/foundation/KUDurationFormatter.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPPerform.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/timecode/KUTimecode.h"

namespace {
const QString kSelectionUpdate = QStringLiteral("updateFromSelection");
// The rate of the running total's start, and of a clip that has none.
constexpr float kDetailDefaultFps = 24.0f;
} // namespace

KXDetailSummaryController::KXDetailSummaryController(std::shared_ptr<KXSelectionController> selection)
    : KXDetailSummaryController(std::move(selection), DeferObserving{})
{
    startObserving();
}

KXDetailSummaryController::KXDetailSummaryController(std::shared_ptr<KXSelectionController> selection, DeferObserving)
    : mSelection(selection ? std::move(selection) : KXSelectionController::sharedController())
{
    // Both keys must exist before startObserving() runs, since its first delivery writes them. The
    // duration has no default and so stays absent until then.
    declareStoredKey(QStringLiteral("multipleSelection"), false);
    declareStoredKey(QStringLiteral("durationString"));
}

KXDetailSummaryController::~KXDetailSummaryController()
{
    // Observations go first so that no callback can queue another update after the cancel below.
    // The cancel then drops a queued call whose lambda still holds this object's pointer.
    mObservations.clear();
    mFollowObservation = KPNotificationObservation();
    KPPerform::cancelPreviousPerformRequests(this, kSelectionUpdate, QVariant());
}

void KXDetailSummaryController::startObserving()
{
    // A repeated call must not register a second set of observers.
    if (mObserving)
        return;
    mObserving = true;
    // The first delivery computes every string at once.
    mObservations.push_back(kpObserve(mSelection.get(), KXSelectionControllerSelectedVersions,
                                      KPKeyValueObservingOptionInitial, [this](auto&&...) {
                                          // The initial delivery arrives inside kpObserve(),
                                          // before push_back() has stored the observation, so an
                                          // empty vector marks it. This registration must
                                          // therefore stay the first one put into mObservations.
                                          if (mObservations.empty())
                                              selectionDidChange();
                                          else
                                              scheduleSelectionUpdate();
                                      }));
    mFollowObservation = KPNotificationObservation(KXSelectionControllerDidFollowBackgroundSavesNotification, mSelection.get(),
                                                   [this](const KPNotification&) { scheduleSelectionUpdate(); });
    // Option 0 asks for no initial delivery, so these registrations queue no extra computation.
    for (const char* keyPath :
         {"currentVideoVersion.clipStartOrVersionInPointTC", "currentVideoVersion.clipEndOrVersionOutPointTC"})
        mObservations.push_back(
            kpObserve(mSelection.get(), QString::fromLatin1(keyPath), 0, [this](auto&&...) { scheduleSelectionUpdate(); }));
}

void KXDetailSummaryController::scheduleSelectionUpdate()
{
    // The first change queues the update and later ones return here. The selection is read only
    // when the update runs, so it sees the latest values.
    if (mUpdatePending)
        return;
    mUpdatePending = true;
    KPPerform::performAfterDelay(this, kSelectionUpdate, QVariant(), 0, [this] { flushPendingUpdate(); });
}

void KXDetailSummaryController::flushPendingUpdate()
{
    if (!mUpdatePending)
        return;
    // Cleared before recomputing, so that a change caused by the recomputation can queue a new
    // update instead of being swallowed.
    mUpdatePending = false;
    // On a direct call the delayed request is still waiting; it is withdrawn because its work is
    // done here.
    KPPerform::cancelPreviousPerformRequests(this, kSelectionUpdate, QVariant());
    selectionDidChange();
}

void KXDetailSummaryController::selectionDidChange()
{
    updateDurationString();
    updateMultipleSelection();
}

void KXDetailSummaryController::restrictionDidChange()
{
    updateDurationString();
}

void KXDetailSummaryController::setRestrictToInOutPoints(bool restrict)
{
    if (restrict == mRestrict)
        return;
    // The assignment runs inside changeValueForKey() so that observers of the key are told; the
    // total is recomputed only once the new value is in place.
    changeValueForKey(QStringLiteral("restrictToInOutPoints"), [&] { mRestrict = restrict; });
    restrictionDidChange();
}

void KXDetailSummaryController::updateMultipleSelection()
{
    const qsizetype count = mSelection->selectedVersions().value_or(QList<KXVersionRef>()).size();
    setStoredValue(QStringLiteral("multipleSelection"), count >= 2);
}

void KXDetailSummaryController::updateDurationString()
{
    const QList<KXVideoVersionRef> videoVersions = mSelection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    const qsizetype versionCount = mSelection->selectedVersions().value_or(QList<KXVersionRef>()).size();
    // A total is given only when every selected version is a video version. With 3 versions
    // selected of which 2 are video, the string becomes absent rather than a partial sum.
    if (videoVersions.isEmpty() || videoVersions.size() != versionCount) {
        setStoredString(QStringLiteral("durationString"), QString());
        return;
    }
    // The total carries the rate of the version added last; each addition goes through seconds.
    std::shared_ptr<KUTimecode> total = std::make_shared<KUTimecode>(0, kDetailDefaultFps, false);
    // For example, 48 frames at 24 fps followed by 50 frames at 25 fps add 2 s and 2 s, kept as
    // 100 frames at 25 fps.
    for (const KXVideoVersionRef& version : videoVersions) {
        const qint64 frames = version->frameCountByRestrictingToInOutPoints(mRestrict);
        const KXVideoClipRef clip = version->videoClip();
        const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : KXTimecodeRangeRef();
        // A missing clip, range or rate all end as 0 here, and the negated comparison that follows
        // also catches NaN.
        float fps = range ? float(range->fps().value_or(0)) : 0.0f;
        // A clip without a rate counts at 24 frames per second, as the reports count it.
        if (!(fps > 0))
            fps = kDetailDefaultFps;
        const KUTimecode value(frames, fps, range ? range->dropFlag().value_or(false) : false);
        // A failed addition makes the whole string absent, so no incomplete total is shown.
        std::shared_ptr<KUTimecode> sum = total->timecodeByAddingTimecode(value, true, value.fps(), false);
        if (!sum) {
            setStoredString(QStringLiteral("durationString"), QString());
            return;
        }
        total = std::move(sum);
    }
    KXDurationFormatter formatter(KXDurationFormatter::ShortStyle);
    formatter.setMinimumNumberOfUnits(1);
    formatter.setMaximumNumberOfUnits(2);
    // The frame count below is counted at the total's own rate, so the formatter must use the same
    // one.
    formatter.setFps(total->fps());
    // A negative total is raised to 0 before the cast, which would otherwise wrap it to a huge
    // unsigned number.
    setStoredString(QStringLiteral("durationString"),
                    formatter.stringFromFrames(quint64(std::max<qint64>(0, total->frame()))));
}

QString KXDetailSummaryController::storedString(const QString& key) const
{
    const QVariant value = storedValue(key);
    return value.isValid() ? value.toString() : QString();
}

void KXDetailSummaryController::setStoredString(const QString& key, const QString& value)
{
    // Only a null string becomes an invalid variant; an empty but non-null string is stored as a
    // value.
    const QVariant stored = value.isNull() ? QVariant() : QVariant(value);
    // Validity is compared as well, so absent and empty remain distinct. An unchanged value is not
    // stored again.
    if (storedValue(key) == stored && storedValue(key).isValid() == stored.isValid())
        return;
    setStoredValue(key, stored);
}

QVariant KXDetailSummaryController::valueForKey(const QString& key) const
{
    // This key lives in a member and not among the stored keys, so reading and writing it by name
    // are both handled here; writing uses the setter and so also notifies and recomputes.
    if (key == QStringLiteral("restrictToInOutPoints"))
        return mRestrict;
    return KPObject::valueForKey(key);
}

void KXDetailSummaryController::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == QStringLiteral("restrictToInOutPoints"))
        setRestrictToInOutPoints(value.toBool());
    else
        KPObject::setValueForKey(value, key);
}
