#pragma once

#include <QImage>
#include <QPainterPath>
#include <QVariantMap>
#include <QWidget>

// A picture over an empty list: an image centred (scaled down proportionally when larger), an
// optional embossed line below it, and, with an action, a button: a blue rounded frame round
// image and text while the pointer is inside that area and the window is active, and a release
// inside it sends the action along the responder chain with this view as sender.
class KXEmptyViewPlaceholderView : public QWidget
{
public:
    explicit KXEmptyViewPlaceholderView(QWidget* parent = nullptr);
    ~KXEmptyViewPlaceholderView() override;

    QImage image() const { return mImage; }
    void setImage(const QImage& image);
    QString subText() const { return mSubText; }
    void setSubText(const QString& text);
    // An action name ("offload:"); empty: not clickable.
    QString selector() const { return mSelector; }
    void setSelector(const QString& action) { mSelector = action; }
    bool mouseEntered() const { return mMouseEntered; }
    void setMouseEntered(bool entered);

    QVariantMap stringAttributes() const;
    // Where the subtext starts, top-left based.
    QPointF stringStartingPoint() const;
    // The click area in widget coordinates (top-left based) and the frame stroked round it.
    QRectF buttonRect() const;
    QPainterPath buttonBezierPath() const;

    // The geometry for a view, text and image height: the text origin (top-left based) and the
    // click area (top-left based; the block of image and text with a margin of 25).
    static QPointF stringStartingPointFor(const QSizeF& view, const QSizeF& text, qreal imageHeight);
    static QRectF buttonRectFor(const QSizeF& view, const QSizeF& text, qreal imageHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Keeps covering the parent as it resizes.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSizeF textSize() const;
    void followPointer(const QPointF& position);

    QImage mImage;
    QString mSubText;
    QString mSelector;
    bool mMouseEntered = false;
};
