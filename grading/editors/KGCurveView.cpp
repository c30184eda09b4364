/*
 * Keeps an editable tone curve as segments and derives the rest from them: edits end in
 * curveChanged, which rebuilds the handles, then the flattened points and the path, which the LUT
 * and the drawing read. Mouse positions are flipped to y up and move a picked point, while the
 * delegate's notice waits for the next frame or the release. A count set from code or by key, or a
 * saved list, skips the delegate; the operator's count, reset and drags reach it.
 */
#include "grading/editors/KGCurveView.h"

#include "grading/editors/KGEditorsSupport.h"
#include "grading/model/KGLookupTable.h"
#include "logging/KULogger.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPAnimationClock.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

namespace {
const QString kNumberOfPointsKey = QStringLiteral("numberOfPoints");

void drawPointCircle(QPainter& painter, const QPointF& centre, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, 4.0, 4.0);
}
} // namespace

KGCurveViewDelegate::~KGCurveViewDelegate() = default;

KGCurveView::KGCurveView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setNumberOfPoints(3);
}

KGCurveView::~KGCurveView()
{
    // The clock's listener captures this, so it must be gone before the view is.
    stopFrameListener();
}

void KGCurveView::setNumberOfPoints(qint64 count)
{
    // Zero passes and leaves an empty curve, whose LUT is the diagonal; userSetNumberOfPoints
    // refuses it.
    if (count == numberOfPoints() || count < 0)
        return;
    changeValueForKey(kNumberOfPointsKey, [&] { mElements = KGCurveMath::diagonalElements(int(count)); });
    curveChanged();
}

void KGCurveView::userSetNumberOfPoints(qint64 count)
{
    if (count == numberOfPoints() || count < 1)
        return;
    setNumberOfPoints(count);
    notifyDelegate();
}

void KGCurveView::applyCurveElements(const QVariantList& list)
{
    KGCurveElements elements = KGCurveMath::elementsFromEditElements(list);
    // Announces a changed count; the diagonal it builds is overwritten below. Eight saved numbers
    // make (8 − 2) / 2 = 3 segments, and fewer than four empty the curve.
    setNumberOfPoints(qint64(elements.size()));
    KU_LOG_DEBUG(KGGradingModuleName, QStringLiteral("applying %1: %2")
                                          .arg(qint64(elements.size()))
                                          .arg(QVariant(list).toStringList().join(QStringLiteral(", "))));
    mElements = std::move(elements);
    curveChanged();
}

void KGCurveView::approximateDefaultCurve()
{
    if (mDefaultCurvePoints.empty()) {
        std::fprintf(stderr, "ERROR: can't approximateDefaultCurve, no default points\n");
        return;
    }
    KGCurveElements elements = KGCurveMath::elementsThroughPoints(mDefaultCurvePoints);
    changeValueForKey(kNumberOfPointsKey, [&] { mElements = std::move(elements); });
    curveChanged();
}

void KGCurveView::resetCurve(QObject*)
{
    // Checked here too, so that without default points the delegate is not told of a reset that
    // changed nothing.
    if (mDefaultCurvePoints.empty())
        return;
    approximateDefaultCurve();
    notifyDelegate();
}

QByteArray KGCurveView::LUTDataOfLength(qint64 length) const
{
    return KGCurveMath::lutDataOfLength(mCurveData, length);
}

void KGCurveView::updateControlPoints()
{
    KGCurveMath::updateControlPoints(mElements);
    updatePath();
}

void KGCurveView::updatePath()
{
    // A view without area would make the flattening divide by zero, so it counts as 100 by 100, as
    // in viewRelativePointOfPoint.
    const QSizeF bounds = size().isEmpty() ? QSizeF(100, 100) : QSizeF(size());
    mCurveData = KGCurveMath::flattenedCurve(mElements, bounds);
    mFlattenedPath = QPainterPath();
    for (size_t i = 0; i < mCurveData.size(); ++i) {
        const QPointF point = viewRelativePointOfPoint(mCurveData[i]);
        if (i == 0)
            mFlattenedPath.moveTo(point);
        else
            mFlattenedPath.lineTo(point);
    }
}

