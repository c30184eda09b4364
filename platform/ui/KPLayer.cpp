/*
 * Keeps a tree of layers, solves their constraints and paints them with a QPainter. Setters report
 * changes through setNeedsDisplay, which climbs to the root and calls the handlers there. Layout
 * is a separate pass: render does not start it, so layoutSublayers has to run first for
 * constrained frames to be current. Painting reads presentation values, where a running animation
 * wins over the stored value. Parents own sublayers and masks through shared pointers, while
 * children point back with plain pointers that must be cleared when the link ends.
 */
#include "platform/ui/KPLayer.h"

#include "platform/ui/KPAnimation.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

// As a constraint's source this name means the parent, so a sibling of the same name cannot be
// referred to.
const QString kSuperlayerName = QStringLiteral("superlayer");
// Animations added without a key are kept under keys no caller can give.
const QString kUnkeyedPrefix = QStringLiteral("\u0001unkeyed.");

// One axis of a frame from its constraints: the positions given (min, mid, max) and the size.
void solveAxis(const std::optional<double> given[4], double& origin, double& size)
{
    // The size is settled first because an origin taken from mid or max depends on it. A given
    // size wins over one derived from two positions, and min wins over mid and max for the origin.
    // With mid 50 and max 80 the size is 2 * 30 = 60 and the origin 50 - 30 = 20.
    const auto& [minV, midV, maxV, sizeV] = std::tie(given[0], given[1], given[2], given[3]);
    // Used when no position is given: origin 10 and size 20 have their middle at 20, so a new size
    // of 40 moves the origin to 0. With nothing given the axis stays as it was.
    const double oldMid = origin + size / 2.0;
    if (sizeV)
        size = *sizeV;
    else if (minV && maxV)
        size = *maxV - *minV;
    else if (minV && midV)
        size = 2.0 * (*midV - *minV);
    else if (midV && maxV)
        size = 2.0 * (*maxV - *midV);
    if (minV)
        origin = *minV;
    else if (midV)
        origin = *midV - size / 2.0;
    else if (maxV)
        origin = *maxV - size;
    else
        origin = oldMid - size / 2.0;
}

} // namespace

// Reads one edge, middle or length of a rectangle: x 10 and width 40 give a MidX of 30. An unknown
// attribute reads as 0.
double KPLayerConstraint::attributeValue(const QRectF& r, int attribute)
{
    switch (attribute) {
    case MinX:
        return r.x();
    case MidX:
        return r.x() + r.width() / 2.0;
    case MaxX:
        return r.x() + r.width();
    case Width:
        return r.width();
    case MinY:
        return r.y();
    case MidY:
        return r.y() + r.height() / 2.0;
    case MaxY:
        return r.y() + r.height();
    case Height:
        return r.height();
    default:
        return 0;
    }
}

// Cached geometry of a rounded layer. The size, radius and border width are the inputs it was
// built from, and roundedShape compares them to decide whether to build it again.
struct KPLayer::RoundedShape
{
    QSizeF size;
    double radius = 0.0;
    double borderWidth = 0.0;
    QPainterPath outline;
    // A region clips far faster than a path, which is flattened at every paint.
    QRegion mask;
    QPainterPath border;
};

// Both containers must hold the same keys: animatedValue walks the list and uses the hash entry
// without a null check.
struct KPLayer::Animations
{
    QStringList keys; // in the order added
    QHash<QString, std::shared_ptr<KPAnimation>> byKey;
};

// Layers have to be owned by a shared pointer, since removeFromSuperlayer calls shared_from_this
// and the animation observers need a weak pointer to the layer.
KPLayer::Ref KPLayer::layer(const QString& name)
{
    Ref layer = std::make_shared<KPLayer>();
    layer->setName(name);
    return layer;
}

KPLayer::KPLayer() : mAnimations(std::make_unique<Animations>()) {}

KPLayer::~KPLayer()
{
    // Sublayers and the mask may live on through other references, and their back pointers would
    // then dangle.
    for (const Ref& sublayer : mSublayers)
        sublayer->mSuperlayer = nullptr;
    if (mMask)
        mMask->mSuperlayer = nullptr;
    // Animations are shared too; this stops them and takes away their observers.
    removeAllAnimations();
}

