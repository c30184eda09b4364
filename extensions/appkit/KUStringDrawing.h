#pragma once

#include <QString>
#include <QVariantMap>

class QFont;
class QPainter;
class QPainterPath;
class QPointF;

// The attribute keys that the embossed drawing reads: a QFont, a colour (QColor or KPColor),
// and the edge colour of the lettering.
inline const QString KUFontAttributeName = QStringLiteral("NSFont");
inline const QString KUForegroundColorAttributeName = QStringLiteral("NSColor");
inline const QString KXEmbossBackgroundColor = QStringLiteral("kKXEmbossBackgroundColor");

// NSString(KUBezierPath) and NSString(KUDrawing).
namespace KUStringDrawing {
// The outlines of the text's glyphs in the font, laid out from the top left (y down) through a
// BezierNSLayoutManager: not limited by any container width.
QPainterPath bezierWithFont(const QString& string, const QFont& font);
// Embossed lettering with the outline's origin at the point: a light band along the top of
// each letter, the face in the face colour, and a fine shadowed edge inside the letters. With
// no attributes, or for keys they lack: the default embossed font, calibrated white 0.7 and
// the edge colour RGB (0.609, 0.61, 0.609).
void drawEmbossedAtPoint(QPainter& painter, const QString& string, const QPointF& point, const QVariantMap& attributes = {});
} // namespace KUStringDrawing
