/*
 * Hosts the shared quick HUD content in a panel over the player and looks after its place, focus
 * and closing. initWithParentView takes the content over and puts the panel at the top centre;
 * orderFrontPlaybackViewHUD corrects a place outside the parent, shows the panel and focuses the
 * content's field. A change of the player's full-screen state centres the panel again. The content
 * can pass to another controller, so the destructor gives back only what is still its own.
 */
#include "app/shell/KXFastUserInfoHUDWindowController.h"

#include "extensions/foundation/KUTypedValues.h"
#include "platform/core/KPUserDefaults.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QLayout>

namespace {
const QString kxFullscreenKey = QStringLiteral("isFullscreen");
}

KXFastUserInfoHUDWindowController::~KXFastUserInfoHUDWindowController()
{
    // The flag makes sure that an observer is removed only if awakeFromNib added one.
    if (mObservingFullscreen && plawBackViewController())
        plawBackViewController()->removeObserver(this, kxFullscreenKey);
    if (mFastContent) {
        // Another controller may have taken the content over meanwhile; its delegate, and below
        // the view in its panel, are then left alone.
        if (mFastContent->fastUserInfoHUDShouldCloseDelegate() == this)
            mFastContent->setFastUserInfoHUDShouldCloseDelegate(nullptr);
        // The shared content outlives this panel: take its view out before the panel goes.
        QWidget* view = mFastContent->isViewLoaded() ? mFastContent->view() : nullptr;
        if (view && mFastContent->hudWindow() == playbackViewHUD()) {
            view->hide();
            view->setParent(nullptr);
        }
    }
}

bool KXFastUserInfoHUDWindowController::initWithParentView(QWidget* parentView, KXFastUserInfoHUDContentController* content,
                                                           KXMainWindow* appWindow, KXPlaybackViewProtocol* player)
{
    // Set ahead of the base class call, because embedContentView works from this member and does
    // nothing while it is null.
    mFastContent = content;
    if (!KXHUDWindowController::initWithParentView(parentView, content, appWindow, player))
        return false;
    if (content)
        content->setFastUserInfoHUDShouldCloseDelegate(this);
    if (QWidget* view = content ? content->view() : nullptr)
        view->show();
    setInitialPosition();
    return true;
}

void KXFastUserInfoHUDWindowController::embedContentView()
{
    QWidget* view = mFastContent ? mFastContent->view() : nullptr;
    QWidget* placeholder = playbackViewHUDContentPlaceholder();
    if (!view || !placeholder)
        return;
    // Taken even when the view is already in this panel, so that the close control reports here.
    mFastContent->setFastUserInfoHUDShouldCloseDelegate(this);
    if (mFastContent->hudWindow() == playbackViewHUD())
        return;
    if (QLayout* layout = placeholder->layout())
        layout->addWidget(view);
    else
        view->setParent(placeholder);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    view->show();
}

void KXFastUserInfoHUDWindowController::awakeFromNib()
{
    KXHUDWindowController::awakeFromNib();
    if (KXHUDWindow* panel = playbackViewHUD()) {
        // The panel may take the keyboard so that the content's fields can be typed in, while the
        // panel itself declines to be first responder.
        panel->setCanBecomeKey(true);
        panel->setAcceptsFirstResponder(false);
        panel->setDraggingAllowed(true);
    }
    if (KXPlaybackViewProtocol* player = plawBackViewController()) {
        player->addObserver(this, kxFullscreenKey);
        mObservingFullscreen = true;
    }
}

void KXFastUserInfoHUDWindowController::fastUserInfoHUDShouldClose()
{
    orderOutPlaybackViewHUD();
}

void KXFastUserInfoHUDWindowController::setInitialPosition()
{
    KXHUDWindow* panel = playbackViewHUD();
    QWidget* parent = parentView();
    if (!panel || !parent)
        return;
    // The relative origin is stored first and the panel then moved to the absolute one derived
    // from it. In a parent 800 wide, a panel 280 wide gets x = 400 - 140 = 260.
    setOriginOfHUDRelative(QPointF(parent->width() * 0.5 - panel->width() * 0.5, kTopInset));
    panel->move(absoluteOriginOfHUDFromRelativeOrigin().toPoint());
}

void KXFastUserInfoHUDWindowController::orderFrontPlaybackViewHUD()
{
    KXHUDWindow* panel = playbackViewHUD();
    QWidget* parent = parentView();
    if (!panel || !parent)
        return;
    // Negative in the player's y-up numbers: left of it, or the bottom edge below its bottom.
    // The place is read from the panel, which a change of content may have resized and moved
    // since the origin was stored.
    const QPointF origin = relativeOriginOfHUDFromAbsoluteOrigin();
    // With a parent 450 high and a panel 56 high, y = 394 gives 0 and stays, while y = 400 gives
    // -6 and sends the panel back to the top centre.
    if (origin.x() < 0 || parent->height() - (origin.y() + panel->height()) < 0) {
        setInitialPosition();
        updateAbsoluteDraggingFrame();
    }
    if (panel->isFadingOut()) {
        // Shown again while it fades out: the fade is stopped and turned round.
        panel->setFadePanel(true);
        panel->orderFront();
    } else {
        KXHUDWindowController::orderFrontPlaybackViewHUD();
    }
    // Becoming key: the panel's window takes the keyboard and the content's field gets it.
    if (QWidget* host = panel->window())
        host->activateWindow();
    // Activation is requested first because focus set in an inactive Qt window takes effect only
    // when that window becomes active.
    const auto content = mFastContent ? mFastContent->currentFastUserInfoSpecificContentController() : nullptr;
    if (QWidget* field = content ? content->firstResponderView() : nullptr)
        field->setFocus(Qt::OtherFocusReason);
}

void KXFastUserInfoHUDWindowController::hudWindowDidMove(QObject*)
{
    // The place is saved relative to the parent view, not as a screen position.
    KPUserDefaults::standardUserDefaults().setObject(KUTypedValues::stringFromPoint(originOfHUDRelative()),
                                                     QStringLiteral("actionTargetHUDPosition"));
}

bool KXFastUserInfoHUDWindowController::mouseUpByControlHUD(QMouseEvent* event)
{
    // The base class finishes the drag first, so the origin saved next is the final one. It is
    // saved on every release, whether or not the panel moved.
    const bool handled = KXHUDWindowController::mouseUpByControlHUD(event);
    hudWindowDidMove(nullptr);
    return handled;
}

void KXFastUserInfoHUDWindowController::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                               const KPKeyValueChange& change)
{
    if (keyPath == kxFullscreenKey) {
        // The stored place belongs to the parent's former size, so the panel is centred anew
        // before its dragging frame is worked out. This key is not passed to the base class.
        setInitialPosition();
        updateAbsoluteDraggingFrame();
        return;
    }
    KXHUDWindowController::observeValueForKeyPath(keyPath, object, change);
}