void KPLayer::setFrame(const QRectF& frame)
{
    if (mFrame == frame)
        return;
    // Asks for the old area before the frame changes; the second call below asks for the new one.
    // Without the first, the layer's old picture could stay on screen. A root reports its whole
    // area anyway.
    if (mSuperlayer)
        setNeedsDisplay(); // where it was
    mFrame = frame;
    setNeedsDisplay();
}

QPointF KPLayer::position() const
{
    // The anchor is a fraction of the size: a frame at (10, 20) of 100 by 50 with anchor (0.5,
    // 0.5) has position (60, 45).
    return QPointF(mFrame.x() + mAnchorPoint.x() * mFrame.width(), mFrame.y() + mAnchorPoint.y() * mFrame.height());
}

void KPLayer::setPosition(const QPointF& position)
{
    QRectF frame = mFrame;
    // The inverse of position(): the top left corner is the position less the anchor's share of
    // the size.
    frame.moveTopLeft(position - QPointF(mAnchorPoint.x() * frame.width(), mAnchorPoint.y() * frame.height()));
    setFrame(frame);
}

void KPLayer::setAnchorPoint(const QPointF& anchorPoint)
{
    // The frame stays where it is, so position() answers a different point afterwards.
    mAnchorPoint = anchorPoint;
    setNeedsDisplay();
}

void KPLayer::setMask(const Ref& mask)
{
    // The old mask may live on elsewhere, so its back pointer is cleared before the reference is
    // dropped. A null mask just removes the old one.
    if (mMask)
        mMask->mSuperlayer = nullptr;
    mMask = mask;
    if (mMask) {
        mMask->removeFromSuperlayer();
        // The mask asks this layer's root to paint again when it changes.
        mMask->mSuperlayer = this;
    }
    setNeedsDisplay();
}

void KPLayer::setZPosition(double z)
{
    mZPosition = z;
    setNeedsDisplay();
}

void KPLayer::setHidden(bool hidden)
{
    mHidden = hidden;
    setNeedsDisplay();
}

void KPLayer::setOpacity(double opacity)
{
    mOpacity = opacity;
    setNeedsDisplay();
}

void KPLayer::setContents(const QImage& contents)
{
    mContents = contents;
    setNeedsDisplay();
}

QVariant KPLayer::value(const QString& key) const
{
    if (key == QLatin1String("name"))
        return mName;
    if (key == QLatin1String("frame"))
        return mFrame;
    if (key == QLatin1String("position"))
        return position();
    if (key == QLatin1String("bounds"))
        return bounds();
    if (key == QLatin1String("anchorPoint"))
        return mAnchorPoint;
    if (key == QLatin1String("zPosition"))
        return mZPosition;
    if (key == QLatin1String("hidden"))
        return mHidden;
    if (key == QLatin1String("opacity"))
        return mOpacity;
    // Other keys come from the free-form store, among them the backgroundColor that renderContents
    // reads; an unset key gives an invalid variant.
    return mValues.value(key);
}

void KPLayer::setValue(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("name"))
        setName(value.toString());
    else if (key == QLatin1String("frame"))
        setFrame(value.toRectF());
    else if (key == QLatin1String("position"))
        setPosition(value.toPointF());
    else if (key == QLatin1String("bounds")) {
        // The position stays, as the platform's layers keep their anchor point.
        const QPointF anchored = position();
        // The position is read before this line because it depends on the size. Only the size of
        // the given bounds counts. A 100 by 100 frame at (0, 0) with a central anchor and new
        // bounds of 50 by 50 ends at (25, 25).
        mFrame.setSize(value.toRectF().size());
        setPosition(anchored);
    } else if (key == QLatin1String("anchorPoint"))
        setAnchorPoint(value.toPointF());
    else if (key == QLatin1String("zPosition"))
        setZPosition(value.toDouble());
    else if (key == QLatin1String("hidden"))
        setHidden(value.toBool());
    else if (key == QLatin1String("opacity"))
        setOpacity(value.toDouble());
    else {
        // Setting an invalid value removes the key.
        if (value.isValid())
            mValues.insert(key, value);
        else
            mValues.remove(key);
        // Remembers that a rotation is set, even one of 0, so that painting can skip the lookup
        // for other layers and outside() does not rule this one out by its frame.
        if (key == QLatin1String("transform.rotation"))
            mRotated = value.isValid();
        setNeedsDisplay();
    }
}

