/*
 * Shows the groups of a group controller as bands of a vertical strip, with a draggable tile for
 * each element. An announced change leads to updateElementSortViews, which sends away tiles
 * without an element, makes the tiles that are lacking, and lets the reposition step glide them to
 * their places. Mouse moves on a tile go the other way: the controller swaps elements in the model
 * inside a silent transaction, then repositions the tiles itself. Tile frames are kept y-up from
 * the strip's bottom edge in the tile's layer, and placeWidget turns them into widget coordinates.
 * An element refers to its tile through its represented objects, which is how either is found from
 * the other.
 */
#include "ui/kit/KIGroupSortSelector.h"

#include "logging/KULogger.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIArtworkImage.h"
#include "ui/kit/KIKitImages.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace {

const QString kSortSelectorModule = QStringLiteral("KorvaneUserInterface");
const QString kTilePosition = QStringLiteral("position");

// Exactly equal: QRectF's own comparison is fuzzy, and slower.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QColor calibratedRGB(double red, double green, double blue, double alpha = 1.0)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

// Registers, when the program starts, a factory that makes the strip 47 wide and 300 high. Tiles
// are 8 wider than the strip, so 55 at this width.
const KPLayoutRegistration kSortSelectorLayout("KIGroupSortSelector", [](KPResponder&) -> QWidget* {
    auto* view = new KIGroupSortSelectorBackgroundView;
    view->resize(47, 300);
    return view;
});

} // namespace

// Geometry

float KIGroupSortSelectorGeometry::groupHeight(double stripHeight, qsizetype groupCount)
{
    // Without groups the whole strip counts as one band, which also avoids a division by zero.
    return groupCount > 0 ? float(stripHeight) / float(groupCount) : float(stripHeight);
}

float KIGroupSortSelectorGeometry::tileY(double stripHeight, qsizetype groupCount, qsizetype group, qsizetype index,
                                         qsizetype count)
{
    const float h = float(stripHeight);
    const float gh = groupHeight(stripHeight, groupCount);
    const float slice = gh / float(std::max<qsizetype>(count, 1));
    // The first group lies at the top, so offsets are taken off the height, and the last term
    // centres the tile in its slice. With a strip of 300, 3 groups, group 1 and the first of 2
    // elements, a band is 100 and a slice 50; the slice's lower edge is 300 - 150 = 150, and half
    // of 50 less the tile height is added.
    return h - (float(group) * gh + slice * float(index + 1)) + (slice - float(kTileHeight)) * 0.5f;
}

QList<QPolygonF> KIGroupSortSelectorGeometry::notchPolylines(double frameHeight, qint64 numberOfSlots)
{
    QList<QPolygonF> notches;
    if (numberOfSlots <= 1)
        return notches;
    // One notch falls on each boundary between two slots: a height of 300 with 4 slots gives
    // notches at 75, 150 and 225. The ends lie 7.5 above the boundary and the middle 7.5 below it,
    // so the notch points down.
    const float band = float(frameHeight) / float(numberOfSlots);
    for (qint64 b = 1; b < numberOfSlots; ++b) {
        const double h = double(float(b) * band);
        notches.append(QPolygonF({QPointF(9, h + 7.5), QPointF(23.5, h - 7.5), QPointF(38.5, h + 7.5)}));
    }
    return notches;
}

// KIGroupElementSortView

KIGroupElementSortView::KIGroupElementSortView(const QRectF& frame, QWidget* parent)
    : QWidget(parent), mLayer(KPLayer::layer())
{
    // The frame is set before the handler exists, so the widget is first placed by the explicit
    // call below.
    mLayer->setFrame(frame);
    mLayer->setDisplayHandler([this] { placeWidget(); });
    placeWidget();
}

KIGroupElementSortView::~KIGroupElementSortView()
{
    // The handler captures this tile and goes first, so that stopping the animations cannot place
    // a widget that is being destroyed. The delegate is cleared next, so the stop is not reported
    // to the controller either.
    mLayer->setDisplayHandler(nullptr);
    if (const auto animation = mLayer->animationForKey(kTilePosition))
        animation->setDelegate(nullptr);
    mLayer->removeAllAnimations();
}

void KIGroupElementSortView::setFrame(const QRectF& frame)
{
    mLayer->setFrame(frame);
}

void KIGroupElementSortView::setFrameOrigin(const QPointF& origin)
{
    mLayer->setFrame(QRectF(origin, mLayer->frame().size()));
}

