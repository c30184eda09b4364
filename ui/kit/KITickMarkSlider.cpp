/*
 * Draws a slider whose thumb rests on evenly spaced tick marks and glides between them. The
 * artwork computes the geometry and paints background, track, marks and titles, asking its
 * delegate for offsets, tick count and titles; the slider is that delegate and passes title
 * questions on to its own. Mouse input ends in setValue, which stores the value at once and queues
 * an animation, so the thumb can lag behind the value. Queued entries play one after another with
 * a pause between them. Positions rest on the track rectangle of the last layout, so layoutArtwork
 * has to run before they are asked for.
 */
#include "ui/kit/KITickMarkSlider.h"

#include "platform/core/KPClock.h"
#include "platform/ui/KPTextDrawing.h"
#include "ui/kit/KIArtworkImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {

// Steps and holds of a jump, each from its own begin time within the group.
class KIThumbGlide : public KPAnimationGroup
{
public:
    // The begin time counts from the start of the group, not from the end of the segment before
    // it. Segments must be listed with ascending begin times, because presentationValue takes the
    // last one that is due.
    struct Segment
    {
        double begin;
        KPAnimation::Ref animation;
    };

    explicit KIThumbGlide(QList<Segment> segments) : mSegments(std::move(segments))
    {
        QList<KPAnimation::Ref> members;
        for (const Segment& segment : mSegments)
            members.append(segment.animation);
        setAnimations(members);
        setKeyPath(QStringLiteral("position"));
    }

    // Picks the segment due at the elapsed time and asks it for its own progress: with begins at
    // 0, 0.3 and 0.4, an elapsed 0.35 selects the second at 0.05. An invalid QVariant means there
    // is no value: for another key path, an empty list, or a group that neither runs nor has
    // finished.
    QVariant presentationValue(const QString& keyPath) const override
    {
        if (!(isRunning() || isFinished()) || keyPath != QLatin1String("position") || mSegments.isEmpty())
            return QVariant();
        const double now = elapsed();
        const Segment* current = &mSegments.first();
        // The small tolerance makes a segment count as due when rounding has put its computed
        // begin a hair above the elapsed time.
        for (const Segment& segment : mSegments)
            if (segment.begin <= now + 1e-9)
                current = &segment;
        const KPAnimation::Ref& animation = current->animation;
        return interpolate(animation->fromValue(), animation->toValue(), animation->progressAt(now - current->begin));
    }

private:
    QList<Segment> mSegments;
};

QImage layerImage(const QPixmap& pixmap)
{
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}

} // namespace

KITickMarkSliderDelegate::~KITickMarkSliderDelegate() = default;

// Without an override no mark has a title, and the artwork draws the image alone.
std::optional<QString> KITickMarkSliderDelegate::titleForTickMarkAtIndex(quint64)
{
    return std::nullopt;
}

std::optional<KPTextAttributes> KITickMarkSliderDelegate::titleAttributesForTickMarkSlider(KITickMarkSlider*)
{
    return std::nullopt;
}

void KITickMarkSliderDelegate::tickMarkSliderDidSwitchToIndex(KITickMarkSlider*, quint64) {}

KITickMarkSliderArtworkDelegate::~KITickMarkSliderArtworkDelegate() = default;

std::optional<double> KITickMarkSliderArtworkDelegate::leftTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return std::nullopt;
}

std::optional<double> KITickMarkSliderArtworkDelegate::rightTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return std::nullopt;
}

std::optional<qint32>
KITickMarkSliderArtworkDelegate::tickMarkTitlePositionForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return std::nullopt;
}

std::optional<QString> KITickMarkSliderArtworkDelegate::titleForTickMarkAtIndex(const KITickMarkSliderArtwork&, quint64)
{
    return std::nullopt;
}

std::optional<double> KITickMarkSliderArtworkDelegate::titleOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return std::nullopt;
}

std::optional<KPTextAttributes>
KITickMarkSliderArtworkDelegate::titleAttributesForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return std::nullopt;
}

