#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class KPAnimation;
class QPainter;

// Sets one attribute of a layer to an attribute of a sibling named sourceName (or of the
// superlayer, "superlayer") times scale plus offset. Attributes: 0 min x, 1 mid x, 2 max x,
// 3 width, 4 min y, 5 mid y, 6 max y, 7 height.
struct KPLayerConstraint
{
    enum Attribute { MinX = 0, MidX, MaxX, Width, MinY, MidY, MaxY, Height };
    int attribute = MinX;
    QString sourceName;
    int sourceAttribute = MinX;
    double scale = 1.0;
    double offset = 0.0;

    bool operator==(const KPLayerConstraint& other) const = default;
    // The attribute's value in a rectangle; 0 for a number outside 0 to 7.
    static double attributeValue(const QRectF& rect, int attribute);
};
Q_DECLARE_METATYPE(KPLayerConstraint)

// A tree of layers painted by its host widget (KPLayerHostWidget), in the widget's coordinates
// (y down). A layer's frame lies in its superlayer's coordinates; its position is where its
// anchor point (a fraction of its size, y down, the centre unless set) lies in them. Sublayers
// paint above their layer in z position order (equal ones in sublayer order). Values by key keep
// anything under any key; "name", "frame", "position", "bounds", "anchorPoint", "zPosition",
// "hidden", "opacity", "backgroundColor" and "transform.rotation" (radians, counter-clockwise on
// screen about the anchor point, as the platform's y-up layers turn) are the layer's own. A mask
// layer (its frame in this layer's coordinates) keeps what it covers by its alpha, drawn with its
// own presentation values. A subclass draws its own content in draw() and may lay out its
// sublayers its own way in layoutSublayers(). Main thread only.
class KPLayer : public std::enable_shared_from_this<KPLayer>
{
public:
    using Ref = std::shared_ptr<KPLayer>;
    static Ref layer(const QString& name = QString());
    KPLayer();
    virtual ~KPLayer();
    KPLayer(const KPLayer&) = delete;
    KPLayer& operator=(const KPLayer&) = delete;

    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    QRectF frame() const { return mFrame; }
    void setFrame(const QRectF& frame);
    QPointF position() const;
    void setPosition(const QPointF& position);
    QPointF anchorPoint() const { return mAnchorPoint; }
    // Keeps the frame; the position follows the anchor.
    void setAnchorPoint(const QPointF& anchorPoint);
    Ref mask() const { return mMask; }
    void setMask(const Ref& mask);
    QRectF bounds() const { return QRectF(QPointF(0, 0), mFrame.size()); }
    double zPosition() const { return mZPosition; }
    void setZPosition(double z);
    bool isHidden() const { return mHidden; }
    void setHidden(bool hidden);
    double opacity() const { return mOpacity; }
    void setOpacity(double opacity);
    QImage contents() const { return mContents; }
    void setContents(const QImage& contents);

    QVariant value(const QString& key) const;
    void setValue(const QVariant& value, const QString& key);

    // The tree.
    KPLayer* superlayer() const { return mSuperlayer; }
    const QList<Ref>& sublayers() const { return mSublayers; }
    void addSublayer(const Ref& layer);
    void insertSublayer(const Ref& layer, int index);
    void removeFromSuperlayer();
    // Replaces all sublayers at once (the old ones leave the tree; a new one leaves its old
    // superlayer): one pass however many there are.
    void setSublayers(const QList<Ref>& layers);
    // The first direct sublayer with that name.
    Ref sublayerNamed(const QString& name) const;
    // Sublayers in painting order.
    QList<Ref> sublayersInPaintingOrder() const;

    // Constraints on this layer's frame, solved by its superlayer's layout.
    QList<KPLayerConstraint> constraints() const { return mConstraints; }
    void setConstraints(const QList<KPLayerConstraint>& constraints);
    void addConstraint(const KPLayerConstraint& constraint);
    // Places the sublayers by their constraints, each after the siblings it reads (a cycle is
    // broken in sublayer order), then lays out each sublayer's own sublayers.
    virtual void layoutSublayers();
    // A mark that a subclass's layoutSublayers() reads to lay out only when asked; setting it
    // asks the host to paint again (the host lays out before it paints).
    void setNeedsLayout();
    bool needsLayout() const { return mNeedsLayout; }
    void clearNeedsLayout() { mNeedsLayout = false; }
    // Whether a sublayer was marked since the last clear, so that a layout pass need not ask
    // every sublayer.
    bool sublayerNeedsLayout() const { return mSublayerNeedsLayout; }
    void clearSublayerNeedsLayout() { mSublayerNeedsLayout = false; }

