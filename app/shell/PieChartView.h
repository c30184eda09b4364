#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <memory>

// One segment of a pie: its colour and its share of the full circle (0.25 is a quarter).
class PieChartViewSegment
{
public:
    virtual ~PieChartViewSegment() = default;
    virtual QColor color() const = 0;
    virtual double value() const = 0;
};

class KXPieChartViewSegment : public PieChartViewSegment
{
public:
    KXPieChartViewSegment(double value, const QColor& color) : mValue(value), mColor(color) {}
    static std::shared_ptr<const PieChartViewSegment> segmentWithValue(double value, const QColor& color);

    QColor color() const override { return mColor; }
    double value() const override { return mValue; }

private:
    double mValue;
    QColor mColor;
};

using PieChartSegments = QList<std::shared_ptr<const PieChartViewSegment>>;

// A filled pie of segments drawn in list order from startAngle (degrees, 0 on the positive x
// axis, counter-clockwise on screen), with an optional border circle. Values are not normalised:
// a sum below 1 leaves part of the disc empty.
class PieChartView : public QWidget
{
public:
    explicit PieChartView(QWidget* parent = nullptr);
    // The segments sorted by value, smallest first.
    explicit PieChartView(const PieChartSegments& segments, QWidget* parent = nullptr);

    PieChartSegments segments() const { return mSegments; }
    void setSegments(const PieChartSegments& segments);
    float borderWidth() const { return mBorderWidth; }
    void setBorderWidth(float width);
    QColor borderColor() const { return mBorderColor; }
    void setBorderColor(const QColor& color);
    float startAngle() const { return mStartAngle; }
    void setStartAngle(float angle);

    struct Geometry
    {
        QPointF center;
        qreal segmentRadius = 0;
        qreal borderRadius = 0;
    };
    static Geometry geometryForBounds(const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PieChartSegments mSegments;
    float mBorderWidth = 0;
    QColor mBorderColor = Qt::transparent;
    float mStartAngle = 0;
};