QRectF KIGroupElementSortView::presentationFrame() const
{
    // During a glide the layer's frame is already the destination, while the presented position,
    // which is the centre, is where the tile is seen. The size comes from the former, the place
    // from the latter.
    QRectF frame = mLayer->frame();
    frame.moveCenter(mLayer->presentationValue(kTilePosition).toPointF());
    return frame;
}

void KIGroupElementSortView::placeWidget()
{
    if (mPlacingHeld)
        return;
    const QRectF shown = presentationFrame();
    // Without a parent the frame's own upper edge stands in for the strip's height, which puts the
    // widget at y 0.
    const double stripHeight = parentWidget() ? parentWidget()->height() : shown.bottom();
    // The one flip from y-up numbers into the strip's widget coordinates.
    const QRect geometry(int(std::lround(shown.x())), int(std::lround(stripHeight - shown.y() - shown.height())),
                         int(std::lround(shown.width())), int(std::lround(shown.height())));
    // Runs each time the layer displays, so an unchanged geometry is left alone.
    if (geometry != this->geometry())
        setGeometry(geometry);
    // Visibility follows the layer only once there is a parent: showing a widget without one would
    // open it as a window of its own.
    if (parentWidget() && isHidden() != mLayer->isHidden())
        setVisible(!mLayer->isHidden());
}

void KIGroupElementSortView::glide(const QRectF& frame, const std::shared_ptr<KPAnimation>& animation)
{
    // Placed once, with the glide in: not at the new frame first and back to the start.
    mPlacingHeld = true;
    // The layer takes the destination at once; what is seen catches up through the animation.
    // While mPlacingHeld is set, the display handler's calls to placeWidget do nothing.
    mLayer->setFrame(frame);
    mGlide = animation;
    // Started before the layer stops the glide it replaces, so the animation clock keeps
    // ticking instead of stopping and starting again.
    animation->start();
    mLayer->addAnimation(animation, kTilePosition);
    mPlacingHeld = false;
    placeWidget();
}

std::shared_ptr<KPAnimation> KIGroupElementSortView::runningGlide() const
{
    if (mGlide.expired())
        return nullptr;
    const std::shared_ptr<KPAnimation> glide = mGlide.lock();
    return glide && glide->isRunning() ? glide : nullptr;
}

bool KIGroupElementSortView::isAtRestOrGlidingTo(const QPointF& position) const
{
    // Compares the glide's destination, not where the tile is now: a tile on its way to another
    // place answers false even while it passes this one.
    const KPAnimation::Ref glide = runningGlide();
    return !glide || glide->toValue().toPointF() == position;
}

void KIGroupElementSortView::setTitle(const QString& title)
{
    changeValueForKey(QStringLiteral("title"), [&] { mTitle = title; });
    const QObjectList& children = this->children();
    // Searched from the back for the last child that is a widget. Just that one is considered: if
    // it is a button it takes the title, otherwise no text is set.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* last = qobject_cast<QWidget*>(*it)) {
            if (auto* button = qobject_cast<QAbstractButton*>(last))
                button->setText(title);
            break;
        }
    }
}

void KIGroupElementSortView::setColor(const QColor& color)
{
    mColor = color;
    update();
}

void KIGroupElementSortView::setTileHidden(bool hidden)
{
    // The flag turns off painting and mouse handling, while the layer's hidden state drives the
    // widget's visibility through placeWidget. Both are set here so that they agree.
    changeValueForKey(QStringLiteral("hidden"), [&] { mHidden = hidden; });
    mLayer->setHidden(hidden);
    update();
}

QVariant KIGroupElementSortView::valueForKey(const QString& key) const
{
    if (key == QLatin1String("title"))
        return mTitle;
    if (key == QLatin1String("hidden"))
        return mHidden;
    if (key == QLatin1String("active"))
        return mActive;
    if (key == QLatin1String("color"))
        return mColor;
    return KPObject::valueForKey(key);
}

QPointF KIGroupElementSortView::locationInStrip(const QMouseEvent* event) const
{
    // Taken in the strip's coordinates, because the tile itself moves under the mouse and its own
    // coordinates would move along. The result is y-up like the frames, so a difference of two
    // locations can be added to a frame's y.
    const QPointF p = mapToParent(event->position());
    const double stripHeight = parentWidget() ? parentWidget()->height() : height();
    return QPointF(p.x(), stripHeight - p.y());
}