void KPLayer::addSublayer(const Ref& layer)
{
    insertSublayer(layer, int(mSublayers.size()));
}

void KPLayer::insertSublayer(const Ref& layer, int index)
{
    // A layer cannot be its own sublayer, nor be mask and sublayer of the same parent at once.
    if (!layer || layer.get() == this || layer == mMask)
        return;
    const Ref keep = layer;
    layer->removeFromSuperlayer();
    // The index is clamped after the removal, which may have shortened this very list. Moving the
    // first of three sublayers to index 3 finds two left and puts it at 2, the end.
    mSublayers.insert(std::clamp(index, 0, int(mSublayers.size())), layer);
    layer->mSuperlayer = this;
    // A layout request made before the insertion reached no flag in this parent, so it is carried
    // over here.
    mSublayerNeedsLayout = mSublayerNeedsLayout || layer->mNeedsLayout;
    setNeedsDisplay();
}

void KPLayer::removeFromSuperlayer()
{
    KPLayer* superlayer = mSuperlayer;
    if (!superlayer)
        return;
    // The parent may hold the last reference; without this one the layer could be destroyed while
    // its own method still runs.
    const Ref keep = shared_from_this();
    mSuperlayer = nullptr;
    // A mask has the same back pointer as a sublayer, so the link may be of either kind.
    if (superlayer->mMask.get() == this)
        superlayer->mMask.reset();
    superlayer->mSublayers.removeIf([this](const Ref& l) { return l.get() == this; });
    superlayer->setNeedsDisplay();
}

void KPLayer::setSublayers(const QList<Ref>& layers)
{
    // The copy keeps the old sublayers alive until the new list is in place.
    const QList<Ref> old = mSublayers;
    for (const Ref& layer : old)
        layer->mSuperlayer = nullptr;
    mSublayers.clear();
    mSublayers.reserve(layers.size());
    for (const Ref& layer : layers) {
        // The old back pointers were cleared above, so one that leads here now marks a layer
        // already appended, or the current mask. The list a, b, a therefore gives a, b.
        if (!layer || layer.get() == this || layer->mSuperlayer == this)
            continue;
        layer->removeFromSuperlayer();
        layer->mSuperlayer = this;
        mSublayerNeedsLayout = mSublayerNeedsLayout || layer->mNeedsLayout;
        mSublayers.append(layer);
    }
    setNeedsDisplay();
}

KPLayer::Ref KPLayer::sublayerNamed(const QString& name) const
{
    for (const Ref& sublayer : mSublayers)
        if (sublayer->name() == name)
            return sublayer;
    return nullptr;
}

QList<KPLayer::Ref> KPLayer::sublayersInPaintingOrder() const
{
    QList<Ref> ordered = mSublayers;
    // The sort must be stable so that equal z positions keep sublayer order: z values 1, 0, 1
    // paint as second, first, third.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Ref& a, const Ref& b) { return a->zPosition() < b->zPosition(); });
    return ordered;
}

void KPLayer::setConstraints(const QList<KPLayerConstraint>& constraints)
{
    // The superlayer solves these constraints in its next layoutSublayers; until then the frame is
    // unchanged and only a repaint is requested.
    mConstraints = constraints;
    if (mSuperlayer)
        mSuperlayer->setNeedsDisplay();
}

void KPLayer::addConstraint(const KPLayerConstraint& constraint)
{
    mConstraints.append(constraint);
    if (mSuperlayer)
        mSuperlayer->setNeedsDisplay();
}

void KPLayer::setCornerRadius(double radius)
{
    mCornerRadius = radius;
    setNeedsDisplay();
}

void KPLayer::setMasksToBounds(bool masks)
{
    mMasksToBounds = masks;
    setNeedsDisplay();
}

QColor KPLayer::borderColor() const
{
    return QColor::fromRgba(mBorderColor);
}

void KPLayer::setBorderColor(const QColor& color)
{
    // Stored as 32-bit ARGB, so components are reduced to 8 bits; a border with alpha 0 is not
    // drawn.
    mBorderColor = color.rgba();
    setNeedsDisplay();
}

void KPLayer::setBorderWidth(double width)
{
    mBorderWidth = width;
    setNeedsDisplay();
}

void KPLayer::setNeedsLayout()
{
    mNeedsLayout = true;
    // Marks the direct parent only, not the layers above it.
    if (mSuperlayer)
        mSuperlayer->mSublayerNeedsLayout = true;
    setNeedsDisplay();
}

