#pragma once

#include <QColor>
#include <functional>

class QPalette;

// The platform's named colours. The application may replace any of them with a function of its
// own, read at every request (a theme that changes while drawing is seen at once); the
// application palette's highlight colours follow the three selection colours.
namespace KPSystemColors {

enum class Name {
    DarkGray,  // grey 1/3
    LightGray, // grey 2/3
    White,
    ControlText,                  // black
    AlternateSelectedControl,     // selection background in a focused control
    AlternateSelectedControlText, // text on that selection
    SecondarySelectedControl,     // selection background in a control that is not focused
};

using Provider = std::function<QColor()>;

// The override when one is set, else the platform's value.
QColor color(Name name);
// An empty provider removes the override.
void setOverride(Name name, Provider provider);

inline QColor darkGrayColor()
{
    return color(Name::DarkGray);
}
inline QColor lightGrayColor()
{
    return color(Name::LightGray);
}
inline QColor whiteColor()
{
    return color(Name::White);
}
inline QColor controlTextColor()
{
    return color(Name::ControlText);
}
inline QColor alternateSelectedControlColor()
{
    return color(Name::AlternateSelectedControl);
}
inline QColor alternateSelectedControlTextColor()
{
    return color(Name::AlternateSelectedControlText);
}
inline QColor secondarySelectedControlColor()
{
    return color(Name::SecondarySelectedControl);
}

// Highlight and highlighted text of the active group from the focused selection colours, the
// inactive group's highlight from the secondary one.
void applySelectionColors(QPalette& palette);
// The same on the running application's palette (nothing without a GUI application).
void updateApplicationPalette();

} // namespace KPSystemColors
