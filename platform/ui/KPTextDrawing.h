#pragma once

#include <QList>

class KPAttributedString;
struct KPTextFont;
class QFont;
class QGlyphRun;
class QPainter;
class QPainterPath;
class QPointF;
class QRectF;
class QSizeF;
class QString;

// Measuring, drawing and outlines of styled text over QTextLayout. Runs without a font take
// the default font (the system font at 12 points), runs without a colour draw in black. An
// attachment (a QImage or QPixmap) takes its image's size and sits on the baseline, moved by
// the run's baseline offset; text runs keep their baseline (QTextLayout moves none). Shadows are drawn under the text,
// blurred over their radius, with the platform's y-up offset (a positive y moves the shadow up).
namespace KPTextDrawing {
// The Qt font of a styled-text font: the system font for an empty name, the interface's named
// fonts (KPFonts), else the family of that name; the bold and italic traits are added when asked. Size 0 is the default size.
QFont font(const KPTextFont& font);
QFont defaultFont();
// The laid-out size: unbounded lines for width 0, else lines wrapped at the width as each
// paragraph's line-break mode says.
QSizeF size(const KPAttributedString& text, qreal width = 0);
// Draws the text with its top left at the point, in unbounded lines.
void draw(QPainter& painter, const KPAttributedString& text, const QPointF& point);
// Draws the text into the rectangle: wrapped at its width, clipped to it.
void draw(QPainter& painter, const KPAttributedString& text, const QRectF& rect);
// The outlines of every glyph as laid out with the top left at the origin (y down): each glyph
// run appended at the place where it is drawn.
QPainterPath outline(const KPAttributedString& text, qreal width = 0);
QPainterPath outline(const QString& text, const QFont& font);
// The glyph runs of a plain text in one font, laid out in unbounded lines from the top left
// (y down), positions included.
QList<QGlyphRun> glyphRuns(const QString& text, const QFont& font);
// Appends the outlines of a glyph run, moved by the offset.
void appendGlyphRun(QPainterPath& path, const QGlyphRun& run, const QPointF& offset);
} // namespace KPTextDrawing