void KGCurveView::curveChanged()
{
    updateControlPoints();
    update();
}

void KGCurveView::notifyDelegate()
{
    // Cleared before the call, so a drag step made inside the callback stays pending.
    mPendingChange = false;
    if (mDelegate)
        mDelegate->curveHasChangedInCurveView(this);
}

void KGCurveView::flushPendingChange()
{
    // The listener serves one frame: three moves within it register once, and the delegate hears
    // once, of the last position. The next move registers anew.
    stopFrameListener();
    if (mPendingChange)
        notifyDelegate();
}

void KGCurveView::stopFrameListener()
{
    if (mFrameListener >= 0)
        KPAnimationClock::shared().removeListener(mFrameListener);
    mFrameListener = -1;
}

QPointF KGCurveView::viewRelativePointOfPoint(const QPointF& point, double inset) const
{
    const QSizeF bounds = size().isEmpty() ? QSizeF(100, 100) : QSizeF(size());
    return QPointF(inset + point.x() * (bounds.width() - 2 * inset), inset + point.y() * (bounds.height() - 2 * inset));
}

void KGCurveView::mouseDownAt(const QPointF& location)
{
    const std::optional<int> hit = KGCurveMath::hitTest(mElements, location, QSizeF(size()), mAllowBoundaryEdit);
    if (!hit)
        return;
    // A flag of its own is needed, since index -1 is a valid pick: the curve's start point.
    mDragging = true;
    mDraggingIndex = *hit;
}

void KGCurveView::mouseDraggedTo(const QPointF& location)
{
    if (!mDragging)
        return;
    KGCurveMath::dragPoint(mElements, mDraggingIndex, location, QSizeF(size()));
    curveChanged();
    // The grade is written at most once per displayed frame while the drag lasts.
    mPendingChange = true;
    if (mFrameListener < 0)
        mFrameListener = KPAnimationClock::shared().addListener([this](double) { flushPendingChange(); });
}

void KGCurveView::mouseUpAt(const QPointF&)
{
    mDragging = false;
    mDraggingIndex = -1;
    // Delivers the last move without waiting for a frame; when a frame has already done so,
    // nothing is sent.
    flushPendingChange();
}

QPointF KGCurveView::viewLocation(const QPointF& widgetPosition) const
{
    // Qt counts y down from the top: in a height of 320, 20 becomes 300.
    return QPointF(widgetPosition.x(), height() - widgetPosition.y());
}

void KGCurveView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseDownAt(viewLocation(event->position()));
}

void KGCurveView::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking sends moves without a button as well. In a move event button() is always
    // NoButton, so buttons() is asked.
    if (event->buttons() & Qt::LeftButton)
        mouseDraggedTo(viewLocation(event->position()));
}

void KGCurveView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseUpAt(viewLocation(event->position()));
}

void KGCurveView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The flattening tolerance is in view points, so the curve data depends on the size; the
    // handles do not.
    updatePath();
}

void KGCurveView::drawBorder(QPainter& painter)
{
    const QRectF area(KGCurveMath::kInset, KGCurveMath::kInset, width() - 2 * KGCurveMath::kInset,
                      height() - 2 * KGCurveMath::kInset);
    painter.setPen(QPen(kgWhiteLevel(0.9, 0.5), 1));
    painter.setBrush(kgWhiteLevel(0.6, 0.5));
    painter.drawRect(area);
    painter.setPen(QPen(kgWhiteLevel(0.9, 0.25), 1));
    // At width 420 the vertical lines fall at 10 + 0.18 * 400 = 82 and at 210; with y up, the
    // horizontal ones are measured from the bottom.
    for (double f : {0.18, 0.5}) {
        painter.drawLine(QPointF(area.left() + f * area.width(), area.top()),
                         QPointF(area.left() + f * area.width(), area.bottom()));
        painter.drawLine(QPointF(area.left(), area.top() + f * area.height()),
                         QPointF(area.right(), area.top() + f * area.height()));
    }
}