std::optional<quint64> KITickMarkSliderArtworkDelegate::numberOfTickMarksForSliderArtwork(const KITickMarkSliderArtwork&)
{
    return std::nullopt;
}

void KITickMarkSliderArtwork::loadImagesWithName(const QString& name)
{
    KIBasicSliderArtwork::loadImagesWithName(name);
    firstTickMark = KIArtworkImage::imageNamed(name + QLatin1Char('_') + kFirstTickMark);
    lastTickMark = KIArtworkImage::imageNamed(name + QLatin1Char('_') + kLastTickMark);
    background = KIArtworkImage::imageNamed(name + QLatin1Char('_') + kBackground);
}

std::unique_ptr<KIArtwork> KITickMarkSliderArtwork::copy() const
{
    auto artwork = std::make_unique<KITickMarkSliderArtwork>();
    copyInto(*artwork);
    artwork->background = background;
    artwork->firstTickMark = firstTickMark;
    artwork->lastTickMark = lastTickMark;
    // The layout result goes along so that the copy can place marks before its own first
    // updateArtworkToBounds.
    artwork->mTrackRect = mTrackRect;
    return artwork;
}

double KITickMarkSliderArtwork::leftTrackOffset() const
{
    return mDelegate ? mDelegate->leftTrackOffsetForTickMarkSliderArtwork(*this).value_or(0.0) : 0.0;
}

double KITickMarkSliderArtwork::rightTrackOffset() const
{
    return mDelegate ? mDelegate->rightTrackOffsetForTickMarkSliderArtwork(*this).value_or(0.0) : 0.0;
}

// Only 0 puts the titles above the slider; the other values, and the fallback of 1 without an
// answer, put them below.
qint32 KITickMarkSliderArtwork::tickMarkTitlePosition() const
{
    return mDelegate ? mDelegate->tickMarkTitlePositionForTickMarkSliderArtwork(*this).value_or(1) : 1;
}

double KITickMarkSliderArtwork::titleOffset() const
{
    return mDelegate ? mDelegate->titleOffsetForTickMarkSliderArtwork(*this).value_or(0.0) : 0.0;
}

std::optional<QString> KITickMarkSliderArtwork::titleAtIndex(quint64 index) const
{
    return mDelegate ? mDelegate->titleForTickMarkAtIndex(*this, index) : std::nullopt;
}

quint64 KITickMarkSliderArtwork::numberOfTickMarks() const
{
    return mDelegate ? mDelegate->numberOfTickMarksForSliderArtwork(*this).value_or(0) : 0;
}

// The defaults below apply only when there is no delegate or it returns nullopt. KITickMarkSlider
// always returns attributes, so its titles don't use them.
KPTextAttributes KITickMarkSliderArtwork::titleAttributes() const
{
    if (mDelegate)
        if (auto attributes = mDelegate->titleAttributesForTickMarkSliderArtwork(*this))
            return *attributes;
    KPTextAttributes defaults;
    defaults.foregroundColor = KPColor::calibratedRGB(0, 0, 0, 1);
    KPTextShadow shadow;
    shadow.blurRadius = 2.0;
    shadow.color = KPColor::calibratedRGB(0, 0, 0, 1);
    defaults.shadow = shadow;
    defaults.font = KPTextFont{QStringLiteral("Lucida Grande"), 11};
    return defaults;
}

// Measured on a fixed text, so the band depends on font and offset but not on the actual titles.
// The space is therefore reserved even when no mark has one.
double KITickMarkSliderArtwork::titleBandHeight() const
{
    return KPTextDrawing::size(KPAttributedString(QStringLiteral("TEST"), titleAttributes())).height() + titleOffset();
}

// Splits off the title band: with bounds 50 high at y 0 and a band of 16, the slider is 34 high,
// at y 16 with titles above and at y 0 with titles below.
QRectF KITickMarkSliderArtwork::sliderRectForRect(const QRectF& bounds) const
{
    const double band = titleBandHeight();
    QRectF slider = bounds;
    slider.setHeight(bounds.height() - band);
    // Titles below: the band is the bottom of the bounds; above: the slider sits under the band.
    if (tickMarkTitlePosition() == 0)
        slider.moveTop(bounds.y() + band);
    return slider;
}

