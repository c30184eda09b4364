#pragma once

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
// own presentation values. Main thread only.
class KPLayer : public std::enable_shared_from_this<KPLayer>
{
public:
    using Ref = std::shared_ptr<KPLayer>;
    static Ref layer(const QString& name = QString());
    KPLayer();
    ~KPLayer();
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
    QList<Ref> sublayers() const { return mSublayers; }
    void addSublayer(const Ref& layer);
    void insertSublayer(const Ref& layer, int index);
    void removeFromSuperlayer();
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
    void layoutSublayers();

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
    // at the superlayer's origin.
    void render(QPainter& painter) const;

    // Asks the host to paint again (the host installs the root's handler).
    void setNeedsDisplay();
    void setDisplayHandler(std::function<void()> handler) { mDisplayHandler = std::move(handler); }

private:
    struct Animations;
    void dropAnimation(const QString& key, const KPAnimation* animation);
    QVariant animatedValue(const QString& keyPath) const;
    // The background, contents and sublayers, in the layer's own coordinates.
    void renderContents(QPainter& painter, const QRectF& local) const;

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
};