// Works from the top down: the sublayers' frames are settled before their own sublayers are laid
// out, because constraints further down read their parent's bounds.
void KPLayer::layoutSublayers()
{
    const bool constrained =
        std::any_of(mSublayers.cbegin(), mSublayers.cend(), [](const Ref& l) { return !l->mConstraints.isEmpty(); });
    // With no constraints on this level there is nothing to solve, but deeper levels may still
    // have some.
    if (!constrained) {
        for (const Ref& sublayer : mSublayers)
            sublayer->layoutSublayers();
        return;
    }
    // Dependency order: a sublayer after the named siblings its constraints read.
    // Names looked up once, so that a long chain of named siblings costs one pass.
    QHash<QString, KPLayer*> named;
    named.reserve(mSublayers.size());
    // When siblings share a name, the first one is the source.
    for (const Ref& sublayer : mSublayers)
        if (!sublayer->mName.isEmpty() && !named.contains(sublayer->mName))
            named.insert(sublayer->mName, sublayer.get());
    const auto sibling = [&named](const QString& name) { return named.value(name); };
    QList<KPLayer*> order;
    QSet<KPLayer*> placed;
    QSet<KPLayer*> visiting;
    // Depth-first walk that appends a layer after its sources. The visiting set ends cycles: if a
    // reads b and b reads a, visiting a first places b before a, so b is solved from a's previous
    // frame and a from b's new one.
    std::function<void(KPLayer*)> visit = [&](KPLayer* layer) {
        if (placed.contains(layer) || visiting.contains(layer))
            return;
        visiting.insert(layer);
        for (const KPLayerConstraint& c : layer->mConstraints) {
            if (c.sourceName == kSuperlayerName)
                continue;
            if (KPLayer* source = sibling(c.sourceName))
                visit(source);
        }
        visiting.remove(layer);
        placed.insert(layer);
        order.append(layer);
    };
    for (const Ref& sublayer : mSublayers)
        visit(sublayer.get());

    for (KPLayer* layer : order) {
        if (layer->mConstraints.isEmpty())
            continue;
        // Slots 0 to 3 are min, mid, max and size of the horizontal axis, 4 to 7 the same for the
        // vertical; solveAxis relies on that order.
        std::optional<double> given[8];
        for (const KPLayerConstraint& c : layer->mConstraints) {
            // Any other number would write outside the array.
            if (c.attribute < 0 || c.attribute > 7)
                continue;
            QRectF source;
            if (c.sourceName == kSuperlayerName) {
                source = bounds();
            } else if (const KPLayer* other = sibling(c.sourceName); other && other != layer) {
                source = other->frame();
            } else {
                continue; // no such sibling: the constraint does nothing
            }
            // A source edge at 100 with scale 1 and offset 8 gives 108. A later constraint on the
            // same attribute replaces an earlier one.
            given[c.attribute] = KPLayerConstraint::attributeValue(source, c.sourceAttribute) * c.scale + c.offset;
        }
        double x = layer->mFrame.x(), width = layer->mFrame.width();
        double y = layer->mFrame.y(), height = layer->mFrame.height();
        solveAxis(given, x, width);
        solveAxis(given + 4, y, height);
        // Going through setFrame means that an unchanged frame asks for no repaint.
        layer->setFrame(QRectF(x, y, width, height));
    }
    for (const Ref& sublayer : mSublayers)
        sublayer->layoutSublayers();
}

void KPLayer::addAnimation(const std::shared_ptr<KPAnimation>& animation, const QString& givenKey)
{
    if (!animation)
        return;
    const QString key = givenKey.isEmpty() ? kUnkeyedPrefix + QString::number(++mUnkeyedAnimations) : givenKey;
    // Stops an animation already under this key. The key then moves to the end of the list, which
    // makes the new animation the first that animatedValue asks.
    removeAnimationForKey(key);
    mAnimations->keys.append(key);
    mAnimations->byKey.insert(key, animation);
    // The layer holds the animation and the animation holds this observer, so a shared pointer
    // here would keep both alive for good.
    const std::weak_ptr<KPLayer> weak = weak_from_this();
    animation->setObserver([weak, key](KPAnimation& a, bool ended) {
        const Ref layer = weak.lock();
        if (!layer)
            return;
        if (ended)
            layer->dropAnimation(key, &a);
        layer->setNeedsDisplay();
    });
    // Started only after it is stored and observed, so a report made during the start already
    // finds it in place.
    animation->start();
    setNeedsDisplay();
}