// Insets the slider by the two offsets and centres the track vertically at the height of its
// image. A slider 200 wide at x 0 with offsets of 10 gives a track from x 10, 180 wide.
QRectF KITickMarkSliderArtwork::trackRectForSliderRect(const QRectF& slider) const
{
    const double left = leftTrackOffset();
    const double right = rightTrackOffset();
    const double height = KIArtworkImage::pointSize(track).height();
    return QRectF(slider.x() + left, slider.y() + slider.height() * 0.5 - height * 0.5, slider.width() - (left + right),
                  height);
}

// The first and last marks sit on the ends of the track, so n marks have n - 1 gaps: 5 marks on a
// width of 180 are 45 apart. With fewer than two marks the result is 0, which avoids a division by
// zero and puts value 0 at the left end.
double KITickMarkSliderArtwork::segmentWidth() const
{
    const quint64 n = numberOfTickMarks();
    return n > 1 ? mTrackRect.width() / double(n - 1) : 0.0;
}

// Centres an image of the given size on the mark's place. On a track from x 10 with marks 45
// apart, value 2 has its centre at 10 + 90 = 100, whatever the image width.
QRectF KITickMarkSliderArtwork::tickMarkRectAtValue(double value, const QSizeF& size) const
{
    return QRectF(mTrackRect.x() - size.width() * 0.5 + segmentWidth() * value,
                  mTrackRect.y() + mTrackRect.height() * 0.5 - size.height() * 0.5, size.width(), size.height());
}

// The image size cancels out in the centre, so a pressed thumb of another size stays on the same
// point.
QPointF KITickMarkSliderArtwork::thumbPositionAtValue(double value, bool pressed) const
{
    const QSizeF size = KIArtworkImage::pointSize(pressed ? thumb_h : thumb);
    return tickMarkRectAtValue(value, size).center();
}

// Index 0 is tested first, so a single mark, which is both first and last, gets the first image.
QPixmap KITickMarkSliderArtwork::tickMarkAtIndex(quint64 index) const
{
    const quint64 n = numberOfTickMarks();
    if (index == 0)
        return firstTickMark;
    if (n > 0 && index == n - 1)
        return lastTickMark;
    return tickMark;
}

// Centres the text on its mark and keeps titleOffset between text and slider. A title as high as
// the measured sample thus fills the band from sliderRectForRect exactly.
QPointF KITickMarkSliderArtwork::titlePoint(const QRectF& tickRect, const QRectF& slider, const QSizeF& text) const
{
    const double x = tickRect.center().x() - text.width() * 0.5;
    if (tickMarkTitlePosition() == 0)
        return QPointF(x, slider.y() - titleOffset() - text.height());
    return QPointF(x, slider.y() + slider.height() + titleOffset());
}

// Layout and drawing in one: a null painter only refreshes mTrackRect, which the position methods
// read. The rectangle must be set before the marks are drawn, as they are placed from it.
void KITickMarkSliderArtwork::updateArtworkToBounds(QPainter* painter, const QRectF& bounds)
{
    const QRectF slider = sliderRectForRect(bounds);
    mTrackRect = trackRectForSliderRect(slider);
    if (!painter)
        return;
    KIArtworkImage::drawNinePartImage(painter, background, slider, kiInsetsForKey(insetsDictionary(), kBackground),
                                      QPainter::CompositionMode_SourceOver, 1.0);
    KIArtworkImage::drawImage(painter, track, mTrackRect, QPainter::CompositionMode_SourceOver, 1.0);
    drawTickMarksAndTitlesInRect(painter, slider);
}

