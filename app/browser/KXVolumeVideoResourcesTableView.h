#pragma once

#include "app/browser/KXGradientSelectionTableView.h"

#include <QColor>

class QPainter;

// The table of a volume's media files: rows alternate between the theme's
// "center.content.background" made 0.05 brighter (even rows, from 0) and the colour itself,
// which also fills the area below the last row; the selection gradient is drawn over them.
class KXVolumeVideoResourcesTableView : public KXGradientSelectionTableView
{
public:
    explicit KXVolumeVideoResourcesTableView(QWidget* parent = nullptr);

    // Fills the rectangle with the colour.
    virtual void drawRowInRect(QPainter& painter, const QRectF& rect, const QColor& color);
    // The background, then every row that meets the rectangle (viewport coordinates).
    virtual void drawBackgroundInClipRect(QPainter& painter, const QRect& clipRect);

    // The theme colour the rows are made from (dark grey where the theme has none).
    static QColor backgroundColor();

protected:
    void paintEvent(QPaintEvent* event) override;
};