void KIGroupElementSortView::mousePressEvent(QMouseEvent* event)
{
    if (mHidden)
        return;
    mClickedInView = true;
    mLastDragLocation = locationInStrip(event);
}

void KIGroupElementSortView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs a press that was accepted by this tile; once started, it goes on until the
    // release.
    if (mHidden || !(mDragging || mClickedInView))
        return;
    mDragging = true;
    const QPointF p = locationInStrip(event);
    // The step is rounded to whole points, so dragging moves the tile by whole points as well.
    const double dy = std::round(p.y() - mLastDragLocation.y());
    const double y = frame().y() + dy;
    // The controller learns the new y before the tile takes it. It may move other tiles in
    // response, but leaves this one's frame alone, so the line below still sets the position the
    // mouse asked for.
    if (mController)
        mController->elementViewDragsToPosY(this, float(y));
    // Tiles move only vertically.
    setFrameOrigin(QPointF(frame().x(), y));
    mLastDragLocation = p;
    mClickedInView = false;
}

void KIGroupElementSortView::mouseReleaseEvent(QMouseEvent*)
{
    // The flag set by the first move tells a drag from a click. It is cleared after the controller
    // has handled the end of the drag.
    if (mDragging) {
        if (mController)
            mController->elementViewFinishedDragging(this);
        mDragging = false;
    } else if (mController) {
        mController->elementDidClick(this);
    }
    mClickedInView = false;
}

void KIGroupElementSortView::paintEvent(QPaintEvent*)
{
    if (mHidden)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath path;
    // The margin of 5 on each side leaves room within the widget for the shadow.
    path.addRoundedRect(bounds.adjusted(5, 5, -5, -5), 5, 5);
    // The shadow, offset (1, -3) upwards-positive: 3 down on screen; drawn without blur.
    painter.fillPath(path.translated(1, 3), QColor::fromRgbF(0, 0, 0, 0.2f));
    // An element without a valid colour gets a light grey tile.
    painter.fillPath(path, mColor.isValid() ? mColor : QColor::fromRgbF(0.91f, 0.91f, 0.91f, 1.0f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.4f), 0.5));
    painter.drawPath(path);
    // The pictures' rectangles are given y-up from the tile's bottom edge.
    const double h = bounds.height();
    // The icon's lower edge is 7 above the tile's bottom and it is 28 high, so its top in widget
    // coordinates is h - 35.
    KIArtworkImage::drawImage(&painter, KIKitImages::bundleImage(QStringLiteral("drag-icon")),
                              QRectF(19, h - 7 - 28, 23, 28), QPainter::CompositionMode_SourceOver, 1.0);
    KIArtworkImage::drawImage(&painter, KIKitImages::bundleImage(QStringLiteral("small-shadow-left")),
                              QRectF(11, 5, 5, h - 10), QPainter::CompositionMode_SourceOver, 0.5);
}

// KIGroupSortSelectorBackgroundView

KIGroupSortSelectorBackgroundView::KIGroupSortSelectorBackgroundView(QWidget* parent) : QWidget(parent) {}

void KIGroupSortSelectorBackgroundView::setNumberOfSlots(qint64 count)
{
    changeValueForKey(QStringLiteral("numberOfSlots"), [&] { mNumberOfSlots = count; });
    update();
}

QVariant KIGroupSortSelectorBackgroundView::valueForKey(const QString& key) const
{
    if (key == QLatin1String("numberOfSlots"))
        return mNumberOfSlots;
    return KPObject::valueForKey(key);
}

double KIGroupSortSelectorBackgroundView::frameYUp() const
{
    // A strip that is a window or has no parent counts as lying at 0. Otherwise this is the gap
    // between its bottom edge and the parent's: parent 400 high, strip at 30 with height 300,
    // gives 70.
    if (isWindow() || !parentWidget())
        return 0;
    return parentWidget()->height() - (geometry().y() + height());
}

void KIGroupSortSelectorBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), calibratedRGB(0.453, 0.468, 0.494));
    drawArrowBar(painter);
    const QPixmap shadow = KIKitImages::namedImage(QStringLiteral("slotshadowright"));
    const double shadowWidth = KIArtworkImage::pointSize(shadow).width();
    // The picture reaches 1 point beyond the right edge, so its last column is cut off.
    KIArtworkImage::drawImage(&painter, shadow, QRectF(width() - (shadowWidth - 1), 0, shadowWidth, height()),
                              QPainter::CompositionMode_SourceOver, 0.6);
}