void KITickMarkSliderArtwork::drawTickMarksAndTitlesInRect(QPainter* painter, const QRectF& slider) const
{
    const quint64 n = numberOfTickMarks();
    const KPTextAttributes attributes = titleAttributes();
    for (quint64 i = 0; i < n; ++i) {
        const QPixmap image = tickMarkAtIndex(i);
        const QRectF rect = tickMarkRectAtValue(double(i), KIArtworkImage::pointSize(image));
        KIArtworkImage::drawImage(painter, image, rect, QPainter::CompositionMode_SourceOver, 1.0);
        const std::optional<QString> title = titleAtIndex(i);
        if (!title)
            continue;
        const KPAttributedString text(*title, attributes);
        KPTextDrawing::draw(*painter, text, titlePoint(rect, slider, KPTextDrawing::size(text)));
    }
}

KITickMarkSlider::KITickMarkSlider(QWidget* parent)
    : QWidget(parent), mArtwork(KIArtwork::artworkWithName<KITickMarkSliderArtwork>(QStringLiteral("tickMarkSlider"))),
      mRootLayer(KPLayer::layer()), mThumbLayer(KPLayer::layer(QStringLiteral("thumb")))
{
    // Has to precede layoutArtwork, since the artwork gets offsets and tick count from the slider
    // through this link.
    mArtwork->setDelegate(this);
    mRootLayer->addSublayer(mThumbLayer);
    const QPointer<KITickMarkSlider> self(this);
    mRootLayer->setDisplayHandler([self]() {
        if (self)
            self->thumbMoved();
    });
    updateThumbImage();
    layoutArtwork();
}

KITickMarkSlider::~KITickMarkSlider()
{
    // A pending pause must be cancelled on the clock that issued the ticket, which is why the
    // clock is kept with it.
    if (mPauseTicket)
        KPClock::cancel(mPauseClock, mPauseTicket);
    mRootLayer->setDisplayHandler(nullptr);
    // Queued groups and the running animation hold a plain pointer to this slider as delegate. It
    // is cleared before the animations are removed, so that no start or stop notice reaches a
    // slider being destroyed.
    for (const QueueEntry& entry : mQueue)
        if (entry.group)
            entry.group->setDelegate(nullptr);
    if (mRunning)
        mRunning->setDelegate(nullptr);
    mThumbLayer->removeAllAnimations();
}

// A new delegate may bring other title attributes, which change the band height and with it the
// track, so a repaint alone would not do.
void KITickMarkSlider::setDelegate(KITickMarkSliderDelegate* delegate)
{
    mDelegate = delegate;
    layoutArtwork();
    update();
}

void KITickMarkSlider::setTickMarkTitlePosition(qint32 position)
{
    mTitlePosition = position;
    layoutArtwork();
    update();
}

void KITickMarkSlider::setLeftTrackOffset(double offset)
{
    mLeftTrackOffset = offset;
    layoutArtwork();
    update();
}

void KITickMarkSlider::setRightTrackOffset(double offset)
{
    mRightTrackOffset = offset;
    layoutArtwork();
    update();
}

void KITickMarkSlider::setTitleOffset(double offset)
{
    mTitleOffset = offset;
    layoutArtwork();
    update();
}

void KITickMarkSlider::setNumberOfTickMarks(quint64 count)
{
    mNumberOfTickMarks = count;
    layoutArtwork();
    // A value beyond the last tick would put the thumb beside the track.
    const quint64 last = std::max<quint64>(count, 1) - 1;
    if (mValue > last)
        setValue(last);
    update();
}

// Limits the value to the last mark; with no marks the limit is 0, because the count is raised to
// 1 before the subtraction and so can't wrap around. Setting the current value again does nothing:
// no notice, no animation.
void KITickMarkSlider::setValue(quint64 value)
{
    value = std::min(value, std::max<quint64>(mNumberOfTickMarks, 1) - 1);
    if (value == mValue)
        return;
    const quint64 old = mValue;
    willChangeValueForKey(kValue);
    // Both members are set before the delegate is called, so it reads the new value if it asks the
    // slider. Observers get the change notice after the delegate, and the animation is queued
    // last.
    mFloatValue = double(value);
    mValue = value;
    if (mDelegate)
        mDelegate->tickMarkSliderDidSwitchToIndex(this, value);
    didChangeValueForKey(kValue);
    valueDidChange(old, value);
}