std::shared_ptr<KPAnimation> KPLayer::animationForKey(const QString& key) const
{
    if (key.isEmpty())
        return nullptr;
    return mAnimations->byKey.value(key);
}

QStringList KPLayer::animationKeys() const
{
    QStringList keys = mAnimations->keys;
    // Generated keys are left out, although their animations run and take part in painting.
    keys.removeIf([](const QString& key) { return key.startsWith(kUnkeyedPrefix); });
    return keys;
}

void KPLayer::dropAnimation(const QString& key, const KPAnimation* animation)
{
    const auto found = mAnimations->byKey.find(key);
    // The key may belong to a newer animation by now, and the end of the old one must not remove
    // it.
    if (found == mAnimations->byKey.end() || found.value().get() != animation)
        return;
    mAnimations->byKey.erase(found);
    mAnimations->keys.removeAll(key);
}

void KPLayer::removeAnimationForKey(const QString& key)
{
    const std::shared_ptr<KPAnimation> animation = mAnimations->byKey.take(key);
    mAnimations->keys.removeAll(key);
    if (!animation)
        return;
    // The observer goes first so that stopping does not call back into this layer.
    animation->setObserver(nullptr);
    animation->stop();
    setNeedsDisplay();
}

void KPLayer::removeAllAnimations()
{
    // Walks a copy because each removal edits the list.
    const QStringList keys = mAnimations->keys;
    for (const QString& key : keys)
        removeAnimationForKey(key);
}

QVariant KPLayer::animatedValue(const QString& keyPath) const
{
    // Goes from newest to oldest and takes the first valid value: of two animations of the opacity
    // the later one wins, and one that says nothing about the key path is passed over.
    for (auto key = mAnimations->keys.crbegin(); key != mAnimations->keys.crend(); ++key) {
        const QVariant value = mAnimations->byKey.value(*key)->presentationValue(keyPath);
        if (value.isValid())
            return value;
    }
    return QVariant();
}

QVariant KPLayer::presentationValue(const QString& keyPath) const
{
    const QVariant animated = animatedValue(keyPath);
    return animated.isValid() ? animated : value(keyPath);
}

void KPLayer::render(QPainter& painter) const
{
    render(painter, QRectF());
}

void KPLayer::draw(QPainter&, const QRectF&) const {}

