#include "app/playback/KXCuePointsController.h"

#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXCuePoint.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUndoManager.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"

#include <algorithm>

KXCuePointsController& KXCuePointsController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance = new std::shared_ptr<KXCuePointsController>(std::make_shared<KXCuePointsController>());
    return **instance;
}

void KXCuePointsController::setSelectionController(std::shared_ptr<KXSelectionController> selection)
{
    mSelection = std::move(selection);
}

void KXCuePointsController::setPlayerProvider(std::function<KXPlaybackViewProtocol*()> provider)
{
    mPlayerProvider = std::move(provider);
}

KXPlaybackViewProtocol* KXCuePointsController::player() const
{
    return mPlayerProvider ? mPlayerProvider() : &KXPlaybackViewController::sharedController();
}

KXVideoVersionRef KXCuePointsController::currentVersion() const
{
    const std::shared_ptr<KXSelectionController> selection =
        mSelection ? mSelection : KXSelectionController::sharedController();
    return selection ? selection->currentVideoVersion() : nullptr;
}

KXVideoClipRef KXCuePointsController::currentClip() const
{
    const KXVideoVersionRef version = currentVersion();
    return version ? version->videoClip() : nullptr;
}

std::shared_ptr<KPArrayController> KXCuePointsController::cuePointsArrayController()
{
    reloadCuePoints();
    return mList;
}

void KXCuePointsController::reloadCuePoints()
{
    if (!mList)
        mList = std::make_shared<KPArrayController>();
    QList<KXCuePointRef> points;
    if (const KXVideoClipRef clip = currentClip())
        points = clip->cuePoints();
    std::stable_sort(points.begin(), points.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
        return a->framePosition().value_or(0) < b->framePosition().value_or(0);
    });
    QVariantList content;
    for (const KXCuePointRef& point : points)
        content.append(kpObjectValue(point));
    const QVariantList selected = mList->selectedObjects();
    mList->setContentInArrangedOrder(content);
    mList->setSelectedObjects(selected);
}

std::int64_t KXCuePointsController::currentFrameIndex() const
{
    KXPlaybackViewProtocol* shown = player();
    const std::shared_ptr<KRTimeline> line = shown ? shown->timeline() : nullptr;
    return line ? std::int64_t(line->itemRelativePlayhead()) : 0;
}

KXCuePointRef KXCuePointsController::createCuePointAtCurrentFrameIndex()
{
    const KXVideoClipRef clip = currentClip();
    if (!clip)
        return nullptr;
    KXCuePointRef point;
    KXXandorackActionTarget::writeInTransaction(clip->managedObjectContext(), [&] {
        point = XMManagedObjectContext::insertNewCuePointWithPosition(clip->managedObjectContext(),
                                                                      quint64(currentFrameIndex()), clip);
    });
    reloadCuePoints();
    return point;
}

void KXCuePointsController::closePreviousCuePointWithCurrentFrameIndex()
{
    const KXVideoClipRef clip = currentClip();
    if (!clip)
        return;
    const std::int64_t frame = currentFrameIndex();
    KXCuePointRef previous;
    for (const KXCuePointRef& point : clip->cuePoints()) {
        const std::int64_t position = point->framePosition().value_or(0);
        if (position <= frame && (!previous || position >= previous->framePosition().value_or(0)))
            previous = point;
    }
    if (!previous)
        return;
    KXXandorackActionTarget::writeInTransaction(
        clip->managedObjectContext(), [&] { previous->setDuration(frame - previous->framePosition().value_or(0)); });
}

void KXCuePointsController::removeCuePoint(QObject*)
{
    const KXVideoClipRef clip = currentClip();
    if (!clip || !mList)
        return;
    QList<KXCuePointRef> selected;
    for (const QVariant& value : mList->selectedObjects()) {
        if (KXCuePointRef point = kpObjectFromValue<KXCuePoint>(value); point && point->videoClip() == clip)
            selected.append(point);
    }
    if (selected.isEmpty())
        return;
    KDManagedObjectContext* context = clip->managedObjectContext();
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QString());
    clip->removeCuePoints(selected);
    for (const KXCuePointRef& point : selected)
        context->deleteObject(point);
    if (const std::shared_ptr<KPUndoManager>& undo = context->undoManager())
        undo->setActionName(QStringLiteral("Remove Cue Point"));
    context->endTransaction(transaction);
    reloadCuePoints();
}

void KXCuePointsController::jumpToNextCuePoint()
{
    reloadCuePoints();
    const std::int64_t frame = currentFrameIndex();
    for (const QVariant& value : mList->arrangedObjects()) {
        const KXCuePointRef point = kpObjectFromValue<KXCuePoint>(value);
        if (!point || point->framePosition().value_or(0) <= frame)
            continue;
        mList->setSelectedObjects({value});
        if (KXPlaybackViewProtocol* shown = player())
            shown->requestPlayheadInVersion(point->framePosition().value_or(0), currentVersion());
        return;
    }
}
