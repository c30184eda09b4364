/*
 * Moves values from a start to an end over time, driven by the ticks of the shared animation
 * clock. start() registers a clock listener; each tick runs frame(), which reports progress to the
 * delegate and observer until end() removes the listener. Presentation values aren't stored: they
 * are computed on request from elapsed time, timing curve and interpolate(). A group runs on the
 * same machinery but answers for its children, measuring them against its own elapsed time.
 * Separately, a static stack of durations serves nested groupings.
 */
#include "platform/ui/KPAnimation.h"

#include "platform/core/KPValue.h"
#include "platform/ui/KPAnimationClock.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kDefaultGroupingDuration = 0.25;

// One entry per open grouping, the innermost at the back; empty means no grouping is open.
std::vector<double>& groupingDurations()
{
    static std::vector<double> stack;
    return stack;
}

// Booleans are numbers to the platform but flip rather than blend.
bool isPlainNumber(const QVariant& value)
{
    return kpIsNumber(value) && value.typeId() != QMetaType::Bool;
}

double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

KPAnimationDelegate::~KPAnimationDelegate() = default;
void KPAnimationDelegate::animationDidStart(KPAnimation&) {}
void KPAnimationDelegate::animationDidStop(KPAnimation&, bool) {}

KPAnimation::Ref KPAnimation::animationWithKeyPath(const QString& keyPath)
{
    return std::make_shared<KPAnimation>(keyPath);
}

KPAnimation::KPAnimation(const QString& keyPath) : mKeyPath(keyPath) {}

KPAnimation::~KPAnimation()
{
    // The clock's callback holds a bare this, so it must not outlive the object. Zero means no
    // listener is registered.
    if (mListener)
        KPAnimationClock::shared().removeListener(mListener);
}

void KPAnimation::start()
{
    if (mRunning)
        return;
    mRunning = true;
    mStarted = false;
    mFinished = false;
    mBegin = KPAnimationClock::shared().now();
    // A running animation owns itself, so the caller may drop its reference; end() releases this
    // hold. The object must already be owned by a shared_ptr.
    mHold = shared_from_this();
    mListener = KPAnimationClock::shared().addListener([this](double now) { frame(now); });
}

void KPAnimation::stop()
{
    if (mRunning)
        end(false);
}

double KPAnimation::elapsed() const
{
    // A finished animation stays at its full duration, so it keeps showing the end value; one
    // stopped early falls back to 0.
    if (mFinished)
        return mDuration;
    if (!mRunning)
        return 0;
    return std::max(0.0, KPAnimationClock::shared().now() - mBegin);
}

double KPAnimation::progressAt(double elapsedSeconds) const
{
    // A duration of zero counts as complete, which also avoids the division.
    double t = mDuration > 0 ? std::clamp(elapsedSeconds / mDuration, 0.0, 1.0) : 1.0;
    // Smoothstep: slow at both ends and unchanged at the middle, so 0.25 becomes 0.0625 * 2.5 =
    // 0.15625 and 0.5 stays 0.5.
    if (mTiming == Timing::EaseInEaseOut)
        t = t * t * (3.0 - 2.0 * t);
    return t;
}

double KPAnimation::progress() const
{
    return progressAt(elapsed());
}

void KPAnimation::frame(double now)
{
    // Callbacks below may stop the animation and drop the last other reference; this one keeps the
    // members valid until return.
    const Ref self = shared_from_this();
    if (!mStarted) {
        mStarted = true;
        if (mDelegate)
            mDelegate->animationDidStart(*this);
        // The delegate may have called stop() from animationDidStart; end() has then run already.
        if (!mRunning)
            return;
    }
    // A frame a hair short of the end (sums of frame intervals) ends it.
    if (now - mBegin >= mDuration - 1e-9) {
        end(true);
        return;
    }
    applyFrame(progressAt(now - mBegin));
    if (mObserver)
        mObserver(*this, false);
}

void KPAnimation::end(bool finished)
{
    // Taken before the hold is released, which may be the last reference.
    const Ref self = mHold ? mHold : shared_from_this();
    mHold.reset();
    if (mListener)
        KPAnimationClock::shared().removeListener(mListener);
    mListener = 0;
    // State is settled before any callback, so a stop() made from one does nothing.
    mRunning = false;
    mFinished = finished;
    // A delegate always hears of the start before the stop.
    if (!mStarted) {
        mStarted = true;
        if (mDelegate)
            mDelegate->animationDidStart(*this);
    }
    didEnd(finished);
    if (mObserver)
        mObserver(*this, true);
    if (mDelegate)
        mDelegate->animationDidStop(*this, finished);
}

