#include "shared/shell/KXTimelineNavigatorHUD.h"

#include "shared/shell/KXAbstractTimelineViewController.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QCursor>
#include <QVBoxLayout>

QPointF kxNavigatorHUDOrigin(double mouseX, const QSizeF& card, const QRectF& navigator, const QRectF* fullscreenWindow)
{
    double x = mouseX - card.width() * 0.5;
    double y = 0;
    if (!fullscreenWindow) {
        y = navigator.top() - KXTimelineNavigatorHUDWindowController::kGap - card.height();
        if (x < navigator.left())
            x = navigator.left();
        if (navigator.left() + navigator.width() < x + card.width())
            x = navigator.left() + navigator.width() - card.width() - 1.0;
    } else {
        const QRectF& f = *fullscreenWindow;
        y = f.bottom() - navigator.height() - KXTimelineNavigatorHUDWindowController::kGap - card.height();
        if (x < f.left())
            x = f.left();
        if (f.left() + f.width() - card.width() < x)
            x = f.left() + f.width() - card.width() - 1.0;
    }
    return {x, y};
}

void KXTimelineNavigatorHUDWindowController::setHUDPosition()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel || !panel->parentWidget())
        return;
    setHUDPositionForMouse(panel->parentWidget()->mapFromGlobal(QCursor::pos()));
}

void KXTimelineNavigatorHUDWindowController::setHUDPositionForMouse(const QPointF& mouse)
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    const QRectF navigator = parentRectInHost();
    KXPlaybackViewProtocol* player = plawBackViewController();
    const bool fullscreen = player && player->isFullscreen();
    const QRectF window = panel->parentWidget() ? QRectF(panel->parentWidget()->rect()) : QRectF();
    panel->move(kxNavigatorHUDOrigin(mouse.x(), panel->size(), navigator, fullscreen ? &window : nullptr).toPoint());
}

void KXTimelineNavigatorHUDWindowController::orderFrontPlaybackViewHUD()
{
    KXHUDWindowController::orderFrontPlaybackViewHUD();
    if (KXHUDWindow* panel = playbackViewHUD())
        panel->setLevel(kLevel);
}

void KXTimelineViewHUDWindowController::changeTimelineSuperview()
{
    KXAbstractTimelineViewController* timeline = KXAbstractTimelineViewController::sharedController();
    KXHUDWindow* panel = playbackViewHUD();
    if (!timeline || !panel)
        return;
    QWidget* view = timeline->view();
    if (!view)
        return;
    QWidget* host = playbackViewHUDContentPlaceholder() ? playbackViewHUDContentPlaceholder() : panel;
    if (!host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    host->layout()->addWidget(view);
    view->show();
}

void KXTimelineViewHUDWindowController::setInitialPosition()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    panel->move(parentRectInHost().topLeft().toPoint());
    setOriginOfHUDRelative(relativeOriginOfHUDFromAbsoluteOrigin());
    updateAbsoluteDraggingFrame();
}
