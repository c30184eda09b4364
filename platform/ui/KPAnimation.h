#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class KPAnimation;

// Told when an animation starts (at its first frame) and when it stops: finished when it ran
// its whole duration, not finished when it was stopped or removed before. A delegate that goes
// away before its animation ends clears itself with setDelegate(nullptr).
class KPAnimationDelegate
{
public:
    virtual ~KPAnimationDelegate();
    virtual void animationDidStart(KPAnimation& animation);
    virtual void animationDidStop(KPAnimation& animation, bool finished);
};

// An animation of one key path from one value to another over a duration, timed by the animation
// clock (KPAnimationClock). It changes no model value: whoever runs it asks presentationValue()
// for the value in flight. Numbers, points, sizes, rectangles and colours are interpolated; any
// other value holds the from value until the end. Main thread only.
class KPAnimation : public std::enable_shared_from_this<KPAnimation>
{
public:
    using Ref = std::shared_ptr<KPAnimation>;
    enum class Timing { Linear, EaseInEaseOut };

    static Ref animationWithKeyPath(const QString& keyPath);
    explicit KPAnimation(const QString& keyPath = QString());
    virtual ~KPAnimation();
    KPAnimation(const KPAnimation&) = delete;
    KPAnimation& operator=(const KPAnimation&) = delete;

    QString keyPath() const { return mKeyPath; }
    void setKeyPath(const QString& keyPath) { mKeyPath = keyPath; }
    QVariant fromValue() const { return mFrom; }
    void setFromValue(const QVariant& value) { mFrom = value; }
    QVariant toValue() const { return mTo; }
    void setToValue(const QVariant& value) { mTo = value; }
    double duration() const { return mDuration; } // seconds, 0.25 unless set
    void setDuration(double seconds) { mDuration = seconds; }
    // Seconds after its group's start at which a member begins (0 unless set); a standalone
    // animation ignores it.
    double beginTime() const { return mBeginTime; }
    void setBeginTime(double seconds) { mBeginTime = seconds; }
    Timing timing() const { return mTiming; }
    void setTiming(Timing timing) { mTiming = timing; }
    KPAnimationDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPAnimationDelegate* delegate) { mDelegate = delegate; }

    // Starts on the animation clock now; a running animation is left as it is. The clock holds
    // a running animation, so the caller need not.
    void start();
    // Ends a running animation now, not finished.
    void stop();
    bool isRunning() const { return mRunning; }
    bool isFinished() const { return mFinished; }
    // 0 to 1 through the duration at the clock's time (after the timing curve); 1 once finished.
    double progress() const;

    // The fraction through the duration after elapsed seconds, after the timing curve.
    double progressAt(double elapsed) const;

    // The value in flight for a key path this animation animates, else a missing value.
    virtual QVariant presentationValue(const QString& keyPath) const;
    QVariant presentationValue() const { return presentationValue(mKeyPath); }

    // Called at every frame while running and once more when it ends (ended true): how a layer
    // or view running the animation repaints and lets go of it.
    using Observer = std::function<void(KPAnimation& animation, bool ended)>;
    void setObserver(Observer observer) { mObserver = std::move(observer); }

    // The value at fraction t (0 to 1) of the way from one value to another.
    static QVariant interpolate(const QVariant& from, const QVariant& to, double t);

protected:
    // What a subclass does at each frame and when it ends; progress as progress() answers.
    virtual void applyFrame(double progress);
    virtual void didEnd(bool finished);
    double elapsed() const;

private:
    void frame(double now);
    void end(bool finished);

    QString mKeyPath;
    QVariant mFrom;
    QVariant mTo;
    double mDuration = 0.25;
    double mBeginTime = 0;
    Timing mTiming = Timing::Linear;
    KPAnimationDelegate* mDelegate = nullptr;
    Observer mObserver;
    bool mRunning = false;
    bool mStarted = false;
    bool mFinished = false;
    double mBegin = 0;
    int mListener = 0;
    Ref mHold;
};

// Animations run together for the group's duration, each from the group's start plus its begin
// time, each clipped to its own duration (holding its end value after it). Of the members of one
// key path, the one begun last gives the value (the first of those with the same begin time);
// before any has begun the group gives none. The group's delegate is told of the group; the members' delegates are
// not told. Also the current grouping of changes (the platform's animation context): inside
// runAnimationGroup, changes made through an animator (KPViewAnimation::animateFrame) are
// animated over the grouping's duration.
class KPAnimationGroup : public KPAnimation
{
public:
    using Ref = std::shared_ptr<KPAnimationGroup>;
    static Ref animationGroup(const QList<KPAnimation::Ref>& animations);
    explicit KPAnimationGroup(const QList<KPAnimation::Ref>& animations = {});

    QList<KPAnimation::Ref> animations() const { return mAnimations; }
    void setAnimations(const QList<KPAnimation::Ref>& animations) { mAnimations = animations; }

    QVariant presentationValue(const QString& keyPath) const override;
    using KPAnimation::presentationValue;

    // Begins a grouping with the duration, runs the changes, ends the grouping. Groupings nest.
    static void runAnimationGroup(double duration, const std::function<void()>& changes);
    static void beginGrouping();
    static void endGrouping();
    // The innermost grouping's duration; 0 outside any (changes are then made at once).
    static double currentDuration();
    static void setCurrentDuration(double seconds);

private:
    QList<KPAnimation::Ref> mAnimations;
};
