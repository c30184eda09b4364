/*
 * Places a heads-up panel over a parent view and keeps it there. initWithParentView loads the
 * panel through the registered layout, embeds the content and attaches the parent view, whose
 * resizes then come in through an event filter. mOriginOfHUDRelative holds the panel's place
 * relative to the parent, and mAllowedRelative the parent size used for the last scaling;
 * newHUDWindowOrigin needs both to find the new place. Drags and resizes write the resulting place
 * back, so the next resize starts from where the panel really is.
 */
#include "shared/shell/KXHUDWindowController.h"

#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPViewController.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

const QString kHUDIsShownKey = QStringLiteral("isShown");

// The shared panel layout: a heads-up panel holding the content placeholder.
const KPLayoutRegistration kHUDWindowLayout("HUDWindow", [](KPResponder& owner) -> QWidget* {
    // The layout fills in the controller's pointers itself, so it yields no panel for an owner of
    // another class.
    auto* controller = dynamic_cast<KXHUDWindowController*>(&owner);
    if (!controller)
        return nullptr;
    auto* panel = new KXHUDWindow;
    auto* placeholder = new QWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(placeholder);
    controller->setPlaybackViewHUD(panel);
    controller->setPlaybackViewHUDContentPlaceholder(placeholder);
    return panel;
});

// Calls back on every resize of the watched view.
class KXHUDResizeWatcher final : public QObject
{
public:
    explicit KXHUDResizeWatcher(std::function<void()> resized) : mResized(std::move(resized)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            mResized();
        // False lets the resize go on to the view itself.
        return false;
    }

private:
    std::function<void()> mResized;
};

} // namespace

KXHUDWindowController::KXHUDWindowController() = default;

KXHUDWindowController::~KXHUDWindowController()
{
    if (mAppWindow) {
        mAppWindow->removeChildWindowController(this);
        // The window holds a single resizing delegate, which another controller may have taken
        // over since; only our own entry is cleared.
        if (mAppWindow->mainWindowIsResizingDelegate() == this)
            mAppWindow->setMainWindowIsResizingDelegate(nullptr);
    }
    if (mParentView && mParentWatcher)
        mParentView->removeEventFilter(mParentWatcher.get());
    // mObserving is set only where the observer was added, so nothing is removed that was never
    // registered.
    if (mObserving && mPlayer)
        mPlayer->removeObserver(this, kHUDIsShownKey);
    if (mPanel)
        mPanel->stopFade();
}

bool KXHUDWindowController::initWithParentView(QWidget* parentView, KPViewController* content, KXMainWindow* appWindow,
                                               KXPlaybackViewProtocol* player)
{
    // Both are stored before loading because awakeFromNib, reached through windowDidLoad,
    // registers with them.
    mAppWindow = appWindow;
    mPlayer = player;
    if (!loadWindow() || !mPanel)
        return false;
    mContent = content;
    QWidget* view = content ? content->view() : nullptr;
    // The panel keeps its position and takes the content's size; without a content view it becomes
    // an empty rectangle at (0, 0).
    mPanel->setGeometry(view ? QRect(mPanel->pos(), view->size()) : QRect());
    if (view && mPlaceholder)
        mPlaceholder->layout() ? mPlaceholder->layout()->addWidget(view)
                               : (void)(new QVBoxLayout(mPlaceholder))->addWidget(view);
    if (mPlaceholder && mPlaceholder->layout())
        mPlaceholder->layout()->setContentsMargins(0, 0, 0, 0);
    setParentView(parentView);
    return true;
}

void KXHUDWindowController::setParentView(QWidget* parentView)
{
    // The old parent must lose the filter first, or its resizes would go on moving the panel.
    if (mParentView && mParentWatcher)
        mParentView->removeEventFilter(mParentWatcher.get());
    mParentView = parentView;
    if (parentView) {
        if (!mParentWatcher)
            mParentWatcher = std::make_unique<KXHUDResizeWatcher>([this] {
                // Until the panel has a host window there is nothing to place it in.
                if (mPanel && mPanel->hostWindow())
                    mainWindowResizesWithDifference(QPointF());
            });
        parentView->installEventFilter(mParentWatcher.get());
    }
    rehostPanel();
    updateAbsoluteDraggingFrame();
}

void KXHUDWindowController::windowDidLoad()
{
    awakeFromNib();
}

void KXHUDWindowController::awakeFromNib()
{
    if (!mPanel)
        return;
    mPanel->setLevel(KPOverlayPanel::kFloatingLevel);
    mPanel->setMouseUpDelegate(this);
    if (mAppWindow)
        mAppWindow->setMainWindowIsResizingDelegate(this);
    if (mPlayer) {
        mPlayer->addObserver(this, kHUDIsShownKey);
        mObserving = true;
    }
}

void KXHUDWindowController::forgetAppWindow(KXMainWindow* window)
{
    // Another window's call leaves the pointer alone; once it is null, the destructor no longer
    // calls the window.
    if (mAppWindow == window)
        mAppWindow = nullptr;
}

void KXHUDWindowController::rehostPanel()
{
    if (mPanel && mParentView && mPanel->hostWindow() != mParentView->window())
        mPanel->setHost(mParentView);
}

bool KXHUDWindowController::isPanelVisible() const
{
    return mPanel && mPanel->isVisible();
}

