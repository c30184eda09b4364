/*
 * Shows the timecode and frame rate of the version under the playhead in two labels. A builder
 * registered by layout name creates the labels and hands them over through setTextFields. The
 * controller then observes the player's "playhead" and answers each change with updateView, which
 * moves itself to the main thread, finds the timeline item at the playhead and writes the labels
 * when that item holds the selected version.
 */
#include "app/activity/KXStatusTimecodeViewController.h"

#include "app/playback/KXPlaybackViewController.h"
#include "jobs/engine/KXVideoVersionFlattenedPlayable.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPMainThread.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/rendering/KRTimelineItem.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget* kxBuildStatusTimecodeView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXStatusTimecodeViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("statusTimecodeView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    auto* timecode = new QLabel(QStringLiteral("--:--:--:--"));
    timecode->setObjectName(QStringLiteral("timecodeTextField"));
    QFont font = timecode->font();
    font.setPointSizeF(18);
    font.setBold(true);
    timecode->setFont(font);
    auto* fps = new QLabel(QStringLiteral("Playing fps: -"));
    fps->setObjectName(QStringLiteral("fpsTextField"));
    for (QLabel* field : {timecode, fps}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::WindowText, QColor(220, 220, 220));
        field->setPalette(palette);
        field->setAlignment(Qt::AlignCenter);
        layout->addWidget(field);
    }
    controller->setTextFields(timecode, fps);
    return root;
}

// The name must stay equal to what the controller's nibName() returns.
const KPLayoutRegistration kKXStatusTimecodeViewLayout("KXStatusTimecodeView", kxBuildStatusTimecodeView);

} // namespace

KXStatusTimecodeViewController::KXStatusTimecodeViewController(KXPlaybackViewProtocol* player,
                                                               std::shared_ptr<KXSelectionController> selection)
    : mPlayer(player ? player : &KXPlaybackViewController::sharedController()),
      mSelection(selection ? std::move(selection) : KXSelectionController::sharedController())
{
    view();
    // A player that is not a KPObject cannot be observed; the labels then change only when
    // updateView is called directly.
    if (auto* observable = dynamic_cast<KPObject*>(mPlayer))
        mPlayheadObservation = kpObserve(observable, QStringLiteral("playhead"), 0, [this](auto&&...) { updateView(); });
}

KXStatusTimecodeViewController::~KXStatusTimecodeViewController()
{
    *mAlive = false;
    // Ends the observation while the other members still exist. Left to member destruction, it
    // would outlive mAlive, which is declared after it and so destroyed first.
    mPlayheadObservation = KPKeyValueObservation();
}

void KXStatusTimecodeViewController::setTextFields(QLabel* timecode, QLabel* fps)
{
    mTimecodeTextField = timecode;
    mFpsTextField = fps;
}

void KXStatusTimecodeViewController::updateView()
{
    // The selection and the library's versions belong to the main thread: a report from another
    // thread is read there.
    if (!KPMainThread::isMainThread()) {
        // The queued call may run after the controller is gone. The weak pointer expires together
        // with mAlive, so the captured this is not touched then.
        const std::weak_ptr<bool> alive = mAlive;
        KPMainThread::perform([this, alive] {
            if (!alive.expired())
                updateView();
        });
        return;
    }
    const std::shared_ptr<KRTimeline> timeline = mPlayer->timeline();
    if (!timeline)
        return;
    const QList<KRTimelineItemRef> items = timeline->items();
    const std::uint32_t index = timeline->indexOfItemAtPlayhead();
    // Covers an empty timeline and a playhead outside the items: with 3 items, an index of 3 or
    // more returns here and the labels keep their text.
    if (index >= std::uint32_t(items.size()) || !items[qsizetype(index)])
        return;
    const auto playable = std::dynamic_pointer_cast<KXVideoVersionFlattenedPlayable>(items[qsizetype(index)]->playable());
    const KXVideoVersionRef current = mSelection->currentVideoVersion();
    // Versions are compared by object ID, so two separate objects for the same stored version
    // still match.
    if (!playable || !current || !(playable->objectID() == current->objectID()))
        return;
    const QString timecode = current->timecodeForFrameIndex(timeline->itemRelativePlayhead());
    // Zero decimals round the rate, so 23.976 reads "Playing fps: 24".
    const QString fps = QStringLiteral("Playing fps: %1").arg(mPlayer->framesPerSecond(), 0, 'f', 0);
    if (mTimecodeTextField)
        mTimecodeTextField->setText(timecode);
    if (mFpsTextField)
        mFpsTextField->setText(fps);
}
