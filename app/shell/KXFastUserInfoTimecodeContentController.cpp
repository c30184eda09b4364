/*
 * Shows the playhead's timecode in four short fields and moves the player when the user types
 * another one. The playhead observer, set up in prepareFastUserInfoHUD, queues display updates
 * onto the main thread. An edit runs through controlTextDidChange and updateTimeline, where
 * checkFields and validateNewTimecode must both agree before the jump is requested; red text marks
 * a refused entry. The shared pending flag limits the queued updates, and its weak pointer tells
 * them when the controller is gone.
 */
#include "app/shell/KXFastUserInfoTimecodeContentController.h"

#include "app/browser/KXMainActionServices.h"
#include "app/shell/KXColorTimecodeExtensions.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "extensions/strings/KUStringTimecode.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPFormat.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace {
const KPLayoutRegistration kKXTimecodeLayout("FastUserInfoTimecodeView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXFastUserInfoTimecodeContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->resize(158, 24);
    QLineEdit* fields[4] = {};
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(view);
        // Each field is 32 wide with 10 for the separator, so the fourth runs from 126 to 158, the
        // view's width.
        field->setGeometry(i * 42, 0, 32, 24);
        field->setMaxLength(2);
        field->setAlignment(Qt::AlignCenter);
        // textEdited is not sent by setText, so display updates during playback do not ask the
        // player to jump.
        QObject::connect(field, &QLineEdit::textEdited, view,
                         [controller, field] { controller->controlTextDidChange(field); });
        fields[i] = field;
        if (i < 3) {
            auto* separator = new QLabel(i < 2 ? QStringLiteral(":") : QStringLiteral("."), view);
            separator->setGeometry(i * 42 + 32, 0, 10, 24);
            separator->setAlignment(Qt::AlignCenter);
            separator->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent;"));
        }
    }
    controller->setTextFields(fields[0], fields[1], fields[2], fields[3]);
    controller->setFirstResponderView(fields[0]);
    return view;
});

KXVideoVersionRef kxCurrentVersion()
{
    const auto selection = KXMainActionServices::selectionController();
    return selection ? selection->currentVideoVersion() : nullptr;
}

KXTimecodeRangeRef kxRangeOf(const KXVideoVersionRef& version)
{
    // Null when the version, the clip or the range is missing, so callers need only one check.
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    return clip ? clip->timecodeRange() : nullptr;
}

void kxSetTextColor(QLineEdit* field, const QColor& color)
{
    if (!field)
        return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, color);
    field->setPalette(palette);
}
} // namespace

KXFastUserInfoTimecodeContentController::KXFastUserInfoTimecodeContentController()
    : KXFastUserInfoSpecificContentController(QStringLiteral("FastUserInfoTimecodeView"))
{
}

KXFastUserInfoTimecodeContentController::~KXFastUserInfoTimecodeContentController()
{
    // Removes the observer while the members it uses still exist; an update already queued is
    // stopped by its weak pointer.
    mPlayheadObservation.reset();
}

void KXFastUserInfoTimecodeContentController::setTextFields(QLineEdit* hours, QLineEdit* minutes, QLineEdit* seconds,
                                                            QLineEdit* frames)
{
    // The order matters, as other methods go by index: the display fills the fields in it,
    // checkFields leaves out index 0, and updateTimeline joins the texts in it.
    mFields[0] = hours;
    mFields[1] = minutes;
    mFields[2] = seconds;
    mFields[3] = frames;
}

void KXFastUserInfoTimecodeContentController::viewDidLoad()
{
    setHudTitle(QString());
    setHudTitle(QStringLiteral("Jump to Timecode"));
}

void KXFastUserInfoTimecodeContentController::prepareFastUserInfoHUD()
{
    // Fills the fields at once, so a paused player also shows its position without a playhead
    // change.
    updateTimelineHUDDisplay();
    // One registration, moved along when the player has a new timeline since the last showing.
    KXPlaybackViewProtocol* player = KXXandorackActionTarget::player();
    const std::shared_ptr<KRTimeline> timeline = player ? player->timeline() : nullptr;
    // The observed timeline is held weakly: one that has been destroyed locks to null, so its
    // successor counts as new. An unchanged timeline keeps its registration.
    if (timeline && timeline != mObservedTimeline.lock())
        observeTimeline(timeline);
}

void KXFastUserInfoTimecodeContentController::observeTimeline(const std::shared_ptr<KRTimeline>& timeline)
{
    mObservedTimeline = timeline;
    const std::weak_ptr<std::atomic<bool>> pending = mUpdatePending;
    // Announced on the player's clock thread: the display is brought up to date on the main
    // thread, one update pending at a time.
    mPlayheadObservation = kpObserve(timeline.get(), QStringLiteral("playhead"), KPKeyValueObservingOptions{},
                                     [this, pending](const QString&, KPObject*, const KPKeyValueChange&) {
                                         const auto flag = pending.lock();
                                         // exchange returns the old value: the first notice finds
                                         // false, sets true and queues an update, while those that
                                         // follow find true and leave until the queued update has
                                         // cleared the flag.
                                         if (!flag || flag->exchange(true))
                                             return;
                                         QMetaObject::invokeMethod(
                                             QCoreApplication::instance(),
                                             [this, pending] {
                                                 const auto alive = pending.lock();
                                                 if (!alive)
                                                     return;
                                                 // Cleared before the playhead is read, so a change
                                                 // arriving during the update queues another one
                                                 // instead of being lost.
                                                 alive->store(false);
                                                 KXPlaybackViewProtocol* player = KXXandorackActionTarget::player();
                                                 if (player && player->isShown())
                                                     updateTimelineHUDDisplay();
                                             },
                                             Qt::QueuedConnection);
                                     });
}

