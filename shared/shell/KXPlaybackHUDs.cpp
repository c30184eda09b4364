#include "shared/shell/KXPlaybackHUDs.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPTimer.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPViewAnimation.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

// Makes the class known by name, which is how setCuePoint looks it up.
KP_REGISTER_CLASS(KXCuePointNameValueTransformer, KUValueTransformer);

namespace {

// Used both for the labels and for measuring their texts in setCuePointNameHUDWithName; the two
// must agree or the panel's width won't fit the text. Falls back to the default font.
QFont kxCuePointFont()
{
    return KPFonts::fontNamed(QStringLiteral("Lucida Grande"), 11).value_or(QFont());
}

// The label is made without a parent; the layout it is added to gives it one, and with it an
// owner.
QLabel* kxHUDLabel(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    label->setPalette(palette);
    return label;
}

const KPLayoutRegistration kKXPanHintLayout("PressAltToPanHUD", [](KPResponder&) -> QWidget* {
    auto* card = new KXHUDWindowContentView;
    card->resize(210, 30);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(kxHUDLabel(QStringLiteral("Hold Alt and drag to pan"), kxCuePointFont()), 0, Qt::AlignCenter);
    return card;
});

// The labels have to reach the controller that fills them, so another kind of owner gets no view.
const KPLayoutRegistration kKXCuePointLayout("CuePointNameHUDView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXCuePointNameHUDContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* card = new KXHUDWindowContentView;
    card->resize(52, 36);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(0);
    auto* name = kxHUDLabel(QString(), kxCuePointFont());
    auto* type = kxHUDLabel(QString(), kxCuePointFont());
    for (QLabel* label : {name, type}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    // Shown until the first setCuePoint replaces it.
    name->setText(QStringLiteral("Marker"));
    controller->setLabels(name, type);
    return card;
});

// Calls back when the mouse enters or leaves the watched widget.
class KXHUDEnterLeaveWatcher final : public QObject
{
public:
    KXHUDEnterLeaveWatcher(std::function<void()> entered, std::function<void()> exited)
        : mEntered(std::move(entered)), mExited(std::move(exited))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            mEntered();
        else if (event->type() == QEvent::Leave)
            mExited();
        // False lets the event go on to the panel; the watcher only listens.
        return false;
    }

private:
    std::function<void()> mEntered, mExited;
};

} // namespace

// Controls

KXPlaybackControlsHUDWindowController::~KXPlaybackControlsHUDWindowController()
{
    // The timer's callback holds a plain pointer to this controller, so it must not fire after
    // this.
    invalidateTimer();
    if (playbackViewHUD() && mTracking)
        playbackViewHUD()->removeEventFilter(mTracking.get());
}

void KXPlaybackControlsHUDWindowController::awakeFromNib()
{
    if (KXHUDWindow* panel = playbackViewHUD()) {
        // installEventFilter takes no ownership, so mTracking keeps the watcher alive for as long
        // as the panel reports to it.
        mTracking = std::make_unique<KXHUDEnterLeaveWatcher>([this] { mouseEntered(); }, [this] { mouseExited(); });
        panel->installEventFilter(mTracking.get());
        panel->setDraggingAllowed(false);
    }
    KXHUDWindowController::awakeFromNib();
}

void KXPlaybackControlsHUDWindowController::invalidateTimer()
{
    // Moving the pointer out empties mTimer before the timer is invalidated, so the member never
    // names a cancelled timer, while the local one keeps the object alive for the call.
    if (auto timer = std::move(mTimer))
        timer->invalidate();
}

void KXPlaybackControlsHUDWindowController::orderFrontPlaybackViewHUD()
{
    // Calls while the panel is up change nothing, so its place is worked out only when it comes
    // up.
    if (isPanelVisible())
        return;
    setInitialPosition();
    KXHUDWindowController::orderFrontPlaybackViewHUD();
}