void KIGroupSortSelectorBackgroundView::drawArrowBar(QPainter& painter) const
{
    const double h = height();
    // The bar takes the frame's y and height (y-up), flipped into the bounds.
    const double barY = frameYUp();
    painter.fillRect(QRectF(14, h - (barY + h), 19, h), calibratedRGB(0.262, 0.267, 0.276));
    painter.save();
    // The same colour as the strip's background, so the notches look cut out of the bar and divide
    // it into slots.
    painter.setPen(QPen(calibratedRGB(0.453, 0.468, 0.494), 4));
    painter.setBrush(Qt::NoBrush);
    // Each notch is a copy, flipped point by point from y-up into widget coordinates before it is
    // drawn.
    for (QPolygonF notch : KIGroupSortSelectorGeometry::notchPolylines(h, mNumberOfSlots)) {
        for (QPointF& point : notch)
            point.setY(h - point.y());
        painter.drawPolyline(notch);
    }
    painter.restore();
}

void KIGroupSortSelectorBackgroundView::drawArrow(QPainter& painter) const
{
    const QPixmap bottom = KIKitImages::bundleImage(QStringLiteral("inout-bot"));
    const QPixmap middle = KIKitImages::bundleImage(QStringLiteral("inout-mid"));
    const QPixmap top = KIKitImages::bundleImage(QStringLiteral("inout-top"));
    const double h = height();
    const double bottomHeight = KIArtworkImage::pointSize(bottom).height();
    const double topHeight = KIArtworkImage::pointSize(top).height();
    const auto mode = QPainter::CompositionMode_SourceOver;
    KIArtworkImage::drawImage(&painter, top, QRectF(10, 0, 27, topHeight), mode, 0.4);
    KIArtworkImage::drawImage(&painter, middle, QRectF(10, topHeight, 27, std::max(0.0, h - topHeight - bottomHeight)), mode,
                              0.4);
    KIArtworkImage::drawImage(&painter, bottom, QRectF(10, h - bottomHeight, 27, bottomHeight), mode, 0.4);
}

void KIGroupSortSelectorBackgroundView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tiles' frames are kept from the bottom edge: they are flipped again.
    for (QObject* child : children())
        if (auto* tile = dynamic_cast<KIGroupElementSortView*>(child))
            tile->placeWidget();
}

// KIGroupSortSelectorController

KIGroupSortSelectorController::KIGroupSortSelectorController(std::shared_ptr<KIGroupController> groupController)
{
    // Loaded before observing starts, because updateElementSortViews does nothing while there is
    // no strip.
    loadView();
    setGroupController(std::move(groupController));
}

KIGroupSortSelectorController::~KIGroupSortSelectorController()
{
    // The observers capture this controller, so they go first. The tiles belong to the strip and
    // may outlive the controller, so each one loses its pointer to it and its animation loses its
    // delegate.
    mGroupsObservation.reset();
    mElementsObservation.reset();
    for (KIGroupElementSortView* tile : tiles()) {
        tile->setController(nullptr);
        if (const auto animation = tile->layer()->animationForKey(kTilePosition))
            animation->setDelegate(nullptr);
    }
}

KIGroupSortSelectorBackgroundView* KIGroupSortSelectorController::backgroundView() const
{
    // Never loads: a view destroyed by its parent stays gone.
    if (!isViewLoaded())
        return nullptr;
    // The cast away from const is needed to call view(); a view of another type gives null.
    return dynamic_cast<KIGroupSortSelectorBackgroundView*>(const_cast<KIGroupSortSelectorController*>(this)->view());
}

void KIGroupSortSelectorController::setGroupController(std::shared_ptr<KIGroupController> groupController)
{
    // The observations were made on a bare pointer to the old controller, so they end before the
    // move below can release it.
    mGroupsObservation.reset();
    mElementsObservation.reset();
    changeValueForKey(QStringLiteral("groupController"), [&] { mGroupController = std::move(groupController); });
    observeGroupController();
}

void KIGroupSortSelectorController::observeGroupController()
{
    if (!mGroupController)
        return;
    // Both keys lead to the same full update, which compares tiles with the model, so the details
    // of the change are not needed.
    const auto update = [this](const QString&, KPObject*, const KPKeyValueChange&) { updateElementSortViews(); };
    mGroupsObservation = kpObserve(mGroupController.get(), KIArrangedGroupsKey, 0, update);
    mElementsObservation = kpObserve(mGroupController.get(), KIArrangedElementsKey, 0, update);
}

