#pragma once

#include <QColor>
#include <optional>

class QAbstractButton;

// NSButton(KUExtensions). A button's alternate title and icon are its dynamic properties
// "alternateTitle" and "alternateImage" (a QIcon).
namespace KUButtonExtensions {
inline constexpr const char* kAlternateTitleProperty = "alternateTitle";
inline constexpr const char* kAlternateImageProperty = "alternateImage";

// Exchanges title and alternate title, icon and alternate icon, where an alternate is set;
// every call exchanges them again (the flag is not consulted).
void setSelected(QAbstractButton* button, bool selected);
// The colour set on the title, else the platform's control text colour; none for an empty
// title.
std::optional<QColor> textColor(const QAbstractButton* button);
void setTextColor(QAbstractButton* button, const QColor& color);
} // namespace KUButtonExtensions