// The dirty rectangle is in the superlayer's coordinates, and an empty one means paint everything.
// The painter is given back as it came.
void KPLayer::render(QPainter& painter, const QRectF& dirty) const
{
    // Without animations the model values are the presentation values: read them directly, so
    // that a tree of many layers outside the dirty rectangle costs little.
    const bool animating = !mAnimations->keys.isEmpty();
    if (animating ? presentationValue(QStringLiteral("hidden")).toBool() : mHidden)
        return;
    const QRectF frame = presentationFrame();
    const double opacity = animating ? presentationValue(QStringLiteral("opacity")).toDouble() : mOpacity;
    const double rotation = animating || mRotated ? presentationValue(QStringLiteral("transform.rotation")).toDouble() : 0.0;
    // Skips the layer together with its sublayers. A rotated layer is not skipped, since it can
    // cover points outside its frame.
    if (!dirty.isEmpty() && rotation == 0.0 && !dirty.intersects(frame))
        return;
    const QPointF anchor = animating ? presentationValue(QStringLiteral("anchorPoint")).toPointF() : mAnchorPoint;
    const QPointF pivot(frame.x() + anchor.x() * frame.width(), frame.y() + anchor.y() * frame.height());

    painter.save();
    // Opacities multiply down the tree: 0.5 inside 0.5 paints at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    // Moves to the anchor, turns there, then moves back to the frame's corner, so that local
    // coordinates start at (0, 0). For a frame at (10, 20) of 100 by 50 with a central anchor this
    // goes to (60, 45) and back by (50, 25).
    painter.translate(pivot);
    // Positive angles turn counter-clockwise on screen (y down here, y up on the platform).
    if (rotation != 0.0)
        painter.rotate(-rotation * 180.0 / M_PI);
    painter.translate(-(pivot - frame.topLeft()));
    const QRectF local(QPointF(0, 0), frame.size());
    // An upright dirty rectangle does not fit rotated coordinates, so a rotated layer paints in
    // full.
    const QRectF localDirty = dirty.isEmpty() || rotation != 0.0 ? QRectF() : dirty.translated(-frame.topLeft());
    if (!mMask) {
        renderContents(painter, local, localDirty);
    } else if (!local.isEmpty()) {
        // Drawn apart at the painter's scale, then cut by the mask's alpha (nothing outside it).
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The root of the determinant is the painter's length scale: doubling both axes gives 4,
        // so 2, and a device ratio of 2 makes 4 pixels per unit. The lower limit keeps the scale
        // above zero.
        const double scale = ratio * std::max(std::sqrt(std::abs(painter.worldTransform().determinant())), 1e-3);
        // At least one pixel each way, as an image of size zero cannot be painted on.
        const QSize pixels = (local.size() * scale).toSize().expandedTo(QSize(1, 1));
        QImage offscreen(pixels, QImage::Format_ARGB32_Premultiplied);
        offscreen.fill(Qt::transparent);
        QImage cut(pixels, QImage::Format_ARGB32_Premultiplied);
        cut.fill(Qt::transparent);
        {
            // The mask is painted in this layer's local coordinates. The block ends the painter
            // before the image is used as a source below.
            QPainter maskPainter(&cut);
            maskPainter.setRenderHints(painter.renderHints());
            maskPainter.scale(scale, scale);
            mMask->render(maskPainter);
        }
        {
            QPainter apart(&offscreen);
            apart.setRenderHints(painter.renderHints());
            apart.scale(scale, scale);
            renderContents(apart, local, QRectF());
            // The cut image is already in pixels, so it must not be scaled a second time.
            apart.resetTransform();
            // Keeps the drawn content in proportion to the mask's alpha: half alpha leaves half of
            // it, and places the mask did not paint become clear.
            apart.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            apart.drawImage(0, 0, cut);
        }
        painter.drawImage(local, offscreen);
    }
    painter.restore();
}

// Paints from back to front: background, image, own drawing, sublayers, border. A clip set here
// also applies to the sublayers and the border, and lasts until render restores the painter.
void KPLayer::renderContents(QPainter& painter, const QRectF& local, const QRectF& localDirty) const
{
    const RoundedShape* shape = mCornerRadius > 0.0 ? &roundedShape(local) : nullptr;
    const QVariant background = presentationValue(QStringLiteral("backgroundColor"));
    if (background.canConvert<QColor>() && background.value<QColor>().isValid()) {
        if (shape)
            painter.fillPath(shape->outline, background.value<QColor>());
        else
            painter.fillRect(local, background.value<QColor>());
    }
    if (mMasksToBounds) {
        if (shape)
            painter.setClipRegion(shape->mask, Qt::IntersectClip);
        else
            painter.setClipRect(local, Qt::IntersectClip);
    }
    if (!mContents.isNull())
        painter.drawImage(local, mContents);
    // Own drawing gets the part to repaint, cut to the layer, or the whole layer when no dirty
    // rectangle is given.
    draw(painter, localDirty.isEmpty() ? local : localDirty.intersected(local));
    renderSublayers(painter, localDirty);
    if (mBorderWidth > 0.0 && qAlpha(mBorderColor) > 0) {
        const QPen pen(QColor::fromRgba(mBorderColor), mBorderWidth);
        if (shape) {
            painter.strokePath(shape->border, pen);
        } else {
            // A pen is centred on its line, so half the width is taken off each side. A border of
            // 4 on a width of 100 runs along 2 and 98 and covers 0 to 4 and 96 to 100.
            const double inset = mBorderWidth / 2.0;
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(local.adjusted(inset, inset, -inset, -inset));
        }
    }
}

