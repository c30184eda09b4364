/*
 * Shows the frames of a player that works on other threads and lets the user zoom and pan the
 * picture. Frames come in through a mutex-guarded slot and one queued call, which moves the newest
 * frame to the main thread, updates the geometry and repaints. Zoom, fit, offset, resize and drag
 * share one pattern: copy the geometry, change the copy, and hand it to a common function that
 * announces changed keys and tells the player what size to render. The playing state and frame
 * rate are cached copies, refreshed on the view's thread from the player's notifications. On
 * destruction the player has to go while the private state its callbacks use still exists.
 */
#include "platform/rendering/ui/KRPlaybackView.h"

#include "platform/core/KPKeyValueObserving.h"
#include "platform/rendering/KRPlaybackClock.h"
#include "platform/rendering/KRPlayer.h"
#include "platform/rendering/KRTimeline.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

const QString kViewPlaying = QStringLiteral("playing");
const QString kViewFps = QStringLiteral("fps");
const QString kViewZoomFactor = QStringLiteral("zoomFactor");
const QString kViewFitToScreen = QStringLiteral("fitToScreen");
const QString kViewInteractionMode = QStringLiteral("interactionMode");
const QString kViewTimeline = QStringLiteral("timeline");

constexpr double kViewMinimumZoom = 0.05;
constexpr double kViewMaximumZoom = 32.0;
// Pixels of horizontal drag that double the zoom, or halve it when dragged to the left.
constexpr double kViewDragPerDoubling = 200.0;
constexpr double kViewKeptInView = 0.1;
constexpr double kViewSmoothBelow = 2.0;

// What decides where the picture goes.
struct KRViewGeometry
{
    QSizeF view;
    QSizeF processed;
    bool fit = true;
    double zoom = 1.0;
    QPointF offset;

    bool hasPicture() const { return processed.width() > 0.0 && processed.height() > 0.0; }
    double fitFactor() const
    {
        if (!hasPicture() || view.isEmpty())
            return 1.0;
        // The smaller ratio makes the whole picture fit: 1920 × 1080 in a view of 800 × 600 gives
        // min(0.417, 0.556) = 0.417, leaving black above and below.
        return std::min(view.width() / processed.width(), view.height() / processed.height());
    }
    double factor() const { return fit ? fitFactor() : zoom; }
    // Coordinates turn negative when the scaled picture is larger than the view: 3840 wide in a
    // view of 800 gives -1520.
    QPointF centredOrigin(double z) const
    {
        return {(view.width() - processed.width() * z) / 2.0, (view.height() - processed.height() * z) / 2.0};
    }
    QRectF picture() const
    {
        if (!hasPicture())
            return {};
        const double z = factor();
        const QPointF origin = centredOrigin(z) + (fit ? QPointF() : offset);
        return {origin, QSizeF(processed.width() * z, processed.height() * z)};
    }
    // The offset moved so that a tenth of the picture stays in view.
    QPointF clampedOffset(const QPointF& wanted, double z) const
    {
        if (!hasPicture())
            return wanted;
        const QPointF centred = centredOrigin(z);
        const double width = processed.width() * z, height = processed.height() * z;
        // The limits apply to the picture's origin, centred plus offset, which must lie between
        // -0.9 × width and view width - 0.1 × width. For a picture 3840 wide in a view of 800,
        // centred at -1520, the offset may run from -1936 to 1936. The lower limit can't exceed
        // the upper one for sizes of zero or more, as std::clamp requires.
        const double x = std::clamp(wanted.x(), -(1.0 - kViewKeptInView) * width - centred.x(),
                                    view.width() - kViewKeptInView * width - centred.x());
        const double y = std::clamp(wanted.y(), -(1.0 - kViewKeptInView) * height - centred.y(),
                                    view.height() - kViewKeptInView * height - centred.y());
        return {x, y};
    }
};

} // namespace