void KXFastUserInfoTimecodeContentController::updateTimelineHUDDisplay()
{
    const KXVideoVersionRef version = kxCurrentVersion();
    KXPlaybackViewProtocol* player = KXXandorackActionTarget::player();
    const std::shared_ptr<KRTimeline> timeline = player ? player->timeline() : nullptr;
    // Without a version or a timeline the fields keep their last text.
    if (!version || !timeline)
        return;
    const QString timecode = version->timecodeForFrameIndex(timeline->itemRelativePlayhead());
    const qint32 values[4] = {
        KUStringTimecode::hoursFromTimecodeString(timecode), KUStringTimecode::minutesFromTimecodeString(timecode),
        KUStringTimecode::secondsFromTimecodeString(timecode), KUStringTimecode::framesFromTimecodeString(timecode)};
    for (int i = 0; i < 4; ++i) {
        const QPointer<QLineEdit> field = mFields[i];
        const QString text = KUStringTimecode::timeCodeComponentStringForTCValue(values[i]);
        // The text is set in a later pass of the event loop, even when this runs on the main
        // thread; the guarded pointer covers a field deleted before then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [field, text] {
                if (field)
                    field->setText(text);
            },
            Qt::QueuedConnection);
    }
    // The colours are set directly, not queued, so this method has to be called on the main
    // thread.
    colorAllTextFields(KXColorTimecodeExtensions::greenTextColor());
}

void KXFastUserInfoTimecodeContentController::controlTextDidChange(QObject* notification)
{
    updateTimeline(notification);
}

bool KXFastUserInfoTimecodeContentController::checkFields()
{
    const KXTimecodeRangeRef range = kxRangeOf(kxCurrentVersion());
    const double fps = range ? double(range->fps().value_or(0)) : 0.0;
    // Frames count from 0, so 25 fps gives a limit of 24. Without a range fps is 0 and the limit
    // -1, which refuses even frame 0.
    const int limits[3] = {59, 59, int(std::floor(fps)) - 1};
    bool passed = true;
    for (int i = 0; i < 3; ++i) {
        // limits[i] belongs to field i + 1, because the hours have no limit here. The loop does
        // not stop at the first failure, so each field out of range turns red.
        QLineEdit* field = mFields[i + 1];
        // toInt reads an empty field as 0, and a missing field counts as passed.
        const bool ok = !field || field->text().toInt() <= limits[i];
        kxSetTextColor(field, ok ? KXColorTimecodeExtensions::greenTextColor() : KXColorTimecodeExtensions::redTextColor());
        passed = passed && ok;
    }
    return passed;
}

void KXFastUserInfoTimecodeContentController::updateTimeline(QObject* notification)
{
    QStringList parts;
    for (const QPointer<QLineEdit>& field : mFields)
        parts.append(field ? field->text() : QString());
    // Texts of 01, 02, 03 and 04 give "01:02:03.04"; an empty field leaves its place empty.
    const QString timecode = kpFormat(QStringLiteral("%@:%@:%@.%@"), parts[0], parts[1], parts[2], parts[3]);
    const KXVideoVersionRef version = kxCurrentVersion();
    // A field out of its range refuses the jump before the range is looked at, so its red stays.
    if (!checkFields() || !version)
        return;
    const qint64 index = version->frameIndexForTimecode(timecode);
    // The validation comes first in the condition, so the fields are coloured even when a null
    // notification means that no jump is wanted.
    if (!validateNewTimecode(index) || !notification)
        return;
    if (KXPlaybackViewProtocol* player = KXXandorackActionTarget::player())
        player->requestPlayheadInVersion(index, version);
}

bool KXFastUserInfoTimecodeContentController::validateNewTimecode(qint64 index)
{
    const KXTimecodeRangeRef range = kxRangeOf(kxCurrentVersion());
    // The end is inclusive: every frame from the first to the last is a place to go.
    const qint64 start = range ? range->startFrame().value_or(0) : 0;
    const qint64 end = range ? range->endFrameInclusive().value_or(0) : 0;
    // The index counts from the clip's first frame, not from zero timecode: a range from 100 to
    // 149 accepts 0 to 49. Without a range every index is refused.
    const bool accepted = range && index >= 0 && index <= end - start;
    colorAllTextFields(accepted ? KXColorTimecodeExtensions::greenTextColor() : KXColorTimecodeExtensions::redTextColor());
    return accepted;
}

void KXFastUserInfoTimecodeContentController::colorAllTextFields(const QColor& color)
{
    for (const QPointer<QLineEdit>& field : mFields)
        kxSetTextColor(field, color);
}
