#pragma once

#include <QAbstractButton>
#include <QImage>

// A toggle drawn as a tab: an icon centred near the top (the alternate image while on) and a
// small caption near the bottom; while on, a rounded translucent grey gradient behind them.
class KXDisplayTabBarButton : public QAbstractButton
{
public:
    explicit KXDisplayTabBarButton(QWidget* parent = nullptr);

    QImage image() const { return mImage; }
    void setImage(const QImage& image);
    QImage alternateImage() const { return mAlternateImage; }
    void setAlternateImage(const QImage& image);

    // Where the caption and the icon go in bounds of the given size: the caption centred by its
    // measured width without rounding, the icon at a whole-number offset.
    static QPointF captionOrigin(const QSizeF& bounds, qreal captionWidth);
    static QPointF iconOrigin(const QSizeF& bounds, const QSizeF& iconSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage mImage;
    QImage mAlternateImage;
};