struct KRPlaybackView::Private
{
    std::unique_ptr<KRPlayer> player;
    KPKeyValueObservation playingObservation;
    KPKeyValueObservation fpsObservation;
    // Atomic because the player's callbacks may read it on a thread other than the view's.
    std::atomic<bool> destroying{false};

    std::mutex frameMutex;
    // Written by the player's callback and taken by the view's thread, always under frameMutex. A
    // newer frame replaces one not yet shown, so a slow main thread skips frames instead of
    // queuing them.
    std::optional<KRPlayerFrame> pendingFrame;
    std::atomic<bool> framePosted{false};
    // The frame being shown, used on the view's thread only and therefore without the lock.
    std::optional<KRPlayerFrame> frame;
    std::function<void(const KRPlayerFrame&)> shownObserver;

    std::shared_ptr<KRTimeline> timeline;
    std::shared_ptr<KRFilterProviding> provider;
    bool playing = false;
    double fps = 0.0;
    KRViewGeometry geometry;
    int interactionMode = 0;
    // The three press values record the start of a drag; each mouse move is computed from them
    // rather than from the previous move.
    QPointF pressPoint;
    double pressZoom = 1.0;
    QRectF pressPicture;
    bool cursorsPending = false;

    bool fullScreen = false;
    // A QPointer, so it turns null if the parent is deleted while the view is in full screen.
    QPointer<QWidget> oldParent;
    QRect oldGeometry;
    Qt::WindowFlags oldFlags;
    int oldLayoutIndex = -1;
};

KRPlaybackView::KRPlaybackView(QWidget* parent, std::shared_ptr<KRPlaybackClock> clock)
    : QWidget(parent), d(std::make_unique<Private>())
{
    // Promises Qt that painting covers the whole widget, which is why paintEvent() fills it with
    // black first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    d->player = std::make_unique<KRPlayer>(std::move(clock));
    // Shared by both observations. It reads the player's state when it runs, not when the change
    // was sent, and compares it with the cached values, so a duplicate or outdated notification
    // announces nothing.
    auto sync = [this](const QString&, KPObject*, const KPKeyValueChange&) {
        if (d->destroying)
            return;
        auto apply = [this] {
            if (d->destroying)
                return;
            const bool playing = d->player->isPlaying();
            // The rate is reported as 0 while stopped, whatever the player still holds.
            const double fps = playing ? d->player->fps() : 0.0;
            if (playing != d->playing)
                changeValueForKey(kViewPlaying, [&] { d->playing = playing; });
            if (fps != d->fps)
                changeValueForKey(kViewFps, [&] { d->fps = fps; });
        };
        if (QThread::currentThread() == thread())
            apply();
        else
            QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
    };
    d->playingObservation = kpObserve(d->player.get(), kViewPlaying, 0, sync);
    d->fpsObservation = kpObserve(d->player.get(), kViewFps, 0, sync);
    d->player->setFrameObserver([this](const KRPlayerFrame& frame) {
        {
            std::lock_guard lock(d->frameMutex);
            d->pendingFrame = frame;
        }
        // If a call is already queued, it will pick up the frame just stored, so at most one is
        // waiting at a time.
        if (d->framePosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the frame is taken. If it were cleared afterwards, a frame stored
                // in between would find the flag still set, post no call and stay unseen until the
                // next one.
                d->framePosted = false;
                if (d->destroying)
                    return;
                std::optional<KRPlayerFrame> frame;
                {
                    std::lock_guard lock(d->frameMutex);
                    frame.swap(d->pendingFrame);
                }
                // The slot is empty if setTimeline() cleared it after this call was queued, and
                // without a timeline a late frame must not bring a picture back.
                if (!frame || !d->timeline)
                    return;
                KRViewGeometry next = d->geometry;
                next.processed = frame->processedSize;
                // In fit mode the factor depends on the processed size, so a frame of a different
                // size can change "zoomFactor" without any user action.
                const bool zoomChanges = next.factor() != d->geometry.factor();
                auto take = [&] {
                    d->geometry = next;
                    d->frame = std::move(frame);
                };
                if (zoomChanges)
                    changeValueForKey(kViewZoomFactor, take);
                else
                    take();
                update();
                if (d->shownObserver)
                    d->shownObserver(*d->frame);
            },
            Qt::QueuedConnection);
    });
}