void KPAnimation::applyFrame(double) {}
void KPAnimation::didEnd(bool) {}

QVariant KPAnimation::presentationValue(const QString& keyPath) const
{
    // An invalid variant means this animation has no say over the key: another key path, never
    // started, or stopped early.
    if (keyPath != mKeyPath || !(mRunning || mFinished))
        return QVariant();
    return interpolate(mFrom, mTo, progress());
}

QVariant KPAnimation::interpolate(const QVariant& from, const QVariant& to, double t)
{
    // The ends return the given variants untouched, keeping their exact value and type.
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    if (isPlainNumber(from) && isPlainNumber(to)) {
        const double value = mix(from.toDouble(), to.toDouble(), t);
        if (from.typeId() == QMetaType::Float)
            return QVariant(float(value));
        if (from.typeId() == QMetaType::Double || to.typeId() == QMetaType::Double)
            return QVariant(value);
        // Whole numbers stay whole: 0 to 5 at 0.5 gives 2.5, rounded to 3.
        return QVariant(qlonglong(std::llround(value)));
    }
    // Values that can't be blended, booleans included, hold the start value and jump to the end
    // value once t reaches 1.
    if (from.typeId() != to.typeId())
        return from;
    switch (from.typeId()) {
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF a = from.toPointF(), b = to.toPointF();
        return QVariant(QPointF(mix(a.x(), b.x(), t), mix(a.y(), b.y(), t)));
    }
    case QMetaType::QSizeF:
    case QMetaType::QSize: {
        const QSizeF a = from.toSizeF(), b = to.toSizeF();
        return QVariant(QSizeF(mix(a.width(), b.width(), t), mix(a.height(), b.height(), t)));
    }
    case QMetaType::QRectF:
    case QMetaType::QRect: {
        const QRectF a = from.toRectF(), b = to.toRectF();
        return QVariant(QRectF(mix(a.x(), b.x(), t), mix(a.y(), b.y(), t), mix(a.width(), b.width(), t),
                               mix(a.height(), b.height(), t)));
    }
    case QMetaType::QColor: {
        // Both colours are brought to RGB first, so that their components can be mixed whatever
        // their specs.
        const QColor a = from.value<QColor>().toRgb(), b = to.value<QColor>().toRgb();
        return QVariant(QColor::fromRgbF(float(mix(a.redF(), b.redF(), t)), float(mix(a.greenF(), b.greenF(), t)),
                                         float(mix(a.blueF(), b.blueF(), t)), float(mix(a.alphaF(), b.alphaF(), t))));
    }
    default:
        return from;
    }
}

KPAnimationGroup::Ref KPAnimationGroup::animationGroup(const QList<KPAnimation::Ref>& animations)
{
    return std::make_shared<KPAnimationGroup>(animations);
}

KPAnimationGroup::KPAnimationGroup(const QList<KPAnimation::Ref>& animations) : mAnimations(animations) {}

QVariant KPAnimationGroup::presentationValue(const QString& keyPath) const
{
    if (!(isRunning() || isFinished()))
        return QVariant();
    const double groupElapsed = elapsed();
    const KPAnimation* current = nullptr;
    for (const KPAnimation::Ref& animation : mAnimations) {
        if (!animation || animation->keyPath() != keyPath || animation->beginTime() > groupElapsed)
            continue;
        // The child that began last wins; on equal begin times the earlier in the list stays.
        if (!current || animation->beginTime() > current->beginTime())
            current = animation.get();
    }
    if (!current)
        return QVariant();
    // Children need not be started themselves. One beginning at 0.2 for 0.3 seconds is, at group
    // time 0.35, at 0.15 / 0.3 = 0.5 before easing.
    return interpolate(current->fromValue(), current->toValue(), current->progressAt(groupElapsed - current->beginTime()));
}

void KPAnimationGroup::runAnimationGroup(double duration, const std::function<void()>& changes)
{
    beginGrouping();
    setCurrentDuration(duration);
    if (changes)
        changes();
    endGrouping();
}

void KPAnimationGroup::beginGrouping()
{
    // A nested grouping starts from the default, not from the duration of the one around it.
    groupingDurations().push_back(kDefaultGroupingDuration);
}

void KPAnimationGroup::endGrouping()
{
    if (!groupingDurations().empty())
        groupingDurations().pop_back();
}

double KPAnimationGroup::currentDuration()
{
    return groupingDurations().empty() ? 0.0 : groupingDurations().back();
}

void KPAnimationGroup::setCurrentDuration(double seconds)
{
    // Changes the innermost grouping alone; without an open one the call has no effect.
    if (!groupingDurations().empty())
        groupingDurations().back() = seconds;
}
