#pragma once

#include <QByteArray>
#include <QPointF>
#include <QWidget>
#include <vector>

// The small read-only graph of a one-channel tone curve: unsigned 16-bit samples in the
// machine's byte order, 4095 full scale, drawn from at most 80 of them over two axes with five
// ticks each. Without data of its own it draws its default curve (the look filter's default
// tone map when the "KorvaneAlexaFennick" unit is loaded, else none: axes only). Setting data
// does not redraw; callers ask for it.
class KGCurveDisplayView : public QWidget
{
public:
    explicit KGCurveDisplayView(QWidget* parent = nullptr);
    ~KGCurveDisplayView() override;

    // Empty stands for no data.
    QByteArray curveData() const { return mCurveData; }
    void setCurveData(const QByteArray& data) { mCurveData = data; }
    QByteArray defaultCurveData() const { return mDefaultCurveData; }
    void setDefaultCurveData(const QByteArray& data) { mDefaultCurveData = data; }

    // The identity: 1024 samples, sample i being 4 × i.
    static QByteArray linearToneMapLUTUnsignedShortData();
    // The look filter's default tone map through the filter factory; empty without the unit.
    static QByteArray defaultToneMapData();

    // One frame in view coordinates (y up) into the painter: axes, ticks, then the curve.
    void drawRect(QPainter& painter);
    // The curve's polyline of the last frame (view coordinates, y up); empty when none was drawn.
    const std::vector<QPointF>& drawnCurve() const { return mDrawnCurve; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray mCurveData;
    QByteArray mDefaultCurveData;
    std::vector<QPointF> mDrawnCurve;
};