KRPlaybackView::~KRPlaybackView()
{
    // Set first, so that callbacks already queued or still running return before touching the
    // view's state.
    d->destroying = true;
    d->playingObservation.reset();
    d->fpsObservation.reset();
    // Joins the player's threads once its observers are gone.
    d->player.reset();
}

std::shared_ptr<KRTimeline> KRPlaybackView::timeline() const
{
    return d->timeline;
}

void KRPlaybackView::setTimeline(const std::shared_ptr<KRTimeline>& timeline)
{
    if (timeline == d->timeline)
        return;
    // The pending frame is dropped before the player receives the new timeline, so a frame of the
    // new one can't be thrown away here. The processed size stays in the geometry, so the zoom
    // factor still has an answer while the view is black.
    changeValueForKey(kViewTimeline, [&] { d->timeline = timeline; });
    {
        std::lock_guard lock(d->frameMutex);
        d->pendingFrame.reset();
    }
    d->frame.reset();
    d->player->setTimeline(timeline);
    update();
    invalidateCursorRects();
}

std::shared_ptr<KRFilterProviding> KRPlaybackView::filterProvider() const
{
    return d->provider;
}

void KRPlaybackView::setFilterProvider(const std::shared_ptr<KRFilterProviding>& provider)
{
    d->provider = provider;
    d->player->setFilterProvider(provider);
}

KRPlayer& KRPlaybackView::player() const
{
    return *d->player;
}

// The cached playing state isn't touched here or in the other transport calls; it follows once the
// player's notification arrives.
void KRPlaybackView::play()
{
    d->player->play();
}

void KRPlaybackView::stop()
{
    d->player->stop();
}

void KRPlaybackView::stepForward()
{
    d->player->stepForward();
}

void KRPlaybackView::stepBackward()
{
    d->player->stepBackward();
}

void KRPlaybackView::jumpToNextClip()
{
    d->player->jumpToNextClip();
}

void KRPlaybackView::jumpToPreviousClip()
{
    d->player->jumpToPreviousClip();
}

void KRPlaybackView::jumpToMiddleOfCurrentClip()
{
    d->player->jumpToMiddleOfCurrentClip();
}

void KRPlaybackView::requestPlayhead(std::uint32_t frame)
{
    d->player->requestPlayhead(frame);
}

void KRPlaybackView::invalidateImportOrExportSettings()
{
    d->player->invalidateImportOrExportSettings();
}

void KRPlaybackView::invalidateFilterParametersForTimelineItem(const KRTimelineItem& item)
{
    d->player->invalidateFilterParametersForTimelineItem(item);
}

void KRPlaybackView::deactivateView()
{
    d->player->deactivateView();
}

bool KRPlaybackView::isPlaying() const
{
    return d->playing;
}

double KRPlaybackView::fps() const
{
    return d->fps;
}

double KRPlaybackView::zoomFactor() const
{
    return d->geometry.factor();
}

namespace {
// Applies a new geometry, announcing the keys whose values it changes, and tells the player
// what to render for.
void viewApplyGeometry(KRPlaybackView& view, KRViewGeometry& current, const KRViewGeometry& next, KRPlayer& player)
{
    const bool zoomChanges = next.factor() != current.factor();
    const bool fitChanges = next.fit != current.fit;
    auto apply = [&] {
        if (fitChanges)
            view.changeValueForKey(kViewFitToScreen, [&] { current = next; });
        else
            current = next;
    };
    if (zoomChanges)
        view.changeValueForKey(kViewZoomFactor, apply);
    else
        apply();
    // The player renders for device pixels while the geometry counts view pixels: at a ratio of 2,
    // a view of 800 × 450 asks for 1600 × 900 and a zoom of 1.5 becomes 3.0.
    const qreal ratio = view.devicePixelRatioF();
    player.setDisplayTarget((next.view * ratio).toSize(), next.fit, next.zoom * ratio);
    view.update();
}
} // namespace

