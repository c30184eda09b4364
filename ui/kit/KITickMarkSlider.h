#pragma once

#include "platform/core/KPAttributedString.h"
#include "platform/core/KPObject.h"
#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPLayer.h"
#include "ui/kit/KIArtwork.h"

#include <QWidget>
#include <optional>

class KITickMarkSlider;
class KITickMarkSliderArtwork;
class KPClock;

// The keys of the thumb animation queue's entries and the slider's observed keys.
inline const QString kThumbAnimationQueueOldValue = QStringLiteral("oldValue");
inline const QString kThumbAnimationQueueNewValue = QStringLiteral("newValue");
inline const QString kThumbAnimationQueueAnimationDuration = QStringLiteral("animationDuration");
inline const QString kAnimationGroup = QStringLiteral("animationGroup");
inline const QString kValue = QStringLiteral("value");
inline const QString kIsPressed = QStringLiteral("isPressed");
inline const QString kThumbAnimationQueue = QStringLiteral("thumbAnimationQueue");
// The time of one jump, and the stop on a tick between steps and between queued animations.
inline constexpr double kAnimationDuration = 0.25;
inline constexpr double kAnimationThumbStopDuration = double(0.06f);

// What the slider asks of its owner; an answer of none means the delegate does not answer.
class KITickMarkSliderDelegate
{
public:
    virtual ~KITickMarkSliderDelegate();
    virtual std::optional<QString> titleForTickMarkAtIndex(quint64 index);
    virtual std::optional<KPTextAttributes> titleAttributesForTickMarkSlider(KITickMarkSlider* slider);
    virtual void tickMarkSliderDidSwitchToIndex(KITickMarkSlider* slider, quint64 index);
};

// What the artwork asks of its owner (the slider answers every question); an answer of none
// makes the artwork use its default.
class KITickMarkSliderArtworkDelegate
{
public:
    virtual ~KITickMarkSliderArtworkDelegate();
    virtual std::optional<double> leftTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork);
    virtual std::optional<double> rightTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork);
    virtual std::optional<qint32> tickMarkTitlePositionForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork);
    virtual std::optional<QString> titleForTickMarkAtIndex(const KITickMarkSliderArtwork& artwork, quint64 index);
    virtual std::optional<double> titleOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork);
    virtual std::optional<KPTextAttributes> titleAttributesForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork);
    virtual std::optional<quint64> numberOfTickMarksForSliderArtwork(const KITickMarkSliderArtwork& artwork);
};

// The tick-mark slider's artwork "tickMarkSlider": background, track, tick marks (the first and
// the last apart) and thumb, laid out in the slider's coordinates (y down). Titles lie below
// the slider rectangle (position 1) or above it (position 0).
class KITickMarkSliderArtwork : public KIBasicSliderArtwork
{
public:
    void loadImagesWithName(const QString& name) override;
    std::unique_ptr<KIArtwork> copy() const override;

    KITickMarkSliderArtworkDelegate* delegate() const { return mDelegate; }
    void setDelegate(KITickMarkSliderArtworkDelegate* delegate) { mDelegate = delegate; }
    QRectF trackRect() const { return mTrackRect; }
    void setTrackRect(const QRectF& rect) { mTrackRect = rect; }

    // Lays the slider out in the bounds (storing the track rectangle) and draws background,
    // track, tick marks and titles.
    void updateArtworkToBounds(QPainter* painter, const QRectF& bounds);
    void drawTickMarksAndTitlesInRect(QPainter* painter, const QRectF& sliderRect) const;
    QRectF sliderRectForRect(const QRectF& bounds) const;
    QRectF trackRectForSliderRect(const QRectF& sliderRect) const;
    // The track width between neighbouring ticks; 0 with fewer than two.
    double segmentWidth() const;
    QRectF tickMarkRectAtValue(double value, const QSizeF& tickMarkSize) const;
    QPointF thumbPositionAtValue(double value, bool pressed) const;
    QPixmap tickMarkAtIndex(quint64 index) const;
    // The delegate's title attributes; without a delegate that answers: black text with a black
    // shadow of radius 2 in the system font at 11 points.
    KPTextAttributes titleAttributes() const;
    quint64 numberOfTickMarks() const;
    // Where the title of a tick is drawn (its top-left corner) for a text size.
    QPointF titlePoint(const QRectF& tickRect, const QRectF& sliderRect, const QSizeF& textSize) const;

    double leftTrackOffset() const;
    double rightTrackOffset() const;
    qint32 tickMarkTitlePosition() const;
    double titleOffset() const;
    std::optional<QString> titleAtIndex(quint64 index) const;
    double titleBandHeight() const;

    QPixmap background;
    QPixmap firstTickMark;
    QPixmap lastTickMark;

private:
    KITickMarkSliderArtworkDelegate* mDelegate = nullptr;
    QRectF mTrackRect;
};

