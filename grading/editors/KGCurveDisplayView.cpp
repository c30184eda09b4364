/*
 * Paints a tone curve as a polyline over two axes with ticks, in coordinates whose y grows
 * upwards. paintEvent flips the painter and hands over to drawRect, which picks the curve data,
 * thins it through displaySampleIndexes and keeps the resulting points for drawnCurve().
 */
#include "grading/editors/KGCurveDisplayView.h"

#include "grading/editors/KGCurveElement.h"
#include "grading/editors/KGEditorsSupport.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

KGCurveDisplayView::KGCurveDisplayView(QWidget* parent) : QWidget(parent), mDefaultCurveData(defaultToneMapData()) {}

KGCurveDisplayView::~KGCurveDisplayView() = default;

QByteArray KGCurveDisplayView::linearToneMapLUTUnsignedShortData()
{
    // The buffer can stay uninitialized because the loop fills its 1024 two-byte samples. The last
    // one is 4 × 1023 = 4092, just short of full scale.
    QByteArray data(2048, Qt::Uninitialized);
    auto* samples = reinterpret_cast<quint16*>(data.data());
    for (int i = 0; i < 1024; ++i)
        samples[i] = quint16(4 * i);
    return data;
}

QByteArray KGCurveDisplayView::defaultToneMapData()
{
    return KUFilterFactory::classOperation(QStringLiteral("KorvaneAlexaFennick"),
                                           QStringLiteral("defaultToneMapLUTUnsignedShortData"))
        .toByteArray();
}

void KGCurveDisplayView::drawRect(QPainter& painter)
{
    // Clearing first means that an early return leaves no points from the frame before.
    mDrawnCurve.clear();
    const double left = 0, bottom = 0;
    const double width = this->width() - 2, height = this->height() - 2;
    const double inset = 2.5;
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath axes;
    axes.moveTo(left + inset, bottom + height - 2);
    axes.lineTo(left + inset, bottom + inset);
    axes.lineTo(left + width - 2, bottom + inset);
    for (int k = 0; k <= 4; ++k) {
        const double t = k / 4.0;
        // Rounding and then taking off half a unit puts the one-unit line on the middle of a pixel
        // row. For a height of 98 the middle tick is at 2.5 + 46.5 = 49, drawn at 48.5.
        const double y = std::round(bottom + inset + t * (height - 5)) - 0.5;
        axes.moveTo(left, y);
        axes.lineTo(left + inset, y);
        const double x = std::round(left + inset + t * (width - 5)) - 0.5;
        axes.moveTo(x, bottom);
        axes.lineTo(x, bottom + inset);
    }
    painter.setPen(QPen(kgWhiteLevel(0.55), 1));
    painter.drawPath(axes);

    // The default is stored, not just drawn: from then on curveData() returns it, and a new
    // default has no effect until the curve data is emptied.
    if (mCurveData.isEmpty())
        mCurveData = mDefaultCurveData;
    if (mCurveData.isEmpty())
        return;
    // Two bytes make a sample; an odd last byte is ignored.
    const qsizetype count = mCurveData.size() / 2;
    const auto* samples = reinterpret_cast<const quint16*>(mCurveData.constData());
    const std::vector<int> indexes = KGCurveMath::displaySampleIndexes(count);
    const size_t n = indexes.size();
    if (n < 2)
        return;
    // Points are spread evenly by their position in the index list. A sample above 4095 lands
    // above the plot, as nothing limits it here.
    for (size_t i = 0; i < n; ++i)
        mDrawnCurve.emplace_back(left + inset + (double(i) / double(n - 1)) * (width - 5),
                                 bottom + inset + samples[indexes[i]] / 4095.0 * (height - 5));
    QPainterPath curve;
    curve.moveTo(mDrawnCurve.front());
    for (size_t i = 1; i < n; ++i)
        curve.lineTo(mDrawnCurve[i]);
    painter.setPen(QPen(kgWhiteLevel(0.9), 1));
    painter.drawPath(curve);
}

void KGCurveDisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The move has to come before the flip: the other way round, the offset would itself be
    // flipped and the graph would lie outside the widget.
    painter.translate(0, height());
    painter.scale(1, -1);
    drawRect(painter);
}