void KRPlaybackView::setZoomFactor(double factor)
{
    // Written as a negation so that NaN, which fails every comparison, is rejected along with zero
    // and negative factors; isfinite() catches infinity.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    KRViewGeometry next = d->geometry;
    next.fit = false;
    next.zoom = std::clamp(factor, kViewMinimumZoom, kViewMaximumZoom);
    // The same offset may be out of range at the new zoom, because the limits scale with the
    // picture.
    next.offset = next.clampedOffset(next.offset, next.zoom);
    viewApplyGeometry(*this, d->geometry, next, *d->player);
}

bool KRPlaybackView::fitToScreen() const
{
    return d->geometry.fit;
}

void KRPlaybackView::setFitToScreen(bool fit)
{
    KRViewGeometry next = d->geometry;
    // Taking over the fit's factor keeps the picture at its present scale when fit is turned off.
    // If fit was off already, the zoom stays as it is.
    if (!fit && next.fit)
        next.zoom = next.fitFactor();
    next.fit = fit;
    viewApplyGeometry(*this, d->geometry, next, *d->player);
}

QPointF KRPlaybackView::drawingOffset() const
{
    return d->geometry.offset;
}

// While fit is on, the offset is clamped for the fitted size and stored, but moves the picture
// only once fit is turned off.
void KRPlaybackView::setDrawingOffset(const QPointF& offset)
{
    KRViewGeometry next = d->geometry;
    next.offset = next.clampedOffset(offset, next.factor());
    viewApplyGeometry(*this, d->geometry, next, *d->player);
}

int KRPlaybackView::interactionMode() const
{
    return d->interactionMode;
}

QRectF KRPlaybackView::pictureRect() const
{
    // The geometry may still hold the size of the previous timeline's picture, so the frame
    // decides whether there is anything to show.
    return d->frame ? d->geometry.picture() : QRectF();
}

QSizeF KRPlaybackView::processedSize() const
{
    return d->geometry.processed;
}

bool KRPlaybackView::isInFullScreenMode() const
{
    return d->fullScreen;
}

void KRPlaybackView::enterFullScreenMode(QScreen* screen)
{
    if (d->fullScreen)
        return;
    // All of this is read before setParent(), which replaces the parent and the window flags and
    // also hides the widget.
    d->oldParent = parentWidget();
    d->oldGeometry = geometry();
    d->oldFlags = windowFlags();
    d->oldLayoutIndex = d->oldParent && d->oldParent->layout() ? d->oldParent->layout()->indexOf(this) : -1;
    const bool visible = isVisible();
    // Both window levels of full screen (floating, screen saver) become a window kept on top.
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    d->fullScreen = true;
    // A view that was hidden inside its parent only gets the full-screen state, so it will appear
    // that way when it is shown later.
    if (visible || !d->oldParent)
        showFullScreen();
    else
        setWindowState(windowState() | Qt::WindowFullScreen);
}

void KRPlaybackView::exitFullScreenMode()
{
    if (!d->fullScreen)
        return;
    d->fullScreen = false;
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    setParent(d->oldParent, d->oldFlags);
    if (d->oldParent && d->oldParent->layout()) {
        // Only a box layout can take the view back at its old index; other layouts get it through
        // addWidget(), which chooses the place itself.
        if (auto* box = qobject_cast<QBoxLayout*>(d->oldParent->layout()); box && d->oldLayoutIndex >= 0)
            box->insertWidget(d->oldLayoutIndex, this);
        else
            d->oldParent->layout()->addWidget(this);
    }
    setGeometry(d->oldGeometry);
    if (d->oldParent)
        show();
}

void KRPlaybackView::invalidateCursorRects()
{
    if (d->cursorsPending)
        return;
    d->cursorsPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so that resetCursorRects() can itself ask for another
            // round.
            d->cursorsPending = false;
            if (!d->destroying)
                resetCursorRects();
        },
        Qt::QueuedConnection);
}

