#pragma once

#include "grading/editors/KGCurveElement.h"
#include "platform/core/KPObject.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class KGCurveView;

// Told after every change the operator makes to the curve: a drag (at most once per displayed
// frame and once at release), a new number of points, a reset. Setting a curve from code (a
// panel opening its window on a grade) tells nobody.
class KGCurveViewDelegate
{
public:
    virtual ~KGCurveViewDelegate();
    virtual void curveHasChangedInCurveView(KGCurveView* view) = 0;
};

// The interactive tone-curve editor: cubic segments from x = 0 to x = 1 joined at points the
// operator drags, kept smooth and rising, flattened into a polyline (curveData, curve space)
// and sampled into 16-bit LUTs. The editing area is the bounds inset by 10 points; view
// coordinates are y up. With the user default "curveEditShowAlexaDefault" the default tone map
// of the filter named filterNameForDefaultLUT is drawn under the curve as a reference.
class KGCurveView : public QWidget, public KPObject
{
    KP_OBJECT(KGCurveView)

public:
    explicit KGCurveView(QWidget* parent = nullptr);
    ~KGCurveView() override;

    // Observable under "numberOfPoints": the number of segments. Another count replaces the
    // curve by that many segments on the diagonal; the same count keeps it.
    qint64 numberOfPoints() const { return qint64(mElements.size()); }
    void setNumberOfPoints(qint64 count);
    // The same as the operator's choice: the delegate hears a change of the curve.
    void userSetNumberOfPoints(qint64 count);

    const KGCurveElements& curveElements() const { return mElements; }
    QVariantList editElements() const { return KGCurveMath::editElements(mElements); }
    void applyCurveElements(const QVariantList& list);
    // Segments through the default points; without them a console line and no change.
    void approximateDefaultCurve();
    // The operator's reset: the default curve, and the delegate told.
    void resetCurve(QObject* sender = nullptr);
    QByteArray LUTDataOfLength(qint64 length) const;

    const std::vector<QPointF>& curveData() const { return mCurveData; }
    const QPainterPath& flattenedPath() const { return mFlattenedPath; }
    void updateControlPoints();
    void updatePath();

    KGCurveViewDelegate* delegate() const { return mDelegate; }
    void setDelegate(KGCurveViewDelegate* delegate) { mDelegate = delegate; }
    bool showControlPoints() const { return mShowControlPoints; }
    void setShowControlPoints(bool show) { mShowControlPoints = show; }
    bool allowBoundaryEdit() const { return mAllowBoundaryEdit; }
    void setAllowBoundaryEdit(bool allow) { mAllowBoundaryEdit = allow; }
    const std::vector<QPointF>& defaultCurvePoints() const { return mDefaultCurvePoints; }
    void setDefaultCurvePoints(const std::vector<QPointF>& points) { mDefaultCurvePoints = points; }
    QString filterNameForDefaultLUT() const { return mFilterNameForDefaultLUT; }
    void setFilterNameForDefaultLUT(const QString& name) { mFilterNameForDefaultLUT = name; }
    bool dragging() const { return mDragging; }
    int draggingIndex() const { return mDraggingIndex; }

    // Events in view coordinates (y up), as the mouse handlers pass them.
    void mouseDownAt(const QPointF& location);
    void mouseDraggedTo(const QPointF& location);
    void mouseUpAt(const QPointF& location);

    // A curve point (x, y) in the view: inset 10 for the editing area, 0 for the full bounds.
    QPointF viewRelativePointOfPoint(const QPointF& point, double inset = 0) const;
    void drawRect(QPainter& painter);
    // The reference curve's polyline of the last frame (curve space); empty when none was drawn.
    const std::vector<QPointF>& drawnReferenceCurve() const { return mDrawnReference; }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void curveChanged();
    void notifyDelegate();
    void flushPendingChange();
    void stopFrameListener();
    QPointF viewLocation(const QPointF& widgetPosition) const;
    void drawBorder(QPainter& painter);
    void drawDefaultCurve(QPainter& painter);
    void drawCurve(QPainter& painter);

    KGCurveElements mElements;
    std::vector<QPointF> mCurveData;
    QPainterPath mFlattenedPath;
    bool mDragging = false;
    int mDraggingIndex = -1;
    KGCurveViewDelegate* mDelegate = nullptr;
    std::vector<QPointF> mDefaultCurvePoints;
    bool mShowControlPoints = false;
    bool mAllowBoundaryEdit = false;
    QString mFilterNameForDefaultLUT;
    // A drag's change waiting for the next displayed frame.
    bool mPendingChange = false;
    int mFrameListener = -1;
    std::vector<QPointF> mDrawnReference;
};
