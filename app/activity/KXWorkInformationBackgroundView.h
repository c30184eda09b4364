#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <functional>

// The coloured, striped box behind the work information area and the activity detail's status
// header: a vertical gradient around its background colour (brightness + 0.3 at the top, - 0.1
// at the bottom), one-point white stripes every 3 points, and with drawBoundaries a rounded
// outline with shadows. A click shows the jobs folder and marks every job read.
class KXWorkInformationBackgroundView : public QWidget
{
public:
    explicit KXWorkInformationBackgroundView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return mBackgroundColor; }
    // Redraws at once.
    void setBackgroundColor(const QColor& color);
    bool drawBoundaries() const { return mDrawBoundaries; }
    void setDrawBoundaries(bool draw);
    // The background colour in the calibrated RGB space.
    QColor sRGBBackgroundColor() const;

    // What the drawing is made of, worked out before drawing.
    struct Drawing
    {
        QColor topColor;
        QColor bottomColor;
        QList<QRectF> stripes;
    };
    static Drawing drawingForBounds(const QColor& background, const QSizeF& size);

    // What a click does; by default the jobs folder becomes the current folder, then the shared
    // activity centre's history marks every job read. Tests replace it (null: the default).
    static void setClickAction(std::function<void()> action);
    static void performClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor mBackgroundColor;
    bool mDrawBoundaries = true;
};