// These keys are announced by hand in setValue, setPressed and the queue methods; automatic
// notices on top would report a change twice.
bool KITickMarkSlider::automaticallyNotifiesObserversForKey(const QString& key) const
{
    if (key == kValue || key == kIsPressed || key == kThumbAnimationQueue)
        return false;
    return KPObject::automaticallyNotifiesObserversForKey(key);
}

QVariant KITickMarkSlider::valueForKey(const QString& key) const
{
    if (key == kValue)
        return QVariant::fromValue(mValue);
    if (key == kIsPressed)
        return mPressed;
    if (key == QLatin1String("floatValue"))
        return mFloatValue;
    if (key == QLatin1String("numberOfTickMarks"))
        return QVariant::fromValue(mNumberOfTickMarks);
    if (key == QLatin1String("isAnimating"))
        return mAnimating;
    if (key == kThumbAnimationQueue) {
        QVariantList entries;
        for (int i = 0; i < mQueue.size(); ++i)
            entries.append(objectInThumbAnimationQueueAtIndex(i));
        return entries;
    }
    return KPObject::valueForKey(key);
}

// Describes an entry in one of two forms: a jump by its group, a single step by old value, new
// value and duration, since its animation is not built until it starts.
QVariantMap KITickMarkSlider::objectInThumbAnimationQueueAtIndex(int index) const
{
    const QueueEntry& entry = mQueue.at(index);
    if (entry.group)
        return {{kAnimationGroup, QVariant::fromValue(entry.group)}};
    return {{kThumbAnimationQueueOldValue, QVariant::fromValue(entry.oldValue)},
            {kThumbAnimationQueueNewValue, QVariant::fromValue(entry.newValue)},
            {kThumbAnimationQueueAnimationDuration, entry.duration}};
}

void KITickMarkSlider::setPressed(bool pressed)
{
    if (pressed == mPressed)
        return;
    willChangeValueForKey(kIsPressed);
    mPressed = pressed;
    didChangeValueForKey(kIsPressed);
    updateThumbImage();
}

void KITickMarkSlider::updateThumbImage()
{
    const QPixmap image = mPressed ? mArtwork->thumb_h : mArtwork->thumb;
    mThumbLayer->setContents(layerImage(image));
    // The pressed and normal images may differ in size, so the frame is resized around its old
    // centre; otherwise the thumb would shift on a press.
    QRectF frame = mThumbLayer->frame();
    const QPointF centre = frame.center();
    frame.setSize(KIArtworkImage::pointSize(image));
    frame.moveCenter(centre);
    mThumbLayer->setFrame(frame);
}

void KITickMarkSlider::layoutArtwork()
{
    mArtwork->updateArtworkToBounds(nullptr, QRectF(rect()));
    placeThumb();
}

QPointF KITickMarkSlider::thumbPosition(double value) const
{
    return mArtwork->thumbPositionAtValue(value, mPressed);
}

void KITickMarkSlider::placeThumb()
{
    // Not while the queue plays: each animation moves the model position to its end as it starts.
    if (mAnimating)
        return;
    const QPointF position = thumbPosition(mFloatValue);
    // paintEvent calls this too, so an unchanged position is not set again on each paint.
    if (mThumbLayer->position() != position)
        mThumbLayer->setPosition(position);
}

// The layer's frame follows the model position, which is already at the end of a running
// animation. Moving the centre to the presentation value gives the place where the thumb is seen
// now.
QRectF KITickMarkSlider::thumbPresentationRect() const
{
    QRectF frame = mThumbLayer->frame();
    frame.moveCenter(mThumbLayer->presentationValue(QStringLiteral("position")).toPointF());
    return frame;
}

