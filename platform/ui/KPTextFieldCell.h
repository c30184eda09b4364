#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// What draws a text field: its text in a frame, wrapped at word boundaries, in the cell's font
// and colour. Subclasses draw around the text (a box, a bezel) and call the interior drawing.
class KPTextFieldCell
{
public:
    KPTextFieldCell();
    virtual ~KPTextFieldCell() = default;

    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color) { mTextColor = color; }
    QFont font() const { return mFont; }
    void setFont(const QFont& font) { mFont = font; }
    // The distance between wrapped lines; 0 for the font's own.
    double lineHeight() const { return mLineHeight; }
    void setLineHeight(double height) { mLineHeight = height; }
    QString placeholderString() const { return mPlaceholder; }
    virtual void setPlaceholderString(const QString& placeholder) { mPlaceholder = placeholder; }

    // The whole cell in the frame of the view; the base draws the interior only.
    virtual void drawWithFrame(QPainter& painter, const QRectF& frame, const QString& text, QWidget* view);
    // The text (or the placeholder, dimmed, for an empty text) in the frame.
    virtual void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, const QString& text, QWidget* view);
    // Where the field editor goes while the text is edited in the frame.
    virtual QRectF editingFrame(const QRectF& frame) const { return frame; }

private:
    QColor mTextColor;
    QFont mFont;
    QString mPlaceholder;
    double mLineHeight = 0;
};