const KPLayer::RoundedShape& KPLayer::roundedShape(const QRectF& local) const
{
    if (!mShape)
        mShape = std::make_unique<RoundedShape>();
    RoundedShape& shape = *mShape;
    // Comparing the size is enough, because render passes rectangles that start at (0, 0). An
    // empty outline means nothing usable has been built yet.
    if (shape.size == local.size() && shape.radius == mCornerRadius && shape.borderWidth == mBorderWidth &&
        !shape.outline.isEmpty())
        return shape;
    shape.size = local.size();
    shape.radius = mCornerRadius;
    shape.borderWidth = mBorderWidth;
    shape.outline = QPainterPath();
    shape.outline.addRoundedRect(local, mCornerRadius, mCornerRadius);
    // The polygon is rounded to whole coordinates, so the clip edge is coarser than the filled
    // outline.
    shape.mask = QRegion(shape.outline.toFillPolygon().toPolygon());
    const double inset = mBorderWidth / 2.0;
    shape.border = QPainterPath();
    shape.border.addRoundedRect(local.adjusted(inset, inset, -inset, -inset), mCornerRadius, mCornerRadius);
    return shape;
}

QRectF KPLayer::presentationFrame() const
{
    if (mAnimations->keys.isEmpty())
        return mFrame;
    QRectF frame = presentationValue(QStringLiteral("frame")).toRectF();
    const QPointF anchor = presentationValue(QStringLiteral("anchorPoint")).toPointF();
    // Reads the frame at the time of the call, so it gives different offsets before and after the
    // size changes below.
    const auto offset = [&frame, &anchor] { return QPointF(anchor.x() * frame.width(), anchor.y() * frame.height()); };
    // Only animated bounds and positions are applied, as the stored ones are already part of the
    // frame. The size changes about the anchor first and the position comes last: a 100 by 100
    // frame shrunk to 50 by 50 with a central anchor and moved to (200, 200) starts at (175, 175).
    if (const QVariant bounds = animatedValue(QStringLiteral("bounds")); bounds.isValid()) {
        const QPointF at = frame.topLeft() + offset();
        frame.setSize(bounds.toRectF().size());
        frame.moveTopLeft(at - offset());
    }
    if (const QVariant position = animatedValue(QStringLiteral("position")); position.isValid())
        frame.moveTopLeft(position.toPointF() - offset());
    return frame;
}

bool KPLayer::outside(const QRectF& localDirty) const
{
    // A rotated or animated layer may appear away from its stored frame, so it is left for render
    // to judge. Frames that just touch the rectangle count as inside.
    return !localDirty.isEmpty() && !mRotated && mAnimations->keys.isEmpty() &&
           (mFrame.right() < localDirty.left() || mFrame.left() > localDirty.right() || mFrame.bottom() < localDirty.top() ||
            mFrame.top() > localDirty.bottom());
}

void KPLayer::renderSublayers(QPainter& painter, const QRectF& localDirty) const
{
    // Sublayers of one z position paint in sublayer order: no sorted copy needed; those outside
    // the dirty rectangle are passed over here, without a call.
    const bool ordered = std::all_of(mSublayers.cbegin(), mSublayers.cend(),
                                     [this](const Ref& l) { return l->mZPosition == mSublayers.first()->mZPosition; });
    if (!ordered) {
        for (const Ref& sublayer : sublayersInPaintingOrder())
            sublayer->render(painter, localDirty);
        return;
    }
    for (const Ref& sublayer : mSublayers)
        if (!sublayer->outside(localDirty))
            sublayer->render(painter, localDirty);
}

QRectF KPLayer::frameInRoot() const
{
    if (!mSuperlayer)
        return QRectF(QPointF(0, 0), mFrame.size());
    QRectF rect = mFrame;
    // Adds the origins of the layers in between and stops before the root, whose own origin does
    // not count. A frame at (5, 5) in a parent at (10, 0) below the root gives (15, 5).
    for (const KPLayer* up = mSuperlayer; up->mSuperlayer; up = up->mSuperlayer)
        rect.translate(up->mFrame.topLeft());
    return rect;
}

void KPLayer::setNeedsDisplay()
{
    // An animation on this layer or one above it can show the layer away from its stored frame, so
    // the rectangle handler then gets an empty rectangle, meaning everything. A change to the root
    // itself does the same.
    bool animated = !mAnimations->keys.isEmpty();
    const KPLayer* root = this;
    while (root->mSuperlayer) {
        root = root->mSuperlayer;
        animated = animated || !root->mAnimations->keys.isEmpty();
    }
    if (root->mDisplayRectHandler)
        root->mDisplayRectHandler(animated || root == this ? QRectF() : frameInRoot());
    if (root->mDisplayHandler)
        root->mDisplayHandler();
}
