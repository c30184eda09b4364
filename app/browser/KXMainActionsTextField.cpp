/*
 * Gives a label its text colour and shadow, but only once awakeFromNib is called; construction
 * alone changes nothing.
 */
#include "app/browser/KXMainActionsTextField.h"

#include "extensions/appkit/KUColorExtensions.h"

#include <QGraphicsDropShadowEffect>

QColor KXMainActionsTextField::textColor()
{
    return KUColorExtensions::colorByChangingBrightness(QColor(Qt::darkGray), -0.2);
}

QColor KXMainActionsTextField::shadowColor()
{
    return QColor(Qt::lightGray);
}

void KXMainActionsTextField::awakeFromNib()
{
    // A changed copy, so the label's other palette colours stay.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, textColor());
    setPalette(palette);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(shadowColor());
    // No blur: the shadow is a sharp copy of the text.
    shadow->setBlurRadius(0);
    // (0, -1) with y up: one point below the text.
    shadow->setOffset(0, 1);
    setGraphicsEffect(shadow);
}