// A discrete slider of numberOfTickMarks positions with optional titles. The thumb is a layer
// that glides from tick to tick; a jump over several ticks plays as single steps with stops,
// and changes that come while the thumb moves are queued and played in order. "value",
// "isPressed" and "thumbAnimationQueue" are observable. Main thread only.
class KITickMarkSlider : public QWidget, public KPObject, public KITickMarkSliderArtworkDelegate, private KPAnimationDelegate
{
    KP_OBJECT(KITickMarkSlider)

public:
    explicit KITickMarkSlider(QWidget* parent = nullptr);
    ~KITickMarkSlider() override;

    quint64 value() const { return mValue; }
    // Clamped to the last tick; the same value changes nothing.
    void setValue(quint64 value);
    double floatValue() const { return mFloatValue; }
    quint64 numberOfTickMarks() const { return mNumberOfTickMarks; }
    // Lowering the count below the value clamps the value.
    void setNumberOfTickMarks(quint64 count);
    KITickMarkSliderDelegate* delegate() const { return mDelegate; }
    void setDelegate(KITickMarkSliderDelegate* delegate);
    qint32 tickMarkTitlePosition() const { return mTitlePosition; }
    void setTickMarkTitlePosition(qint32 position);
    double leftTrackOffset() const { return mLeftTrackOffset; }
    void setLeftTrackOffset(double offset);
    double rightTrackOffset() const { return mRightTrackOffset; }
    void setRightTrackOffset(double offset);
    double titleOffset() const { return mTitleOffset; }
    void setTitleOffset(double offset);
    bool isPressed() const { return mPressed; }
    bool isAnimating() const { return mAnimating; }
    KITickMarkSliderArtwork* artwork() const { return mArtwork.get(); }
    const KPLayer::Ref& thumbLayer() const { return mThumbLayer; }
    // The thumb's rectangle on screen (its animated position).
    QRectF thumbPresentationRect() const;

    // The thumb animation queue: single steps {"oldValue", "newValue", "animationDuration"} or
    // groups {"animationGroup"}.
    int countOfThumbAnimationQueue() const { return int(mQueue.size()); }
    QVariantMap objectInThumbAnimationQueueAtIndex(int index) const;

    // The duration of each step of a jump from one tick to another (single precision).
    static float animationStepDurationFrom(quint64 from, quint64 to);
    double floatValueForPointInView(const QPointF& point) const;
    QRectF trackingRect() const;
    QRectF thumbTrackingRect() const;
    QRectF thumbTrackingTresholdRect() const;

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

    std::optional<double> leftTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork) override;
    std::optional<double> rightTrackOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork) override;
    std::optional<qint32> tickMarkTitlePositionForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork) override;
    std::optional<QString> titleForTickMarkAtIndex(const KITickMarkSliderArtwork& artwork, quint64 index) override;
    std::optional<double> titleOffsetForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork) override;
    std::optional<KPTextAttributes> titleAttributesForTickMarkSliderArtwork(const KITickMarkSliderArtwork& artwork) override;
    std::optional<quint64> numberOfTickMarksForSliderArtwork(const KITickMarkSliderArtwork& artwork) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct QueueEntry
    {
        quint64 oldValue = 0;
        quint64 newValue = 0;
        float duration = 0;
        KPAnimation::Ref group;
    };

    void animationDidStart(KPAnimation& animation) override;
    void animationDidStop(KPAnimation& animation, bool finished) override;

    void setPressed(bool pressed);
    void updateThumbImage();
    void layoutArtwork();
    void placeThumb();
    void valueDidChange(quint64 oldValue, quint64 newValue);
    void queueSingleStepAnimation(quint64 from, quint64 to);
    void queueAnimationGroup(quint64 from, quint64 to);
    void insertIntoQueue(const QueueEntry& entry);
    void removeFirstFromQueue();
    void startAnimation(const QueueEntry& entry);
    KPAnimation::Ref animationFromValue(quint64 from, quint64 to, double duration);
    QPointF thumbPosition(double value) const;
    void thumbMoved();

    std::unique_ptr<KITickMarkSliderArtwork> mArtwork;
    KPLayer::Ref mRootLayer;
    KPLayer::Ref mThumbLayer;
    KITickMarkSliderDelegate* mDelegate = nullptr;
    QList<QueueEntry> mQueue;
    KPAnimation::Ref mRunning;
    quint64 mNumberOfTickMarks = 4;
    quint64 mValue = 0;
    double mFloatValue = 0;
    qint32 mTitlePosition = 1;
    double mLeftTrackOffset = 30.0;
    double mRightTrackOffset = 30.0;
    double mTitleOffset = 1.0;
    bool mPressed = false;
    bool mAnimating = false;
    KPClock* mPauseClock = nullptr;
    quint64 mPauseTicket = 0;
    QRect mPaintedThumb;
};
