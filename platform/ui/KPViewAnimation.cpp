/*
 * Drives the geometry and opacity of several widgets from one progress value. prepare() does its
 * work once, at the first frame, at the end or from animateFrame(), whichever comes first, and
 * fixes the start and end rectangles of each widget still alive; place() then only interpolates
 * between them. Widgets are reached through QPointer, so one destroyed midway is passed over while
 * the rest go on.
 */
#include "platform/ui/KPViewAnimation.h"

#include <QPointer>
#include <QWidget>

struct KPViewAnimation::Private
{
    struct Running
    {
        QPointer<QWidget> widget;
        Entry entry;
        QRect from;
        QRect to;
    };
    QList<Entry> entries;
    QList<QPointer<QWidget>> widgets; // the entries' widgets, watched from the start
    QList<Running> running;
    bool prepared = false;
};

namespace {

QRect rectAt(const QRect& from, const QRect& to, double t)
{
    return KPAnimation::interpolate(QRectF(from), QRectF(to), t).toRectF().toRect();
}

} // namespace

KPViewAnimation::Ref KPViewAnimation::viewAnimation(const QList<Entry>& entries)
{
    return std::make_shared<KPViewAnimation>(entries);
}

KPViewAnimation::KPViewAnimation(const QList<Entry>& entries) : d(std::make_unique<Private>())
{
    d->entries = entries;
    for (const Entry& entry : entries)
        d->widgets.append(QPointer<QWidget>(entry.target));
    setDuration(0.5);
    setTiming(Timing::EaseInEaseOut);
    setKeyPath(QStringLiteral("frame"));
}

KPViewAnimation::~KPViewAnimation() = default;

QList<KPViewAnimation::Entry> KPViewAnimation::entries() const
{
    return d->entries;
}

// Reads the widgets' frames when the animation first moves them, not when it was made.
void KPViewAnimation::prepare()
{
    if (d->prepared)
        return;
    d->prepared = true;
    for (int i = 0; i < d->entries.size(); ++i) {
        const Entry& entry = d->entries[i];
        QWidget* widget = d->widgets[i];
        if (!widget)
            continue;
        const QRect current = widget->geometry();
        // A missing frame is filled with the current geometry, so an entry with neither has equal
        // rectangles and place() leaves its geometry alone.
        d->running.append({widget, entry, entry.startFrame.value_or(current), entry.endFrame.value_or(current)});
        if (entry.effect == Effect::FadeIn) {
            // Made transparent before show(), so the window does not flash up at full opacity.
            if (widget->isWindow())
                widget->setWindowOpacity(0.0);
            widget->show();
        }
    }
}

void KPViewAnimation::place(double progress)
{
    for (const Private::Running& r : d->running) {
        if (!r.widget)
            continue;
        // An explicit start frame counts even when both rectangles are equal, as the widget may be
        // standing elsewhere.
        if (r.from != r.to || r.entry.startFrame)
            r.widget->setGeometry(rectAt(r.from, r.to, progress));
        // At progress 0.25 a fade in gives opacity 0.25 and a fade out 0.75.
        if (r.widget->isWindow() && r.entry.effect != Effect::None)
            r.widget->setWindowOpacity(r.entry.effect == Effect::FadeIn ? progress : 1.0 - progress);
    }
}

void KPViewAnimation::applyFrame(double progress)
{
    prepare();
    place(progress);
}

void KPViewAnimation::didEnd(bool finished)
{
    prepare();
    if (!finished)
        return;
    place(1.0);
    for (const Private::Running& r : d->running) {
        if (!r.widget || r.entry.effect != Effect::FadeOut)
            continue;
        r.widget->hide();
        // Restored only after hide(), so the window does not reappear for a moment, yet is opaque
        // when next shown.
        if (r.widget->isWindow())
            r.widget->setWindowOpacity(1.0);
    }
}

QVariant KPViewAnimation::presentationValue(const QString& keyPath) const
{
    if (keyPath != QLatin1String("frame") || d->running.isEmpty() || !(isRunning() || isFinished()))
        return QVariant();
    const Private::Running& first = d->running.front();
    return QVariant(rectAt(first.from, first.to, progress()));
}

KPViewAnimation::Ref KPViewAnimation::animateFrame(QWidget* widget, const QRect& frame)
{
    if (!widget)
        return nullptr;
    const double duration = KPAnimationGroup::currentDuration();
    // Written as a negation so that NaN also sets the frame at once.
    if (!(duration > 0)) {
        widget->setGeometry(frame);
        return nullptr;
    }
    Entry entry;
    entry.target = widget;
    entry.endFrame = frame;
    const Ref animation = viewAnimation({entry});
    animation->setDuration(duration);
    animation->start();
    // Takes the start rectangle now, so that presentationValue() can answer before the first frame
    // is applied.
    animation->prepare();
    return animation;
}