    // Rounded corners, clipping of the content and sublayers to the (rounded) bounds, and a
    // border drawn over the sublayers.
    double cornerRadius() const { return mCornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return mMasksToBounds; }
    void setMasksToBounds(bool masks);
    QColor borderColor() const;
    void setBorderColor(const QColor& color);
    double borderWidth() const { return mBorderWidth; }
    void setBorderWidth(double width);

    // The scale of the layer's backing pixels to its points (the screen's device pixel ratio).
    double contentsScale() const { return mContentsScale; }
    void setContentsScale(double scale) { mContentsScale = scale; }

    // Animations by key; adding under a key in use stops the one there (not finished), adding
    // under an empty key stops none (such animations are not listed by animationKeys()). A
    // finished or stopped animation leaves the layer.
    void addAnimation(const std::shared_ptr<KPAnimation>& animation, const QString& key);
    std::shared_ptr<KPAnimation> animationForKey(const QString& key) const;
    QStringList animationKeys() const;
    void removeAnimationForKey(const QString& key);
    void removeAllAnimations();
    // The value on screen: that of the last added animation of the key path, else the model value.
    QVariant presentationValue(const QString& keyPath) const;

    // Paints the layer and its sublayers with their presentation values, the painter's origin
    // at the superlayer's origin. With a dirty rectangle (in the superlayer's coordinates) the
    // layers outside it are left out.
    void render(QPainter& painter) const;
    void render(QPainter& painter, const QRectF& dirty) const;
    // The layer's own content, in its bounds (y down), over its background and below its
    // sublayers; nothing by default. The area is the part of the bounds being painted (all of
    // them unless a dirty rectangle narrows it).
    virtual void draw(QPainter& painter, const QRectF& area) const;

    // Asks the host to paint again (the host installs the root's handler). A root with a
    // rectangle handler is told the layer's frame in the root's coordinates (both the old and
    // the new one when the frame moves); an empty rectangle means the whole tree, as for a
    // layer with animations running.
    void setNeedsDisplay();
    void setDisplayHandler(std::function<void()> handler) { mDisplayHandler = std::move(handler); }
    void setDisplayRectHandler(std::function<void(const QRectF&)> handler) { mDisplayRectHandler = std::move(handler); }
    // The frame in the root layer's coordinates (rotations left aside).
    QRectF frameInRoot() const;
    // Whether a "transform.rotation" value is set.
    bool isRotated() const { return mRotated; }
    // The frame on screen: the model frame moved and sized by running animations.
    QRectF presentationFrame() const;

protected:
    // Paints the sublayers, in the layer's own coordinates; a subclass that knows where its
    // sublayers lie may pass over those outside the dirty rectangle faster.
    virtual void renderSublayers(QPainter& painter, const QRectF& localDirty) const;

private:
    struct Animations;
    struct RoundedShape;
    const RoundedShape& roundedShape(const QRectF& local) const;
    bool outside(const QRectF& localDirty) const;
    void dropAnimation(const QString& key, const KPAnimation* animation);
    QVariant animatedValue(const QString& keyPath) const;
    // The background, contents, own drawing, sublayers and border, in the layer's own
    // coordinates; sublayers outside the dirty rectangle (when there is one) are left out.
    void renderContents(QPainter& painter, const QRectF& local, const QRectF& localDirty) const;

    QString mName;
    QRectF mFrame;
    QPointF mAnchorPoint{0.5, 0.5};
    Ref mMask;
    double mZPosition = 0;
    bool mHidden = false;
    double mOpacity = 1.0;
    QImage mContents;
    QVariantMap mValues;
    KPLayer* mSuperlayer = nullptr;
    QList<Ref> mSublayers;
    QList<KPLayerConstraint> mConstraints;
    std::unique_ptr<Animations> mAnimations;
    quint64 mUnkeyedAnimations = 0;
    std::function<void()> mDisplayHandler;
    std::function<void(const QRectF&)> mDisplayRectHandler;
    double mContentsScale = 1.0;
    double mCornerRadius = 0.0;
    double mBorderWidth = 0.0;
    QRgb mBorderColor = 0;
    bool mMasksToBounds = false;
    bool mRotated = false; // a "transform.rotation" value is set
    // The rounded outline, its mask region and border path, made when first painted.
    mutable std::unique_ptr<RoundedShape> mShape;
    bool mNeedsLayout = false;
    bool mSublayerNeedsLayout = false;
};
