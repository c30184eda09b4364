/*
 * Swaps a button's title and icon with alternates kept in its dynamic properties, and reads or
 * sets its title colour through the palette. A null button is accepted throughout.
 */
#include "extensions/appkit/KUButtonExtensions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QPalette>

void KUButtonExtensions::setSelected(QAbstractButton* button, bool)
{
    if (!button)
        return;
    const QVariant alternateTitle = button->property(kAlternateTitleProperty);
    // Only a property that was never set is invalid; an alternate title set to an empty string is
    // still swapped in.
    if (alternateTitle.isValid()) {
        const QString title = button->text();
        button->setText(alternateTitle.toString());
        // The old title takes the alternate's place, so a second call restores it.
        button->setProperty(kAlternateTitleProperty, title);
    }
    const QVariant alternateImage = button->property(kAlternateImageProperty);
    if (alternateImage.isValid()) {
        const QIcon icon = button->icon();
        button->setIcon(alternateImage.value<QIcon>());
        button->setProperty(kAlternateImageProperty, QVariant::fromValue(icon));
    }
}

std::optional<QColor> KUButtonExtensions::textColor(const QAbstractButton* button)
{
    if (!button || button->text().isEmpty())
        return std::nullopt;
    const QPalette palette = button->palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::ButtonText))
        return palette.color(QPalette::ButtonText);
    return QApplication::palette(button).color(QPalette::ButtonText);
}

void KUButtonExtensions::setTextColor(QAbstractButton* button, const QColor& color)
{
    if (!button)
        return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    // Check boxes and radio buttons draw their titles with WindowText rather than ButtonText in
    // common styles, so both roles get the colour.
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}