QList<KIGroupElementSortView*> KIGroupSortSelectorController::viewsToRemove() const
{
    QList<KIGroupElementSortView*> views;
    for (const QPointer<KIGroupElementSortView>& view : mViewsToRemove)
        if (view)
            views.append(view);
    return views;
}

QList<KIGroupElementSortView*> KIGroupSortSelectorController::tiles() const
{
    // The order is that of the strip's children, from the bottom of the stack to the top, which
    // restack() relies on.
    QList<KIGroupElementSortView*> list;
    if (QWidget* strip = backgroundView())
        for (QObject* child : strip->children())
            if (auto* tile = dynamic_cast<KIGroupElementSortView*>(child))
                list.append(tile);
    return list;
}

void KIGroupSortSelectorController::setEnabled(bool enabled)
{
    changeValueForKey(QStringLiteral("enabled"), [&] { mEnabled = enabled; });
    QWidget* strip = backgroundView();
    // Without a strip the new flag is still stored and announced.
    if (!strip)
        return;
    for (QObject* child : strip->children()) {
        // Tiles go through setTileHidden, so that their flag and layer change too; hiding just the
        // widget would be undone by the next placeWidget.
        if (auto* tile = dynamic_cast<KIGroupElementSortView*>(child))
            tile->setTileHidden(!mEnabled);
        else if (auto* widget = qobject_cast<QWidget*>(child))
            widget->setHidden(!mEnabled);
    }
}

QVariant KIGroupSortSelectorController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("enabled"))
        return mEnabled;
    if (key == QLatin1String("groupController"))
        return QVariant::fromValue(KPObjectRef(mGroupController));
    return KPViewController::valueForKey(key);
}

KIGroupElementSortView* KIGroupSortSelectorController::sortViewForElement(const KIGroupElement& element)
{
    // The type is checked before the stored data is read in place. An element with nothing under
    // the key, or with a value of another type, counts as having no tile.
    const auto stored = element.representedObjects().constFind(KIGroupElementSortViewKey);
    if (stored == element.representedObjects().cend() ||
        stored->metaType() != QMetaType::fromType<KIGroupElementSortViewReference>())
        return nullptr;
    return static_cast<const KIGroupElementSortViewReference*>(stored->constData())->view.data();
}

QVariant KIGroupSortSelectorController::representedSortView(KIGroupElementSortView* view)
{
    // Must give the same type that sortViewForElement checks for, because the group controller
    // finds an element by comparing this value with those the element holds.
    return QVariant::fromValue(KIGroupElementSortViewReference{view});
}

float KIGroupSortSelectorController::groupHeight() const
{
    const QWidget* strip = backgroundView();
    return KIGroupSortSelectorGeometry::groupHeight(strip ? strip->height() : 0,
                                                    mGroupController ? mGroupController->groups().size() : 0);
}

QRectF KIGroupSortSelectorController::newSortViewFrame() const
{
    const QWidget* strip = backgroundView();
    const QSize size = strip ? strip->size() : QSize(0, 0);
    // In y-up numbers a y equal to the strip's height puts the tile just above the top edge, out
    // of sight, from where it glides in.
    return QRectF(KIGroupSortSelectorGeometry::kTileX, size.height(), size.width() + 8,
                  KIGroupSortSelectorGeometry::kTileHeight);
}

KIGroupElementSortView* KIGroupSortSelectorController::newSortView()
{
    auto* tile = new KIGroupElementSortView(newSortViewFrame());
    tile->setController(this);
    return tile;
}