void KITickMarkSlider::thumbMoved()
{
    // Only the thumb's old and new places are painted again.
    const QRect now = thumbPresentationRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (now == mPaintedThumb)
        return;
    update(mPaintedThumb);
    update(now);
    mPaintedThumb = now;
}

// Gives the time of one step in a jump of k marks. The stops between steps are taken off
// kAnimationDuration, the rest is split evenly, and the share is stretched by 1 + 0.5 * (k - 1).
// For k = 1 that is the full duration; for k = 3 each step lasts twice its even share, so longer
// jumps take more than kAnimationDuration in total.
float KITickMarkSlider::animationStepDurationFrom(quint64 from, quint64 to)
{
    const float k = float(from > to ? from - to : to - from);
    if (k <= 0)
        return 0;
    const float base = (float(kAnimationDuration) - (k - 1) * float(kAnimationThumbStopDuration)) / k;
    return base + base * 0.5f * (k - 1);
}

// A move from 2 to 3 is queued as a single step, one from 2 to 5 as a group of three steps with
// two holds. Either way it waits its turn behind what is already playing.
void KITickMarkSlider::valueDidChange(quint64 oldValue, quint64 newValue)
{
    const quint64 distance = oldValue > newValue ? oldValue - newValue : newValue - oldValue;
    if (distance < 2)
        queueSingleStepAnimation(oldValue, newValue);
    else
        queueAnimationGroup(oldValue, newValue);
}

// The null group marks a single step; startAnimation builds its animation later, from the layout
// of that moment.
void KITickMarkSlider::queueSingleStepAnimation(quint64 from, quint64 to)
{
    insertIntoQueue({from, to, animationStepDurationFrom(from, to), nullptr});
}

KPAnimation::Ref KITickMarkSlider::animationFromValue(quint64 from, quint64 to, double duration)
{
    auto animation = KPAnimation::animationWithKeyPath(QStringLiteral("position"));
    animation->setFromValue(thumbPosition(double(from)));
    animation->setToValue(thumbPosition(double(to)));
    animation->setDuration(duration);
    animation->setDelegate(this);
    // The model position goes to the end value now, so the thumb stays there once the animation no
    // longer supplies a position. This is why the method may be called only when the animation is
    // about to start.
    mThumbLayer->setPosition(thumbPosition(double(to)));
    return animation;
}

// Builds the whole jump as one group, mark by mark in either direction. From 2 to 5 with step time
// d and stop s, the steps begin at 0, d + s and 2d + 2s, the holds at d and 2d + s, and the group
// lasts 3d + 2s. It expects at least one step, because steps - 1 is unsigned; valueDidChange calls
// it from two upwards.
void KITickMarkSlider::queueAnimationGroup(quint64 from, quint64 to)
{
    const double d = animationStepDurationFrom(from, to);
    const double stop = kAnimationThumbStopDuration;
    const quint64 steps = from > to ? from - to : to - from;
    QList<KIThumbGlide::Segment> segments;
    quint64 at = from;
    for (quint64 j = 0; j < steps; ++j) {
        const quint64 next = from < to ? at + 1 : at - 1;
        auto step = KPAnimation::animationWithKeyPath(QStringLiteral("position"));
        step->setFromValue(thumbPosition(double(at)));
        step->setToValue(thumbPosition(double(next)));
        step->setDuration(d);
        segments.append({double(j) * (d + stop), step});
        // The last mark gets no hold, as the pause after a finished animation comes from
        // animationDidStop.
        if (next != to) {
            auto hold = KPAnimation::animationWithKeyPath(QStringLiteral("position"));
            hold->setFromValue(thumbPosition(double(next)));
            hold->setToValue(thumbPosition(double(next)));
            hold->setDuration(stop);
            segments.append({double(j + 1) * d + double(j) * stop, hold});
        }
        at = next;
    }
    auto group = std::make_shared<KIThumbGlide>(segments);
    group->setDuration(double(steps) * d + double(steps - 1) * stop);
    group->setDelegate(this);
    insertIntoQueue({from, to, float(d), group});
}

