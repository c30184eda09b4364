#pragma once

#include <QColor>

// The application's three selection colours in place of the platform's: a process-wide control
// theme picks the set (2: the information panels' greys, any other value: the default set), read
// at every request. Main thread only.
namespace KXControlColors {

constexpr int KXControlThemeDefault = 0;
constexpr int KXControlThemeInformation = 2;

void setCurrentTheme(int theme);
int currentControlTheme();

QColor alternateSelectedControlColor();
QColor alternateSelectedControlTextColor();
QColor secondarySelectedControlColor();

// Installs the three colours into the platform's named colours and updates the application
// palette; done once at start-up, before anything asks the theme's colorizer.
void install();

} // namespace KXControlColors