void KGCurveView::drawDefaultCurve(QPainter& painter)
{
    if (mFilterNameForDefaultLUT.isEmpty())
        return;
    const QByteArray data =
        KUFilterFactory::classOperation(mFilterNameForDefaultLUT, QStringLiteral("defaultToneMapLUTUnsignedShortData"))
            .toByteArray();
    const qsizetype count = data.size() / 2;
    // Not capped to the table's length, so a short table still gives 80 points and i / 79 runs
    // from 0 to 1.
    const std::vector<int> indexes = KGCurveMath::displaySampleIndexes(count, 80, false);
    if (indexes.size() < 2)
        return;
    const auto* samples = reinterpret_cast<const quint16*>(data.constData());
    QPainterPath path;
    for (size_t i = 0; i < indexes.size(); ++i) {
        const QPointF point(double(i) / 79.0, samples[indexes[i]] / 4095.0);
        mDrawnReference.push_back(point);
        const QPointF shown = viewRelativePointOfPoint(point, KGCurveMath::kInset);
        if (i == 0)
            path.moveTo(shown);
        else
            path.lineTo(shown);
    }
    QColor colour = QColor::fromRgbF(0.791f, 0.871f, 0.985f, 0.4f);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void KGCurveView::drawCurve(QPainter& painter)
{
    painter.save();
    painter.translate(KGCurveMath::kInset, KGCurveMath::kInset);
    // The path was built over the full bounds; this squeezes it into the inset area, to meet the
    // circles placed with the inset below. At width 420, x = 420 goes to 10 + 400 = 410.
    painter.scale((width() - 2 * KGCurveMath::kInset) / width(), (height() - 2 * KGCurveMath::kInset) / height());
    painter.setPen(QPen(kgWhiteLevel(0.9), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mFlattenedPath);
    painter.restore();
    const size_t n = mElements.size();
    // Start points here and the last end point after the loop, so that a shared joint is drawn
    // once. The outer points are grey while they cannot be dragged.
    for (size_t k = 0; k < n; ++k) {
        const bool greyed = k == 0 && !mAllowBoundaryEdit;
        drawPointCircle(painter, viewRelativePointOfPoint(mElements[k].startPoint(), KGCurveMath::kInset),
                        kgWhiteLevel(greyed ? 0.6 : 1.0));
    }
    if (n > 0)
        drawPointCircle(painter, viewRelativePointOfPoint(mElements.back().endPoint(), KGCurveMath::kInset),
                        kgWhiteLevel(mAllowBoundaryEdit ? 1.0 : 0.6));
    if (!mShowControlPoints)
        return;
    for (size_t k = 0; k < n; ++k) {
        drawPointCircle(painter, viewRelativePointOfPoint(mElements[k].startControlPoint(), KGCurveMath::kInset),
                        k == 1 ? QColor(Qt::green) : kgWhiteLevel(0.3));
        drawPointCircle(painter, viewRelativePointOfPoint(mElements[k].endControlPoint(), KGCurveMath::kInset),
                        k == 1 ? QColor(Qt::red) : kgWhiteLevel(0.3));
    }
}

void KGCurveView::drawRect(QPainter& painter)
{
    // Emptied here because drawDefaultCurve appends and may not run.
    mDrawnReference.clear();
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawBorder(painter);
    if (KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("curveEditShowAlexaDefault")))
        drawDefaultCurve(painter);
    drawCurve(painter);
}

void KGCurveView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.translate(0, height());
    // Flipping after the move sends y to height − y; in the other order the drawing would fall
    // outside the widget.
    painter.scale(1, -1);
    drawRect(painter);
}

QVariant KGCurveView::valueForKey(const QString& key) const
{
    if (key == kNumberOfPointsKey)
        return numberOfPoints();
    return KPObject::valueForKey(key);
}

void KGCurveView::setValueForKey(const QVariant& value, const QString& key)
{
    // The delegate is not told on this path. A value that does not convert to a number reads as 0
    // and empties the curve.
    if (key == kNumberOfPointsKey)
        setNumberOfPoints(value.toLongLong());
    else
        KPObject::setValueForKey(value, key);
}