// Appends the entry and starts it only if nothing is under way. mAnimating stays true during the
// pause between two animations, so an entry added then waits for the timer instead of starting
// early.
void KITickMarkSlider::insertIntoQueue(const QueueEntry& entry)
{
    const qsizetype index = mQueue.size();
    willChange(KPKeyValueChangeKind::Insertion, {index}, kThumbAnimationQueue);
    mQueue.append(entry);
    didChange(KPKeyValueChangeKind::Insertion, {index}, kThumbAnimationQueue);
    if (!mAnimating) {
        mAnimating = true;
        startAnimation(mQueue.first());
    }
}

void KITickMarkSlider::removeFirstFromQueue()
{
    willChange(KPKeyValueChangeKind::Removal, {0}, kThumbAnimationQueue);
    mQueue.removeFirst();
    didChange(KPKeyValueChangeKind::Removal, {0}, kThumbAnimationQueue);
}

// The entry may be a reference to the head of the queue, which animationDidStart removes, so it
// must not be read after addAnimation.
void KITickMarkSlider::startAnimation(const QueueEntry& entry)
{
    KPAnimation::Ref animation =
        entry.group ? entry.group : animationFromValue(entry.oldValue, entry.newValue, entry.duration);
    // A group moves the thumb's model position as it starts, not while it waits behind another
    // (the thumb would show the group's end during the stop before it).
    if (entry.group)
        mThumbLayer->setPosition(thumbPosition(double(entry.newValue)));
    // Kept so that animationDidStop can recognise the animation and the destructor can detach it,
    // as it has left the queue by then.
    mRunning = animation;
    mThumbLayer->addAnimation(animation, QStringLiteral("thumb"));
}

// An entry leaves the queue when its animation starts, not when it ends, so the queue holds just
// the moves still waiting.
void KITickMarkSlider::animationDidStart(KPAnimation&)
{
    if (mQueue.isEmpty())
        return;
    mAnimating = true;
    removeFirstFromQueue();
}

void KITickMarkSlider::animationDidStop(KPAnimation& animation, bool)
{
    if (mRunning.get() == &animation)
        mRunning.reset();
    // With nothing left to play, placeThumb catches up with layout changes it had to ignore while
    // mAnimating was set.
    if (mQueue.isEmpty()) {
        mAnimating = false;
        placeThumb();
        return;
    }
    // The next entry starts after the same stop that separates the steps within a jump. The
    // callback checks the slider and the queue again, because either may have changed during the
    // pause.
    const QPointer<KITickMarkSlider> self(this);
    mPauseClock = &KPClock::current();
    mPauseTicket = mPauseClock->schedule(kAnimationThumbStopDuration, false, [self]() {
        if (!self)
            return;
        // Cleared first, so the destructor doesn't cancel a ticket that has already fired.
        self->mPauseTicket = 0;
        if (!self->mQueue.isEmpty())
            self->startAnimation(self->mQueue.first());
    });
}

// Maps x to a fractional mark index, limited to the track. With a track from 10, 180 wide, and 5
// marks, x 100 gives 2.0 and x 130 about 2.67; points beside the track give 0 or 4. Without a
// usable track or with fewer than two marks the answer is 0.
double KITickMarkSlider::floatValueForPointInView(const QPointF& point) const
{
    const QRectF track = mArtwork->trackRect();
    const quint64 n = mNumberOfTickMarks;
    if (track.width() <= 0 || n < 2)
        return 0.0;
    const double f = std::clamp((point.x() - track.x()) / track.width(), 0.0, 1.0);
    return f * double(n - 1);
}

// The area that accepts clicks is the track grown on each side by a quarter of the thumb image's
// width, 4 for a thumb 16 wide, so a thin track is easier to hit.
QRectF KITickMarkSlider::trackingRect() const
{
    const double q = mThumbLayer->contents().deviceIndependentSize().width() * 0.25;
    return mArtwork->trackRect().adjusted(-q, -q, q, q);
}

