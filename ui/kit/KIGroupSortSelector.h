#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPObject.h"
#include "platform/ui/KPAnimation.h"
#include "platform/ui/KPLayer.h"
#include "platform/ui/KPViewController.h"
#include "ui/kit/KIGroupController.h"

#include <QColor>
#include <QPointer>
#include <QPolygonF>
#include <QWidget>
#include <optional>

class KIGroupSortSelectorController;

// Posted at the end of every drag of the sort selector, with the selector controller as object.
inline const QString KIGroupSortSelectorSlotOrderHasChangedNotification =
    QStringLiteral("kKXSlotOrderHasChangedNotification");

// Geometry of the strip, in y-up numbers (y grows upwards from the strip's bottom edge), as the
// selector computes it; widgets are placed from them by flipping once.
namespace KIGroupSortSelectorGeometry {
inline constexpr double kTileHeight = 42.0;
inline constexpr double kTileX = -10.0;
inline constexpr double kLeavingY = -126.0;
// The band height H / n in single precision.
float groupHeight(double stripHeight, qsizetype groupCount);
// The y of element j of k in group g.
float tileY(double stripHeight, qsizetype groupCount, qsizetype group, qsizetype index, qsizetype count);
// The separators' V-shaped notches, one polyline of three points per boundary between bands.
QList<QPolygonF> notchPolylines(double frameHeight, qint64 numberOfSlots);
} // namespace KIGroupSortSelectorGeometry

class KIGroupElementSortView;

// How an element keeps its tile under "sortView": a guarded reference (a tile that has left the
// strip reads as none), equal for the same tile.
struct KIGroupElementSortViewReference
{
    QPointer<KIGroupElementSortView> view;
    bool operator==(const KIGroupElementSortViewReference& other) const { return view.data() == other.view.data(); }
};

// One tile of the sort selector: a child widget of the strip with a layer that carries its frame
// (y-up, in the strip), its animated position and its depth. The widget follows the layer's
// presentation frame, and tiles of greater depth lie above the others. Its own "hidden" flag
// (observable, as "title") hides the tile and makes it ignore the mouse.
class KIGroupElementSortView : public QWidget, public KPObject
{
    KP_OBJECT(KIGroupElementSortView)

public:
    explicit KIGroupElementSortView(const QRectF& frame, QWidget* parent = nullptr);
    ~KIGroupElementSortView() override;

    // The model frame, y-up in the strip.
    QRectF frame() const { return mLayer->frame(); }
    void setFrame(const QRectF& frame);
    void setFrameOrigin(const QPointF& origin);
    // Where the tile is shown now.
    QRectF presentationFrame() const;
    const KPLayer::Ref& layer() const { return mLayer; }
    // Places the widget at the layer's presentation frame, flipped into the strip's widget
    // coordinates.
    void placeWidget();
    // Takes the frame at once and runs the glide of the layer's position to its place; the
    // running glide, or none.
    void glide(const QRectF& frame, const std::shared_ptr<KPAnimation>& animation);
    std::shared_ptr<KPAnimation> runningGlide() const;
    bool isAtRestOrGlidingTo(const QPointF& position) const;

    QPointF lastDragLocation() const { return mLastDragLocation; }
    bool isActive() const { return mActive; }
    void setActive(bool active) { mActive = active; }
    KIGroupSortSelectorController* controller() const { return mController; }
    void setController(KIGroupSortSelectorController* controller) { mController = controller; }
    QString title() const { return mTitle; }
    void setTitle(const QString& title);
    QColor color() const { return mColor; }
    void setColor(const QColor& color);
    bool isTileHidden() const { return mHidden; }
    void setTileHidden(bool hidden);
    bool isClickedInView() const { return mClickedInView; }
    bool isDragging() const { return mDragging; }

    QVariant valueForKey(const QString& key) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The event's location in the strip, y-up.
    QPointF locationInStrip(const QMouseEvent* event) const;

    KPLayer::Ref mLayer;
    std::weak_ptr<KPAnimation> mGlide;
    QPointF mLastDragLocation;
    KIGroupSortSelectorController* mController = nullptr; // cleared by the controller's end
    QString mTitle;
    QColor mColor;
    bool mActive = false;
    bool mHidden = false;
    bool mClickedInView = false;
    bool mDragging = false;
    bool mPlacingHeld = false;
};