void KXPlaybackControlsHUDWindowController::orderOutPlaybackViewHUD(const KPTimer* sender)
{
    // The sender is compared by address with the timer now pending, so one that has since been
    // replaced can't hide the panel.
    if (!playbackViewHUDShouldOrderOut() && (!sender || sender != mTimer.get()))
        return;
    if (mMouseInHUD)
        return;
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    panel->setFadePanel(true);
    panel->orderOut();
    // A fade under way keeps its request; a hidden panel needs none.
    if (!panel->isFadingOut())
        panel->setFadePanel(false);
}

// Cancels the countdown without arranging another; the next begins when manageMouseMovementTimer
// is called after the pointer has left.
void KXPlaybackControlsHUDWindowController::mouseEntered()
{
    invalidateTimer();
    mMouseInHUD = true;
}

// The flag is cleared first, so later order-outs are no longer held back. The panel goes at once
// only if it isn't being dragged and playbackViewHUDShouldOrderOut agrees; otherwise it stays up
// for a later order-out to hide.
void KXPlaybackControlsHUDWindowController::mouseExited()
{
    mMouseInHUD = false;
    KXHUDWindow* panel = playbackViewHUD();
    if (panel && !panel->dragging() && playbackViewHUDShouldOrderOut())
        KXHUDWindowController::orderOutPlaybackViewHUD();
}

void KXPlaybackControlsHUDWindowController::setInitialPosition()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    // From the player's bounds (its frame would put the panel off the player by its offset).
    const QRectF r = parentRectInHost();
    // For a player of 1000 x 500 at (0, 0) and a panel 400 wide the origin is (300, 440).
    const QPointF origin(r.x() + r.width() * 0.5 - panel->width() * 0.5, r.bottom() - r.height() * 0.12);
    panel->move(origin.toPoint());
    // The relative origin is taken from where the panel now stands, so this has to follow the
    // move.
    setOriginOfHUDRelative(relativeOriginOfHUDFromAbsoluteOrigin());
    updateAbsoluteDraggingFrame();
}

// Each call starts the countdown again, so the delay runs from the last one. While the pointer is
// over the controls none is started.
void KXPlaybackControlsHUDWindowController::manageMouseMovementTimer()
{
    invalidateTimer();
    if (mMouseInHUD)
        return;
    mTimer = KPTimer::scheduledTimerOnMainLoop(kHideDelay, [this](KPTimer& timer) {
        // mTimer must still hold this timer during the call, because orderOutPlaybackViewHUD
        // checks the sender against it. It is released afterwards, and only if no other timer has
        // taken its place.
        orderOutPlaybackViewHUD(&timer);
        if (mTimer.get() == &timer)
            mTimer.reset();
    });
}

bool KXPlaybackControlsHUDWindowController::mouseUpByControlHUD(QMouseEvent* event)
{
    KXHUDWindowController::mouseUpByControlHUD(event);
    QWidget* content = hudContentController() ? hudContentController()->view() : nullptr;
    KXHUDWindow* panel = playbackViewHUD();
    // After a press Qt keeps sending the mouse to the same widget, so the release may come from
    // outside the content. Such a release counts as the pointer leaving.
    if (event && content && panel) {
        const QPointF inContent = content->mapFrom(panel, event->position().toPoint());
        if (!QRectF(content->rect()).contains(inContent))
            mouseExited();
    }
    return true;
}

// Pan hint

KXPressAltToPanHUDWindowController::~KXPressAltToPanHUDWindowController()
{
    // As with the controls, the callback uses this controller and must not outlive it.
    if (mTimer)
        mTimer->invalidate();
}

void KXPressAltToPanHUDWindowController::orderFrontPlaybackViewHUD()
{
    if (auto timer = std::move(mTimer))
        timer->invalidate();
    setInitialPosition();
    KXHUDWindowController::orderFrontPlaybackViewHUD();
}