QRectF KITickMarkSlider::thumbTrackingRect() const
{
    const double q = mThumbLayer->contents().deviceIndependentSize().width() * 0.25;
    return mThumbLayer->frame().adjusted(-q, -q, q, q);
}

// The zone around the thumb in which a press grabs it instead of jumping: half a gap to each side,
// the points that belong to the current mark. With marks 45 apart and the thumb at 100 it runs
// from 77.5 to 122.5.
QRectF KITickMarkSlider::thumbTrackingTresholdRect() const
{
    const QRectF tracking = trackingRect();
    const double seg = mArtwork->segmentWidth();
    const double x = mThumbLayer->position().x();
    QRectF rect(x - seg * 0.5, tracking.y(), seg, tracking.height());
    // At the ends only the half towards the track remains: from the thumb to the right at the
    // first mark, from the left up to the thumb at the last.
    if (mValue == 0) {
        rect.moveLeft(x);
        rect.setWidth(seg * 0.5);
    } else if (mNumberOfTickMarks > 0 && mValue == mNumberOfTickMarks - 1) {
        rect.setWidth(seg * 0.5);
    }
    return rect;
}

// A press on the track away from the thumb jumps to the nearest mark, one on or near the thumb
// only takes hold of it, and others are ignored. Both accepted cases set the pressed state, so a
// drag can follow a jump without a new press.
void KITickMarkSlider::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    const QPointF point = event->position();
    const bool jump = trackingRect().contains(point) && !thumbTrackingTresholdRect().contains(point);
    if (!jump && !thumbTrackingRect().contains(point))
        return;
    setPressed(true);
    // Rounds to the nearest mark, with halves going up: 2.67 and 2.5 both give 3.
    if (jump)
        setValue(quint64(std::lround(float(floatValueForPointInView(point)))));
}

// The value changes only when the pointer comes nearer to another mark, since setValue ignores
// repeats. A fast drag that skips marks between two events queues a jump.
void KITickMarkSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (mPressed)
        setValue(quint64(std::lround(float(floatValueForPointInView(event->position())))));
}

void KITickMarkSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    setPressed(false);
}

void KITickMarkSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutArtwork();
}

// Lays out again with the current bounds before drawing, then places the thumb from that track
// rectangle and renders it last, on top of marks and titles.
void KITickMarkSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    mArtwork->updateArtworkToBounds(&painter, QRectF(rect()));
    placeThumb();
    mThumbLayer->render(painter);
    // Records where the thumb was really painted, so the next thumbMoved clears that area. The
    // extra pixel on each side must match the margin used there, or the comparison would never
    // find the rectangles equal.
    mPaintedThumb = thumbPresentationRect().toAlignedRect().adjusted(-1, -1, 1, 1);
}

std::optional<double> KITickMarkSlider::leftTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return mLeftTrackOffset;
}

std::optional<double> KITickMarkSlider::rightTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return mRightTrackOffset;
}

std::optional<qint32> KITickMarkSlider::tickMarkTitlePositionForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return mTitlePosition;
}

std::optional<QString> KITickMarkSlider::titleForTickMarkAtIndex(const KITickMarkSliderArtwork&, quint64 index)
{
    return mDelegate ? mDelegate->titleForTickMarkAtIndex(index) : std::nullopt;
}

std::optional<double> KITickMarkSlider::titleOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    return mTitleOffset;
}

std::optional<KPTextAttributes> KITickMarkSlider::titleAttributesForTickMarkSliderArtwork(const KITickMarkSliderArtwork&)
{
    // The slider answers for the artwork: without its delegate's attributes none at all, so
    // that the titles take the platform's default text attributes.
    if (mDelegate)
        if (auto attributes = mDelegate->titleAttributesForTickMarkSlider(this))
            return attributes;
    return KPTextAttributes();
}

std::optional<quint64> KITickMarkSlider::numberOfTickMarksForSliderArtwork(const KITickMarkSliderArtwork&)
{
    return mNumberOfTickMarks;
}
