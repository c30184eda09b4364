#pragma once

#include <QBrush>
#include <QImage>
#include <QWidget>

// Its bounds tiled with an image, the tiles anchored at the view's upper left corner wherever
// the view sits in its window. Nothing is drawn before an image is set.
class KXRepeatedImageView : public QWidget
{
public:
    using QWidget::QWidget;

    QImage image() const { return mImage; }
    void setImage(const QImage& image);
    QBrush patternColor() const { return mPattern; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage mImage;
    QBrush mPattern;
};