void KIGroupSortSelectorController::updateElementSortViews()
{
    KIGroupSortSelectorBackgroundView* strip = backgroundView();
    if (!strip || !mGroupController)
        return;
    strip->setNumberOfSlots(mGroupController->groups().size());
    for (KIGroupElementSortView* tile : tiles()) {
        // A tile whose element came back stays; one already leaving is not queued twice.
        if (mGroupController->elementForRepresentedObject(representedSortView(tile))) {
            mViewsToRemove.removeAll(tile);
            continue;
        }
        if (mViewsToRemove.contains(tile))
            continue;
        // Queued before its glide starts, since animationDidStop takes leaving tiles from this
        // list. The tile stays a child of the strip until then.
        mViewsToRemove.append(tile);
        QRectF frame = tile->frame();
        // moveTop sets the rectangle's y, which in these numbers is the lower edge.
        frame.moveTop(KIGroupSortSelectorGeometry::kLeavingY);
        animateViewToFrame(tile, frame);
    }
    // While disabled no tiles are made, though leaving ones are still sent off above.
    if (mEnabled) {
        for (const KIGroupElementRef& element : mGroupController->arrangedElements()) {
            if (sortViewForElement(*element))
                continue;
            KIGroupElementSortView* tile = newSortView();
            tile->setTitle(element->name());
            tile->setColor(element->color());
            // Stored before the reposition at the end, which reaches the tile through its element.
            // It also keeps the next update from making a second tile for this element.
            element->setRepresentedObject(representedSortView(tile), KIGroupElementSortViewKey);
            tile->setParent(strip);
            mRestackNeeded = true;
            // The flip depends on the parent's height, so the tile is placed again now that it has
            // a parent, and before it is shown.
            tile->placeWidget();
            tile->show();
            QRectF frame = tile->frame();
            frame.moveTopLeft(QPointF(KIGroupSortSelectorGeometry::kTileX, KIGroupSortSelectorGeometry::kLeavingY));
            // A provisional destination: the reposition at the end redirects the glide to the
            // element's own slice.
            animateViewToFrame(tile, frame);
        }
    }
    repositionElementSortViews();
}

void KIGroupSortSelectorController::repositionElementSortViewsExcept(KIGroupElementSortView* except)
{
    const QWidget* strip = backgroundView();
    if (!strip || !mGroupController)
        return;
    const QList<KIGroupRef>& groups = mGroupController->groups();
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QList<KIGroupElementRef>& elements = groups[g]->elements();
        // tileY(), with the band's share worked out once per group.
        const float gh = KIGroupSortSelectorGeometry::groupHeight(strip->height(), groups.size());
        const float slice = gh / float(std::max<qsizetype>(elements.size(), 1));
        // The part of tileY() that is the same for the whole group. With a strip of 300, 3 groups,
        // group 1 and 2 elements, it is 200 plus half of 50 less the tile height; the loop takes
        // off 50 for the first tile and 100 for the second.
        const float top =
            float(strip->height()) - float(g) * gh + (slice - float(KIGroupSortSelectorGeometry::kTileHeight)) * 0.5f;
        for (qsizetype j = 0; j < elements.size(); ++j) {
            KIGroupElementSortView* tile = sortViewForElement(*elements[j]);
            if (!tile)
                continue;
            // Active tiles get the lower depth and so end up beneath the others.
            const double depth = tile->isActive() ? 1.0 : 5.0;
            if (tile->layer()->zPosition() != depth) {
                tile->layer()->setZPosition(depth);
                mRestackNeeded = true;
            }
            // The excepted tile has its depth updated above, but its frame is left to the mouse
            // that is dragging it.
            if (tile == except)
                continue;
            const float y = top - slice * float(j + 1);
            animateViewToFrame(tile, QRectF(KIGroupSortSelectorGeometry::kTileX, y, strip->width() + 8,
                                            KIGroupSortSelectorGeometry::kTileHeight));
        }
    }
    if (mRestackNeeded)
        restack();
}

// Depth is stacking order among the strip's children: deeper (higher z) tiles on top.
void KIGroupSortSelectorController::restack()
{
    mRestackNeeded = false;
    QList<KIGroupElementSortView*> order = tiles();
    const auto below = [](const KIGroupElementSortView* a, const KIGroupElementSortView* b) {
        return a->layer()->zPosition() < b->layer()->zPosition();
    };
    // Tiles already in order are left alone, which saves raising each of them.
    if (std::is_sorted(order.begin(), order.end(), below))
        return;
    // Stable, so tiles of equal depth keep their order. Raising them from the lowest up then
    // leaves the highest on top.
    std::stable_sort(order.begin(), order.end(), below);
    for (KIGroupElementSortView* tile : order)
        tile->raise();
}

