#pragma once

#include <QAbstractSlider>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <memory>

class KISliderArtwork;
class QPainter;

// A frame and bounds of a slider view (bounds in the view's own coordinates).
struct KISliderViewGeometry
{
    QRectF frame;
    QRectF bounds;
    bool operator==(const KISliderViewGeometry& other) const = default;
};

// The view grown so that each tick-mark rectangle fits vertically: a tick above the bounds moves
// the frame up and grows the bounds by the overlap, one below grows the bounds; the frame then
// takes the bounds' size.
KISliderViewGeometry kiSliderGeometryFittingTickMarks(const QList<QRectF>& tickMarkRects,
                                                      const KISliderViewGeometry& geometry);

// What a circular slider asks of its cell (the colour controls' circular cell implements it).
class KICircularSliderCellInterface
{
public:
    virtual ~KICircularSliderCellInterface();
    // The total value, which may run past the maximum over several turns.
    virtual float totalFloatValue() const = 0;
    virtual void setFloatValue(float value) = 0;
    // 3 clamps the total value between minimum and maximum.
    virtual void setSliderBehaviour(qint32 behaviour) = 0;
    virtual KISliderArtwork* sliderArtwork() = 0;
    virtual void paint(QPainter* painter, const QRectF& rect);
    // The slider that shows the cell, told when it takes the cell.
    virtual void attachToSlider(QWidget* slider);
    // The slider's mouse: a press at a point of the slider (y down) with its global position and
    // click count, the moves and the release of the left button.
    virtual void mousePress(const QPointF& point, const QPointF& global, int clickCount);
    virtual void mouseMove(const QPointF& global);
    virtual void mouseRelease();
};

// Paints a linear slider with the artwork "slider": bar, tick marks and knob.
class KISliderCell
{
public:
    // Tick marks centred on the bar; never handed to the platform's positions.
    static constexpr qint32 kCenteredTickMarks = 1234;
    // The platform's positions: below (or right) and above (or left).
    static constexpr qint32 kTickMarkBelow = 0;
    static constexpr qint32 kTickMarkAbove = 1;

    KISliderCell();
    ~KISliderCell();
    KISliderCell(const KISliderCell&) = delete;
    KISliderCell& operator=(const KISliderCell&) = delete;
    // A copy with a copy of the artwork, the same tick position and pressed flag.
    std::unique_ptr<KISliderCell> copy() const;

    KISliderArtwork* sliderArtwork() const { return mArtwork.get(); }
    void setSliderArtwork(std::unique_ptr<KISliderArtwork> artwork);
    bool isPressed() const { return mPressed; }
    void setPressed(bool pressed) { mPressed = pressed; }
    qint32 tickMarkPosition() const { return mTickMarkPosition; }
    void setTickMarkPosition(qint32 position);
    qint32 piTickMarkPosition() const { return mPiTickMarkPosition; }
    void setPiTickMarkPosition(qint32 position);

    // The bar's rectangle inside the given one.
    QRectF barRect(const QRectF& rect, bool vertical) const;
    void drawBar(QPainter* painter, const QRectF& rect, bool vertical, bool enabled) const;
    // The tick mark's rectangle from the platform's one: the tick image's size, moved so that its
    // centre line falls on the platform's tick.
    QRectF tickMarkRect(const QRectF& baseRect) const;
    // Centred on the bar for the kit's centred position, else unchanged.
    QRectF placedTickMarkRect(const QRectF& tickRect, const QRectF& bounds) const;
    void drawTickMark(QPainter* painter, const QRectF& rect) const;
    // The knob rectangle from the platform's one.
    static QRectF knobRect(const QRectF& baseRect, bool flipped, bool hasTickMarks);
    // The knob image's bottom-left corner for a knob rectangle.
    QPointF knobImagePoint(const QRectF& knobRect, bool hasTickMarks) const;
    QPixmap knobImage() const;
    void drawKnob(QPainter* painter, const QRectF& knobRect, bool hasTickMarks) const;

private:
    std::unique_ptr<KISliderArtwork> mArtwork;
    bool mPressed = false;
    qint32 mTickMarkPosition = kTickMarkBelow;
    qint32 mPiTickMarkPosition = kTickMarkBelow;
};

// The kit's slider: linear with a KISliderCell, or circular with the colour controls' cell,
// which keeps a total value that can pass the maximum. Scroll-wheel events never move it. The
// "totalFloatValue" binding is pushed by updateValues().
class KISlider : public QAbstractSlider
{
    Q_OBJECT
    Q_PROPERTY(float totalFloatValue READ totalFloatValue WRITE setTotalFloatValue)

public:
    explicit KISlider(QWidget* parent = nullptr);
    ~KISlider() override;

    // After the layout builder has set the slider up: a circular slider's cell clamps its total
    // value; a linear one whose artwork has a tick mark centres its tick marks.
    void awakeFromNib();

    float defaultValue() const { return mDefaultValue; }
    void setDefaultValue(float value) { mDefaultValue = value; }
    float totalFloatValue() const;
    void setTotalFloatValue(float value);
    // Pushes the total value to the object and key path of the "totalFloatValue" binding.
    Q_INVOKABLE void updateValues();
    Q_INVOKABLE void resetPosition(QObject* sender = nullptr);

    bool isCircular() const { return mCircularCell != nullptr; }
    void setCircularCell(std::unique_ptr<KICircularSliderCellInterface> cell);
    KICircularSliderCellInterface* circularCell() const { return mCircularCell.get(); }
    KISliderCell* cell() const { return mCell.get(); }

    int numberOfTickMarks() const { return mTickMarks; }
    void setNumberOfTickMarks(int count);
    // The platform's tick rectangles, the kit's tick rectangles (in the bounds) and the knob's.
    QList<QRectF> baseTickMarkRects() const;
    QList<QRectF> tickMarkRects() const;
    QRectF knobRect() const;
    QSize sizeHint() const override;

    // Grows the view so that the tick marks fit (outside painting).
    void fitTickMarks();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isVertical() const { return orientation() == Qt::Vertical; }
    QSizeF knobSize() const;
    int valueAtPoint(const QPointF& point) const;

    std::unique_ptr<KISliderCell> mCell;
    std::unique_ptr<KICircularSliderCellInterface> mCircularCell;
    float mDefaultValue = 0;
    int mTickMarks = 0;
    bool mFitting = false;
};
