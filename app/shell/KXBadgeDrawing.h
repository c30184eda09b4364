#pragma once

#include <QRectF>
#include <QSizeF>

class QPainter;

// The red badge with a white count that a drag image carries: 14 high, the count's width plus 10
// but at least 14 wide, corners of radius 7.
namespace KXBadgeDrawing {
QSizeF sizeOfBadgeWithNumberOfItems(int count);
// Leaves the painter's brush red and its pen white, as the badge left them.
void drawBadgeInRect(QPainter& painter, const QRectF& rect, int count);
} // namespace KXBadgeDrawing
