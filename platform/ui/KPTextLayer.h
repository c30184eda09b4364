#pragma once

#include "platform/ui/KPLayer.h"

#include <QColor>
#include <QFont>

// A layer that draws a text in its bounds from the top: in its font and colour, aligned left,
// centred or right, on one line or wrapped, and cut at the end with an ellipsis when it does not
// fit. A shadow opacity above 0 draws a dark copy of the text below it (at the offset, one point
// lower for the blur).
class KPTextLayer : public KPLayer
{
public:
    static std::shared_ptr<KPTextLayer> layer();

    QString string() const { return mString; }
    void setString(const QString& string);
    QFont font() const { return mFont; }
    void setFont(const QFont& font);
    // Sets the font's point size.
    void setFontSize(double size);
    double fontSize() const { return mFont.pointSizeF(); }
    QColor foregroundColor() const { return mForeground; }
    void setForegroundColor(const QColor& color);
    Qt::Alignment alignment() const { return mAlignment; }
    void setAlignment(Qt::Alignment alignment);
    bool isWrapped() const { return mWrapped; }
    void setWrapped(bool wrapped);
    bool truncatesAtEnd() const { return mTruncatesAtEnd; }
    void setTruncatesAtEnd(bool truncates);
    double shadowOpacity() const { return mShadowOpacity; }
    void setShadowOpacity(double opacity);
    QPointF shadowOffset() const { return mShadowOffset; }
    void setShadowOffset(const QPointF& offset);

    // The lines as drawn in a width and height: wrapped or not, the last one that fits cut at
    // the end when text remains.
    static QStringList linesForText(const QString& text, const QFont& font, double width, double height, bool wrapped,
                                    bool truncatesAtEnd);

    void draw(QPainter& painter, const QRectF& area) const override;

private:
    QString mString;
    QFont mFont;
    QColor mForeground = Qt::white;
    Qt::Alignment mAlignment = Qt::AlignLeft;
    bool mWrapped = false;
    bool mTruncatesAtEnd = false;
    double mShadowOpacity = 0.0;
    QPointF mShadowOffset{0, -3};
};
