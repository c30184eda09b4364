#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <optional>

class QPainter;
class QWidget;

// Draws one token as three nested capsules with vertical blue gradients (pale when not
// selected, saturated when selected) and a small drop-down arrow for its menu. The scale s is
// the drawing widget's device pixel ratio; away from 1 the rectangles are aligned to device
// pixels.
class KXTokenAttachmentCell
{
public:
    // The background styles of the title.
    static constexpr int KXBackgroundStyleDark = 1;
    static constexpr int KXBackgroundStyleRaised = 2;

    struct Capsules
    {
        QRectF outer;
        QRectF middle;
        QRectF inner;
    };
    struct TextShadow
    {
        QColor color;
        QPointF offset;
    };

    QString stringValue() const { return mString; }
    void setStringValue(const QString& string) { mString = string; }
    QVariant representedObject() const { return mRepresentedObject; }
    void setRepresentedObject(const QVariant& object) { mRepresentedObject = object; }
    QFont font() const { return mFont; }
    void setFont(const QFont& font) { mFont = font; }
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color) { mTextColor = color; }
    // Stored; the drawing does not consult it.
    qint32 color() const { return mColor; }
    void setColor(qint32 color) { mColor = color; }
    bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted) { mHighlighted = highlighted; }
    double scale() const { return mScale; }
    void setScale(double scale) { mScale = scale; }
    // Kept in double precision: the darkening rule reads the red component to four digits.
    double tokenBackgroundRed() const { return mBackgroundRed; }
    void setTokenBackgroundColor(double red, double green, double blue, double alpha = 1.0);

    // The three rectangles of a token's frame at the scale.
    static Capsules capsulesForFrame(const QRectF& frame, double scale);
    // Whether the outer capsule gets the darkening fill: a background red component strictly
    // between 0.427 and 0.428.
    bool darkensOuterCapsule() const;
    void drawTokenWithFrame(QPainter& painter, const QRectF& frame, QWidget* view) const;
    int interiorBackgroundStyle() const { return mHighlighted ? KXBackgroundStyleDark : KXBackgroundStyleRaised; }
    // The selected title's shadow; none when not selected.
    std::optional<TextShadow> textShadow() const;
    QImage pullDownImage() const { return arrowInHighlightedState(mHighlighted); }
    // A new 7 by 6 point image at the scale.
    QImage arrowInHighlightedState(bool highlighted) const;
    // The platform's arrow rectangle moved 1 point left and, when not selected, 1 point down.
    QRectF pullDownRectForBounds(const QRectF& platformRect) const;

    // The token drawn whole: capsules, title and, with a menu, the arrow.
    void drawWithFrame(QPainter& painter, const QRectF& frame, bool hasMenu, QWidget* view) const;

private:
    QString mString;
    QVariant mRepresentedObject;
    QFont mFont;
    QColor mTextColor = Qt::black;
    qint32 mColor = 0;
    bool mHighlighted = false;
    double mScale = 1.0;
    double mBackgroundRed = 222 / 255.0;
    QColor mBackground = QColor(222, 231, 248);
};
