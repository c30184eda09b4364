#pragma once

#include <QLabel>

class QPainter;

// A display field 16 points high drawn as small light text inside a light rounded outline; the
// outline is drawn for an empty text too.
class KXStrokedTextboxView : public QLabel
{
public:
    static constexpr int kHeight = 16;

    explicit KXStrokedTextboxView(QWidget* parent = nullptr);

    // Keeps the frame's origin and width, makes it 16 high.
    void awakeFromNib();
    static void draw(QPainter& painter, const QRectF& bounds, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