// The strip's background and the selector's root view: the bands' bar with a notch at every
// boundary between bands, and a shadow at the right edge. "numberOfSlots" is observable.
class KIGroupSortSelectorBackgroundView : public QWidget, public KPObject
{
    KP_OBJECT(KIGroupSortSelectorBackgroundView)

public:
    explicit KIGroupSortSelectorBackgroundView(QWidget* parent = nullptr);

    qint64 numberOfSlots() const { return mNumberOfSlots; }
    void setNumberOfSlots(qint64 count);

    QVariant valueForKey(const QString& key) const override;

    void drawArrowBar(QPainter& painter) const;
    // The in-out arrow, 27 points wide at 0.4 opacity (nothing draws it).
    void drawArrow(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The frame's y in the superview, y-up (0 for a window).
    double frameYUp() const;
    qint64 mNumberOfSlots = 0;
};

// Shows a group controller's elements as tiles in bands, one per group from the top down, and
// lets the user reorder them by dragging: passing over another tile exchanges the two elements
// at once (silently, in a transaction), and a drop in another band moves the element there.
// Every drag end posts KIGroupSortSelectorSlotOrderHasChangedNotification. Its view, the layout
// "KIGroupSortSelector", is a KIGroupSortSelectorBackgroundView, loaded at once. Tiles glide on
// the animation clock (0.25 s, linear); leaving tiles wait below the strip until an animation
// finishes. Main thread only.
class KIGroupSortSelectorController : public KPViewController, private KPAnimationDelegate
{
    KP_OBJECT(KIGroupSortSelectorController)

public:
    explicit KIGroupSortSelectorController(std::shared_ptr<KIGroupController> groupController = nullptr);
    ~KIGroupSortSelectorController() override;

    QString nibName() const override { return QStringLiteral("KIGroupSortSelector"); }
    KIGroupSortSelectorBackgroundView* backgroundView() const;

    const std::shared_ptr<KIGroupController>& groupController() const { return mGroupController; }
    void setGroupController(std::shared_ptr<KIGroupController> groupController);
    QList<KIGroupElementSortView*> viewsToRemove() const;
    bool isEnabled() const { return mEnabled; }
    // Hides (disabled) or shows every tile.
    void setEnabled(bool enabled);

    void updateElementSortViews();
    void repositionElementSortViews() { repositionElementSortViewsExcept(nullptr); }
    void repositionElementSortViewsExcept(KIGroupElementSortView* except);
    QRectF newSortViewFrame() const;
    KIGroupElementSortView* newSortView();
    void animateViewToFrame(KIGroupElementSortView* view, const QRectF& frame);
    float groupHeight() const;

    void elementViewDragsToPosY(KIGroupElementSortView* view, float y);
    void elementViewFinishedDragging(KIGroupElementSortView* view);
    void elementDidClick(KIGroupElementSortView* view);
    bool elementSortViewIsInGroup(const KIGroupElementSortView* view, qint64 group) const;
    float elementSortViewHasPercetInInGroup(const KIGroupElementSortView* view, qint64 group) const;

    // The element's tile; null for none (or one that has left the strip).
    static KIGroupElementSortView* sortViewForElement(const KIGroupElement& element);
    // The tile as an element's represented object.
    static QVariant representedSortView(KIGroupElementSortView* view);

    QVariant valueForKey(const QString& key) const override;

private:
    void animationDidStop(KPAnimation& animation, bool finished) override;
    std::optional<float> bandShare(const KIGroupElementSortView* view, qint64 group) const;
    QList<KIGroupElementSortView*> tiles() const;
    void restack();
    void observeGroupController();

    std::shared_ptr<KIGroupController> mGroupController;
    QList<QPointer<KIGroupElementSortView>> mViewsToRemove;
    KPKeyValueObservation mGroupsObservation;
    KPKeyValueObservation mElementsObservation;
    bool mEnabled = false;
    bool mRestackNeeded = true;
};

Q_DECLARE_METATYPE(KIGroupElementSortViewReference)
