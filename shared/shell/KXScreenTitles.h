#pragma once

#include <QString>

class QScreen;

// Readable titles of the connected screens for menus: "First Screen (Model)" by the screen's
// place in the application's list of screens ("First" to "Fourth", then "Some").
namespace KXScreenTitles {
// The screen's product name ("Unknown" without one).
QString name(const QScreen* screen);
// The title of a screen with that product name at that place (0 is the first; -1 for a screen
// not in the list).
QString titleForPosition(int position, const QString& name);
QString title(const QScreen* screen);
} // namespace KXScreenTitles