void KXPressAltToPanHUDWindowController::startTimerForOrderOutHUD()
{
    if (auto timer = std::move(mTimer))
        timer->invalidate();
    mTimer = KPTimer::scheduledTimerOnMainLoop(kHideDelay, [this](KPTimer& timer) {
        // Released before hiding, the reverse of the controls: this order-out takes no sender, and
        // an empty mTimer means that no hide is pending.
        if (mTimer.get() == &timer)
            mTimer.reset();
        orderOutPlaybackViewHUD();
    });
}

void KXPressAltToPanHUDWindowController::setInitialPosition()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    const QRectF r = parentRectInHost();
    // For a player whose right and bottom edges are at 1000 and 500, a panel of 210 x 30 goes to
    // (780, 465).
    panel->move(QPointF(r.right() - 10 - panel->width(), r.bottom() - 5 - panel->height()).toPoint());
    setOriginOfHUDRelative(relativeOriginOfHUDFromAbsoluteOrigin());
    updateAbsoluteDraggingFrame();
}

// Timecode

void KXTimecodeHUDWindowController::awakeFromNib()
{
    // The base goes first, so the two settings below are applied on top of whatever it does.
    KXHUDWindowController::awakeFromNib();
    if (KXHUDWindow* panel = playbackViewHUD()) {
        panel->setAcceptsFirstResponder(false);
        panel->setDraggingAllowed(true);
    }
}

// Neither setInitialPosition nor the base version is called: the panel comes up where it stands,
// so a place the user dragged it to is kept, and its relative origin is recorded from there.
void KXTimecodeHUDWindowController::orderFrontPlaybackViewHUD()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel || panel->isVisible())
        return;
    setOriginOfHUDRelative(relativeOriginOfHUDFromAbsoluteOrigin());
    panel->setFadePanel(false);
    panel->setLevel(kLevel);
    panel->orderFront();
}

void KXTimecodeHUDWindowController::setInitialPosition()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    const QRectF r = parentRectInHost();
    const QPointF centre(r.x() + r.width() * 0.9, r.bottom() - r.height() * 0.1);
    // The panel's middle, not its corner, goes to the point: in a player of 1000 x 500 at (0, 0) a
    // panel of 100 x 40 is centred on (900, 450), so its origin is (850, 430).
    panel->move((centre - QPointF(panel->width() * 0.5, panel->height() * 0.5)).toPoint());
    setOriginOfHUDRelative(relativeOriginOfHUDFromAbsoluteOrigin());
    updateAbsoluteDraggingFrame();
}

// Cue point

double kxCuePointHUDWidth(double nameWidth, double typeWidth)
{
    // Widths of 40.7 and 31.2 give 40 + 20 = 60; widths of 20.5 and 10 give 40, which is raised to
    // 52. The 20 equals the layout's left and right margins of 10 each.
    const double wider = typeWidth > nameWidth ? typeWidth : nameWidth;
    return std::max(std::trunc(wider) + 20, KXCuePointNameHUDWindowController::kMinimumWidth);
}

void KXCuePointNameHUDWindowController::setCuePointNameHUDWithName(const QString& name, const QString& type, bool show)
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    // Hiding leaves the texts and the frame as they were.
    if (!show) {
        orderOutPlaybackViewHUD();
        return;
    }
    if (auto* content = dynamic_cast<KXCuePointNameHUDContentController*>(hudContentController()))
        content->setCuePoint(name, type);
    const QFontMetricsF metrics(kxCuePointFont());
    QRectF frame(QPointF(panel->pos()), QSizeF(panel->size()));
    // The width has to be set before the position, which centres the frame by it.
    frame.setWidth(kxCuePointHUDWidth(metrics.horizontalAdvance(name), metrics.horizontalAdvance(type)));
    frame.moveTopLeft(updatePositionOfCuePointHUDForWindowFrame(frame));
    KXPlaybackView* view = plawBackViewController() ? plawBackViewController()->playbackView() : nullptr;
    // A label still fading out (the cue point before this one) turns its fade around: the base
    // leaves a panel on its way out alone, which would hide this cue point.
    if (panel->isVisible() && panel->isFadingOut()) {
        panel->setGeometry(frame.toRect());
        panel->orderFront();
        return;
    }
    if (panel->isVisible()) {
        // A label already on show glides to its new frame only in full screen; elsewhere it jumps
        // there.
        if (frame.width() + 1 != panel->width() && view && view->isInFullScreenMode()) {
            KPViewAnimation::viewAnimation({{panel, std::nullopt, frame.toRect(), KPViewAnimation::Effect::None}})->start();
        } else {
            panel->setGeometry(frame.toRect());
        }
    } else {
        // The frame is set before showing, so the label doesn't appear at the previous cue point's
        // size.
        panel->setGeometry(frame.toRect());
        KXHUDWindowController::orderFrontPlaybackViewHUD();
    }
}

