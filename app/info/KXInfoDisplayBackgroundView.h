#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

class QPainter;

// The background of the summary panels: a vertical gradient of the theme's "summary.start",
// "summary.middle" and "summary.end" colours under a faint grid of light one-point lines every
// three points.
class KXInfoDisplayBackgroundView : public QWidget
{
public:
    explicit KXInfoDisplayBackgroundView(QWidget* parent = nullptr);

    // The grid's lines over bounds of the size: the vertical ones (x = 0, 3, 6, …), then the
    // horizontal ones.
    static QList<QRectF> gridLines(const QSizeF& size);
    static void draw(QPainter& painter, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
};
