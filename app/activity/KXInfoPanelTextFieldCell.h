#pragma once

#include "platform/ui/KPTextFieldCell.h"

#include <QPainterPath>

// The rounded grey box of the information panes' bound fields: the box filled grey 0.373, the
// text inside, the outline stroked grey 0.26, under the information control theme.
class KXInfoPanelTextFieldCell : public KPTextFieldCell
{
public:
    KXInfoPanelTextFieldCell();

    void drawWithFrame(QPainter& painter, const QRectF& frame, const QString& text, QWidget* view) override;
    QRectF editingFrame(const QRectF& frame) const override;

    // The box (whole pixels, half-pixel origin) and the text frame of a cell frame.
    static QRectF boxForFrame(const QRectF& frame);
    static QRectF textFrameForFrame(const QRectF& frame);
    // The closed path with corners of radius 2 around the box.
    static QPainterPath boxPath(const QRectF& box);
};
