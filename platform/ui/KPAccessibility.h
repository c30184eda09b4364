#pragma once

#include <QString>

class QWidget;

// What assistive technologies see of the windows and controls beyond Qt's own: plain top-level
// widgets are frames (dialog windows dialogs) rather than fillers, and a button that shows only
// an icon is named by its tool tip, else by the words of its object name. A window shown by a menu
// item pressed through its accessible action (its menu still showing) is the active window once
// the menu closes.
namespace KPAccessibility {
// Once, after the application object exists; before the first window shows.
void install();
// "previousJobButton" → "Previous Job": the words of an identifier in camel case, a trailing
// "Button" left out.
QString wordsOfIdentifier(const QString& identifier);
// The name the button gets when it has none: its tool tip, else its object name's words; empty
// for a button with a text or a name of its own.
QString fallbackNameOfButton(const QWidget* button);
} // namespace KPAccessibility
