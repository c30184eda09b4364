/*
 * Gives plain labels their theme colour at construction: both label classes hand their own
 * identifier to one helper, which writes the colour into the label's palette.
 */
#include "app/activity/KXActivityInfoViewLabelTextField.h"

#include "ui/kit/KIColorizer.h"

#include <QPalette>

namespace {
void kxSetLabelColour(QLabel* label, const QString& identifier)
{
    const QColor colour = KIColorizer::colorForIdentifier(identifier).value<QColor>();
    // When the identifier yields no valid colour, the label keeps the text colour of its present
    // palette.
    if (!colour.isValid())
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
} // namespace

KXActivityInfoViewLabelTextField::KXActivityInfoViewLabelTextField(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    kxSetLabelColour(this, QStringLiteral("information.label"));
}

KXActivityInfoViewLabelDarkTextField::KXActivityInfoViewLabelDarkTextField(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    kxSetLabelColour(this, QStringLiteral("darkInformation.title"));
}
