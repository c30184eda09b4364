/*
 * Stacks translucent child widgets above the rest of a window's content and fades them through an
 * opacity effect. Showing a panel, changing its level or giving it a host leads to restack(),
 * which sorts the host's panels by level and raises them; the event filter on the host queues the
 * same step when an ordinary widget joins later. A running fade is held in mFade and writes the
 * opacity step by step. Apart from that, a filter on the application records the last pointer
 * place per window in a static map that the panels share.
 */
#include "platform/ui/KPOverlayPanel.h"

#include "platform/ui/KPAnimation.h"

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QMouseEvent>

namespace {

// Where each window's mouse events last were, in window coordinates.
QHash<const QWidget*, QPointF>& kpOverlayPointerPlaces()
{
    static QHash<const QWidget*, QPointF> places;
    return places;
}

class KPOverlayPointerTracker final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Enter:
            // Mouse events also reach QWindow objects, which are no widgets, so the cast below
            // needs this test.
            if (watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                const QPointF local = static_cast<QSinglePointEvent*>(event)->position();
                // The position is relative to the receiving widget and is mapped up to its window:
                // a hit at (5, 6) in a child placed at (100, 40) is stored as (105, 46).
                kpOverlayPointerPlaces()[widget->window()] = widget->mapTo(widget->window(), local);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

void kpOverlayInstallPointerTracker()
{
    // One tracker serves all panels. Without an application nothing is installed, and the next
    // panel built tries again.
    static KPOverlayPointerTracker* tracker = nullptr;
    if (!tracker && qApp) {
        tracker = new KPOverlayPointerTracker;
        qApp->installEventFilter(tracker);
    }
}

} // namespace

KPOverlayPanel::KPOverlayPanel(QWidget* host)
{
    kpOverlayInstallPointerTracker();
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    mOpacity = new QGraphicsOpacityEffect(this);
    mOpacity->setOpacity(1.0);
    setGraphicsEffect(mOpacity);
    // An explicit hide keeps the panel from appearing together with its window; it waits for
    // orderFront().
    hide();
    setHost(host);
}

KPOverlayPanel::~KPOverlayPanel()
{
    stopFade();
    if (mHost)
        mHost->removeEventFilter(this);
}

void KPOverlayPanel::setHost(QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (window == mHost)
        return;
    if (mHost)
        mHost->removeEventFilter(this);
    // setParent() hides a widget, so visibility is read before the move and restored after it.
    const bool wasVisible = isVisible();
    mHost = window;
    setParent(window);
    if (window) {
        window->installEventFilter(this);
        if (wasVisible)
            show();
        restack();
    }
}

void KPOverlayPanel::orderFront()
{
    show();
    restack(this); // the last shown stands first among panels of its level
}

void KPOverlayPanel::orderOut()
{
    hide();
}

void KPOverlayPanel::setLevel(int level)
{
    mLevel = level;
    restack();
}

// Puts the host's panels above its other children in level order (the front panel last of its
// level); raises nothing when they stand so already, since a raise repaints the panel.
void KPOverlayPanel::restack(const KPOverlayPanel* front)
{
    if (!mHost)
        return;
    // Qt keeps child widgets in stacking order, lowest first, and raise() moves one to the end of
    // that list.
    QList<QWidget*> widgets;
    QList<KPOverlayPanel*> panels;
    for (QObject* child : mHost->children()) {
        if (!child->isWidgetType())
            continue;
        widgets.append(static_cast<QWidget*>(child));
        if (auto* panel = dynamic_cast<KPOverlayPanel*>(child))
            panels.append(panel);
    }
    QList<KPOverlayPanel*> sorted = panels;
    // Panels A (level 5), B (13) and C (5) with A as front sort to C, A, B. Without a front, the
    // stable sort leaves panels of equal level as they stand.
    std::stable_sort(sorted.begin(), sorted.end(), [front](const KPOverlayPanel* a, const KPOverlayPanel* b) {
        if (a->mLevel != b->mLevel)
            return a->mLevel < b->mLevel;
        return a != front && b == front;
    });
    bool inOrder = widgets.size() >= sorted.size();
    for (qsizetype i = 0; inOrder && i < sorted.size(); ++i)
        inOrder = widgets.at(widgets.size() - sorted.size() + i) == sorted.at(i);
    if (inOrder)
        return;
    for (KPOverlayPanel* panel : sorted)
        panel->raise();
}

double KPOverlayPanel::alphaValue() const
{
    return mOpacity->opacity();
}

void KPOverlayPanel::setAlphaValue(double alpha)
{
    mOpacity->setOpacity(alpha);
}

void KPOverlayPanel::setCanBecomeKey(bool canBecomeKey)
{
    mCanBecomeKey = canBecomeKey;
    setFocusPolicy(canBecomeKey ? Qt::StrongFocus : Qt::NoFocus);
}

void KPOverlayPanel::fadeAlpha(double to, double seconds, std::function<void(bool finished)> done)
{
    // Stopped before alphaValue() is read, so a fade interrupted at 0.5 hands over at 0.5 and the
    // opacity does not jump.
    stopFade();
    auto fade = KPAnimation::animationWithKeyPath(QStringLiteral("alphaValue"));
    fade->setFromValue(alphaValue());
    fade->setToValue(to);
    fade->setDuration(seconds);
    // The observer may run after the panel is gone; the guarded pointer is then null.
    QPointer<KPOverlayPanel> panel(this);
    fade->setObserver([panel, done = std::move(done)](KPAnimation& animation, bool ended) {
        if (!panel)
            return;
        if (!ended) {
            panel->setAlphaValue(animation.presentationValue().toDouble());
            return;
        }
        const bool finished = animation.isFinished();
        if (finished)
            panel->setAlphaValue(animation.toValue().toDouble());
        // Cleared before done runs, so isFading() is false there and a fade started by done is not
        // wiped afterwards. The comparison protects a newer fade from an older one's end.
        if (panel->mFade.get() == &animation)
            panel->mFade.reset();
        if (done)
            done(finished);
    });
    mFade = fade;
    fade->start();
}

void KPOverlayPanel::stopFade()
{
    // Moving the pointer out empties mFade first, so the panel no longer counts as fading while
    // stop() runs.
    if (auto fade = std::move(mFade))
        fade->stop();
}

bool KPOverlayPanel::isFading() const
{
    return mFade && mFade->isRunning();
}

QPointF KPOverlayPanel::lastPointerPosition(const QWidget* window)
{
    // A window without a record answers a point far outside it, not (0, 0), which would be a real
    // place in its corner.
    return kpOverlayPointerPlaces().value(window, QPointF(-1e6, -1e6));
}

void KPOverlayPanel::setLastPointerPosition(const QWidget* window, const QPointF& position)
{
    kpOverlayPointerPlaces()[window] = position;
}

bool KPOverlayPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A child added to the host later stands above the panels until they are raised again.
    if (watched == mHost && event->type() == QEvent::ChildAdded) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child != this && child->isWidgetType() && !dynamic_cast<KPOverlayPanel*>(child))
            QMetaObject::invokeMethod(
                this, [this] { restack(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