void KIGroupSortSelectorController::animateViewToFrame(KIGroupElementSortView* view, const QRectF& frame)
{
    if (!view)
        return;
    // A tile at its frame, at rest or gliding there already, keeps what it does: a glide from a
    // place to itself would show nothing.
    if (sameRect(view->frame(), frame) && view->isAtRestOrGlidingTo(frame.center()))
        return;
    const KPAnimation::Ref animation = KPAnimation::animationWithKeyPath(kTilePosition);
    // Starts from where the tile is seen, not from its frame, so a glide redirected halfway goes
    // on without a jump.
    animation->setFromValue(view->layer()->presentationValue(kTilePosition));
    animation->setToValue(frame.center());
    animation->setDelegate(this);
    view->glide(frame, animation);
}

void KIGroupSortSelectorController::animationDidStop(KPAnimation&, bool finished)
{
    // A glide that was replaced by another also stops, but unfinished; it must not take a tile out
    // of the strip.
    if (!finished)
        return;
    // One finished glide takes out at most one tile, the one queued longest. Entries whose tile
    // has already been destroyed are dropped on the way.
    while (!mViewsToRemove.isEmpty()) {
        QPointer<KIGroupElementSortView> leaving = mViewsToRemove.takeFirst();
        if (!leaving)
            continue;
        // Out of the strip: gone for good; an element that comes back gets a new tile.
        leaving->hide();
        // The deletion is deferred, so until it happens the tile must not reach the controller,
        // nor its animation report to it.
        leaving->setController(nullptr);
        if (const auto running = leaving->layer()->animationForKey(kTilePosition))
            running->setDelegate(nullptr);
        // Without its parent the tile is no longer listed by tiles(), so an update before the
        // deletion does not meet it again.
        leaving->setParent(nullptr);
        leaving->deleteLater();
        break;
    }
}

void KIGroupSortSelectorController::elementViewDragsToPosY(KIGroupElementSortView* view, float y)
{
    if (!mEnabled || !mGroupController || !view)
        return;
    const double centre = double(y) + KIGroupSortSelectorGeometry::kTileHeight / 2;
    // The elements with their tiles as they are now; the model holds the elements throughout.
    QVarLengthArray<std::pair<KIGroupElement*, KIGroupElementSortView*>, 64> arranged;
    // A snapshot, because the swaps below change the groups' lists while the loop runs.
    for (const KIGroupRef& group : mGroupController->groups())
        for (const KIGroupElementRef& element : group->elements())
            arranged.append({element.get(), sortViewForElement(*element)});
    for (const auto& [member, other] : arranged) {
        if (!other || other == view)
            continue;
        // The frame is a gliding tile's destination, so a tile that has just been swapped away is
        // tested at its new place and does not swap back while still on its way.
        const double otherY = other->frame().y();
        // Both comparisons are strict: a centre exactly on the other tile's edge does not swap.
        if (!(otherY < centre && centre < otherY + KIGroupSortSelectorGeometry::kTileHeight))
            continue;
        // Shared references to both elements keep them alive while they are in no group.
        const auto element = std::static_pointer_cast<KIGroupElement>(member->shared_from_this());
        const KIGroupElementRef draggedElement = mGroupController->elementForRepresentedObject(representedSortView(view));
        const KIGroupRef otherGroup = mGroupController->groupForElement(element.get());
        const KIGroupRef draggedGroup = draggedElement ? mGroupController->groupForElement(draggedElement.get()) : nullptr;
        if (!draggedElement || !otherGroup || !draggedGroup)
            continue;
        // Both indexes are read before anything is removed, as the removals shift them.
        const qint64 otherIndex = otherGroup->elements().indexOf(element);
        const qint64 draggedIndex = draggedGroup->elements().indexOf(draggedElement);
        // Silent, because an update in the middle would find tiles without an element and send
        // them away.
        mGroupController->startTransaction();
        mGroupController->removeElement(draggedElement);
        mGroupController->removeElement(element);
        // Each takes the other's place, the lower index first.
        if (otherGroup != draggedGroup) {
            // Each group has lost one element, so the two indexes do not affect each other and are
            // still within range.
            mGroupController->insertElement(draggedElement, otherGroup, otherIndex);
            mGroupController->insertElement(element, draggedGroup, draggedIndex);
        } else if (otherIndex >= draggedIndex) {
            // In A, B, C, D with A dragged onto C, the removals leave B, D. C goes in at 0, giving
            // C, B, D, then A at 2, giving C, B, A, D. Inserting A first would end in C, B, D, A.
            mGroupController->insertElement(element, otherGroup, draggedIndex);
            mGroupController->insertElement(draggedElement, otherGroup, otherIndex);
        } else {
            mGroupController->insertElement(draggedElement, otherGroup, otherIndex);
            mGroupController->insertElement(element, otherGroup, draggedIndex);
        }
        mGroupController->endTransaction();
        // The transaction announced nothing, so the tiles are moved from here; the dragged one
        // stays with the mouse.
        repositionElementSortViewsExcept(view);
    }
}