// In a player of 1000 x 500 at (0, 0) a frame of 60 x 36 goes to (470, 459). In full screen with a
// timeline 80 high the lift is 85 and the top becomes 379. Only the frame's size counts, not its
// position.
QPointF KXCuePointNameHUDWindowController::updatePositionOfCuePointHUDForWindowFrame(const QRectF& frame) const
{
    const QRectF r = parentRectInHost();
    double lift = kLift;
    KXPlaybackViewProtocol* player = plawBackViewController();
    KXPlaybackView* view = player ? player->playbackView() : nullptr;
    if (view && view->isInFullScreenMode() && player->timelineViewController()) {
        if (QWidget* timeline = player->timelineViewController()->view())
            lift += timeline->height();
    }
    return {r.x() + r.width() * 0.5 - frame.width() * 0.5, r.bottom() - lift - frame.height()};
}

bool KXCuePointNameHUDWindowController::mainWindowResizesWithDifference(const QPointF&)
{
    rehostPanel();
    const QPointF origin = newHUDWindowOrigin();
    const QPointF relative = relativeOriginOfHUDFromNewAbsoluteOrigin(origin);
    const double height = playbackViewHUD() ? playbackViewHUD()->height() : 0;
    const double parentHeight = parentView() ? parentView()->height() : 0;
    // The vertical part is counted afresh from the parent's bottom edge, without the timeline's
    // height: a parent 500 high and a panel 36 high give 459. Only the horizontal part comes from
    // the new origin.
    setOriginOfHUDRelative(QPointF(relative.x(), parentHeight - kLift - height));
    if (playbackViewHUD())
        playbackViewHUD()->move(origin.toPoint());
    return true;
}

// Plain pointers: the labels belong to the card they were laid out in and are valid only as long
// as it is.
void KXCuePointNameHUDContentController::setLabels(QLabel* name, QLabel* type)
{
    mName = name;
    mType = type;
}

void KXCuePointNameHUDContentController::setCuePoint(const QString& name, const QString& type)
{
    // Without a name label the view is asked for first, since building its layout is what sets the
    // labels. The checks further down cover a view that came without them.
    if (!mName && !view())
        return;
    const auto transformer = KUValueTransformer::valueTransformerForName(QStringLiteral("KXCuePointNameValueTransformer"));
    // A null name is passed as an invalid value, which the transformer treats like an empty one.
    // If no transformer is found the name is shown as it came.
    const QVariant shown =
        transformer ? transformer->transformedValue(name.isNull() ? QVariant() : QVariant(name)) : QVariant(name);
    if (mName)
        mName->setText(shown.toString());
    if (mType)
        mType->setText(type);
}

QString KXCuePointNameHUDContentController::shownName() const
{
    return mName ? mName->text() : QString();
}

QVariant KXCuePointNameValueTransformer::transformedValue(const QVariant& value) const
{
    // Invalid, null and empty values all count as unnamed; a name made only of spaces is passed
    // through.
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return QStringLiteral("Marker");
    return value;
}
