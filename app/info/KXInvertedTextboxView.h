#pragma once

#include <QFont>
#include <QLabel>

class QPainter;

// A display field drawn as dark bold text on a white rounded box; it draws nothing at all when
// its text is empty or "0".
class KXInvertedTextboxView : public QLabel
{
public:
    explicit KXInvertedTextboxView(QWidget* parent = nullptr);

    struct TextStyle
    {
        QFont font;
        qreal pointSize = 0;
        qreal verticalOffset = 0;
    };
    // Taller than 16 points: 13-point text at -1; otherwise 11-point text at -2.
    static TextStyle textStyle(qreal height);
    static bool drawsText(const QString& text);
    // The white box: the bounds inset by 3 on every side, corner radius 4.
    static QRectF boxRect(const QRectF& bounds);
    static void draw(QPainter& painter, const QRectF& bounds, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
