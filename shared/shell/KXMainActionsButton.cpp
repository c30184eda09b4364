/*
 * Paints a push button whose frame comes from the current style while its title is drawn by a cell
 * of its own. paintEvent has the style draw the button with the text emptied, then hands the real
 * text and the style's contents rectangle to the cell, which swaps in the disabled look when the
 * button is disabled.
 */
#include "shared/shell/KXMainActionsButton.h"

#include "extensions/appkit/KUColorExtensions.h"
#include "platform/ui/KPSystemColors.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

KXMainActionsButtonCell::Title KXMainActionsButtonCell::engravedTitle()
{
    QColor color = KUColorExtensions::colorByChangingBrightness(KPSystemColors::darkGrayColor(), -0.2);
    color.setAlphaF(1.0f);
    // The shadow's offset (0, -1) is y-up: a point below the text.
    return {color, KPSystemColors::lightGrayColor(), QPointF(0, 1)};
}

KXMainActionsButtonCell::Title KXMainActionsButtonCell::disabledTitle()
{
    return {KUColorExtensions::colorByChangingBrightness(KPSystemColors::darkGrayColor(), -0.1), QColor(), QPointF()};
}

QRectF KXMainActionsButtonCell::drawTitle(QPainter& painter, const QString& title, const Title& look, const QRectF& frame,
                                          bool enabled) const
{
    // A disabled title ignores the given look; its shadow colour is a default QColor, which is
    // invalid, so the shadow pass is skipped.
    const Title shown = enabled ? look : disabledTitle();
    painter.save();
    if (shown.shadowColor.isValid()) {
        painter.setPen(shown.shadowColor);
        painter.drawText(frame.translated(shown.shadowOffset), Qt::AlignCenter, title);
    }
    painter.setPen(shown.color);
    painter.drawText(frame, Qt::AlignCenter, title);
    painter.restore();
    return frame;
}

KXMainActionsButton::KXMainActionsButton(QWidget* parent) : QPushButton(parent) {}

void KXMainActionsButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // With the text left in, the style would draw the title too, underneath the cell's.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    mCell.drawTitle(painter, text(), KXMainActionsButtonCell::engravedTitle(), QRectF(contents), isEnabled());
}