QRectF KXHUDWindowController::parentRectInHost() const
{
    if (!mParentView)
        return {};
    // The origin is mapped to the top-level window, so nested parents are accounted for. Without a
    // parent the empty rectangle also stops the panel from being dragged.
    const QPoint origin = mParentView->mapTo(mParentView->window(), QPoint(0, 0));
    return QRectF(origin, QSizeF(mParentView->size()));
}

void KXHUDWindowController::orderFrontPlaybackViewHUD()
{
    rehostPanel();
    if (!mPanel || mPanel->isVisible())
        return;
    // The panel may have been moved while hidden, so its relative place is read afresh before it
    // is shown.
    mOriginOfHUDRelative = relativeOriginOfHUDFromAbsoluteOrigin();
    if (mAppWindow)
        mAppWindow->addChildWindowController(this);
    // The fade request is used up by each finished fade and has to be renewed for every show.
    mPanel->setFadePanel(true);
    mPanel->orderFront();
    KXPlaybackView* view = mPlayer ? mPlayer->playbackView() : nullptr;
    if (view && view->isInFullScreenMode())
        mPanel->setLevel(KPOverlayPanel::kRaisedLevel);
}

void KXHUDWindowController::orderOutPlaybackViewHUD()
{
    if (!isPanelVisible())
        return;
    mPanel->setFadePanel(true);
    mPanel->orderOut();
}

bool KXHUDWindowController::playbackViewHUDShouldOrderOut() const
{
    if (!mParentView)
        return true;
    const QWidget* window = mParentView->window();
    // The pointer is mapped from the window into the parent view. For a view of 800 by 600, x from
    // 0 to 796 and y from 4 to 597 count as inside.
    const QPointF p = mParentView->mapFrom(window, KPOverlayPanel::lastPointerPosition(window).toPoint());
    const double w = mParentView->width(), h = mParentView->height();
    // Y down: the left edge counts as inside; less than the inset from the others as outside.
    const bool inside = p.x() >= 0 && p.x() < w - kPointerInset && p.y() > kPointerInset && p.y() <= h - kPointerInset;
    return !inside;
}

QPointF KXHUDWindowController::relativeOriginOfHUDFromAbsoluteOrigin() const
{
    return mPanel ? relativeOriginOfHUDFromNewAbsoluteOrigin(QPointF(mPanel->pos())) : QPointF();
}

QPointF KXHUDWindowController::absoluteOriginOfHUDFromRelativeOrigin() const
{
    return parentRectInHost().topLeft() + mOriginOfHUDRelative;
}

QPointF KXHUDWindowController::relativeOriginOfHUDFromNewAbsoluteOrigin(const QPointF& origin) const
{
    return origin - parentRectInHost().topLeft();
}

void KXHUDWindowController::updateAbsoluteDraggingFrame()
{
    if (mPanel)
        mPanel->setAllowedDraggingFrame(parentRectInHost());
}

// Scales the panel's centre with the parent, then clamps the result. A 200 by 100 panel at (300,
// 450) in 800 by 600 has its centre at (400, 500); in 1200 by 900 the centre goes to (600, 750)
// and the origin to (500, 700).
QPointF KXHUDWindowController::newHUDWindowOrigin()
{
    updateAbsoluteDraggingFrame();
    const QRectF old = mAllowedRelative;
    const QSizeF bounds = mParentView ? QSizeF(mParentView->size()) : QSizeF();
    // On the first call there is no earlier size, so the place is kept and only the size is
    // recorded. A repeated call with an unchanged size scales by 1.
    if (mPanel && old.width() != 0 && old.height() != 0) {
        const QSizeF f = QSizeF(mPanel->size());
        const double fx = (mOriginOfHUDRelative.x() + f.width() * 0.5) / old.width();
        const double fy = (mOriginOfHUDRelative.y() + f.height() * 0.5) / old.height();
        mOriginOfHUDRelative = QPointF(fx * bounds.width() - f.width() * 0.5, fy * bounds.height() - f.height() * 0.5);
    }
    mAllowedRelative = QRectF(QPointF(0, 0), bounds);
    return mPanel ? mPanel->updateOriginIfExceedsDraggingFrameForPoint(absoluteOriginOfHUDFromRelativeOrigin()) : QPointF();
}

bool KXHUDWindowController::mainWindowResizesWithDifference(const QPointF&)
{
    // Rehosting comes first, so that the new origin is applied in the window it was worked out
    // for.
    rehostPanel();
    const QPointF origin = newHUDWindowOrigin();
    if (mPanel)
        mPanel->move(origin.toPoint());
    // Clamping and rounding may have shifted the panel, so the place it really got is stored.
    mOriginOfHUDRelative = relativeOriginOfHUDFromAbsoluteOrigin();
    return true;
}

bool KXHUDWindowController::mainWindowMovedWithDifference(const QPointF&)
{
    // Panel and parent share the host's coordinates, so a window move needs no move of the panel.
    updateAbsoluteDraggingFrame();
    return true;
}

bool KXHUDWindowController::mouseUpByControlHUD(QMouseEvent*)
{
    // Runs after a plain click too, which just stores the same place again.
    mOriginOfHUDRelative = relativeOriginOfHUDFromAbsoluteOrigin();
    return true;
}

void KXHUDWindowController::observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&)
{
    // No fade is requested here: the panel goes at once, unless an earlier request is still
    // pending, as during a fade-in.
    if (keyPath == kHUDIsShownKey && mPlayer && !mPlayer->isShown() && mPanel)
        mPanel->orderOut();
}
