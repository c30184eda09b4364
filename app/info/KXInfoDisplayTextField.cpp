/*
 * Gives a label its display face, falling back to the layout's own font.
 */
#include "app/info/KXInfoDisplayTextField.h"

#include "platform/ui/KPFonts.h"

KXInfoDisplayTextField::KXInfoDisplayTextField(QWidget* parent) : QLabel(parent) {}

void KXInfoDisplayTextField::awakeFromNib()
{
    mFontName = kFontName;
    setFont(displayFont(font()));
}

QFont KXInfoDisplayTextField::displayFont(const QFont& layoutFont)
{
    // A font sized in pixels reports -1 here and gets 12.
    const qreal size = layoutFont.pointSizeF() > 0 ? layoutFont.pointSizeF() : 12;
    return KPFonts::fontNamed(kFontName, size).value_or(layoutFont);
}