void KIGroupSortSelectorController::elementViewFinishedDragging(KIGroupElementSortView* view)
{
    if (mGroupController && view) {
        const QVariant dragged = representedSortView(view);
        const KIGroupRef home = mGroupController->groupForRepresentedObject(dragged);
        const qint64 homeIndex = home ? mGroupController->groups().indexOf(home) : -1;
        // Swaps during the drag have already settled the order, so the element moves only if its
        // tile was dropped outside its own group's band.
        if (home && !elementSortViewIsInGroup(view, homeIndex)) {
            mGroupController->startTransaction();
            // This reference keeps the element alive between its removal and its insertion.
            const KIGroupElementRef element = mGroupController->elementForRepresentedObject(dragged);
            const qint64 oldIndex = home->elements().indexOf(element);
            mGroupController->removeElement(element);
            bool placed = false;
            const QList<KIGroupRef> groups = mGroupController->groups();
            for (qint64 i = 0; i < groups.size(); ++i) {
                if (!elementSortViewIsInGroup(view, i))
                    continue;
                const float share = elementSortViewHasPercetInInGroup(view, i);
                // The size no longer counts the dragged element. A share of 0.5 among 3 remaining
                // elements rounds 1.5 to index 2; 0 gives the front and 1 gives the end, so the
                // index stays within the range insertElement accepts.
                const qint64 index = qint64(std::round(double(share) * double(groups[i]->elements().size())));
                mGroupController->insertElement(element, groups[i], index);
                placed = true;
            }
            // A centre exactly on a boundary lies in no band: the element keeps its place.
            if (!placed)
                mGroupController->insertElement(element, home, oldIndex);
            mGroupController->endTransaction();
        }
    }
    // Done after every drag, moved element or not, so that the dropped tile glides from under the
    // mouse into its slice. The notification is likewise posted each time.
    repositionElementSortViews();
    KPNotificationCenter::defaultCenter().post(KIGroupSortSelectorSlotOrderHasChangedNotification, this);
}

void KIGroupSortSelectorController::elementDidClick(KIGroupElementSortView*) {}

// Where in the band of the group the tile's centre lies: 0 at its top edge, 1 at its bottom
// edge (and 0 or 1 for a tile wholly above or below the strip in the first or last group); none
// outside the band. A group outside the bands is logged.
std::optional<float> KIGroupSortSelectorController::bandShare(const KIGroupElementSortView* view, qint64 group) const
{
    const qint64 n = mGroupController ? mGroupController->groups().size() : 0;
    if (group < 0 || group >= n) {
        KU_LOG_ERROR(kSortSelectorModule, QStringLiteral("isInGroup outOfBounds"));
        return std::nullopt;
    }
    const QWidget* strip = backgroundView();
    const double h = strip ? strip->height() : 0;
    const double gh = groupHeight();
    const double y = view->frame().y();
    // The depth of the centre below the strip's top edge.
    const double c = h - y - KIGroupSortSelectorGeometry::kTileHeight / 2;
    // With a strip of 300 and 3 groups, a centre at depth 150 lies in group 1 with share 0.5. Both
    // bounds are excluded, so depth 100 belongs to neither group 0 nor group 1.
    if (double(group) * gh < c && c < double(group + 1) * gh)
        return float((c - double(group) * gh) / gh);
    // Needs the whole tile above the strip: one whose centre is out while its lower edge is still
    // inside matches no group.
    if (group == 0 && y >= h)
        return 0.0f;
    // For the last group it is enough that the tile's lower edge has passed the strip's bottom.
    if (group == n - 1 && y < 0)
        return 1.0f;
    return std::nullopt;
}

bool KIGroupSortSelectorController::elementSortViewIsInGroup(const KIGroupElementSortView* view, qint64 group) const
{
    return bandShare(view, group).has_value();
}

float KIGroupSortSelectorController::elementSortViewHasPercetInInGroup(const KIGroupElementSortView* view, qint64 group) const
{
    // Shares run from 0 to 1, so -1 cannot be mistaken for one.
    return bandShare(view, group).value_or(-1.0f);
}