void KRPlaybackView::resetCursorRects() {}

void KRPlaybackView::setShownFrameObserver(std::function<void(const KRPlayerFrame&)> observer)
{
    d->shownObserver = std::move(observer);
}

QVariant KRPlaybackView::valueForKey(const QString& key) const
{
    if (key == kViewPlaying)
        return isPlaying();
    if (key == kViewFps)
        return fps();
    if (key == kViewZoomFactor)
        return zoomFactor();
    if (key == kViewFitToScreen)
        return fitToScreen();
    if (key == kViewInteractionMode)
        return interactionMode();
    // The timeline is wrapped as an object reference to fit into a QVariant; keys not listed here
    // go to the base class.
    if (key == kViewTimeline)
        return QVariant::fromValue(KPObjectRef(d->timeline));
    return KPObject::valueForKey(key);
}

void KRPlaybackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!d->frame || d->frame->image.isNull())
        return;
    // The chain ends in display values: drawn as they are, without colour management.
    const QImage& image = d->frame->image;
    const QRectF target = pictureRect();
    // A frame prepared at the size shown is copied as it is (its rows are the backing store's
    // format); only a zoom past the prepared size is resampled here.
    if (std::abs(target.width() - image.width()) < 0.5 && std::abs(target.height() - image.height()) < 0.5) {
        painter.drawImage(target.topLeft().toPoint(), image);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoomFactor() < kViewSmoothBelow);
    painter.drawImage(target, image);
}

void KRPlaybackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    KRViewGeometry next = d->geometry;
    next.view = QSizeF(size());
    // A fitted picture follows the new size by itself, but a moved one might end up outside a
    // smaller view. The offset is therefore clamped again.
    if (!next.fit)
        next.offset = next.clampedOffset(next.offset, next.zoom);
    viewApplyGeometry(*this, d->geometry, next, *d->player);
    invalidateCursorRects();
}

void KRPlaybackView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    d->pressPoint = event->position();
    d->pressZoom = zoomFactor();
    d->pressPicture = d->geometry.picture();
    // Alt is looked at only on the press, so pressing or releasing it during a drag doesn't switch
    // between zooming and panning.
    const int mode = event->modifiers().testFlag(Qt::AltModifier) ? 2 : 1;
    changeValueForKey(kViewInteractionMode, [&] { d->interactionMode = mode; });
}

void KRPlaybackView::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking also delivers moves with no button held, and these must not change the
    // geometry.
    if (d->interactionMode == 0 || !(event->buttons() & Qt::LeftButton) || !d->geometry.hasPicture()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF moved = event->position() - d->pressPoint;
    KRViewGeometry next = d->geometry;
    next.fit = false;
    if (d->interactionMode == 2) {
        next.zoom = d->pressZoom;
        // Derived from where the picture was drawn at the press, not from the stored offset, which
        // has no effect while fit is on. A pan that starts from a fitted picture thus begins at
        // offset zero and doesn't jump.
        const QPointF pressOffset = d->pressPicture.topLeft() - next.centredOrigin(d->pressZoom);
        next.offset = next.clampedOffset(pressOffset + moved, next.zoom);
    } else {
        const double zoom =
            std::clamp(d->pressZoom * std::exp2(moved.x() / kViewDragPerDoubling), kViewMinimumZoom, kViewMaximumZoom);
        // The picture point under the press stays under it.
        const QPointF image = (d->pressPoint - d->pressPicture.topLeft()) / d->pressZoom;
        const QPointF origin = d->pressPoint - image * zoom;
        next.zoom = zoom;
        next.offset = next.clampedOffset(origin - next.centredOrigin(zoom), zoom);
    }
    viewApplyGeometry(*this, d->geometry, next, *d->player);
}

void KRPlaybackView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || d->interactionMode == 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Ends the drag but keeps the zoom and offset it reached; fit stays off if the mouse was
    // moved.
    changeValueForKey(kViewInteractionMode, [&] { d->interactionMode = 0; });
}
